// What every scan shares, whatever the kind of base: the four kinds of scan,
// the names looked for and the two name tests, the read rule, the step after
// a match, the last-read update or question, and the reading of a file of
// fixed records in large blocks. A kind's own scan keeps only what differs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/area_record.h"
#include "doorio/door_kit.h"
#include "msgbase/message_base.h"
#include "platform/file_system.h"
#include "readers/reader_core.h"
#include "session/veltor.h"

namespace readers {

// The scan commands of the main menu: A, D, N and S.
enum class ScanKind { kQuick, kDetailed, kName, kSubject };

// The quick and detailed scans look for the caller and keep his last-read
// pointers; the name and subject scans look for the search text.
inline bool looks_for_caller(ScanKind kind) {
  return kind == ScanKind::kQuick || kind == ScanKind::kDetailed;
}

// The caller's names a quick or detailed scan looks for: his handle, his full
// name and the other name he gave (an empty one is no name).
std::vector<std::string> callers_names(const session::Caller& caller);

// The proper-cased name test of the Hudson scans: a name occurs in a text
// when, proper-cased, it is a part of the text proper-cased the same way. An
// empty name never occurs. (The scans through the base interface compare the
// addressee exactly: msgbase::NameMatches.)
class NameTest {
 public:
  explicit NameTest(const std::vector<std::string>& names);
  bool Matches(std::string_view text) const;

 private:
  std::vector<std::string> names_;  // proper-cased, none empty
};
bool name_occurs(std::string_view name, std::string_view text);

// The read rule of an area: the caller's level at least its ReadLevel, and
// its ReadFlag "@" or one of his flag letters.
bool may_read(int security_level, const session::Caller& caller, const data::AreaRecord& area);

enum class AfterMatch {
  kPassedOver,  // the caller may not read the area, or it has no record
  kRead,        // the reader ran
  kQuit,        // he quit in the reader: the scan ends
};
// The step after a match: the reader when the caller may read the current
// area (an area that VELTOR.DAT does not list is read by nobody).
template <typename Read>
AfterMatch after_match(const ReaderPieces& r, Read read) {
  if (!r.current.area_listed || !may_read(r.kit.state.security_level, r.caller, r.current.area)) {
    return AfterMatch::kPassedOver;
  }
  read();
  return r.scan.quit_flag ? AfterMatch::kQuit : AfterMatch::kRead;
}

// The last-read update at the end of an area: the highest number the walk
// went through, unless the entry holds it already.
void update_last_read(msgbase::MessageBase& base, int32_t user_number, int32_t highest,
                      int32_t stored);

// "Update your lastread pointers for this area? (YN) : " and the answer; true
// for Y.
bool ask_last_read_update(doorio::DoorKit& kit);
// Waits for one of the allowed keys (upper-cased, awaiting_input left alone)
// and echoes it with a line end in yellow.
char ask_choice_echo(doorio::DoorKit& kit, std::string_view allowed);

// Bytes read at once from a walked file.
constexpr size_t kScanBlockBytes = 64 * 1024;

// A file of fixed records walked from front to back in blocks of whole
// records. The record count is taken when the file is opened; records past it
// are not walked. A record not wholly in the file (another node still
// appending it) is no record.
class FixedRecords {
 public:
  FixedRecords(platform::FileSystem& fs, std::string name, size_t record_size);

  // Opens the file and counts its whole records; the DOS code of the open.
  uint16_t Open();
  // Opens it again, dropping what was read: the next record comes from the
  // file as it is now (the count stays).
  uint16_t Reopen();
  int64_t count() const { return count_; }
  // Record i, or nullptr when the file does not hold all of it (or i is not
  // below the count). A failing read is a run-time failure.
  const uint8_t* At(int64_t i) {
    if (i >= first_ && i < first_ + held_) {
      return block_.data() + static_cast<size_t>(i - first_) * record_size_;
    }
    return Load(i);
  }
  void Close();

 private:
  uint16_t OpenFile();
  // Reads the block that starts with record i.
  const uint8_t* Load(int64_t i);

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

}  // namespace readers
