// The local screen model: 80 x 25 text cells. Text scrolls within rows 1 to 24;
// row 25 holds the status line. Every byte sent to the caller is applied here
// too (printable characters, CR, LF, BS, form feed, and the kit's own ANSI
// colour, cursor-position and clear-screen sequences).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace doorio {

class Screen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kScrollRows = 24;

  Screen();
  // Applies bytes as a terminal would (the subset above).
  void Apply(std::string_view bytes);
  void Clear();
  void GotoXY(int row, int column);  // 1-based, clamped
  void SetAttribute(uint8_t attribute) { attribute_ = attribute; }
  void SetStatusLine(std::string_view text);

  // Counts the clears (clear-screen sequence, form feed): a terminal that
  // mirrors the screen has lost its status row when this moves on.
  unsigned clear_count() const { return clear_count_; }

  int row() const { return row_; }        // 1-based
  int column() const { return column_; }  // 1-based
  // A sequence begun by the bytes applied so far is still open: the next
  // bytes are read as its rest.
  bool in_sequence() const { return escape_state_ != 0; }

  // Row text without trailing blanks (1-based row).
  std::string RowText(int row) const;
  // Rows 1 to 24 joined by "\n", trailing blank rows dropped.
  std::string Text() const;
  uint8_t AttributeAt(int row, int column) const;

 private:
  void Put(unsigned char c);
  void LineFeed();
  void ApplyEscape(std::string_view params, char final_byte);

  std::array<std::array<unsigned char, kColumns>, kRows> cells_;
  std::array<std::array<uint8_t, kColumns>, kRows> attrs_;
  int row_ = 1;
  int column_ = 1;
  uint8_t attribute_ = 7;
  unsigned clear_count_ = 0;
  int escape_state_ = 0;
  std::string escape_params_;
};

}  // namespace doorio
