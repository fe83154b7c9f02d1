// The four Hudson scans. Each command reads VELTOR.CFG again and runs its
// worker over every listed base. A worker walks its file (MSGTOIDX.BBS for the
// quick scan, MSGHDR.BBS for the others) record by record from front to back,
// reading it in large blocks; a match gets the record test (its board from
// MSGIDX.BBS, the area from VELTOR.DAT, the read rule) and then the reader.
// The reader may keep the caller for minutes while other nodes write to the
// base, so after every match the walked file is opened again and read afresh
// from the next record: what the walk sees is what it would see reading each
// record anew. A record not wholly in a file (another node still appending
// it) is the end of that file for the walk.
#include "readers/hudson_scans.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "bases/kinds.h"
#include "data/config.h"
#include "doorio/colours.h"
#include "doorio/prompts.h"
#include "hudson/hudson_files.h"
#include "msgbase/base_id.h"
#include "msgbase/coding.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "platform/run_error.h"
#include "readers/hudson_reader.h"
#include "reply/msgtmp.h"
#include "session/host_files.h"

namespace readers {

namespace {

using doorio::print_line;
using doorio::print_text;

constexpr char kNoMessages[] = "There are no messages in this area to search.";
constexpr size_t kBlockBytes = 64 * 1024;

// One walked file, read in blocks of whole records. The record count is taken
// when the file is first opened; records past it are not walked.
class RecordWalk {
 public:
  RecordWalk(platform::FileSystem& fs, std::string name, size_t record_size)
      : fs_(fs),
        name_(std::move(name)),
        record_size_(record_size),
        block_records_(std::max<size_t>(1, kBlockBytes / record_size)) {}

  // Opens the file and counts its whole records; the DOS code of the open.
  uint16_t Open() {
    const uint16_t rc = OpenFile();
    if (rc == 0) count_ = std::max<int64_t>(0, file_.Size()) / static_cast<int64_t>(record_size_);
    return rc;
  }
  // Opens it again, dropping what was read: the next record comes from the
  // file as it is now.
  uint16_t Reopen() {
    file_.Close();
    return OpenFile();
  }
  int64_t count() const { return count_; }

  // Record i, or nullptr when the file no longer holds all of it.
  const uint8_t* At(int64_t i) {
    if (i >= first_ && i < first_ + held_) {
      return block_.data() + static_cast<size_t>(i - first_) * record_size_;
    }
    if (i < 0 || i >= count_) return nullptr;
    uint16_t rc = file_.Seek(i * static_cast<int64_t>(record_size_));
    if (rc != 0) platform::RunError(rc);
    const size_t wanted =
        std::min<int64_t>(static_cast<int64_t>(block_records_), count_ - i) * record_size_;
    block_.resize(block_records_ * record_size_);
    size_t total = 0;
    while (total < wanted) {
      size_t got = 0;
      rc = file_.Read(block_.data() + total, wanted - total, &got);
      if (rc != 0) platform::RunError(rc);
      if (got == 0) break;
      total += got;
    }
    first_ = i;
    held_ = static_cast<int64_t>(total / record_size_);
    return held_ > 0 ? block_.data() : nullptr;
  }

  void Close() { file_.Close(); }

 private:
  uint16_t OpenFile() {
    first_ = held_ = 0;
    return file_.Open(fs_, name_, platform::Access::kReadOnly, platform::Share::kDenyNone);
  }

  platform::FileSystem& fs_;
  std::string name_;
  size_t record_size_;
  size_t block_records_;
  platform::DosFile file_;
  std::vector<uint8_t> block_;
  int64_t count_ = 0;
  int64_t first_ = 0;  // record number of block_'s first record
  int64_t held_ = 0;   // whole records in block_
};

// The names a text is tested for, proper-cased once.
class NameTest {
 public:
  void Add(std::string_view name) {
    if (!name.empty()) names_.push_back(doorio::door_proper_case(name));
  }
  bool Matches(std::string_view text) const {
    if (names_.empty()) return false;
    const std::string proper = doorio::door_proper_case(text);
    for (const std::string& name : names_) {
      if (proper.find(name) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::vector<std::string> names_;
};

// Handle, other name, full name.
NameTest callers_names(const session::Veltor& v) {
  NameTest test;
  test.Add(v.caller.user.Handle);
  test.Add(v.caller.other_name);
  test.Add(v.caller.user.FullName);
  return test;
}

std::string file_in(const std::string& base_dir, std::string_view name) {
  return doorio::door_add_backslash(base_dir) + std::string(name);
}

void progress_mark(doorio::DoorKit& kit, int64_t i) {
  if (progress_mark_after(i)) print_text(kit, doorio::kYellow, "\xB0");
}

// Board 1 of the base, opened, for the last-read pointer; nullptr when this
// build has no object for Hudson bases. `opened` gets OpenBase's result.
std::unique_ptr<msgbase::MessageBase> board_one(session::Veltor& v, const std::string& base_dir,
                                                uint16_t* opened = nullptr) {
  const msgbase::BaseId id = bases::HudsonId(1, base_dir);
  std::unique_ptr<msgbase::MessageBase> base = bases::CreateMessageBase({v.kit.fs()}, id);
  if (!base) return nullptr;
  base->SetMsgPath(id.location);
  const uint16_t rc = base->OpenBase();  // the pointer is read whatever this gives
  if (opened != nullptr) *opened = rc;
  return base;
}

// The highest message number in the headers of records start..end-1 (those
// a walk went through); 0 when there is none.
int32_t highest_number_walked(doorio::DoorKit& kit, const std::string& base_dir, int64_t start,
                              int64_t end) {
  RecordWalk headers(kit.fs(), file_in(base_dir, hudson::kHeaderFileName),
                     hudson::MsgHeader::kEncodedLength);
  if (headers.Open() != 0) return 0;
  int32_t highest = 0;
  for (int64_t i = start; i < end; ++i) {
    const uint8_t* record = headers.At(i);
    if (record == nullptr) break;
    highest = std::max<int32_t>(highest, msgbase::DecodeFixed16(record));  // Number
  }
  headers.Close();
  return highest;
}

int32_t callers_last_read(session::Veltor& v, const std::string& base_dir) {
  std::unique_ptr<msgbase::MessageBase> base = board_one(v, base_dir);
  if (!base) return 0;
  const int32_t last_read = base->GetLastRead(v.caller.user.UserNumber);
  base->CloseBase();
  return last_read;
}

// The question after a walk through records start..end-1. "Y" stores the
// highest number among them: a message that arrived while the caller read
// was not walked and stays new. A walk through no record, or a base that
// cannot be opened, leaves the pointer as it was.
void last_read_question(session::Veltor& v, const std::string& base_dir, int64_t start,
                        int64_t end) {
  print_text(v.kit, doorio::kLabelColour, "Update your lastread pointers for this area? (YN) : ");
  if (ask_choice_echo(v.kit, "YN") != 'Y') return;
  uint16_t opened = 0;
  std::unique_ptr<msgbase::MessageBase> base = board_one(v, base_dir, &opened);
  if (!base) return;
  if (opened == 0) {
    const int32_t highest = highest_number_walked(v.kit, base_dir, start, end);
    if (highest > 0) base->SetLastRead(v.caller.user.UserNumber, highest);
  }
  base->CloseBase();
}

enum class TestResult {
  kGoOn,
  kQuit,        // the caller quit in the reader
  kIndexEnded,  // MSGIDX.BBS does not hold the record (yet): the end of the walk
};

// The record test of a matching record i: its board from MSGIDX.BBS, the area
// looked up, and the reader when the caller may read that area.
TestResult record_test(session::Veltor& v, int64_t i, const std::string& base_dir) {
  doorio::DoorKit& kit = v.kit;
  platform::DosFile idx;
  uint16_t rc = idx.Open(kit.fs(), file_in(base_dir, hudson::kIndexFileName),
                         platform::Access::kReadOnly, platform::Share::kDenyNone);
  if (rc != 0) platform::RunError(rc);
  constexpr int64_t kSize = hudson::MsgIndex::kEncodedLength;
  if (idx.Size() < (i + 1) * kSize) {
    idx.Close();
    return TestResult::kIndexEnded;
  }
  rc = idx.Seek(i * kSize);
  if (rc != 0) platform::RunError(rc);
  uint8_t raw[hudson::MsgIndex::kEncodedLength];
  size_t total = 0;
  while (total < sizeof raw) {
    size_t got = 0;
    rc = idx.Read(raw + total, sizeof raw - total, &got);
    if (rc != 0) platform::RunError(rc);
    if (got == 0) break;
    total += got;
  }
  idx.Close();
  if (total < sizeof raw) return TestResult::kIndexEnded;
  const hudson::MsgIndex index = hudson::MsgIndex::DecodeFrom(raw);

  session::lookup_area(v.kit, v.setup, v.current, index.Board, base_dir);
  // A board without an area is read by nobody.
  if (v.current.area_listed &&
      session::may_access(v.kit.state.security_level, v.caller.user, v.current.area.ReadLevel,
                          v.current.area.ReadFlag)) {
    hudson_read_message(v, static_cast<int32_t>(i), base_dir);
    if (v.scan.quit_flag) return TestResult::kQuit;
  }
  return TestResult::kGoOn;
}

enum class WalkEnd { kDone, kQuit, kLost };

struct Walked {
  WalkEnd end;
  int64_t reached;  // the walk went through the records before this one
};

// Walks records start.. of the opened file, handing each to `matches`; a
// match gets the record test with `test_dir`. Ends at the quit flag, at the
// end of the file, or when the file cannot be opened again after a match.
template <typename Matches>
Walked walk(session::Veltor& v, RecordWalk& file, int64_t start, const std::string& test_dir,
            Matches matches) {
  doorio::DoorKit& kit = v.kit;
  for (int64_t i = start; i < file.count(); ++i) {
    if (v.scan.quit_flag) return {WalkEnd::kQuit, i};
    const uint8_t* record = file.At(i);
    if (record == nullptr) return {WalkEnd::kDone, i};
    progress_mark(kit, i);
    if (!matches(record)) continue;
    const TestResult result = record_test(v, i, test_dir);
    if (result == TestResult::kQuit) return {WalkEnd::kQuit, i + 1};
    // A message not all there yet is not gone through.
    if (result == TestResult::kIndexEnded) return {WalkEnd::kDone, i};
    if (file.Reopen() != 0) return {WalkEnd::kLost, i + 1};
  }
  return {WalkEnd::kDone, std::max(start, file.count())};
}

enum class ScanKind { kQuick, kDetailed, kName, kSubject };

// The detailed, name and subject workers: MSGHDR.BBS from its first record.
void header_scan_base(session::Veltor& v, const std::string& base_dir, ScanKind kind,
                      const NameTest& test) {
  doorio::DoorKit& kit = v.kit;
  RecordWalk headers(kit.fs(), file_in(base_dir, hudson::kHeaderFileName),
                     hudson::MsgHeader::kEncodedLength);
  if (headers.Open() != 0) {
    kit.door_write_line(0, doorio::kCyan, 0, kNoMessages);
    return;
  }
  const bool subject = kind == ScanKind::kSubject;
  const std::string test_dir =
      kind == ScanKind::kDetailed ? base_dir : doorio::door_add_backslash(base_dir);
  const Walked walked = walk(v, headers, 0, test_dir, [&](const uint8_t* record) {
    const hudson::MsgHeader h = hudson::MsgHeader::DecodeFrom(record);
    return test.Matches(subject ? h.Subject : h.ToName);
  });
  headers.Close();
  if (walked.end == WalkEnd::kLost) kit.door_log(base_dir + "MSGHDR.BBS not found.");
  if (walked.end == WalkEnd::kDone && kind == ScanKind::kDetailed) {
    last_read_question(v, base_dir, 0, walked.reached);
  }
}

// A base of VELTOR.CFG that is not there never shows its mail: the sysop hears
// of it in the log, once a call, before the worker finds nothing to search.
// `line` is its line in VELTOR.CFG.
void log_missing_base(session::Veltor& v, const std::string& base_dir, size_t line) {
  platform::FileSystem& fs = v.kit.fs();
  if (fs.FileExists(file_in(base_dir, hudson::kInfoFileName))) return;
  const std::string base =
      "Hudson base " + base_dir + " (line " + std::to_string(line) + " of VELTOR.CFG)";
  const std::string drive =
      platform::UnmappedDriveText(base_dir, [&](char d) { return fs.DriveMapped(d); });
  std::string where;
  std::string text;
  if (!drive.empty()) {
    text = base + ": " + drive;
  } else if (fs.Resolve(doorio::door_add_backslash(base_dir), &where) != 0) {
    text = base + " not found: correct that line";
  } else {
    text =
        base + " holds no message base: " + std::string(hudson::kInfoFileName) + " not found there";
  }
  session::log_fault_once(v.kit, v.setup, "hudson " + base_dir, text);
}

// VELTOR.CFG again: the directories and the count replace the menu's, and the
// listed base lines come back.
std::vector<std::string> read_config_again(session::Veltor& v) {
  return std::move(session::load_config(v.kit, v.setup).hudson_bases);
}

void hudson_scan(session::Veltor& v, ScanKind kind) {
  doorio::DoorKit& kit = v.kit;
  switch (kind) {
    case ScanKind::kQuick:
      print_line(kit, doorio::kCyan, "Quick New Message Scanning Hudson Style Message bases.");
      kit.door_newline();
      break;
    case ScanKind::kDetailed:
      print_line(kit, doorio::kCyan, "Detailed New Message Scanning Hudson Style Message bases.");
      kit.door_newline();
      break;
    case ScanKind::kName:
      kit.door_clear_screen();
      print_text(kit, doorio::kCyan, "Searching for new messages to ");
      print_line(kit, doorio::kLightCyan, v.scan.search_text);
      kit.door_newline();
      break;
    case ScanKind::kSubject:
      kit.door_newline();
      break;
  }
  print_text(kit, doorio::kCyan, "Scanning ");

  const std::vector<std::string> bases = read_config_again(v);
  for (size_t k = 0; k < bases.size(); ++k) {
    if (k > 0) kit.door_newline();
    const std::string& base_dir = bases[k];
    log_missing_base(v, base_dir, k + 5);  // the base lines follow the first four
    kit.state.awaiting_input = false;
    switch (kind) {
      case ScanKind::kQuick:
        quick_scan_base(v, base_dir);
        reply::delete_msgtmp(v.kit, v.setup);
        break;
      case ScanKind::kDetailed:
        detailed_scan_base(v, base_dir);
        reply::delete_msgtmp(v.kit, v.setup);
        break;
      case ScanKind::kName:
        name_scan_base(v, base_dir, v.scan.search_text);
        kit.door_newline();
        break;
      case ScanKind::kSubject:
        subject_scan_base(v, base_dir, v.scan.search_text);
        kit.door_newline();
        break;
    }
    kit.state.awaiting_input = true;
  }
}

}  // namespace

bool name_occurs(std::string_view name, std::string_view text) {
  NameTest test;
  test.Add(name);
  return test.Matches(text);
}

int32_t quick_scan_start(int32_t last_read, int64_t records) {
  // The pointer file keeps 16 bits, read as a signed number.
  const int16_t start = static_cast<int16_t>(static_cast<uint16_t>(last_read));
  if (start < 0 || start > records) return 0;
  return start;
}

char ask_choice_echo(doorio::DoorKit& kit, std::string_view allowed) {
  for (;;) {
    char key = kit.door_read_key();
    if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
    if (key != 0 && allowed.find(key) != std::string_view::npos) {
      print_line(kit, doorio::kYellow, std::string(1, key));
      return key;
    }
  }
}

void quick_scan_base(session::Veltor& v, const std::string& base_dir) {
  doorio::DoorKit& kit = v.kit;
  const int32_t last_read = callers_last_read(v, base_dir);
  RecordWalk addressees(kit.fs(), file_in(base_dir, hudson::kToIndexFileName),
                        hudson::MsgToIndex::kEncodedLength);
  if (addressees.Open() != 0) {
    kit.door_write_line(0, doorio::kCyan, 0, kNoMessages);
    return;
  }
  const int64_t start = quick_scan_start(last_read, addressees.count());
  const NameTest test = callers_names(v);
  // A record marked "* Received *" or "* Deleted *" is tested as it reads, so
  // only a name that occurs in the marker matches it.
  const Walked walked = walk(v, addressees, start, base_dir, [&](const uint8_t* record) {
    return test.Matches(hudson::MsgToIndex::DecodeFrom(record).ToName);
  });
  addressees.Close();
  if (walked.end == WalkEnd::kLost) kit.door_log(base_dir + "MSGTOIDX.BBS not found.");
  if (walked.end == WalkEnd::kDone) last_read_question(v, base_dir, start, walked.reached);
}

void detailed_scan_base(session::Veltor& v, const std::string& base_dir) {
  header_scan_base(v, base_dir, ScanKind::kDetailed, callers_names(v));
}

void name_scan_base(session::Veltor& v, const std::string& base_dir, const std::string& search) {
  NameTest test;
  test.Add(search);
  header_scan_base(v, base_dir, ScanKind::kName, test);
}

void subject_scan_base(session::Veltor& v, const std::string& base_dir, const std::string& search) {
  NameTest test;
  test.Add(search);
  header_scan_base(v, base_dir, ScanKind::kSubject, test);
}

void hudson_quick_scan(session::Veltor& v) { hudson_scan(v, ScanKind::kQuick); }
void hudson_detailed_scan(session::Veltor& v) { hudson_scan(v, ScanKind::kDetailed); }
void hudson_name_scan(session::Veltor& v) { hudson_scan(v, ScanKind::kName); }
void hudson_subject_scan(session::Veltor& v) { hudson_scan(v, ScanKind::kSubject); }

}  // namespace readers
