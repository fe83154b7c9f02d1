// MSGTMP: the body of the message being shown, one wrapped line per text line,
// CR LF after each, kludge lines left out. The readers show it, the quoting
// dialogue quotes from it.
#include "reply/msgtmp.h"

#include "bases/kinds.h"
#include "data/config.h"
#include "platform/file_system.h"
#include "platform/run_error.h"

namespace reply {

void copy_message_to_msgtmp(doorio::DoorKit& kit, const session::Setup& setup, int32_t number,
                            const msgbase::BaseId& id) {
  // MSGTMP is made anew, never through a link planted at its name: what was
  // there (the last message's text, or a link) goes first.
  const std::string path = session::msgtmp_path(setup, kit.state.node);
  kit.fs().DeleteFile(path);
  platform::DosFile out;
  uint16_t code = out.CreateNew(kit.fs(), path);
  if (code != 0) platform::RunError(code);

  std::unique_ptr<msgbase::MessageBase> base = bases::CreateMessageBase({kit.fs()}, id);
  if (!base) {
    out.Close();
    kit.door_log("Invalid message base type");
    return;
  }
  base->SetMsgPath(doorio::door_upper_case(id.location));
  uint16_t open = base->OpenBase();
  if (open != 0) {
    kit.door_log("Error opening message base : Code - " + std::to_string(open));
    out.Close();
    return;
  }

  // Only the message of the number asked for is copied. A seek for a number
  // that is gone (a deleted message, say) lands on the next message of the
  // area, and 0 on its first one: that text may be another caller's private
  // mail, so MSGTMP then stays empty.
  bool found = false;
  if (number > 0) {
    base->SeekFirst(number);
    if (base->SeekFound()) {
      base->ReadHeader();
      found = base->GetMsgNum() == number;
    }
  }
  if (found) {
    base->StartText();
    std::string text;
    while (!base->EndOfText()) {
      std::string line = base->GetString(72);
      if (!line.empty() && line.front() == '\x01') continue;
      text += line;
      text += "\r\n";
    }
    if (!text.empty() && out.Write(text.data(), text.size()) != 0) {
      platform::RunError(platform::kDiskWriteError);
    }
  }
  if (out.Close() != 0) kit.door_log("Error closing output file");
  if (base->CloseBase() != 0) kit.door_log("Error closing message base");
}

bool read_msgtmp_lines(doorio::DoorKit& kit, const session::Setup& setup,
                       std::vector<std::string>* lines) {
  platform::DosFile file;
  if (file.Open(kit.fs(), session::msgtmp_path(setup, kit.state.node), platform::Access::kReadOnly,
                platform::Share::kDenyNone) != 0) {
    return false;
  }
  std::string text;
  char block[4096];
  for (;;) {
    size_t got = 0;
    if (file.Read(block, sizeof block, &got) != 0) {
      file.Close();
      platform::RunError(platform::kReadPastEnd);
    }
    if (got == 0) break;
    text.append(block, got);
  }
  file.Close();
  // The door writes MSGTMP itself: byte 26 is a character of the message (the
  // code page's arrow), not the end of the file.
  *lines = data::SplitTextLines(text, /*eof_mark=*/false);
  return true;
}

void delete_msgtmp(doorio::DoorKit& kit, const session::Setup& setup) {
  const std::string path = session::msgtmp_path(setup, kit.state.node);
  if (kit.door_file_exists(path)) kit.door_delete_file(path);
}

}  // namespace reply
