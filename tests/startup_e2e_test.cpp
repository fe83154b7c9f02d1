// The veltor binary's start-up and exit paths, run in a temporary BBS folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "fixtures/bbs_dir.h"
#include "fixtures/door_runner.h"
#include "fixtures/host_files.h"
#include "fixtures/scripted_line.h"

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

// A drop file the door cannot use ends it with 4 in the log of the node of its
// command line, naming each file it looked for once, as a Linux path.
TEST(StartupE2eTest, DropFileProblemsExitFourInTheNodesLog) {
  struct Case {
    std::vector<std::string> args;
    const char* log;
    const char* line;
  };
  const Case cases[] = {
      {{"3"}, "vltr3.log", "   Could not find dorinfo3.def\r\n"},
      {{"2", "node2"},
       "vltr2.log",
       "   Could not find node2/dorinfo2.def, node2/dorinfo1.def, node2/door32.sys or "
       "node2/door.sys\r\n"},
      {{"1", "node2\\"},
       "vltr1.log",
       "   Could not find node2/dorinfo1.def, node2/door32.sys or node2/door.sys\r\n"},
      {{"4", "short/DOOR32.SYS"},
       "vltr4.log",
       "   Unusable drop file short/DOOR32.SYS: only 2 of 10 lines, no baud rate and what "
       "follows\r\n"},
      // A file of none of the kinds, whatever it is called.
      {{"5", "odd/DOOR.SYS"},
       "vltr5.log",
       "   Unusable drop file odd/DOOR.SYS: it is no DORINFO (a COM port on line 4), DOOR.SYS (a "
       "COM port on line 1) or DOOR32.SYS (0, 1 or 2 on line 1, then numbers): 3 lines, the "
       "first \"[drop]\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    BbsDir dir;
    dir.MakeDir("node2");
    dir.Write("short/DOOR32.SYS", "2\r\n5\r\n");
    dir.Write("odd/DOOR.SYS", "[drop]\r\nnode=5\r\nuser=John Doe\r\n");
    dir.WriteDropFile(1);  // node 1's, in the shared start directory
    DoorResult r = fixtures::RunVeltor(StartupRun(dir, c.args));
    EXPECT_EQ(r.exit_code, 4);
    std::string log = dir.Read(c.log);
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_NE(log.find(" ! "), std::string::npos);
    EXPECT_NE(log.find("   Cannot Find Dorinfo1.Def\r\n"), std::string::npos);
    EXPECT_FALSE(dir.Exists("vltr01.log"));
    EXPECT_NE(r.err.find("Cannot Find Dorinfo1.Def\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Cannot Find"), std::string::npos);
  }
}

// A log the door cannot write (here a folder stands at its name) is said once
// on standard error, and the door goes on to its menu.
TEST(StartupE2eTest, ALogThatCannotBeWrittenIsSaidOnStandardError) {
  BbsDir dir;
  dir.WriteDropFile(1);
  dir.MakeDir("vltr1.log");
  DoorRun run = StartupRun(dir, {"1"});
  run.input = " ";
  DoorResult r = fixtures::RunVeltor(run);
  EXPECT_EQ(r.exit_code, 0);
  const std::string told = "veltor: cannot write the log VLTR1.LOG in " + dir.path() + ": ";
  const size_t at = r.err.find(told);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(told, at + 1), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("; the door goes on without it\n", at), std::string::npos) << r.err;
  // It went on: the caller was told that VELTOR.CFG is missing.
  EXPECT_NE(fixtures::StripEscapes(r.out).find("VELTOR.CFG not found!"), std::string::npos);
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

// A caller whose side reads nothing, with a few seconds left (a DOOR.SYS
// gives them): the door, blocked writing to him, still ends at its time
// limit, on a pipe and on a pseudo-terminal (given back in its modes). The
// idle limit is shown in process, on the fake clock.
TEST(StartupE2eTest, TheTimeLimitEndsADoorBlockedWriting) {
  struct Run {
    bool pty;
    BbsDir dir;
    DoorResult result;
    int64_t seconds = 0;
  };
  Run runs[2];
  runs[0].pty = false;
  runs[1].pty = true;
  // Input written after a door ended is an error, never a signal, in both.
  struct sigaction ignore, saved;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  std::vector<std::thread> doors;
  constexpr int kSeconds = 4;
  for (Run& r : runs) {
    fixtures::DoorSys drop;
    drop.seconds = kSeconds;
    drop.minutes = 1;
    r.dir.Write("node1/DOOR.SYS", fixtures::DoorSysText(drop));
    WriteMenuFiles(r.dir);
    DoorRun run = StartupRun(r.dir, {"1", "node1"});
    // Other name: past its 36 characters every key is answered with a BEL,
    // far more than a pipe or a terminal holds.
    run.input = "o" + std::string(200000, 'x');
    run.keep_stdin_open = true;
    run.stall_output = true;
    run.pty = r.pty;
    run.input_delay_ms = 300;
    run.timeout_ms = 30000;
    doors.emplace_back([&r, run] {
      const auto start = std::chrono::steady_clock::now();
      r.result = fixtures::RunVeltor(run);
      r.seconds =
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
              .count();
    });
  }
  for (std::thread& t : doors) t.join();
  sigaction(SIGPIPE, &saved, nullptr);
  for (const Run& r : runs) {
    SCOPED_TRACE(r.pty ? "pseudo-terminal" : "pipe");
    EXPECT_FALSE(r.result.timed_out);
    EXPECT_EQ(r.result.term_signal, 0);
    EXPECT_EQ(r.result.exit_code, 2);
    EXPECT_GE(r.seconds, kSeconds - 1);  // whole seconds, the start included
    EXPECT_LE(r.seconds, kSeconds + 10);
    EXPECT_TRUE(r.result.terminal_restored);
    EXPECT_NE(r.dir.Read("vltr1.log").find("Time Limit Exceeded\r\n"), std::string::npos);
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
