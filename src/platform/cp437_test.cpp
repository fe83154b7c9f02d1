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

}  // namespace
}  // namespace platform
