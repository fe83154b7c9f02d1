// The four Hudson scans. Each command reads VELTOR.CFG again and walks every
// listed base: its walked file (MSGTOIDX.BBS for the quick scan, MSGHDR.BBS
// for the others) record by record from front to back, read in large blocks,
// with MSGIDX.BBS beside it for each record's number and board. A match gets
// the record test (its board's area from VELTOR.DAT, the read rule) and then
// the reader, through one object of the base opened at the first match. The
// reader may keep the caller for minutes while other nodes write to the base,
// so after every match the walked file is opened again and read afresh from
// the next record: what the walk sees is what it would see reading each record
// anew. A record not wholly in a file (another node still appending it) is the
// end of that file for the walk.
#include "readers/hudson_scans.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "data/config.h"
#include "doorio/colours.h"
#include "doorio/prompts.h"
#include "hudson/hudson_files.h"
#include "msgbase/base_id.h"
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

std::string file_in(const std::string& base_dir, std::string_view name) {
  return doorio::door_add_backslash(base_dir) + std::string(name);
}

void progress_mark(doorio::DoorKit& kit, int64_t i) {
  if (progress_mark_after(i)) print_text(kit, doorio::kYellow, "\xB0");
}

// Board 1 of the base, opened, for the caller's last-read pointer (its record
// in LastRead.Bbs); nullptr when this build has no object for Hudson bases.
// `opened` gets OpenBase's result: the pointer is read whatever it is.
std::unique_ptr<msgbase::MessageBase> board_one(session::Veltor& v, const std::string& base_dir,
                                                uint16_t* opened = nullptr) {
  const msgbase::BaseId id = bases::HudsonId(1, base_dir);
  std::unique_ptr<msgbase::MessageBase> base =
      bases::CreateMessageBase(session::base_context(v.kit, v.setup), id);
  if (!base) return nullptr;
  base->SetMsgPath(id.location);
  const uint16_t rc = base->OpenBase();
  if (opened != nullptr) *opened = rc;
  base->SetUserName(v.caller.user.FullName);
  return base;
}

enum class TestResult {
  kGoOn,
  kQuit,        // the caller quit in the reader
  kIndexEnded,  // MSGIDX.BBS does not hold the record (yet): the end of the walk
};

enum class WalkEnd { kDone, kQuit, kLost };

struct Walked {
  WalkEnd end;
  int64_t reached;  // the walk went through the records before this one
};

// One base: MSGIDX.BBS beside the walked file, the base's object for the
// reader, and the highest number walked.
class BaseWalk {
 public:
  // `reading` is the base's object when the scan opened one already.
  BaseWalk(session::Veltor& v, const std::string& base_dir,
           std::unique_ptr<msgbase::MessageBase> reading = nullptr)
      : v_(v),
        base_dir_(base_dir),
        index_(v.kit.fs(), file_in(base_dir, hudson::kIndexFileName),
               hudson::MsgIndex::kEncodedLength),
        reading_(std::move(reading)) {}
  ~BaseWalk() {
    if (reading_) reading_->CloseBase();
  }

  // Went through records from..to-1 of the addressee index: their numbers,
  // from MSGIDX.BBS, count towards the highest (read once the highest is
  // asked for).
  void CountIndexRecords(int64_t from, int64_t to) {
    indexed_from_ = from;
    indexed_to_ = std::max(from, to);
  }
  // Goes through a header: its number counts towards the highest.
  void CountNumber(int32_t number) { highest_ = std::max(highest_, number); }
  // The highest number among the records gone through; 0 for none. Those of
  // the addressee index are numbered by MSGIDX.BBS, 3 bytes a record; a
  // message deleted there is numbered by its header.
  int32_t Highest() {
    if (indexed_from_ == indexed_to_) return highest_;
    std::vector<int64_t> deleted;
    if (!index_open_ && !index_refused_) {
      index_refused_ = index_.Open() != 0;
      index_open_ = !index_refused_;
    }
    for (int64_t i = indexed_from_; index_open_ && i < indexed_to_; ++i) {
      const uint8_t* raw = index_.At(i);
      if (raw == nullptr) break;
      const hudson::MsgIndex index = hudson::MsgIndex::DecodeFrom(raw);
      if (index.IsDeleted()) {
        deleted.push_back(i);
      } else {
        CountNumber(index.Number);
      }
    }
    if (!deleted.empty()) {
      FixedRecords headers(v_.kit.fs(), file_in(base_dir_, hudson::kHeaderFileName),
                           hudson::MsgHeader::kEncodedLength);
      if (headers.Open() == 0) {
        for (int64_t i : deleted) {
          if (const uint8_t* record = headers.At(i)) {
            CountNumber(hudson::MsgHeader::DecodeFrom(record).Number);
          }
        }
      }
    }
    indexed_from_ = indexed_to_ = 0;
    return highest_;
  }

  // The record test of a matching record i: its board from MSGIDX.BBS, the
  // area looked up, and the reader when the caller may read that area.
  // `test_dir` is the base directory as the reader is to name it.
  TestResult Test(int64_t i, const std::string& test_dir) {
    const uint8_t* raw = IndexAt(i);
    if (raw == nullptr) return TestResult::kIndexEnded;
    const hudson::MsgIndex index = hudson::MsgIndex::DecodeFrom(raw);
    readers::lookup_area(v_.kit, v_.setup, v_.current, index.Board, test_dir);
    const ReaderPieces reader{v_.kit, v_.setup, v_.caller, v_.current, v_.kept, v_.scan};
    const AfterMatch after = after_match(reader, [&] {
      if (msgbase::MessageBase* base = Reading(index.Board)) {
        hudson_read_message(reader, static_cast<int32_t>(i), test_dir, base);
      }
    });
    return after == AfterMatch::kQuit ? TestResult::kQuit : TestResult::kGoOn;
  }

 private:
  // MSGIDX.BBS record i; one not there when the file was read is looked for
  // in the file as it is now. A file that cannot be opened or read is a
  // run-time failure.
  const uint8_t* IndexAt(int64_t i) {
    if (!index_open_) {
      const uint16_t rc = index_.Open();
      if (rc != 0) platform::RunError(rc);
      index_open_ = true;
      index_refused_ = false;
    }
    if (const uint8_t* raw = index_.At(i)) return raw;
    index_.Close();
    const uint16_t rc = index_.Open();
    if (rc != 0) platform::RunError(rc);
    return index_.At(i);
  }

  // The base's object, opened for reading at the first match that needs it;
  // nullptr (logged once) when the base's files cannot all be opened.
  msgbase::MessageBase* Reading(uint8_t board) {
    if (!reading_ && !reading_refused_) {
      reading_ = open_for_reading(v_.kit, board, base_dir_);
      reading_refused_ = !reading_;
    }
    return reading_.get();
  }

  session::Veltor& v_;
  const std::string& base_dir_;
  FixedRecords index_;
  bool index_open_ = false;
  bool index_refused_ = false;
  std::unique_ptr<msgbase::MessageBase> reading_;
  bool reading_refused_ = false;
  int32_t highest_ = 0;
  int64_t indexed_from_ = 0, indexed_to_ = 0;  // addressee index records gone through
};

// The question after a walk. "Y" stores the highest number among the records
// the walk went through: a message that arrived while the caller read was not
// walked and stays new. A walk through no record, or a base that cannot be
// opened, leaves the pointer as it was.
void last_read_question(session::Veltor& v, const std::string& base_dir, BaseWalk& walk) {
  if (!ask_last_read_update(v.kit)) return;
  uint16_t opened = 0;
  std::unique_ptr<msgbase::MessageBase> base = board_one(v, base_dir, &opened);
  if (!base) return;
  const int32_t highest = walk.Highest();
  if (opened == 0 && highest > 0) base->SetLastRead(v.caller.user.UserNumber, highest);
  base->CloseBase();
}

// Walks records start.. of the opened file, handing each to `matches` and,
// once it is gone through, to `counted` (for the highest number); a match
// gets the record test with `test_dir`. Ends at the quit flag, at the end of
// the file, or when the file cannot be opened again after a match.
template <typename Counted, typename Matches>
Walked walk(session::Veltor& v, BaseWalk& base, FixedRecords& file, int64_t start,
            const std::string& test_dir, Counted counted, Matches matches) {
  doorio::DoorKit& kit = v.kit;
  for (int64_t i = start; i < file.count(); ++i) {
    if (v.scan.quit_flag) return {WalkEnd::kQuit, i};
    const uint8_t* record = file.At(i);
    if (record == nullptr) return {WalkEnd::kDone, i};
    progress_mark(kit, i);
    if (!matches(record)) {
      counted(record);
      continue;
    }
    const TestResult result = base.Test(i, test_dir);
    // A message not all there yet is not gone through.
    if (result == TestResult::kIndexEnded) return {WalkEnd::kDone, i};
    counted(record);
    if (result == TestResult::kQuit) return {WalkEnd::kQuit, i + 1};
    if (file.Reopen() != 0) return {WalkEnd::kLost, i + 1};
  }
  return {WalkEnd::kDone, std::max(start, file.count())};
}

// The detailed, name and subject walks: MSGHDR.BBS from its first record.
void header_scan_base(session::Veltor& v, const std::string& base_dir, ScanKind scan,
                      const NameTest& test) {
  doorio::DoorKit& kit = v.kit;
  FixedRecords headers(kit.fs(), file_in(base_dir, hudson::kHeaderFileName),
                       hudson::MsgHeader::kEncodedLength);
  if (headers.Open() != 0) {
    kit.door_write_line(doorio::kBlack, doorio::kLabelColour, 0, kNoMessages);
    return;
  }
  const bool subject = scan == ScanKind::kSubject;
  const std::string test_dir =
      scan == ScanKind::kDetailed ? base_dir : doorio::door_add_backslash(base_dir);
  BaseWalk base(v, base_dir);
  hudson::MsgHeader h;
  const WalkEnd end =
      walk(
          v, base, headers, 0, test_dir, [&](const uint8_t*) { base.CountNumber(h.Number); },
          [&](const uint8_t* record) {
            h = hudson::MsgHeader::DecodeFrom(record);
            return test.Matches(subject ? h.Subject : h.ToName);
          })
          .end;
  headers.Close();
  if (end == WalkEnd::kLost) kit.door_log(base_dir + "MSGHDR.BBS not found.");
  if (end == WalkEnd::kDone && scan == ScanKind::kDetailed) {
    last_read_question(v, base_dir, base);
  }
}

// The quick walk: MSGTOIDX.BBS from the caller's last-read pointer.
void quick_scan_base(session::Veltor& v, const std::string& base_dir) {
  doorio::DoorKit& kit = v.kit;
  // Board 1's object reads the caller's pointer, and stays open for the
  // reader (when the base let it open).
  uint16_t opened = 0;
  std::unique_ptr<msgbase::MessageBase> board = board_one(v, base_dir, &opened);
  const int32_t last_read = board ? board->GetLastRead(v.caller.user.UserNumber) : 0;
  if (board && opened != 0) {
    board->CloseBase();
    board.reset();
  }
  FixedRecords addressees(kit.fs(), file_in(base_dir, hudson::kToIndexFileName),
                          hudson::MsgToIndex::kEncodedLength);
  if (addressees.Open() != 0) {
    if (board) board->CloseBase();
    kit.door_write_line(doorio::kBlack, doorio::kLabelColour, 0, kNoMessages);
    return;
  }
  const int64_t start = quick_scan_start(last_read, addressees.count());
  const NameTest test(callers_names(v.caller));
  BaseWalk base(v, base_dir, std::move(board));
  // A record marked "* Received *" or "* Deleted *" is tested as it reads, so
  // only a name that occurs in the marker matches it.
  const Walked walked = walk(
      v, base, addressees, start, base_dir, [](const uint8_t*) {},
      [&](const uint8_t* record) {
        return test.Matches(hudson::MsgToIndex::DecodeFrom(record).ToName);
      });
  base.CountIndexRecords(start, walked.reached);
  const WalkEnd end = walked.end;
  addressees.Close();
  if (end == WalkEnd::kLost) kit.door_log(base_dir + "MSGTOIDX.BBS not found.");
  if (end == WalkEnd::kDone) last_read_question(v, base_dir, base);
}

// A base of VELTOR.CFG that is not there never shows its mail: the sysop hears
// of it in the log, once a call, before the walk finds nothing to search.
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

}  // namespace

bool hudson_bases_listed(const session::Setup& setup) { return setup.hudson_base_count > 0; }

int32_t quick_scan_start(int32_t last_read, int64_t records) {
  // The pointer file keeps 16 bits, read as a signed number.
  const int16_t start = static_cast<int16_t>(static_cast<uint16_t>(last_read));
  if (start < 0 || start > records) return 0;
  return start;
}

void hudson_scan(session::Veltor& v, ScanKind scan, const bases::BaseKind& kind) {
  doorio::DoorKit& kit = v.kit;
  const std::string style =
      " New Message Scanning " + std::string(kind.name) + " Style Message bases.";
  switch (scan) {
    case ScanKind::kQuick:
      print_line(kit, doorio::kLabelColour, "Quick" + style);
      kit.door_newline();
      break;
    case ScanKind::kDetailed:
      print_line(kit, doorio::kLabelColour, "Detailed" + style);
      kit.door_newline();
      break;
    case ScanKind::kName:
      kit.door_clear_screen();
      print_text(kit, doorio::kLabelColour, "Searching for new messages to ");
      print_line(kit, doorio::kLightCyan, v.scan.search_text);
      kit.door_newline();
      break;
    case ScanKind::kSubject:
      kit.door_newline();
      break;
  }
  print_text(kit, doorio::kLabelColour, "Scanning ");

  // VELTOR.CFG again: the directories and the count replace the menu's, and
  // the listed base lines come back.
  const std::vector<std::string> bases = std::move(session::load_config(kit, v.setup).hudson_bases);
  for (size_t k = 0; k < bases.size(); ++k) {
    if (k > 0) kit.door_newline();
    const std::string& base_dir = bases[k];
    log_missing_base(v, base_dir, k + 5);  // the base lines follow the first four
    kit.state.awaiting_input = false;
    switch (scan) {
      case ScanKind::kQuick:
        quick_scan_base(v, base_dir);
        reply::delete_msgtmp(kit, v.setup);
        break;
      case ScanKind::kDetailed:
        header_scan_base(v, base_dir, scan, NameTest(callers_names(v.caller)));
        reply::delete_msgtmp(kit, v.setup);
        break;
      case ScanKind::kName:
      case ScanKind::kSubject:
        header_scan_base(v, base_dir, scan, NameTest({v.scan.search_text}));
        kit.door_newline();
        break;
    }
    kit.state.awaiting_input = true;
  }
}

}  // namespace readers
