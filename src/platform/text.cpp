/*
 * Builds number and path texts as new strings, and folds and compares text byte by byte through
 * the header's inline folds.
 */
#include "platform/text.h"

namespace platform {

std::string TwoDigits(int number) {
  if (number < 0) number = 0;
  std::string text = std::to_string(number);
  if (text.size() < 2) text.insert(text.begin(), '0');
  return text;
}

std::string LastTwoDigits(int number) {
  int n = number % 100;
  // The remainder keeps the number's sign: -7 stays -7 and becomes 93 here, where TwoDigits would
  // make it 0.
  if (n < 0) n += 100;
  return TwoDigits(n);
}

std::string ThreeDigits(int number) {
  std::string text = std::to_string(number);
  while (text.size() < 3) text.insert(text.begin(), '0');
  return text;
}

// The empty test must come first, as back() on an empty view is undefined.
bool EndsWithSeparator(std::string_view text) { return !text.empty() && IsSeparator(text.back()); }

std::string WithTrailingBackslash(std::string_view text) {
  std::string out(text);
  if (!EndsWithSeparator(out)) out += '\\';
  return out;
}

std::string LowerAsciiText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string UpperAsciiText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

bool SameAsciiFolded(std::string_view a, std::string_view b) {
  // Folding keeps lengths, so unequal sizes cannot match; this also keeps b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace platform
