// zark's inputs: the fuzz input holds MBOARDS.DAT and STATUS.DAT
// (fuzz::SplitParts, in that order); VELTOR.CFG names the folder. zark runs
// over them with a console that discards its output. When it ends well,
// VELTOR.DAT holds one area record per whole board record; otherwise there
// is none (there was none before), and no file of the run is left either.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "builder/zark.h"
#include "data/area_record.h"
#include "data/message_board.h"
#include "fuzz/fuzz_support.h"

namespace {

class DiscardingConsole : public builder::Console {
 public:
  void SetColour(int) override {}
  void SetColours(int, int, bool) override {}
  void Write(std::string_view text) override { all_done = all_done || text == "All done.\n"; }
  void ClearScreen() override {}
  void GotoColumn(int) override {}
  bool all_done = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::SplitParts(data, size, 2);
  fuzz::ClearFolder();
  fuzz::WriteFile("veltor.cfg", ".\r\n.\r\n.\r\n0\r\n");
  fuzz::WriteFile("MBOARDS.DAT", parts[0]);
  fuzz::WriteFile("STATUS.DAT", parts[1]);
  fuzz::InFolder in_folder;
  platform::FakeClock clock;
  platform::LinuxFileSystem disk(fuzz::Folder(), clock);
  fuzz::ConfinedFileSystem fs(disk, fuzz::Folder());
  DiscardingConsole console;
  const int code = builder::run_zark(fs, console);
  if (code == 0 && console.all_done) {
    const size_t boards = parts[0].size() / data::MessageBoard::kEncodedLength;
    // Created in lower case, as new files are.
    if (fuzz::ReadFile("veltor.dat").size() != boards * data::AreaRecord::kEncodedLength) {
      __builtin_trap();
    }
  } else {
    for (const auto& entry : std::filesystem::directory_iterator(fuzz::Folder())) {
      const std::string name = entry.path().filename().string();
      if (name == "veltor.dat" || name.rfind("veltor-", 0) == 0) __builtin_trap();
    }
  }
  return 0;
}
