/*
 * Turns configuration text into directories, a count and base lines. ParseConfig splits the text
 * first and then picks lines by position, so a blank line still holds its place. The count from
 * ParseHudsonCount decides how many base lines follow.
 */
#include "data/config.h"

namespace data {

std::vector<std::string> SplitTextLines(std::string_view text, bool eof_mark) {
  std::vector<std::string> lines;
  std::string line;
  bool pending = false;  // a line has started
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 26 && eof_mark) break;
    // Drops the CR of a CR LF pair, so the LF alone ends the line and no extra empty line appears.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    // A lone CR (an old editor's line end, or a file cut after its CR) ends
    // the line too: it never becomes part of a directory.
    if (c == '\n' || c == '\r') {
      lines.push_back(line);
      line.clear();
      pending = false;
      continue;
    }
    pending = true;
    if (line.size() < kConfigLineMax) line += c;
  }
  // Both "a\nb" and "a\nb\n" give two lines.
  if (pending) lines.push_back(line);
  return lines;
}

bool ParseHudsonCount(std::string_view line, int16_t* count) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i == line.size()) {
    *count = 0;
    return true;
  }
  bool negative = false;
  if (line[i] == '+' || line[i] == '-') {
    negative = line[i] == '-';
    ++i;
  }
  const size_t digits_start = i;
  int32_t value = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    value = value * 10 + (line[i] - '0');
    // Stops long digit runs before they overflow; 32768 passes here only because -32768 is valid.
    if (value > 32768) return false;
    ++i;
  }
  if (i == digits_start) return false;
  // "12 x" reads as 12, but "12x" fails.
  if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') return false;
  if (negative) value = -value;
  if (value > 32767 || value < -32768) return false;
  *count = static_cast<int16_t>(value);
  return true;
}

ConfigText ParseConfig(std::string_view text) {
  ConfigText c;
  const std::vector<std::string> lines = SplitTextLines(text);
  auto line = [&](size_t n) -> std::string { return n < lines.size() ? lines[n] : std::string(); };
  c.paths.work_dir = WithTrailingBackslash(line(0));
  c.paths.user_dir = WithTrailingBackslash(line(1));
  c.paths.area_dir = WithTrailingBackslash(line(2));
  if (lines.size() > 3) c.count_is_number = ParseHudsonCount(lines[3], &c.hudson_base_count);
  if (c.count_is_number) {
    // A negative count reads no bases; a count of 5 with six lines in total gives two.
    for (int n = 0; n < c.hudson_base_count && 4 + static_cast<size_t>(n) < lines.size(); ++n)
      c.hudson_bases.push_back(lines[4 + n]);
  }
  return c;
}

}  // namespace data
