/*
 * Checks the line colours and the page arithmetic of PageBuffer on plain values, with no door or
 * message base behind them.
 */
#include "readers/reader_core.h"

#include <gtest/gtest.h>

namespace readers {
namespace {

// " JD> quoted" has its ">" as the fourth character and counts as a quote; in "abcd>" it is the
// fifth and the line stays plain text.
TEST(ReaderCoreTest, LineColours) {
  struct Case {
    const char* line;
    uint8_t colour;
  };
  const Case cases[] = {{" JD> quoted", 11}, {" * Origin: x", 15}, {"-!- note", 13},
                        {"--- tear", 10},    {"plain", 3},         {"", 3},
                        {"abcd>", 3}};
  for (const Case& c : cases) EXPECT_EQ(text_line_colour(c.line), c.colour) << c.line;
}

// The pages of a message as Next and Previous move through it.
TEST(ReaderCoreTest, PageArithmetic) {
  // Each case loads `lines` lines, presses the keys and compares the range. For 250 lines the
  // buffer keeps 200: thirteen presses of Next bring the last line to 14 + 13 * 14 = 196, and the
  // fourteenth stops at 200 with 187 as first line.
  struct Case {
    int lines;
    std::string keys;
    int first, last;
    bool next, prev;
  } cases[] = {
      {0, "", 1, 0, false, false},     {14, "", 1, 14, false, false},
      {20, "", 1, 14, true, false},    {20, "n", 7, 20, false, true},
      {20, "np", 1, 6, true, false},   {29, "n", 15, 28, true, true},
      {29, "nn", 16, 29, false, true}, {29, "nnp", 1, 15, true, false},
      {30, "nnp", 3, 16, true, true},  {250, std::string(14, 'n'), 187, 200, false, true},
      {20, "p", 1, 14, true, false},  // on the first page Previous shows it again
  };
  for (const Case& c : cases) {
    PageBuffer page;
    page.Load(std::vector<std::string>(static_cast<size_t>(c.lines), "x"), 80);
    for (char k : c.keys) k == 'n' ? page.Next() : page.Prev();
    SCOPED_TRACE(std::to_string(c.lines) + " lines, keys " + c.keys);
    EXPECT_EQ(page.first(), c.first);
    EXPECT_EQ(page.last(), c.last);
    EXPECT_EQ(page.has_next(), c.next);
    EXPECT_EQ(page.has_prev(), c.prev);
  }
  // The width cut is separate from paging: 100 characters loaded at width 79 keep 79.
  PageBuffer cut;
  cut.Load({std::string(100, 'a')}, 79);
  EXPECT_EQ(cut.line(1).size(), 79u);
}

}  // namespace
}  // namespace readers
