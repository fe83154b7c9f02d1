/*
 * Deletes a node's message body file and checks that its neighbour in the work directory stays,
 * that a second call finds nothing and still passes, and that the path joins the work directory,
 * the name and the node number.
 */
#include "reply/msgtmp.h"

#include <gtest/gtest.h>

#include "fixtures/door_harness.h"

namespace reply {
namespace {

class MsgTmpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.StartCaller();
    h_.dir.MakeDir("work");
    h_.v.setup.config.work_dir = "work\\";
  }

  fixtures::DoorHarness h_;
};

TEST_F(MsgTmpTest, DeleteRemovesOnlyMsgTmp) {
  h_.dir.Write("work/MSGTMP.1", "x");
  h_.dir.Write("work/other", "y");
  delete_msgtmp(h_.v.kit, h_.v.setup);
  EXPECT_FALSE(h_.dir.Exists("work/MSGTMP.1"));
  EXPECT_TRUE(h_.dir.Exists("work/other"));
  delete_msgtmp(h_.v.kit, h_.v.setup);  // nothing there: no harm
  EXPECT_EQ(session::msgtmp_path(h_.v.setup, h_.kit.state.node), "work\\MSGTMP.1");
}

}  // namespace
}  // namespace reply
