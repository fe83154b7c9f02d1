// The small text forms every layer shares: the case fold touches ASCII
// letters only, and the backslash rule adds one separator where none ends
// the text.
#include "platform/text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(AsciiFold, LettersOnlyAndNothingAbove127) {
  EXPECT_EQ(LowerAsciiText("John DOE-09 @[`{"), "john doe-09 @[`{");
  EXPECT_EQ(UpperAsciiText("John doe-09 @[`{"), "JOHN DOE-09 @[`{");
  // Code page 437's accented capitals and small letters stay apart.
  EXPECT_EQ(LowerAsciiText("\x80\x8E\x9A"), "\x80\x8E\x9A");
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"LastRead", "LASTREAD", true},
      {"lastread", "LastRead", true},
      {"", "", true},
      {"\x80", "\x87", false},  // C cedilla: capital and small letter in CP437
      {"John", "Joh", false},
      {"[", "{", false},  // 0x5B and 0x7B are no letters
  };
  for (const Case& c : cases) EXPECT_EQ(SameAsciiFolded(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(BackslashRule, OneSeparatorAtTheEnd) {
  EXPECT_EQ(WithTrailingBackslash("C:\\BBS"), "C:\\BBS\\");
  EXPECT_EQ(WithTrailingBackslash("C:\\BBS\\"), "C:\\BBS\\");
  EXPECT_EQ(WithTrailingBackslash("/bbs/"), "/bbs/");
  EXPECT_EQ(WithTrailingBackslash(""), "\\");
}

}  // namespace
}  // namespace platform
