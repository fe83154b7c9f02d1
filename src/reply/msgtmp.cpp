// MSGTMP read back, and deleted.
#include "reply/msgtmp.h"

#include "data/config.h"
#include "platform/file_system.h"
#include "platform/run_error.h"

namespace reply {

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
