// Small text forms shared by every layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Decimal in two columns, a leading "0" for 0 to 9; 100 and above keep all
// their digits. Negative numbers are taken as 0.
std::string TwoDigits(int number);

// The last two digits of a number, always two characters (a year 1993 gives
// "93").
std::string LastTwoDigits(int number);

// A number of three digits or more, padded with leading zeros ("007").
std::string ThreeDigits(int number);

// Both separators of a path, "\" and "/".
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }
// True if the text ends in "\" or "/".
bool EndsWithSeparator(std::string_view text);
// The backslash rule of directory texts: a "\" is appended unless the text
// already ends in a separator; an empty text becomes a lone "\" (the root).
std::string WithTrailingBackslash(std::string_view text);

// The one case fold of the programs: ASCII letters only. Every other byte,
// the letters of code page 437 above 127 among them, is its own case.
inline char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string LowerAsciiText(std::string_view text);
std::string UpperAsciiText(std::string_view text);
// The texts are the same but for the case of their ASCII letters.
bool SameAsciiFolded(std::string_view a, std::string_view b);

}  // namespace platform
