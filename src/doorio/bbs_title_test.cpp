/*
 * Checks the title rule with a table of names and nodes, calling bbs_title on a bare DoorState.
 */
#include "doorio/bbs_title.h"

#include <gtest/gtest.h>

namespace doorio {
namespace {

TEST(BbsTitleTest, NodeRule) {
  struct Case {
    const char* name;
    const char* node;
    const char* title;
  };
  // The search for NODE minds case, so "DARK Node BBS" still gets its suffix.
  const Case cases[] = {
      {"DARK BBS", "1", "DARK BBS"},           {"DARK BBS", "2", "DARK BBS"},
      {"DARK BBS", "3", "DARK BBS - Node 3"},  {"DARK BBS", "12", "DARK BBS - Node 12"},
      {"DARK NODE BBS", "3", "DARK NODE BBS"}, {"DARK Node BBS", "3", "DARK Node BBS - Node 3"}};
  for (const Case& c : cases) {
    DoorState s;
    s.bbs_name = c.name;
    s.node = c.node;
    EXPECT_EQ(bbs_title(s), c.title);
  }
}

}  // namespace
}  // namespace doorio
