// VELTOR.CFG: the fuzz input is the file. ParseConfig over its text, and the
// door's read_config over the file in the start directory.
#include <cstddef>
#include <cstdint>

#include "data/config.h"
#include "fuzz/fuzz_support.h"
#include "session/host_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const data::ConfigText cfg = data::ParseConfig(text);
  // Every directory line ends in a separator.
  for (const std::string* dir : {&cfg.paths.work_dir, &cfg.paths.user_dir, &cfg.paths.area_dir}) {
    if (dir->empty() || (dir->back() != '\\' && dir->back() != '/')) __builtin_trap();
  }
  if (cfg.hudson_bases.size() >
      static_cast<size_t>(cfg.hudson_base_count < 0 ? 0 : cfg.hudson_base_count)) {
    __builtin_trap();
  }
  for (const std::string& line : data::SplitTextLines(text)) {
    if (line.size() > data::kConfigLineMax) __builtin_trap();
  }

  fuzz::ClearFolder();
  fuzz::WriteFile("veltor.cfg", text);
  fuzz::FuzzDoor door;
  door.line.Hangup();
  door.Run([&] {
    door.StartCaller();
    session::read_config(door.v.kit, door.v.setup);
  });
  return 0;
}
