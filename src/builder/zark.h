// zark: builds VELTOR.DAT from the host's MBOARDS.DAT and STATUS.DAT.
#pragma once

#include <string>
#include <string_view>

namespace builder {

// The console zark writes to: colours, text, cursor column.
class Console {
 public:
  virtual ~Console() = default;
  virtual void SetColour(int foreground) = 0;                  // background unchanged
  virtual void SetColours(int background, int foreground, bool blink) = 0;
  virtual void Write(std::string_view text) = 0;
  virtual void ClearScreen() = 0;
  virtual void GotoColumn(int column) = 0;                     // 1-based, same row
};

// Runs zark in the current directory; returns the exit code.
int run_zark(Console& console);
// The real program: standard output as console.
int zark_program_main();

void print_area_name(Console& console, std::string_view text);

}  // namespace builder
