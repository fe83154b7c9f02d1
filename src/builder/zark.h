// zark: builds VELTOR.DAT from the host's MBOARDS.DAT and STATUS.DAT.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "data/message_board.h"
#include "platform/file_system.h"

namespace builder {

// The console zark writes to: colours, text, cursor column.
class Console {
 public:
  virtual ~Console() = default;
  virtual void SetColour(int foreground) = 0;  // background unchanged, no blink
  virtual void SetColours(int background, int foreground, bool blink) = 0;
  virtual void Write(std::string_view text) = 0;
  virtual void ClearScreen() = 0;
  virtual void GotoColumn(int column) = 0;  // 1-based, same row
};

// Runs zark in the current directory over a file system; returns the exit
// code.
int run_zark(platform::FileSystem& fs, Console& console);
// The real program: standard output as console. It takes no operands;
// --help and --version print their text and do nothing else, anything else
// on the command line is a usage error (exit code 64).
int zark_program_main(int argc, const char* const* argv);

// What a command line asks of zark: a run (kRun), a text on standard output,
// or a usage error with its message.
struct ZarkCommand {
  enum Kind { kRun, kHelp, kVersion, kUsageError } kind = kRun;
  std::string error;
};
ZarkCommand parse_zark_command_line(int argc, const char* const* argv);
extern const char kZarkUsage[];
constexpr int kZarkExitUsage = 64;  // EX_USAGE

// Writes a board name with the host's colour codes (byte 3 + a code digit).
void print_area_name(Console& console, std::string_view text);

// Fills the 652-byte output record from a board, over what the buffer held
// before (the bytes after each string's new length stay). A Kind above 4, a
// BaseType of no kind of the table of kinds (src/bases/) nor 0, or a flag
// outside "@" to "Z" is run-time failure 201.
void fill_area_record(const data::MessageBoard& board, const std::string& default_address,
                      const std::string& default_origin, uint8_t* record);

// The console over standard output: ANSI colours when `ansi`, else plain text
// (cursor moves applied to the line before it is written); code page 437 as
// UTF-8 when `utf8`.
std::unique_ptr<Console> MakeStdoutConsole(bool ansi, bool utf8);

}  // namespace builder
