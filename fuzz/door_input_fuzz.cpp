// The caller's key stream through the kit's input routines: the fuzz input is
// what the caller sends (telnet commands, escape sequences, CR LF / CR NUL,
// control keys), then he hangs up. The routines take turns (keys, a line, a
// masked line in capitals, wrapped lines, a date) until the hang-up ends the
// run. Each result is what its routine promises.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ClearFolder();
  fuzz::FuzzDoor door;
  door.line.Keys(std::string_view(reinterpret_cast<const char*>(data), size)).Hangup();
  const int maximum = size > 0 ? data[0] % 90 : 10;
  const int width = size > 1 ? 2 + data[1] % 79 : 72;
  const bool ended = door.Run([&] {
    door.StartCaller();
    doorio::DoorKit& kit = door.kit;
    for (int turn = 0;; ++turn) {
      switch (turn % 5) {
        case 0:
          for (int i = 0; i < 4; ++i) (void)kit.door_read_key();
          break;
        case 1: {
          const std::string line = kit.door_read_line("", false, maximum);
          if (line.size() > static_cast<size_t>(maximum)) __builtin_trap();
          break;
        }
        case 2: {
          const std::string line = kit.door_read_line("*", true, 8);
          if (line.size() > 8) __builtin_trap();
          break;
        }
        case 3:
          for (int i = 0; i < 3; ++i) {
            const std::string line = kit.door_read_wrapped_line(width, 8, 7);
            if (line.size() > static_cast<size_t>(width)) __builtin_trap();
          }
          break;
        case 4: {
          const std::string date = kit.door_read_date('/');
          if (date.size() != 8) __builtin_trap();
          break;
        }
      }
    }
  });
  if (!ended) __builtin_trap();  // only the hang-up ends the turns
  return 0;
}
