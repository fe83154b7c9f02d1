// A Fido area's LastRead file: the fuzz input is the file. Entries are read
// for users in and beyond it, one is written, and reading it back gives the
// low 16 bits written while the entries before it stay as they were.
#include <cstddef>
#include <cstdint>

#include "fido/msg_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ClearFolder();
  fuzz::WriteFile("LastRead", std::string_view(reinterpret_cast<const char*>(data), size));
  platform::FakeClock clock;
  platform::LinuxFileSystem disk(fuzz::Folder(), clock);
  fuzz::ConfinedFileSystem fs(disk, fuzz::Folder());
  const std::string dir = fuzz::Folder() + "/";

  const int32_t words = static_cast<int32_t>(size / 2);
  for (int32_t user : {0, 1, words - 1, words, words + 1, -1, 32767})
    (void)fido::ReadLastRead(fs, dir, user);

  // The user and the number to write come from the input's first bytes.
  const int32_t user = size > 0 ? data[0] % 64 : 3;
  const int32_t number = size > 2 ? (data[1] | data[2] << 8) + 65536 * (data[0] >> 6) : 77;
  std::vector<int32_t> before;
  for (int32_t u = 0; u < user; ++u) before.push_back(fido::ReadLastRead(fs, dir, u));
  fido::WriteLastRead(fs, dir, user, number);
  if (fido::ReadLastRead(fs, dir, user) != (number & 0xFFFF)) __builtin_trap();
  for (int32_t u = 0; u < user; ++u) {
    if (fido::ReadLastRead(fs, dir, u) != before[u]) __builtin_trap();
  }
  return 0;
}
