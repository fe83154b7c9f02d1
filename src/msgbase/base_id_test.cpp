/*
 * Runs texts through BaseId::Parse and compares the resulting fields, then prints each accepted id
 * with Text and parses that again to an equal id. For refused texts only the false result is
 * checked, so the remaining columns of those rows are fillers.
 */
#include "msgbase/base_id.h"

#include <gtest/gtest.h>

namespace msgbase {
namespace {

TEST(BaseIdTest, ParsedOnceAndPrintedBack) {
  struct Case {
    const char* text;
    bool ok;
    BaseId::Kind kind;
    int board;
    const char* directory;
    const char* location;
  } cases[] = {
      {"FC:\\MSGS\\LOCAL\\", true, BaseId::Kind::kFido, 0, "C:\\MSGS\\LOCAL\\",
       "C:\\MSGS\\LOCAL\\"},
      {"f/bbs/msgs", true, BaseId::Kind::kFido, 0, "/bbs/msgs", "/bbs/msgs"},
      {"H003C:\\HUDSON\\", true, BaseId::Kind::kHudson, 3, "C:\\HUDSON\\", "003C:\\HUDSON\\"},
      {"h200/hmb", true, BaseId::Kind::kHudson, 200, "/hmb", "200/hmb"},
      {"H12", false, BaseId::Kind::kFido, 0, "", ""},
      {"H1x3C:\\", false, BaseId::Kind::kFido, 0, "", ""},
      {"H999C:\\", false, BaseId::Kind::kFido, 0, "", ""},
      {"QC:\\", false, BaseId::Kind::kFido, 0, "", ""},
      {"", false, BaseId::Kind::kFido, 0, "", ""},
  };
  for (const Case& c : cases) {
    BaseId id;
    ASSERT_EQ(BaseId::Parse(c.text, &id), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(id.kind, c.kind) << c.text;
    EXPECT_EQ(id.board, c.board) << c.text;
    EXPECT_EQ(id.directory, c.directory) << c.text;
    EXPECT_EQ(id.Location(), c.location) << c.text;
    BaseId again;
    ASSERT_TRUE(BaseId::Parse(id.Text(), &again));
    // Compares ids and not texts, because the kind letter is accepted in either case, as in
    // f/bbs/msgs, and the id keeps just the kind.
    EXPECT_EQ(again, id) << c.text;
  }
  // The board is padded to three digits, so 7 prints as 007.
  EXPECT_EQ(BaseId::Hudson(7, "D:\\H\\").Text(), "H007D:\\H\\");
  EXPECT_EQ(BaseId::Fido("C:\\A\\").Text(), "FC:\\A\\");
}

}  // namespace
}  // namespace msgbase
