#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Cp437Test, UpperHalfBecomesUtf8AndControlsStay) {
  EXPECT_EQ(Cp437ToUtf8("a\xfe\xc4\xdb\x80\xff\r\n\x1b[0m"),
            "a\u25a0\u2500\u2588\u00c7\u00a0\r\n\x1b[0m");
  EXPECT_EQ(Cp437ToUtf8(""), "");
}

TEST(Cp437Test, ScreenCellsShowThePcGlyphs) {
  std::string out;
  for (unsigned char c : {0, 1, 26, 65, 127, 176}) AppendCp437Glyph(out, c);
  EXPECT_EQ(out, " \u263a\u2192A\u2302\u2591");
}

// Typed on a UTF-8 terminal, stored in code page 437: the inverse of the
// output translation, "?" for what the code page lacks or a broken sequence.
TEST(Cp437Test, Utf8TypedInBecomesCodePage437) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Caf\u00e9", "Caf\x82"},
      {"\u00c7\u00fc\u2500\u2588\u03c0", "\x80\x81\xc4\xdb\xe3"},
      {"\u20ac \U0001F600", "? ?"},
      {"\u00a0", " "},      // no byte 255 from the keyboard
      {"\u2302", "?"},      // byte 127 is an erase key
      {"\xc3", "?"},        // cut short
      {"\xe2\x94x", "?x"},  // broken by an ASCII byte
      {"\xff\x80"
       "a",
       "??a"},  // no lead byte
      {"plain\r\n", "plain\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp437(c.in), c.out) << c.in;
  for (int b = 128; b < 255; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(byte)), byte) << b;
  }
}

}  // namespace
}  // namespace platform
