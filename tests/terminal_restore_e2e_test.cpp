// Every way the door ends, on a pseudo-terminal: each exit code it gives, each
// signal it handles and a run-time failure. The caller's terminal must come
// back in the modes it had before the door put it in raw mode.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <functional>
#include <string>

#include "door/startup.h"
#include "fixtures/door_harness.h"
#include "fixtures/door_runner.h"
#include "save_world.h"

namespace {

using saveworld::Board;
using saveworld::World;

struct Ending {
  const char* what;
  int code;
  std::function<void(World&, fixtures::DoorRun&)> arrange;
};

void AtTheMenu(fixtures::DoorRun& run, int signal) {
  run.signal = signal;
  run.signal_after_output = "which option would you like to run?";
}

void Drop(World& w, const std::function<void(fixtures::DropFile&)>& change) {
  fixtures::DropFile drop;
  drop.graphics = 0;
  change(drop);
  w.h.dir.WriteDropFile(1, drop);
}

const Ending kEndings[] = {
    {"Quit at the menu", 0, [](World&, fixtures::DoorRun& run) { run.input = "Q"; }},
    {"a local logon quit at the menu", 0,
     [](World& w, fixtures::DoorRun& run) {
       Drop(w, [](fixtures::DropFile& d) { d.com_port = 0; });
       run.input = "Q";
     }},
    {"no VELTOR.CFG", 0,
     [](World& w, fixtures::DoorRun& run) {
       std::remove(fixtures::FindNoCase(w.h.dir.path(), "veltor.cfg").c_str());
       run.input = "D ";
     }},
    {"SIGHUP: carrier lost", 1, [](World&, fixtures::DoorRun& run) { AtTheMenu(run, SIGHUP); }},
    {"the time limit", 2,
     [](World& w, fixtures::DoorRun&) { Drop(w, [](fixtures::DropFile& d) { d.minutes = 0; }); }},
    {"no drop file", 4, [](World& w, fixtures::DoorRun&) { w.h.dir.Remove("dorinfo1.def"); }},
    {"SIGTERM: ended by the BBS", 8,
     [](World&, fixtures::DoorRun& run) { AtTheMenu(run, SIGTERM); }},
    // Every other signal whose default is to end the process ends the door as
    // the BBS ending it would.
    {"SIGUSR1", 8, [](World&, fixtures::DoorRun& run) { AtTheMenu(run, SIGUSR1); }},
    {"SIGUSR2", 8, [](World&, fixtures::DoorRun& run) { AtTheMenu(run, SIGUSR2); }},
    {"SIGALRM", 8, [](World&, fixtures::DoorRun& run) { AtTheMenu(run, SIGALRM); }},
    {"SIGXCPU", 8, [](World&, fixtures::DoorRun& run) { AtTheMenu(run, SIGXCPU); }},
    {"SIGVTALRM", 8, [](World&, fixtures::DoorRun& run) { AtTheMenu(run, SIGVTALRM); }},
    {"SIGPWR", 8, [](World&, fixtures::DoorRun& run) { AtTheMenu(run, SIGPWR); }},
    {"a usage error", 64, [](World&, fixtures::DoorRun& run) { run.args = {"--no-such-option"}; }},
    {"SIGINT", 255, [](World&, fixtures::DoorRun& run) { AtTheMenu(run, SIGINT); }},
    {"SIGQUIT", 255, [](World&, fixtures::DoorRun& run) { AtTheMenu(run, SIGQUIT); }},
    {"a run-time failure: VELTOR.CFG line 4 no number", 106,
     [](World& w, fixtures::DoorRun& run) {
       fixtures::WriteVeltorCfg(w.h.dir.path(),
                                {w.Path("work"), w.Path("users"), w.Path("data"), "many"});
       run.input = "D";
     }},
};

// One case per ending, so that ctest runs them side by side.
class EndingTest : public ::testing::TestWithParam<size_t> {};

TEST_P(EndingTest, GivesTheTerminalBack) {
  const Ending& e = kEndings[GetParam()];
  SCOPED_TRACE(e.what);
  World w(Board::kFido);
  fixtures::WriteVeltorCfg(w.h.dir.path(), {w.Path("work"), w.Path("users"), w.Path("data"), "0"});
  fixtures::DoorRun run;
  run.cwd = w.h.dir.path();
  run.args = {"1"};
  run.pty = true;
  run.input_delay_ms = 300;  // also when the door writes nothing first
  run.timeout_ms = 5000;
  e.arrange(w, run);
  const fixtures::DoorResult r = fixtures::RunVeltor(run);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_EQ(r.exit_code, e.code) << r.err << fixtures::StripEscapes(r.out);
  EXPECT_TRUE(r.terminal_restored);
  if (e.code == 8) {
    EXPECT_NE(w.h.dir.Read("vltr1.log").find("Forced Exit via RAXIT Semaphore\r\n"),
              std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryEnding, EndingTest,
                         ::testing::Range<size_t>(0, sizeof kEndings / sizeof kEndings[0]));

// Five idle minutes cannot pass on a real terminal in a test: the whole door
// in process, on the fake clock, ends idle at the menu with code 3 and gives
// the line back (closing it is what restores a terminal's modes).
TEST(TerminalRestoreE2eTest, TheIdleEndGivesTheLineBack) {
  World w(Board::kFido);
  fixtures::WriteVeltorCfg(w.h.dir.path(), {w.Path("work"), w.Path("users"), w.Path("data"), "0"});
  const char* argv[] = {"veltor", "1"};
  const fixtures::DoorOutcome out = w.h.RunCode([&] { return door::run_veltor(w.h.kit, 2, argv); });
  EXPECT_EQ(out.code, 3);
  EXPECT_TRUE(w.h.line.opened());
  EXPECT_TRUE(w.h.line.closed());
}

// A caller whose side takes nothing the door sends, for the idle limit: the
// whole door in process, on the fake clock, ends as a lost carrier (1) five
// minutes after its first screen, and gives the line back.
TEST(TerminalRestoreE2eTest, ALineThatTakesNothingEndsAtTheIdleLimit) {
  World w(Board::kFido);
  fixtures::WriteVeltorCfg(w.h.dir.path(), {w.Path("work"), w.Path("users"), w.Path("data"), "0"});
  w.h.line.set_write_stalls(true);
  const char* argv[] = {"veltor", "1"};
  const fixtures::DoorOutcome out = w.h.RunCode([&] { return door::run_veltor(w.h.kit, 2, argv); });
  EXPECT_EQ(out.code, 1);
  EXPECT_EQ(w.h.clock.MonotonicMs(), doorio::DoorKit::kIdleLimitMs + 1000);  // + the exit's second
  EXPECT_NE(w.h.Log().find("Carrier Lost\r\n"), std::string::npos) << w.h.Log();
  EXPECT_TRUE(w.h.line.closed());
}

}  // namespace
