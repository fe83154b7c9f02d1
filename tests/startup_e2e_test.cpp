// The veltor binary's start-up and exit paths, run in a temporary BBS folder.
#include <gtest/gtest.h>
#include <signal.h>

#include "fixtures/bbs_dir.h"
#include "fixtures/door_runner.h"
#include "fixtures/host_files.h"

namespace {

using fixtures::BbsDir;
using fixtures::DoorResult;
using fixtures::DoorRun;

DoorRun StartupRun(const BbsDir& dir, std::vector<std::string> args = {}) {
  DoorRun run;
  run.cwd = dir.path();
  run.args = std::move(args);
  run.timeout_ms = 15000;
  run.env = {"LC_ALL=C"};  // console lines in code page 437, untranslated
  return run;
}

TEST(StartupE2eTest, MissingDropFileExitsFourAndLogsToNodeOneLog) {
  BbsDir dir;
  DoorResult r = fixtures::RunVeltor(StartupRun(dir, {"3"}));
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
  DoorRun run = StartupRun(dir);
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
  DoorResult r = fixtures::RunVeltor(StartupRun(dir, {"2"}));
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
  const Case cases[] = {{SIGHUP, 1, "Carrier Lost"},
                        {SIGTERM, 8, "Forced Exit via RAXIT Semaphore"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    BbsDir dir;
    dir.WriteDropFile(1);
    DoorRun run = StartupRun(dir);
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

namespace {

// What the door needs to reach its menu: VELTOR.CFG, a USER.LST that holds
// the drop file's caller, an empty VELTOR.DAT.
void WriteMenuFiles(const BbsDir& dir) {
  dir.MakeDir("users");
  dir.MakeDir("data");
  dir.MakeDir("work");
  fixtures::WriteVeltorCfg(dir.path(), {"WORK", dir.Path("users"), "data"});
  data::UserRecord john;
  john.Handle = "Johnny";
  john.FullName = "John Doe";
  fixtures::WriteUserLst(dir.Path("users"), std::vector<data::UserRecord>{john});
  fixtures::WriteVeltorDat(dir.Path("data"), {});
}

// A caller who stopped reading leaves the door blocked in a write; the BBS's
// hang-up or end still ends it with its code and exit record.
TEST(StartupE2eTest, SignalsEndADoorBlockedWritingToTheCaller) {
  struct Case {
    int signal;
    int code;
    const char* reason;
  };
  const Case cases[] = {{SIGTERM, 8, "Forced Exit via RAXIT Semaphore"},
                        {SIGHUP, 1, "Carrier Lost"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    BbsDir dir;
    dir.WriteDropFile(1);
    WriteMenuFiles(dir);
    DoorRun run = StartupRun(dir);
    // Other name: past its 36 characters every key is answered with a BEL,
    // far more than a pipe holds.
    run.input = "o" + std::string(200000, 'x');
    run.keep_stdin_open = true;
    run.stall_output = true;
    run.signal = c.signal;
    run.signal_after_ms = 1500;
    run.timeout_ms = 8000;
    DoorResult r = fixtures::RunVeltor(run);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_NE(dir.Read("vltr1.log").find(std::string(c.reason) + "\r\n"), std::string::npos);
  }
}

// The status line belongs to the local screen: in a local logon (COM0) the
// caller's terminal is the sysop's, and it shows row 25 beside the caller's
// text, scrolling only rows 1 to 24 and drawing the row again after every clear;
// a caller on the line never receives it.
TEST(StartupE2eTest, StatusLineOnRowTwentyFiveOnlyInALocalLogon) {
  const std::string status = " JOHN DOE of ANYTOWN, USA  Level 100  Time 60";
  for (int port : {0, 1}) {
    SCOPED_TRACE(port);
    BbsDir dir;
    fixtures::DropFile drop;
    drop.com_port = port;
    dir.WriteDropFile(1, drop);
    WriteMenuFiles(dir);  // the menu clears the screen
    DoorRun run = StartupRun(dir);
    run.pty = true;
    run.input = "q";
    DoorResult r = fixtures::RunVeltor(run);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.terminal_restored);
    size_t region = r.out.find("\x1b[1;24r");
    size_t row25 = r.out.find("\x1b[25;1H");
    size_t shown = r.out.find(status);
    if (port != 0) {
      EXPECT_EQ(region, std::string::npos);
      EXPECT_EQ(row25, std::string::npos);
      EXPECT_EQ(shown, std::string::npos);
      continue;
    }
    ASSERT_NE(region, std::string::npos) << r.out;
    EXPECT_LT(region, row25);
    EXPECT_LT(row25, shown);
    // A clear screen wipes the terminal's row 25: it is drawn again with the
    // screen that cleared it, before the next clear (the goodbye's, the last,
    // comes with the status line off).
    std::vector<size_t> clears;
    for (size_t at = r.out.find("\x1b[2J\x1b[H", region); at != std::string::npos;
         at = r.out.find("\x1b[2J\x1b[H", at + 1)) {
      clears.push_back(at);
    }
    ASSERT_GE(clears.size(), 2u) << r.out;
    // The menu's clear is the last one before the goodbye's.
    const size_t menu_clear = clears[clears.size() - 2];
    const size_t redraw = r.out.find(
        "\x1b"
        "7\x1b[25;1H",
        menu_clear);
    EXPECT_LT(redraw, clears.back());
    EXPECT_LT(r.out.find(status, redraw), clears.back());
    // At the end the whole terminal scrolls again and row 25 is empty.
    const std::string release =
        "\x1b"
        "7\x1b[r\x1b[25;1H\x1b[0m\x1b[K\x1b"
        "8";
    ASSERT_GE(r.out.size(), release.size());
    EXPECT_EQ(r.out.substr(r.out.size() - release.size()), release);
  }
}

}  // namespace
