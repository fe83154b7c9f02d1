// VELTOR.CFG for the door, the caller in USER.LST and his posting counter,
// the set-up faults logged once a call, and the access rule.
#include "session/host_files.h"

#include <vector>

#include "data/config.h"
#include "data/record_file.h"
#include "doorio/colours.h"
#include "doorio/prompts.h"
#include "msgbase/file_routines.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/run_error.h"

namespace session {

namespace {

using doorio::door_proper_case;

bool IsCallersRecord(const data::UserRecord& record, const std::string& caller) {
  const std::string wanted = door_proper_case(caller);
  return door_proper_case(record.Handle) == wanted || door_proper_case(record.FullName) == wanted;
}

// "User.Lst not found." for a missing file; what failed for any other
// (a read-only file the counter cannot be written into, say).
std::string UserFileFailure(const Setup& setup, uint16_t code) {
  if (code == platform::kDosFileNotFound || code == platform::kDosPathNotFound) {
    return setup.config.user_dir + "User.Lst not found.";
  }
  return setup.config.user_dir + "User.Lst could not be opened: " + platform::DosErrorText(code) +
         ".";
}

void NotInUserFile(doorio::DoorKit& kit) {
  doorio::print_line(kit, doorio::kWarningColour,
                     "Um.. something is wrong here.  You're not in the userfile.");
}

}  // namespace

data::ConfigText load_config(doorio::DoorKit& kit, Setup& setup) {
  std::string text;
  if (platform::ReadWholeFile(kit.fs(), data::WithTrailingBackslash(setup.start_dir) + "veltor.cfg",
                              &text) != 0) {
    kit.door_log("VELTOR.CFG not found.");
    platform::EndProgram(doorio::kExitNormal);
  }
  data::ConfigText cfg = data::ParseConfig(text);
  if (!cfg.count_is_number) {
    // Named before the failure, whose record says only "Bad numeric format".
    const std::vector<std::string> lines = data::SplitTextLines(text);
    kit.door_log(setup.start_dir + "/VELTOR.CFG line 4 (the number of Hudson bases) is not a " +
                 "number: " + (lines.size() > 3 ? lines[3] : std::string()));
    platform::RunError(platform::kBadNumericFormat);
  }
  setup.config = cfg.paths;
  setup.hudson_base_count = cfg.hudson_base_count;
  return cfg;
}

void read_config(doorio::DoorKit& kit, Setup& setup) {
  load_config(kit, setup);
  // An unmapped drive is logged once a call: the file steps that fail for it
  // say only what they could not find.
  for (const std::string* dir :
       {&setup.config.work_dir, &setup.config.user_dir, &setup.config.area_dir}) {
    const char letter = platform::DriveLetterOf(*dir);
    if (letter == 0 || setup.drives_logged.find(letter) != std::string::npos) continue;
    const std::string text =
        platform::UnmappedDriveText(*dir, [&](char d) { return kit.fs().DriveMapped(d); });
    if (text.empty()) continue;
    kit.door_log(text);
    setup.drives_logged += letter;
  }
}

void find_caller(doorio::DoorKit& kit, const Setup& setup, Caller& caller) {
  doorio::DoorState& s = kit.state;
  if (s.caller_last_name == ".") {
    s.caller_name = s.caller_first_name.substr(0, 35);
    s.caller_last_name.clear();
  }
  data::RecordReader users(data::kUserRecordLength);
  const uint16_t opened = users.Open(kit.fs(), setup.config.user_dir + "User.Lst",
                                     platform::Access::kReadOnly, platform::Share::kDenyWrite);
  if (opened != 0) {
    kit.door_newline();
    kit.door_log(UserFileFailure(setup, opened));
    kit.door_newline();
    platform::EndProgram(doorio::kExitNormal);
  }
  while (const uint8_t* raw = users.Next()) {
    data::UserRecord record = data::UserRecord::DecodeFrom(raw);
    if (IsCallersRecord(record, s.caller_name)) {
      caller.user = std::move(record);
      users.Close();
      caller.user_found = true;
      return;
    }
  }
  users.Close();
  kit.door_log(s.caller_name + " not found in " + setup.config.user_dir +
               "User.Lst (by handle or full name)");
  NotInUserFile(kit);
  kit.door_newline();
  doorio::press_any_key(kit);
  platform::EndProgram(doorio::kExitNormal);
}

void read_caller_colours(doorio::DoorKit& kit, const Setup& setup, Caller& caller) {
  data::RecordReader users(data::kUserRecordLength, 1);
  if (users.Open(kit.fs(), setup.config.user_dir + "USER.LST", platform::Access::kReadOnly,
                 platform::Share::kDenyWrite) != 0)
    return;
  std::vector<uint8_t> raw(data::kUserRecordLength);
  users.ReadAt(caller.user.UserNumber, raw.data());
  users.Close();
  const data::UserRecord record = data::UserRecord::DecodeFrom(raw.data());
  caller.colours = record.Colours;
  caller.user.Colours = record.Colours;
}

void count_posted_reply(doorio::DoorKit& kit, const Setup& setup, Caller& caller) {
  msgbase::FileVar users(kit.fs());
  users.access = platform::Access::kReadWrite;
  msgbase::AssignChecked(users, setup.config.user_dir + "user.lst");
  if (!msgbase::ResetRetry(users, data::kUserRecordLength)) {
    kit.door_newline();
    kit.door_log(UserFileFailure(setup, msgbase::LastFileError(users)));
    kit.door_newline();
    return;
  }
  const int64_t number = caller.user.UserNumber;
  if (number < 0) platform::RunError(platform::kReadPastEnd);
  // Another node may count a reply of the same caller at the same moment:
  // the record is read, raised and written back under a lock of its bytes.
  const uint32_t start = static_cast<uint32_t>(number * data::kUserRecordLength);
  if (msgbase::LockRangeRetry(users, start, data::kUserRecordLength) != 0) {
    msgbase::CloseFile(users);
    kit.door_log(setup.config.user_dir + "User.Lst stays locked by another program: the reply" +
                 " was not counted.");
    return;
  }
  // Whatever goes wrong from here, the record's lock and the file go first.
  auto let_go = [&] {
    msgbase::UnlockRegion(users, start, data::kUserRecordLength);
    msgbase::CloseFile(users);
  };
  // A reply already stored stays stored: a record that cannot be read or
  // written leaves it uncounted, with a line in the log.
  auto not_counted = [&](std::string_view what) {
    const uint16_t code = msgbase::LastFileError(users);
    let_go();
    kit.door_log(setup.config.user_dir + "User.Lst could not be " + std::string(what) + ": " +
                 platform::DosErrorText(code) + ": the reply was not counted.");
  };
  std::vector<uint8_t> raw(data::kUserRecordLength);
  size_t got = 0;
  if (!msgbase::SeekRecord(users, number) || !msgbase::ReadBlockRetry(users, raw.data(), 1, &got)) {
    not_counted("read");
    return;
  }
  if (got != 1) {
    let_go();
    platform::RunError(platform::kReadPastEnd);
  }
  if (!IsCallersRecord(data::UserRecord::DecodeFrom(raw.data()), kit.state.caller_name)) {
    let_go();
    NotInUserFile(kit);
    return;
  }
  // Only the counter changes: the record goes back as it was read otherwise.
  // The caller's record in memory stays as find_caller took it: the user
  // information screen shows the call's starting figures.
  const uint16_t posts = static_cast<uint16_t>(data::UserRecord::PublicPostsIn(raw.data()) + 1);
  data::UserRecord::StorePublicPosts(raw.data(), posts);
  if (!msgbase::SeekRecord(users, number) || !msgbase::WriteBlockRetry(users, raw.data(), 1)) {
    not_counted("written");
    return;
  }
  let_go();
}

void log_fault_once(doorio::DoorKit& kit, Setup& setup, const std::string& key,
                    const std::string& text) {
  if (!setup.faults_logged.insert(key).second) return;
  kit.door_log(text);
}

bool may_access(int security_level, const data::UserRecord& user, uint8_t level, char flag) {
  if (security_level < level) return false;
  return flag == '@' || user.HasFlag(flag);
}

}  // namespace session
