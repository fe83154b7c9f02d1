/*
 * Checks the text conversions mostly through tables of inputs and expected results, with the edge
 * cases next to the plain ones. The date and time tests build their input with the platform's
 * packing routine, so they also depend on its field layout and its halved seconds. The current
 * time comes from a fake clock, which keeps the expected texts fixed.
 */
#include "msgbase/text_routines.h"

#include <gtest/gtest.h>

namespace msgbase {
namespace {

// The cases with ";b" and ";a" fix the rule that a semicolon stays with the word it touches, while
// blanks and tabs are dropped. Runs of separators make no empty words, so "y" is word 2 after two
// tabs.
TEST(ExtractWordTest, WordsSeparatedByBlanksTabsAndSemicolons) {
  struct Case {
    const char* text;
    int n;
    const char* word;
  } cases[] = {
      {"INTL 1:2/3 4:5/6", 1, "INTL"},
      {"INTL 1:2/3 4:5/6", 2, "1:2/3"},
      {"INTL 1:2/3 4:5/6", 3, "4:5/6"},
      {"INTL 1:2/3 4:5/6", 4, ""},
      {"a;b", 1, "a"},
      {"a;b", 2, ";b"},
      {";a", 1, ";a"},
      {"  \tx\t\ty  ", 2, "y"},
      {"a ;b", 2, ";b"},
      {"a; b", 2, "b"},
      {"", 1, ""},
      {"   ", 1, ""},
      {"a b", 0, ""},
      {"a b", -3, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractWord(c.text, c.n), c.word) << '"' << c.text << "\" word " << c.n;
  }
  // Only the first 255 characters are a text.
  std::string long_text = std::string(254, 'a') + " b";
  // The 254 letters and the blank fill the 255 characters, so the "b" is cut off and there is no
  // second word.
  EXPECT_EQ(ExtractWord(long_text, 2), "");
  // Here "b" is character 255, the last one kept.
  EXPECT_EQ(ExtractWord(std::string(253, 'a') + " b c", 2), "b");
}

TEST(PadTest, PadOrCutToTheWidth) {
  EXPECT_EQ(PadLeft("42", '0', 5), "00042");
  // Too long a number loses its last digits, not its first.
  EXPECT_EQ(PadLeft("1234567", '0', 5), "12345");
  EXPECT_EQ(PadLeft("12345", '0', 5), "12345");
  EXPECT_EQ(PadLeft("", ' ', 3), "   ");
  EXPECT_EQ(PadLeft("abc", ' ', 0), "");
  EXPECT_EQ(PadRight("ab", ' ', 4), "ab  ");
  EXPECT_EQ(PadRight("abcdef", ' ', 4), "abcd");
  EXPECT_EQ(PadRight("", '.', 2), "..");
  // A width beyond a text's 255 characters gives 255.
  EXPECT_EQ(PadLeft("x", ' ', 1000).size(), 255u);
  EXPECT_EQ(PadRight("x", ' ', 1000).size(), 255u);
}

// The table holds both ends of the 32-bit range and the first value beyond each, which gives 0.
// Blanks around the number are accepted, but a tab, an inner blank or a hexadecimal prefix makes
// the whole text 0.
TEST(TextToNumberTest, SignedDecimalOrZero) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"   17   ", 17},
      {"17", 17},
      {"12x", 0},
      {"", 0},
      {"    ", 0},
      {"-42", -42},
      {"+42", 42},
      {"-", 0},
      {"1 2", 0},
      {"\t5", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"99999999999999999999999", 0},
      {"0x10", 0},
      {"$10", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToNumber(c.text), c.value) << '"' << c.text << '"';
  // So many digits would overflow even 64 bits if the range were checked only at the end.
  EXPECT_EQ(TextToNumber(std::string(300, '9')), 0);
  EXPECT_EQ(TextToNumber(std::string(300, ' ') + "5"), 5);
}

TEST(NumberToTextTest, PlainSignedDecimal) {
  EXPECT_EQ(NumberToText(0), "0");
  EXPECT_EQ(NumberToText(-17), "-17");
  // The smallest value has no positive counterpart in 32 bits, so it would break a conversion that
  // negates first.
  EXPECT_EQ(NumberToText(INT32_MIN), "-2147483648");
}

TEST(DateTimeTextTest, TwoDigitFields) {
  uint32_t packed = platform::PackDosDateTime({1989, 7, 7, 9, 5, 8, 0});
  EXPECT_EQ(DateText(packed), "07-07-89");
  EXPECT_EQ(TimeText(packed), "09:05:08");
  packed = platform::PackDosDateTime({2001, 12, 31, 23, 59, 59, 0});
  EXPECT_EQ(DateText(packed), "12-31-01");
  EXPECT_EQ(TimeText(packed), "23:59:58");
  // Zero is not a real date: month and day are 0, and the year field counts from 1980.
  EXPECT_EQ(DateText(0), "00-00-80");
  EXPECT_EQ(TimeText(0), "00:00:00");
  // Every bit set: the fields read as they are stored, still two digits each.
  EXPECT_EQ(DateText(0xFFFFFFFFu), "15-31-07");
  // The widest fields are 5 bits of hours, 6 of minutes and 5 of halved seconds: 31, 63 and 31 * 2
  // = 62.
  EXPECT_EQ(TimeText(0xFFFFFFFFu), "31:63:62");
}

TEST(PackedNowTest, TakesTheClock) {
  platform::FakeClock clock({1993, 11, 3, 14, 5, 7, 0});
  // The clock stands at second 7, which is stored as 3 and reads back as 6.
  uint32_t packed = PackedNow(clock);
  EXPECT_EQ(DateText(packed), "11-03-93");
  EXPECT_EQ(TimeText(packed), "14:05:06");
}

TEST(AddrToTextTest, PointOnlyWhenNotZero) {
  EXPECT_EQ(AddrToText({2, 250, 10, 0}), "2:250/10");
  EXPECT_EQ(AddrToText({2, 250, 10, 3}), "2:250/10.3");
  EXPECT_EQ(AddrToText({0, 0, 0, 0}), "0:0/0");
  EXPECT_EQ(AddrToText({65535, 65535, 65535, 65535}), "65535:65535/65535.65535");
}

TEST(AddBackslashTest, AppendsOneSeparatorWhereMissing) {
  struct Case {
    std::string text;
    std::string result;
  } cases[] = {
      {"", ""},
      {"C:\\BBS", "C:\\BBS\\"},
      {"C:\\BBS\\", "C:\\BBS\\"},
      {"/bbs/msgs/", "/bbs/msgs/"},
      {"/bbs/msgs", "/bbs/msgs\\"},
      {std::string(254, 'a'), std::string(254, 'a') + "\\"},
      {std::string(255, 'a'), std::string(255, 'a')},
      {std::string(300, 'a'), std::string(300, 'a')},
  };
  for (const auto& c : cases) {
    std::string t = c.text;
    AddBackslash(t);
    EXPECT_EQ(t, c.result) << c.text.size();
    // The copying form must agree with the in-place one on every row.
    EXPECT_EQ(WithBackslash(c.text), c.result);
  }
}

TEST(CaseAndStripTest, OnlyWhatIsAsked) {
  // The last two bytes are lower-case letters in code page 437 and must come through unchanged.
  EXPECT_EQ(UpperText("abc XYZ 09 \x84\x94"), "ABC XYZ 09 \x84\x94");
  EXPECT_EQ(UpperText(std::string(300, 'a')), std::string(255, 'A'));
  EXPECT_EQ(StripLeading("  a b  ", ' '), "a b  ");
  EXPECT_EQ(StripTrailing("  a b  ", ' '), "  a b");
  EXPECT_EQ(StripBoth("  a b  ", ' '), "a b");
  EXPECT_EQ(StripBoth("0000", '0'), "");
  EXPECT_EQ(StripBoth("", ' '), "");
  EXPECT_EQ(StripTrailing("x\r\r", '\r'), "x");
}

}  // namespace
}  // namespace msgbase
