// VELTOR.CFG: the work, user file and area data directories (each with a
// trailing backslash), the Hudson base count and the Hudson base lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace data {

struct ConfigPaths {
  std::string work_dir;
  std::string user_dir;
  std::string area_dir;
};

// Longest line kept; characters beyond it are skipped.
constexpr size_t kConfigLineMax = 255;

// The backslash rule of the directory lines: a "\" is appended unless the
// text already ends in a separator ("\" or "/"); an empty line becomes a
// lone "\".
using platform::WithTrailingBackslash;

// Splits a DOS text file into lines: CR LF, a lone CR or a lone LF ends a
// line, the end of the text ends the last one; each line is cut to 255
// characters. With eof_mark, byte 26 (the DOS end-of-file mark) ends the text.
std::vector<std::string> SplitTextLines(std::string_view text, bool eof_mark = true);

// Line 4: a decimal integer (signed 16-bit) after optional blanks; anything after
// a blank following the digits is ignored. An empty or blank line reads as 0.
// False when the line does not start with such a number.
bool ParseHudsonCount(std::string_view line, int16_t* count);

struct ConfigText {
  ConfigPaths paths;
  int16_t hudson_base_count = 0;
  bool count_is_number = true;            // false: line 4 is not a number
  std::vector<std::string> hudson_bases;  // lines 5 to 4+N as typed
};

// The whole file: lines 1 to 3 through the backslash rule, a missing line 4 as
// 0, and up to N base lines after it.
ConfigText ParseConfig(std::string_view text);

}  // namespace data
