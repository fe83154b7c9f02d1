/*
 * Checks ReplyText's limits and its line shifting through the public calls alone: a reply is
 * filled with Append, edited with DeleteLine or InsertBefore, and read back through line() and
 * next_line.
 */
#include "reply/reply_text.h"

#include <gtest/gtest.h>

#include <string>

namespace reply {
namespace {

ReplyText Numbered(int lines) {
  ReplyText t;
  t.Clear();
  for (int i = 1; i <= lines; ++i) t.Append("line " + std::to_string(i));
  return t;
}

TEST(ReplyTextTest, StoresCutToEightyAndNeverOutsideTheTwoHundredLines) {
  ReplyText t;
  t.Clear();
  EXPECT_TRUE(t.Append(std::string(100, 'x')));
  EXPECT_EQ(t.line(1), std::string(80, 'x'));
  EXPECT_FALSE(t.set_line(0, "a"));
  EXPECT_FALSE(t.set_line(201, "a"));
  EXPECT_EQ(t.line(201), "");
  EXPECT_EQ(t.line(-5), "");

  ReplyText full = Numbered(200);
  // With 200 lines stored, room() gives 200 - 201 + 1 = 0, and both Append and InsertBefore refuse
  // before they change anything.
  EXPECT_EQ(full.next_line, 201);
  EXPECT_EQ(full.room(), 0);
  EXPECT_FALSE(full.Append("one too many"));
  EXPECT_EQ(full.next_line, 201);
  EXPECT_EQ(full.line(200), "line 200");
  EXPECT_FALSE(full.InsertBefore(1));
  EXPECT_EQ(full.line(1), "line 1");
}

TEST(ReplyTextTest, DeleteAndInsertMoveTheFollowingLines) {
  ReplyText t = Numbered(4);
  EXPECT_FALSE(t.DeleteLine(5));
  EXPECT_FALSE(t.DeleteLine(0));
  EXPECT_TRUE(t.DeleteLine(2));
  EXPECT_EQ(t.next_line, 4);
  EXPECT_EQ(t.line(2), "line 3");
  EXPECT_EQ(t.line(3), "line 4");
  EXPECT_TRUE(t.DeleteLine(3));  // the last line
  EXPECT_EQ(t.next_line, 3);

  EXPECT_FALSE(t.InsertBefore(3));  // only before an existing line
  EXPECT_TRUE(t.InsertBefore(1));
  EXPECT_EQ(t.next_line, 4);
  EXPECT_EQ(t.line(1), "");
  EXPECT_EQ(t.line(2), "line 1");
  EXPECT_EQ(t.line(3), "line 3");

  ReplyText empty;
  empty.Clear();
  EXPECT_FALSE(empty.InsertBefore(1));
  EXPECT_EQ(empty.next_line, 1);
}

}  // namespace
}  // namespace reply
