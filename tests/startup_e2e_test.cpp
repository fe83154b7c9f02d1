// The veltor binary's start-up and exit paths, run in a temporary BBS folder.
#include <signal.h>

#include <gtest/gtest.h>

#include "fixtures/bbs_dir.h"
#include "fixtures/door_runner.h"

namespace {

using fixtures::BbsDir;
using fixtures::DoorResult;
using fixtures::DoorRun;

DoorRun In(const BbsDir& dir, std::vector<std::string> args = {}) {
  DoorRun run;
  run.cwd = dir.path();
  run.args = std::move(args);
  run.timeout_ms = 15000;
  run.env = {"LC_ALL=C"};  // console lines in code page 437, untranslated
  return run;
}

TEST(StartupE2eTest, MissingDropFileExitsFourAndLogsToNodeOneLog) {
  BbsDir dir;
  DoorResult r = fixtures::RunVeltor(In(dir, {"3"}));
  EXPECT_EQ(r.exit_code, 4);
  std::string log = dir.Read("vltr01.log");
  EXPECT_NE(log.find("   Could not find dorinfo3.def\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" ! "), std::string::npos);
  EXPECT_NE(log.find("   Cannot Find Dorinfo1.Def\r\n"), std::string::npos);
  EXPECT_FALSE(dir.Exists("vltr3.log"));
  EXPECT_NE(r.err.find("Cannot Find Dorinfo1.Def\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Cannot Find"), std::string::npos);
}

TEST(StartupE2eTest, ClosedStandardInputIsTheFossilRefusal) {
  BbsDir dir;
  dir.WriteDropFile(1);
  DoorRun run = In(dir);
  run.close_stdin = true;
  DoorResult r = fixtures::RunVeltor(run);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.err.find("\xfe A fossil driver is required to run this door.\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(dir.Exists("vltr1.log"));
}

TEST(StartupE2eTest, NoticesReachTheLocalConsoleNeverTheCaller) {
  BbsDir dir;
  dir.WriteDropFile(2);
  DoorResult r = fixtures::RunVeltor(In(dir, {"2"}));
  // The run ends at the menu, however far it gets; the notices come first.
  EXPECT_EQ(r.err.rfind("\xfe Fossil Driver Active!\n\xfe Share detected.\n", 0), 0u) << r.err;
  EXPECT_EQ(r.out.find("Fossil"), std::string::npos);
  EXPECT_EQ(r.out.find("Share detected"), std::string::npos);
  EXPECT_NE(dir.Read("vltr2.log").find("   JOHN DOE entered VELTOR\r\n"), std::string::npos);
  EXPECT_FALSE(r.timed_out);
}

// On a terminal the door switches to raw mode; a signal while it waits for a
// key ends it with its code and its exit record, and the terminal comes back as
// it was.
TEST(StartupE2eTest, SignalsOnAPseudoTerminalRestoreIt) {
  struct Case {
    int signal;
    int code;
    const char* reason;
  };
  const Case cases[] = {{SIGHUP, 1, "Carrier Lost"}, {SIGTERM, 8, "Forced Exit via RAXIT Semaphore"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    BbsDir dir;
    dir.WriteDropFile(1);
    DoorRun run = In(dir);
    run.pty = true;
    run.signal = c.signal;
    run.signal_after_ms = 1500;  // the door is waiting for a key by then
    DoorResult r = fixtures::RunVeltor(run);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.term_signal, 0);
    EXPECT_TRUE(r.terminal_restored);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(dir.Read("vltr1.log").find(c.reason), std::string::npos);
  }
}

}  // namespace
