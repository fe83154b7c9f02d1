/*
 * Feeds byte strings to a Screen and checks the text, attributes and cursor it ends up with. Most
 * tests build a fresh model, so expected positions count from row 1, column 1. Within a test the
 * cursor, colour and contents carry over from one Apply to the next, so the order of calls
 * matters.
 */
#include "doorio/screen.h"

#include <gtest/gtest.h>

namespace doorio {
namespace {

TEST(ScreenTest, SequencesMoveTheCursorColourAndClear) {
  Screen s;
  s.Apply("abc\x1b[0;1;33;44mX\x1b[5;10HY");
  EXPECT_EQ(s.RowText(1), "abcX");
  // ANSI numbers colours with red and blue swapped: 33 becomes 6, 44 becomes 1, and bold adds 8,
  // giving 0x10 | 0x08 | 0x06.
  EXPECT_EQ(s.AttributeAt(1, 4), 0x1E);  // yellow (6 | bold) on blue
  EXPECT_EQ(s.RowText(5), "         Y");
  EXPECT_EQ(s.row(), 5);
  EXPECT_EQ(s.column(), 11);
  s.Apply("\x1b[0;5;37;40mB");
  EXPECT_EQ(s.AttributeAt(5, 11), 0x87);
  s.Apply("\x1b[2J\x1b[H");
  EXPECT_EQ(s.Text(), "");
  EXPECT_EQ(s.row(), 1);
  s.Apply("one\r\ntwo\x0cthree");
  EXPECT_EQ(s.Text(), "three");
}

TEST(ScreenTest, BackspaceCarriageReturnAndWrap) {
  Screen s;
  // Backspace moves without erasing: from column 4 back to 2, X replaces b, Z replaces a, and c
  // survives.
  s.Apply("abc\b\bX\rZ");
  EXPECT_EQ(s.RowText(1), "ZXc");
  Screen w;
  w.Apply(std::string(80, 'x') + "y");
  EXPECT_EQ(w.RowText(1), std::string(80, 'x'));
  EXPECT_EQ(w.RowText(2), "y");
}

TEST(ScreenTest, ScrollsRowsOneToTwentyFourAndKeepsTheStatusLine) {
  Screen s;
  s.SetStatusLine(" status");
  for (int i = 1; i <= 30; ++i) s.Apply("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(s.RowText(1), "line 8");
  EXPECT_EQ(s.RowText(23), "line 30");
  EXPECT_EQ(s.RowText(24), "");
  EXPECT_EQ(s.row(), 24);
  EXPECT_EQ(s.RowText(25), " status");
  s.Apply("\x1b[2J");
  EXPECT_EQ(s.RowText(25), " status");
}

TEST(ScreenTest, NoiseNeverEscapesTheGrid) {
  Screen s;
  std::string noise;
  // 131 is odd, so any 256 successive steps produce every byte value once.
  for (int i = 0; i < 5000; ++i) noise += static_cast<char>((i * 131 + 7) % 256);
  // Out-of-range, empty and int-overflowing parameters, then a sequence left open.
  noise += "\x1b[999;999H*\x1b[;H\x1b[99999999999999A\x1b[";
  s.Apply(noise);
  EXPECT_GE(s.row(), 1);
  EXPECT_LE(s.row(), Screen::kRows);
  EXPECT_GE(s.column(), 1);
  EXPECT_LE(s.column(), Screen::kColumns);
}

// Bytes applied in one piece show what they show applied one at a time:
// runs of text across the last column, at the bottom row (scrolling) and on
// the status row, between control bytes and sequences, and noise.
TEST(ScreenTest, TextInOnePieceShowsWhatItShowsByteByByte) {
  std::string noise;
  for (int i = 0; i < 3000; ++i) noise += static_cast<char>((i * 131 + 7) % 256);
  const std::string texts[] = {
      std::string(79, 'a') + "bc" + std::string(200, 'd'),
      "\x1b[24;70H" + std::string(30, 'e') + "\r\n" + std::string(85, 'f'),
      "\x1b[25;75Hstatus row text past its end",
      "tab\tand\bback \x1b[0;1;33;44mcolour\x1b[12;80Hwrap\x1b[2Jclear\x0c\xb3\xc4 high",
      noise,
  };
  for (const std::string& text : texts) {
    Screen whole, bytes;
    whole.Apply(text);
    // Single-byte calls split every sequence, so its state must survive between calls.
    for (char c : text) bytes.Apply(std::string_view(&c, 1));
    for (int row = 1; row <= Screen::kRows; ++row) {
      ASSERT_EQ(whole.RowText(row), bytes.RowText(row)) << row;
      // RowText drops trailing blanks; attributes are compared across all columns to catch
      // differences there.
      for (int column = 1; column <= Screen::kColumns; ++column) {
        ASSERT_EQ(whole.AttributeAt(row, column), bytes.AttributeAt(row, column))
            << row << "," << column;
      }
    }
    EXPECT_EQ(whole.row(), bytes.row());
    EXPECT_EQ(whole.column(), bytes.column());
  }
}

}  // namespace
}  // namespace doorio
