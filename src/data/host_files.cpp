// VELTOR.CFG for the door, the caller in USER.LST, and the area lookup in
// VELTOR.DAT.
#include "data/host_files.h"

#include <vector>

#include "data/config.h"
#include "data/record_file.h"
#include "doorio/prompts.h"
#include "msgbase/coding.h"
#include "platform/run_error.h"

namespace data {

namespace {

using doorio::door_proper_case;

// A directory text for comparison: "/" as "\", repeated separators as one, a
// trailing "\" added, letters in capitals.
std::string DirectoryKey(std::string_view text) {
  std::string key;
  for (char c : text) {
    if (c == '/') c = '\\';
    // The slash is converted first, so "/\" also folds into one separator: "C:/msg//hudson"
    // becomes "C:\MSG\HUDSON\".
    if (c == '\\' && !key.empty() && key.back() == '\\') continue;
    key += c;
  }
  return doorio::door_upper_case(doorio::door_add_backslash(key));
}

// The caller matches on either of two name fields, at 0 and at 37. Both sides pass through
// door_proper_case, so stored and given names need not agree in letter case.
bool IsCallersRecord(const uint8_t* record, const std::string& caller) {
  const std::string wanted = door_proper_case(caller);
  return door_proper_case(msgbase::DecodePString(record + 0, 36)) == wanted ||
         door_proper_case(msgbase::DecodePString(record + 37, 36)) == wanted;
}

void NotInUserFile(door::Veltor& v) {
  doorio::print_line(v.kit, 12, "Um.. something is wrong here.  You're not in the userfile.");
}

}  // namespace

void read_config(door::Veltor& v) {
  std::string text;
  if (ReadWholeFile(WithTrailingBackslash(v.start_dir) + "veltor.cfg", &text) != 0) {
    v.kit.door_log("VELTOR.CFG not found.");
    // The parsing below relies on EndProgram not returning; it would otherwise take an empty text
    // as the configuration.
    platform::EndProgram(0);
  }
  const ConfigText cfg = ParseConfig(text);
  if (!cfg.count_is_number) platform::RunError(106);
  v.config = cfg.paths;
  v.hudson_base_count = cfg.hudson_base_count;
}

// Needs read_config first for user_dir. The first matching record wins and fills v.user, whose
// UserNumber the next two functions use to reach the same record directly. Without a match the
// program ends, so a normal return means v.user is filled.
void find_caller(door::Veltor& v) {
  doorio::DoorState& s = v.kit.state;
  // A last name of "." makes the first name, cut to 35 characters, the whole caller name.
  if (s.caller_last_name == ".") {
    s.caller_name = s.caller_first_name.substr(0, 35);
    s.caller_last_name.clear();
  }
  RecordReader users(kUserRecordLength);
  if (users.Open(v.config.user_dir + "User.Lst", platform::Access::kReadOnly,
                 platform::Share::kDenyWrite) != 0) {
    v.kit.door_newline();
    v.kit.door_log(v.config.user_dir + "User.Lst not found.");
    v.kit.door_newline();
    platform::EndProgram(0);
  }
  while (const uint8_t* record = users.Next()) {
    if (IsCallersRecord(record, s.caller_name)) {
      v.user = UserRecord::DecodeFrom(record);
      users.Close();
      v.user_found = true;
      return;
    }
  }
  users.Close();
  NotInUserFile(v);
  v.kit.door_newline();
  doorio::press_any_key(v.kit);
  platform::EndProgram(0);
}

void read_caller_colours(door::Veltor& v) {
  RecordReader users(kUserRecordLength, 1);
  if (users.Open(v.config.user_dir + "USER.LST", platform::Access::kReadOnly,
                 platform::Share::kDenyWrite) != 0)
    return;
  std::vector<uint8_t> record(kUserRecordLength);
  users.ReadAt(v.user.UserNumber, record.data());
  users.Close();
  // v.colours sets the loop's length, so v.user.Colours must hold at least as many entries, and
  // 559 plus that number must stay within kUserRecordLength.
  for (size_t i = 0; i < v.colours.size(); ++i) {
    v.colours[i] = record[559 + i];
    v.user.Colours[i] = record[559 + i];
  }
}

void count_posted_reply(door::Veltor& v) {
  RecordReader users(kUserRecordLength, 1);
  if (users.Open(v.config.user_dir + "user.lst", platform::Access::kReadWrite) != 0) {
    v.kit.door_newline();
    v.kit.door_log(v.config.user_dir + "User.Lst not found.");
    v.kit.door_newline();
    return;
  }
  std::vector<uint8_t> record(kUserRecordLength);
  users.ReadAt(v.user.UserNumber, record.data());
  // The record was reached by number alone, so the name is checked before anything is written:
  // another user's counter must not change.
  if (!IsCallersRecord(record.data(), v.kit.state.caller_name)) {
    users.Close();
    NotInUserFile(v);
    return;
  }
  // Only the counter changes: the record goes back as it was read otherwise.
  const uint16_t posts = msgbase::DecodeFixed16(record.data() + kPublicPostsOffset);
  msgbase::EncodeFixed16(record.data() + kPublicPostsOffset, static_cast<uint16_t>(posts + 1));
  users.WriteAt(v.user.UserNumber, record.data());
  users.Close();
  v.user.PublicPosts = static_cast<uint16_t>(posts + 1);
}

// Returns the area's name and leaves the match in v.area, with its zero-based position in
// v.area_index. Each record tried overwrites v.area, so after an unknown area it does not describe
// the board asked for.
std::string lookup_area(door::Veltor& v, uint8_t board, const std::string& base_dir) {
  v.area_index = 0;
  RecordReader areas(AreaRecord::kEncodedLength);
  if (areas.Open(v.config.area_dir + "veltor.dat", platform::Access::kReadOnly) != 0) {
    v.kit.door_log("Area #" + std::to_string(board) + " not found in VELTOR.DAT.");
    v.kit.door_newline();
    doorio::print_line(v.kit, 12, "Tell the sysop to run ZARK.EXE again.");
    platform::EndProgram(0);
  }
  const std::string wanted = DirectoryKey(base_dir);
  while (const uint8_t* record = areas.Next()) {
    v.area = AreaRecord::DecodeFrom(record);
    // The board number alone is not enough: the same number may occur under different base
    // directories.
    if (v.area.Board == board && DirectoryKey(v.area.Path) == wanted) {
      areas.Close();
      return v.area.Name;
    }
    v.area_index = static_cast<uint8_t>(v.area_index + 1);
  }
  areas.Close();
  // The literal is split because "\x032" would be read as one hex escape, the character "2", and
  // the colour code would be lost.
  return "\x03" "2Unknown area";
}

// A level equal to the caller's passes; after that, "@" asks for no flag.
bool may_access(const door::Veltor& v, uint8_t level, char flag) {
  if (v.kit.state.security_level < level) return false;
  return flag == '@' || v.user.HasFlag(flag);
}

}  // namespace data
