// USER.LST: the fuzz input is the file. The caller of the drop file (John
// Doe) is looked for in it, his colours read and a posted reply counted, as a
// call does.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "session/host_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ClearFolder();
  fuzz::WriteFile("USER.LST", std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::FuzzDoor door;
  door.line.Keys("\r\r").Hangup();
  door.Run([&] {
    door.StartCaller();
    session::find_caller(door.v.kit, door.v.setup, door.v.caller);
    session::read_caller_colours(door.v.kit, door.v.setup, door.v.caller);
    session::count_posted_reply(door.v.kit, door.v.setup, door.v.caller);
    session::count_posted_reply(door.v.kit, door.v.setup, door.v.caller);
  });
  return 0;
}
