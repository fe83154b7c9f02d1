// MSGTMP: the body of the message being shown, one wrapped line per text line,
// CR LF after each, kludge lines left out. The readers show it, the quoting
// dialogue quotes from it.
#include "reply/msgtmp.h"

#include "msgbase/base_factory.h"
#include "platform/dos_file.h"
#include "platform/run_error.h"

namespace reply {

namespace {

constexpr int kDiskWriteError = 101;

}  // namespace

std::string msgtmp_path(const door::Veltor& v) {
  return doorio::door_add_backslash(v.config.work_dir) + "MSGTMP";
}

void copy_message_to_msgtmp(door::Veltor& v, int32_t number, std::string_view base_id) {
  doorio::DoorKit& kit = v.kit;
  platform::DosFile out;
  uint16_t code = out.Create(msgtmp_path(v));
  if (code != 0) platform::RunError(code);

  std::unique_ptr<msgbase::MessageBase> base = msgbase::CreateMessageBase(base_id);
  if (!base) {
    out.Close();
    kit.door_log("Invalid message base type");
    return;
  }
  base->SetMsgPath(doorio::door_upper_case(base_id.substr(1)));
  uint16_t open = base->OpenBase();
  if (open != 0) {
    kit.door_log("Error opening message base : Code - " + std::to_string(open));
    out.Close();
    return;
  }

  base->SeekFirst(number);
  if (base->SeekFound()) {
    base->ReadHeader();
    base->StartText();
    std::string text;
    while (!base->EndOfText()) {
      std::string line = base->GetString(72);
      if (!line.empty() && line.front() == '\x01') continue;
      text += line;
      text += "\r\n";
    }
    if (!text.empty() && out.Write(text.data(), text.size()) != 0) {
      platform::RunError(kDiskWriteError);
    }
  }
  if (out.Close() != 0) kit.door_log("Error closing output file");
  if (base->CloseBase() != 0) kit.door_log("Error closing message base");
}

void delete_msgtmp(door::Veltor& v) {
  std::string dir = doorio::door_add_backslash(v.config.work_dir);
  if (v.kit.door_file_exists(dir + "msgtmp")) v.kit.door_delete_file(dir + "MSGTMP");
}

}  // namespace reply
