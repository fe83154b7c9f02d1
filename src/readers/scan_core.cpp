/*
 * Holds the steps the scans share: matching names, checking read access, moving last-read
 * pointers, asking for a key, and walking a file of fixed records. The record walk needs Open
 * first, since the count starts at 0 and Load refuses an index not below it. At then answers from
 * the block in memory and calls Load only for a record outside it.
 */
#include "readers/scan_core.h"

#include <algorithm>

#include "doorio/colours.h"
#include "doorio/prompts.h"
#include "platform/run_error.h"
#include "session/host_files.h"

namespace readers {

std::vector<std::string> callers_names(const session::Caller& caller) {
  return {caller.user.Handle, caller.user.FullName, caller.other_name};
}

NameTest::NameTest(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // An empty name must stay out: find would report it in every text, so Matches would accept
    // anything.
    if (!name.empty()) names_.push_back(doorio::door_proper_case(name));
  }
}

bool NameTest::Matches(std::string_view text) const {
  if (names_.empty()) return false;
  const std::string proper = doorio::door_proper_case(text);
  for (const std::string& name : names_) {
    if (proper.find(name) != std::string::npos) return true;
  }
  return false;
}

bool name_occurs(std::string_view name, std::string_view text) {
  return NameTest({std::string(name)}).Matches(text);
}

bool may_read(int security_level, const session::Caller& caller, const data::AreaRecord& area) {
  return session::may_access(security_level, caller.user, area.ReadLevel, area.ReadFlag);
}

// For example, 70000 kept in 16 bits comes back as 4464, which differs from highest, so the entry
// is written again.
void update_last_read(msgbase::MessageBase& base, int32_t user_number, int32_t highest,
                      int32_t stored) {
  // A kind with 16-bit pointers (Fido, Hudson) gives back the low 16 bits of
  // a higher number: that entry is written again, as it cannot tell. A kind
  // that keeps 32 bits (JAM) would be left behind by a test of 16 bits.
  if (stored != highest) base.SetLastRead(user_number, highest);
}

// The letters in allowed must be capitals, because the key is upper-cased before the lookup.
char ask_choice_echo(doorio::DoorKit& kit, std::string_view allowed) {
  for (;;) {
    char key = kit.door_read_key();
    if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
    if (key != 0 && allowed.find(key) != std::string_view::npos) {
      doorio::print_line(kit, doorio::kValueColour, std::string(1, key));
      return key;
    }
  }
}

bool ask_last_read_update(doorio::DoorKit& kit) {
  doorio::print_text(kit, doorio::kLabelColour,
                     "Update your lastread pointers for this area? (YN) : ");
  return ask_choice_echo(kit, "YN") == 'Y';
}

// Records of 1000 bytes give 65 to a block; one larger than the block size still gets a block of
// one. record_size must not be 0.
FixedRecords::FixedRecords(platform::FileSystem& fs, std::string name, size_t record_size)
    : fs_(fs),
      name_(std::move(name)),
      record_size_(record_size),
      block_records_(std::max<size_t>(1, kScanBlockBytes / record_size)) {}

uint16_t FixedRecords::Open() {
  const uint16_t rc = OpenFile();
  if (rc == 0) count_ = std::max<int64_t>(0, file_.Size()) / static_cast<int64_t>(record_size_);
  return rc;
}

uint16_t FixedRecords::Reopen() {
  file_.Close();
  return OpenFile();
}

uint16_t FixedRecords::OpenFile() {
  // With nothing held, no index passes At's range test, so the next call reads from the file.
  first_ = held_ = 0;
  return file_.Open(fs_, name_, platform::Access::kReadOnly, platform::Share::kDenyNone);
}

const uint8_t* FixedRecords::Load(int64_t i) {
  if (i < 0 || i >= count_) return nullptr;
  uint16_t rc = file_.Seek(i * static_cast<int64_t>(record_size_));
  if (rc != 0) platform::RunError(rc);
  const size_t wanted =
      std::min<int64_t>(static_cast<int64_t>(block_records_), count_ - i) * record_size_;
  // Each load overwrites the block, so a pointer from an earlier At is good only until then.
  block_.resize(block_records_ * record_size_);
  // The read fills the block unless the file ends first.
  size_t got = 0;
  rc = file_.Read(block_.data(), wanted, &got);
  if (rc != 0) platform::RunError(rc);
  first_ = i;
  // The division drops a partly read record at the end.
  held_ = static_cast<int64_t>(got / record_size_);
  return held_ > 0 ? block_.data() : nullptr;
}

void FixedRecords::Close() { file_.Close(); }

}  // namespace readers
