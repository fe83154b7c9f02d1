// Text, number, date and address conversions. Every text these routines give
// is at most 255 characters; a longer input is taken as its first 255.
#include "msgbase/text_routines.h"

#include <limits>

#include "platform/text.h"

namespace msgbase {

namespace {

// The result is a view into the caller's characters, not a copy, so it must not outlive them.
std::string_view Capped(std::string_view text) {
  return text.size() > kMaxText ? text.substr(0, kMaxText) : text;
}

bool IsWordSeparator(char c) { return c == ' ' || c == '\t' || c == ';'; }

}  // namespace

void AddBackslash(std::string& text) {
  // No directory stays none, and a text of the full length stays as it is.
  if (text.empty() || text.size() >= kMaxText) return;
  text = platform::WithTrailingBackslash(text);
}

std::string WithBackslash(std::string_view text) {
  std::string copy(text);
  AddBackslash(copy);
  return copy;
}

// Blanks are trimmed at both ends and one sign is accepted. Anything else that is not a digit
// makes the whole text 0, so "12a" gives 0, not 12, and a caller cannot tell a failure from a real
// zero.
int32_t TextToNumber(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  std::string_view t = text.substr(b, e - b);
  if (t.empty()) return 0;
  bool negative = false;
  size_t i = 0;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    i = 1;
  }
  if (i >= t.size()) return 0;
  int64_t value = 0;
  // The limit is a magnitude, one larger for negatives: "-2147483648" is accepted while
  // "2147483648" gives 0. Widening before the negation keeps it from overflowing.
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return 0;
    value = value * 10 + (t[i] - '0');
    // Checking after every digit keeps the 64-bit value from overflowing, however many digits
    // follow.
    if (value > limit) return 0;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

std::string NumberToText(int32_t number) { return std::to_string(number); }

// The high 16 bits hold the date: 7 bits of years since 1980, 4 of month, 5 of day. A date half of
// 0x139A is 9, 12 and 26, shown as "12-26-89".
std::string DateText(uint32_t packed) {
  uint32_t date = packed >> 16;
  unsigned year = 1980 + (date >> 9);
  return platform::LastTwoDigits((date >> 5) & 15) + "-" + platform::LastTwoDigits(date & 31) +
         "-" + platform::LastTwoDigits(static_cast<int>(year));
}

std::string TimeText(uint32_t packed) {
  uint32_t time = packed & 0xFFFF;
  // Seconds are stored halved, so a stored 21 shows as 42 and odd seconds never appear.
  return platform::LastTwoDigits(time >> 11) + ":" + platform::LastTwoDigits((time >> 5) & 63) +
         ":" + platform::LastTwoDigits((time & 31) * 2);
}

uint32_t PackedNow(platform::Clock& clock) { return platform::PackDosDateTime(clock.Now()); }

std::string AddrToText(const NetAddress& address) {
  std::string s = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                  std::to_string(address.node);
  if (address.point != 0) s += "." + std::to_string(address.point);
  return s;
}

std::string UpperText(std::string_view text) { return platform::UpperAsciiText(Capped(text)); }

// A text longer than the width loses its end, not its start: "1234" at width 3 gives "123", while
// "7" filled with '0' gives "007".
std::string PadLeft(std::string_view text, char fill, size_t width) {
  if (width > kMaxText) width = kMaxText;
  if (text.size() < width) return std::string(width - text.size(), fill) + std::string(text);
  return std::string(text.substr(0, width));
}

std::string PadRight(std::string_view text, char fill, size_t width) {
  if (width > kMaxText) width = kMaxText;
  std::string s(text.substr(0, width));
  // The cut above keeps s within width, so this unsigned subtraction cannot wrap.
  s.append(width - s.size(), fill);
  return s;
}

std::string StripLeading(std::string_view text, char c) {
  std::string_view t = Capped(text);
  size_t b = 0;
  while (b < t.size() && t[b] == c) ++b;
  return std::string(t.substr(b));
}

std::string StripTrailing(std::string_view text, char c) {
  std::string_view t = Capped(text);
  size_t e = t.size();
  while (e > 0 && t[e - 1] == c) --e;
  return std::string(t.substr(0, e));
}

std::string StripBoth(std::string_view text, char c) {
  return StripTrailing(StripLeading(text, c), c);
}

// Words count from 1 and a run of separators counts as one; an n out of range gives an empty text.
std::string ExtractWord(std::string_view text, int n) {
  std::string_view t = Capped(text);
  int count = 0;
  size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && IsWordSeparator(t[i])) ++i;
    if (i >= t.size()) break;
    size_t start = i;
    while (i < t.size() && !IsWordSeparator(t[i])) ++i;
    if (++count == n) {
      std::string word;
      // Only a semicolon touching the word is kept: word 2 of "a ;b" is ";b", but of "a; b" it is
      // "b".
      if (start > 0 && t[start - 1] == ';') word += ';';
      word.append(t.substr(start, i - start));
      return word;
    }
  }
  return std::string();
}

}  // namespace msgbase
