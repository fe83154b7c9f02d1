// Two nodes of one BBS at the same moment: each keeps its own work file, so a
// caller quoting the message he read never quotes what a caller on another
// node is reading meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/area_record.h"
#include "data/user_record.h"
#include "door/startup.h"
#include "fixtures/door_harness.h"
#include "fixtures/door_runner.h"
#include "fixtures/fido_files.h"
#include "fixtures/host_files.h"
#include "fixtures/small_bbs.h"
#include "platform/fault_file_system.h"

namespace {

TEST(NodesE2eTest, AQuoteComesFromTheNodesOwnMessage) {
  fixtures::DoorHarness h;
  fixtures::LaySmallBbs(h.dir, {"Hello John,", "How are you?"});
  // A second caller, Mary, with a private message of her own.
  data::UserRecord john, mary;
  john.Handle = "Johnny";
  john.FullName = "John Doe";
  mary.Handle = "Mary";
  mary.FullName = "Mary Other";
  mary.UserNumber = 1;
  fixtures::WriteUserLst(h.dir.Path("users"), std::vector<data::UserRecord>{john, mary});
  fixtures::MsgHeader secret;
  secret.from = "Her Friend";
  secret.to = "Mary Other";
  secret.subject = "Private";
  secret.attribute = 1;
  fixtures::WriteMsgFile(h.dir.Path("msgs"), 3, secret,
                         fixtures::MsgText({"Only for Mary's eyes."}));
  fixtures::DropFile on_two;
  on_two.caller_first = "MARY";
  on_two.caller_last = "OTHER";
  h.dir.WriteDropFile(2, on_two);

  // Node 2, the real door, reads Mary's message while John on node 1 sits in
  // the quoting dialogue (its second open of its work file).
  fixtures::DoorResult node_two;
  h.fs.When(platform::FsOp::kOpen,
            [&] {
              fixtures::DoorRun run;
              run.cwd = h.dir.path();
              run.args = {"2"};
              run.input = "DYC Q";  // detailed scan, read, continue, closing pause, quit
              node_two = fixtures::RunVeltor(run);
            })
      .Matching("msgtmp.1")
      .After(1)
      .Times(1);

  h.dir.WriteDropFile(1, fixtures::DropFile{});
  // Detailed scan, read, reply, keep the subject, quote both lines (the empty
  // one after the last CR skipped), save.
  h.line.Keys("DYRNY").Keys("AAS").Keys(" ").Keys("\r").Keys("S").Keys(" ").Keys(" ").Keys("Q");
  const char* argv[] = {"veltor", "1"};
  fixtures::DoorOutcome out = h.RunCode([&] { return door::run_veltor(h.kit, 2, argv); });
  EXPECT_EQ(out.code, 0) << out.text;
  EXPECT_EQ(node_two.exit_code, 0) << node_two.out;
  EXPECT_NE(fixtures::StripEscapes(node_two.out).find("Only for Mary's eyes."), std::string::npos);

  const std::string reply = h.dir.Read("msgs/4.msg");
  ASSERT_FALSE(reply.empty()) << out.text;
  EXPECT_NE(reply.find(" > Hello John,\r > How are you?\r"), std::string::npos) << reply;
  EXPECT_EQ(reply.find("Mary"), std::string::npos) << reply;
  EXPECT_FALSE(h.dir.Exists("work/msgtmp.1"));
  EXPECT_FALSE(h.dir.Exists("work/msgtmp.2"));
}

}  // namespace
