// FBOARDS.DAT and a file area's .DIR list: the input holds both files
// (fuzz::SplitParts: FBOARDS.DAT, then LIST.DIR, both in the folder). The new
// files scan runs over them: the caller keeps his last call's date, pages on
// with blanks and hangs up in the end.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "services/new_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::SplitParts(data, size, 2);
  fuzz::ClearFolder();
  fuzz::WriteFile("FBOARDS.DAT", parts[0]);
  fuzz::WriteFile("LIST.DIR", parts[1]);
  fuzz::FuzzDoor door;
  door.line.Keys("n      ").Hangup();
  door.Run([&] {
    door.StartCaller();
    door.v.caller.user.FileLevel = 10;
    door.v.caller.user.LastCallDate = services::pack_date(1, 1, 93);
    services::new_files_scan(door.v.kit, door.v.setup, door.v.caller);
  });
  return 0;
}
