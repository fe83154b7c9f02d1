// The local screen model: applies the bytes the kit sends as a DOS screen with
// ANSI.SYS would show them.
#include "doorio/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/ansi.h"

namespace doorio {

namespace {

// ANSI colour numbers 0-7 (red first) to PC colour numbers (blue first): the
// table is its own inverse.
constexpr const int (&kAnsiToPc)[8] = platform::kPcToAnsi;

// Returns the parameter at a zero-based index in a ";"-separated list: in "5;10", index 1 skips
// past the semicolon and yields 10. A missing or empty parameter gives the fallback, so ";" read
// with fallback 1 gives 1 for both positions.
int ParamAt(const std::string& params, size_t index, int fallback) {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    size_t semi = params.find(';', start);
    if (semi == std::string::npos) return fallback;
    start = semi + 1;
  }
  int value = 0;
  bool any = false;
  for (size_t i = start; i < params.size() && params[i] != ';'; ++i) {
    if (params[i] < '0' || params[i] > '9') continue;
    any = true;
    // Once the value has five digits, further ones are ignored. It thus stays at or below 99999,
    // and adding it to a row or column cannot overflow an int.
    if (value < 10000) value = value * 10 + (params[i] - '0');
  }
  return any ? value : fallback;
}

}  // namespace

Screen::Screen() {
  for (auto& row : cells_) row.fill(' ');
  for (auto& row : attrs_) row.fill(7);
}

// Blanks rows 1 to 24 in the current colours, not in grey on black, and leaves the status row
// alone. The count goes up even if the screen was already blank, because StdioConsole compares it
// to learn that the terminal's own row 25 was wiped.
void Screen::Clear() {
  for (int r = 0; r < kScrollRows; ++r) {
    cells_[r].fill(' ');
    attrs_[r].fill(attribute_);
  }
  row_ = 1;
  column_ = 1;
  ++clear_count_;
}

// The clamp keeps row_ and column_ valid as indexes once 1 is subtracted; Put and the erase in
// ApplyEscape use them without a check of their own.
void Screen::GotoXY(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
}

// Writes straight into the model, so cursor, current colours and escape state stay as they are.
// Text past column 80 is cut off.
void Screen::SetStatusLine(std::string_view text) {
  auto& cells = cells_[kRows - 1];
  cells.fill(' ');
  // Black on grey while there is a status line; a switched-off one leaves a
  // plain empty row.
  attrs_[kRows - 1].fill(text.empty() ? 0x07 : 0x70);
  for (size_t i = 0; i < text.size() && i < static_cast<size_t>(kColumns); ++i) {
    cells[i] = static_cast<unsigned char>(text[i]);
  }
}

std::string Screen::RowText(int row) const {
  if (row < 1 || row > kRows) return {};
  const auto& cells = cells_[row - 1];
  std::string text(cells.begin(), cells.end());
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The first pass finds the last row with text, so that the second keeps blank rows between texts
// and drops only those after them.
std::string Screen::Text() const {
  int last = 0;
  for (int r = 1; r <= kScrollRows; ++r) {
    if (!RowText(r).empty()) last = r;
  }
  std::string text;
  for (int r = 1; r <= last; ++r) {
    if (r > 1) text += '\n';
    text += RowText(r);
  }
  return text;
}

uint8_t Screen::AttributeAt(int row, int column) const {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return 0;
  return attrs_[row - 1][column - 1];
}

void Screen::LineFeed() {
  if (row_ < kScrollRows) {
    ++row_;
    return;
  }
  // Scroll rows 1 to 24 up by one; row 25 (the status line) stays.
  for (int r = 0; r + 1 < kScrollRows; ++r) {
    cells_[r] = cells_[r + 1];
    attrs_[r] = attrs_[r + 1];
  }
  cells_[kScrollRows - 1].fill(' ');
  attrs_[kScrollRows - 1].fill(attribute_);
  row_ = kScrollRows;
}

void Screen::Put(unsigned char c) {
  switch (c) {
    case '\r':
      column_ = 1;
      return;
    case '\n':
      LineFeed();
      return;
    case 8:
      if (column_ > 1) --column_;
      return;
    case 9:
      // Tab stops are columns 1, 9, 17 and so on: column 1 goes to 9, and column 9 to 17. From
      // column 73 on the sum is 81, held at 80. The cells passed over are not changed.
      column_ = std::min(kColumns, ((column_ - 1) / 8 + 1) * 8 + 1);
      return;
    case 12:
      Clear();
      return;
    default:
      break;
  }
  // Other control bytes (BEL, NUL, ...) do not show.
  if (c < 32) return;
  cells_[row_ - 1][column_ - 1] = c;
  attrs_[row_ - 1][column_ - 1] = attribute_;
  if (column_ < kColumns) {
    ++column_;
  } else {
    // Writing into the last column wraps at once, as the DOS console does.
    column_ = 1;
    // On the status row the cursor only returns to column 1; a line feed from there would scroll
    // the text above.
    if (row_ <= kScrollRows) LineFeed();
  }
}

void Screen::ApplyEscape(std::string_view params_view, char final_byte) {
  // An empty parameter list means 0 (reset) for colours.
  const std::string params =
      params_view.empty() && final_byte == 'm' ? std::string(1, '0') : std::string(params_view);
  switch (final_byte) {
    case 'm': {
      // Codes apply from left to right, each on the result of the one before, so a 0 must precede
      // the colours it is not meant to undo. The loop ends at the first missing or empty
      // parameter; unknown codes are skipped.
      for (size_t i = 0;; ++i) {
        int p = ParamAt(params, i, -1);
        if (p < 0) break;
        if (p == 0) {
          attribute_ = 7;
        } else if (p == 1) {
          attribute_ |= 0x08;
        } else if (p == 5) {
          attribute_ |= 0x80;
        } else if (p >= 30 && p <= 37) {
          // The mask 0xF8 keeps blink, background and bold, and 0x8F below keeps blink and the
          // foreground. From 0x0F, code 33 gives 0x0E and code 44 then gives 0x1E.
          attribute_ = static_cast<uint8_t>((attribute_ & 0xF8) | kAnsiToPc[p - 30]);
        } else if (p >= 40 && p <= 47) {
          attribute_ = static_cast<uint8_t>((attribute_ & 0x8F) | (kAnsiToPc[p - 40] << 4));
        }
      }
      return;
    }
    case 'H':
    case 'f':
      GotoXY(ParamAt(params, 0, 1), ParamAt(params, 1, 1));
      return;
    case 'J':
      if (ParamAt(params, 0, 0) == 2) Clear();
      return;
    case 'K':
      for (int c = column_; c <= kColumns; ++c) {
        cells_[row_ - 1][c - 1] = ' ';
        attrs_[row_ - 1][c - 1] = attribute_;
      }
      return;
    case 'A':
      GotoXY(row_ - std::max(1, ParamAt(params, 0, 1)), column_);
      return;
    case 'B':
      GotoXY(row_ + std::max(1, ParamAt(params, 0, 1)), column_);
      return;
    case 'C':
      GotoXY(row_, column_ + std::max(1, ParamAt(params, 0, 1)));
      return;
    case 'D':
      GotoXY(row_, column_ - std::max(1, ParamAt(params, 0, 1)));
      return;
    default:
      return;
  }
}

void Screen::Apply(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (escape_state_ == 0 && c >= 32) {
      // Printable bytes go into the row as a run, up to its last column,
      // where Put wraps.
      size_t run = 1;
      while (i + run < bytes.size() && static_cast<unsigned char>(bytes[i + run]) >= 32) ++run;
      const size_t fits = std::min(run, static_cast<size_t>(kColumns - column_));
      std::memcpy(&cells_[row_ - 1][column_ - 1], bytes.data() + i, fits);
      std::memset(&attrs_[row_ - 1][column_ - 1], attribute_, fits);
      column_ += static_cast<int>(fits);
      i += fits;
      if (fits < run) Put(static_cast<unsigned char>(bytes[i++]));
      continue;
    }
    ++i;
    if (escape_state_ == 1) {
      if (c == '[') {
        escape_state_ = 2;
        escape_params_.clear();
      } else {
        escape_state_ = 0;  // not a sequence of ours: both bytes dropped
      }
      continue;
    }
    if (escape_state_ == 2) {
      if (c >= 0x40 && c <= 0x7E) {
        escape_state_ = 0;
        ApplyEscape(escape_params_, static_cast<char>(c));
      } else if (escape_params_.size() < 32) {
        escape_params_ += static_cast<char>(c);
      } else {
        escape_state_ = 0;
      }
      continue;
    }
    if (c == 27) {
      escape_state_ = 1;
      continue;
    }
    Put(c);
  }
}

}  // namespace doorio
