#include "door/startup.h"

#include <gtest/gtest.h>

#include <vector>

#include "door/exit_texts.h"
#include "fixtures/door_harness.h"
#include "platform/dos_error.h"
#include "platform/run_error.h"

namespace door {
namespace {

using fixtures::DoorHarness;
using fixtures::DoorOutcome;
using fixtures::DropFile;

// Runs the door with argv {"veltor", args...} and a menu in place of main_menu.
DoorOutcome RunDoor(DoorHarness& h, std::vector<const char*> args,
                    const std::function<void(session::Veltor&)>& menu) {
  // args is this function's own copy, so adding the program name leaves the caller's table alone.
  // The pointers inside are still the caller's: the text behind them has to live until the run
  // returns.
  args.insert(args.begin(), "veltor");
  return h.RunCode(
      [&] { return run_veltor(h.kit, static_cast<int>(args.size()), args.data(), menu); });
}

// The main loop goes by command_key, not by the menu's return: with any other key left there it
// would call the menu again.
void QuitAtOnce(session::Veltor& v) { v.scan.command_key = 'Q'; }

// The date, two blanks, the time and three blanks, as door_log puts them before its text; 11-03-93
// is month, day, year. Tests that compare a whole log with it also need the clock to stay within
// this one second until the last line is written.
const char kStamp[] = "11-03-93  14:05:00   ";

// A number below 1 or a text that is no number falls back to node 1, and a longer one keeps two
// characters: "123" gives node 12.
TEST(StartupTest, NodeFromTheCommandLine) {
  struct Case {
    std::vector<const char*> args;
    const char* node;
  };
  const Case cases[] = {{{}, "1"},         {{"0"}, "1"},     {{"abc"}, "1"},
                        {{"-4"}, "1"},     {{"12"}, "12"},   {{"123"}, "12"},
                        {{"3", "."}, "3"}, {{"1", "."}, "1"}};  // node 1's own DORINFO1.DEF, named
                                                                // as a folder
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    DoorHarness h;
    // Written for the expected node only, so a run that settles on another node finds no drop file
    // of its own and fails on the exit code as well.
    h.dir.WriteDropFile(c.node, DropFile{});
    std::string seen_node;
    auto out = RunDoor(h, c.args, [&](session::Veltor& v) {
      seen_node = v.kit.state.node;
      QuitAtOnce(v);
    });
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(seen_node, c.node);
    // The activity log is named after the node once it is known.
    EXPECT_NE(h.dir.Read("vltr" + std::string(c.node) + ".log").find("JOHN DOE entered VELTOR"),
              std::string::npos);
  }
}

// Parsing keeps the node text as given and does not judge it: "-4" stays "-4" here and becomes
// node 1 only later, in start-up. Operands taken before an error are kept beside the error text.
TEST(StartupTest, CommandLineOptionsAndOperands) {
  struct Case {
    std::vector<const char*> args;
    bool help, version, telnet;
    const char* error;
    const char* node;
    const char* drop;
    // Last and with a default, so that only the row that passes --utf8 has to name it.
    bool utf8 = false;
  };
  // With several operands too many, the error names the first of them: "1 a b c" reports 'b'.
  // After "--" even "--help" is an operand and becomes the node text.
  const Case cases[] = {
      {{}, false, false, false, "", "", ""},
      {{"--utf8", "--telnet", "4"}, false, false, true, "", "4", "", true},
      {{"3"}, false, false, false, "", "3", ""},
      {{"3", "/tmp/node3"}, false, false, false, "", "3", "/tmp/node3"},
      {{"--telnet", "2", "x/DOOR32.SYS"}, false, false, true, "", "2", "x/DOOR32.SYS"},
      // A third operand is no longer passed over: the host's command line is wrong.
      {{"1", "a", "b"}, false, false, false, "veltor: too many operands ('b')", "1", "a"},
      {{"--", "1", "a", "b", "c"},
       false,
       false,
       false,
       "veltor: too many operands ('b')",
       "1",
       "a"},
      {{"-4"}, false, false, false, "", "-4", ""},
      {{"--help"}, true, false, false, "", "", ""},
      {{"-h", "1"}, true, false, false, "", "1", ""},
      {{"--version"}, false, true, false, "", "", ""},
      {{"-V"}, false, true, false, "", "", ""},
      {{"--", "--help"}, false, false, false, "", "--help", ""},
      {{"1", "--bogus"}, false, false, false, "veltor: unknown option '--bogus'", "1", ""},
      {{"-x"}, false, false, false, "veltor: unknown option '-x'", "", ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "veltor");
    // The first row has no arguments, so argv holds the program name alone and argv[1] may be read
    // only after the size check.
    SCOPED_TRACE(argv.size() > 1 ? argv[1] : "none");
    CommandLine cl = parse_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(cl.help, c.help);
    EXPECT_EQ(cl.version, c.version);
    EXPECT_EQ(cl.telnet, c.telnet);
    EXPECT_EQ(cl.error, c.error);
    EXPECT_EQ(cl.node_argument, c.node);
    // has_node is derived from the expected text, so this table cannot describe an operand that is
    // present but empty.
    EXPECT_EQ(cl.has_node, std::string(c.node) != "");
    EXPECT_EQ(cl.drop_path, c.drop);
    EXPECT_EQ(cl.utf8, c.utf8);
  }
}

// --toss-lock takes the next argument (or what follows "="), "fcntl:" naming
// the record lock; a lock without a file is a usage error.
TEST(StartupTest, TossLockOption) {
  using platform::SharedLockKind;
  // In the error rows the path stays empty and the kind stays kWholeFile, even for "fcntl:" with
  // nothing after it: a lock that names no file leaves the option at its defaults. The node
  // operand is still taken.
  struct Case {
    std::vector<const char*> args;
    const char* path;
    SharedLockKind kind;
    const char* error;
    const char* node;
  } cases[] = {
      {{"--toss-lock", "/var/lock/toss", "3"},
       "/var/lock/toss",
       SharedLockKind::kWholeFile,
       "",
       "3"},
      {{"--toss-lock=fcntl:/bbs/hpt.lock", "2"},
       "/bbs/hpt.lock",
       SharedLockKind::kFirstByte,
       "",
       "2"},
      {{"1", "--toss-lock", "fcntl:rel/lock"}, "rel/lock", SharedLockKind::kFirstByte, "", "1"},
      {{"--toss-lock", "fcntl:", "1"},
       "",
       SharedLockKind::kWholeFile,
       "veltor: --toss-lock names no file ('fcntl:')",
       "1"},
      {{"--toss-lock="},
       "",
       SharedLockKind::kWholeFile,
       "veltor: --toss-lock names no file ('')",
       ""},
      {{"1", "--toss-lock"},
       "",
       SharedLockKind::kWholeFile,
       "veltor: --toss-lock needs the lock file's path",
       "1"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "veltor");
    // Unlike the table of the test above, every row here has at least one argument, so args[0]
    // exists.
    SCOPED_TRACE(c.args[0]);
    const CommandLine cl = parse_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(cl.toss_lock.path, c.path);
    EXPECT_EQ(cl.toss_lock.kind, c.kind);
    EXPECT_EQ(cl.error, c.error);
    EXPECT_EQ(cl.node_argument, c.node);
  }
  // Carried into the call's set-up.
  DoorHarness h;
  h.dir.WriteDropFile(1, DropFile{});
  std::string seen;
  // TossLockText puts the "fcntl:" prefix back, so one comparison covers both the kind and the
  // path that reached the setup.
  const auto out = RunDoor(h, {"--toss-lock", "fcntl:/bbs/toss.lck", "1"}, [&](session::Veltor& v) {
    seen = msgbase::TossLockText(v.setup.toss_lock);
    QuitAtOnce(v);
  });
  EXPECT_EQ(seen, "fcntl:/bbs/toss.lck");
  EXPECT_EQ(out.code, 0);
}

// A host that keeps the drop file in a folder of the node: the log stays in
// the start directory.
TEST(StartupTest, DropFileFromAnotherFolderLogsInTheStartDirectory) {
  DoorHarness h;
  h.dir.Write("temp/node2/DOOR32.SYS",
              "2\n5\n38400\nHost BBS\n1\nJohn Doe\nJohnny\n100\n30\n1\n2\n");
  // A named string, because RunDoor is given only its c_str() and the door reads that during the
  // run.
  const std::string drop = h.dir.Path("temp/node2");
  auto out = RunDoor(h, {"2", drop.c_str()}, QuitAtOnce);
  EXPECT_EQ(out.code, 0);
  EXPECT_NE(h.dir.Read("vltr2.log").find("John Doe entered VELTOR"), std::string::npos);
  EXPECT_FALSE(h.dir.Exists("temp/node2/vltr2.log"));
}

// The node is known from the command line before the drop file is read: a
// drop file problem is logged to that node's log, naming each file looked for
// once, as a Linux path. DORINFO1.DEF in the shared start directory belongs to
// node 1 and is never taken for another node.
TEST(StartupTest, DropFileProblemsLogToTheNodesLog) {
  struct Case {
    std::vector<const char*> args;
    std::function<void(fixtures::BbsDir&)> lay;
    const char* log;   // the node's log
    const char* line;  // what it says before the exit record
    // The reason in the exit record follows use_door_sys. It is set when the content shows a
    // DOOR.SYS, or when a path that leads nowhere ends in that name; the other rows keep this
    // default.
    const char* reason = "Cannot Find Dorinfo1.Def";
  };
  const auto nothing = [](fixtures::BbsDir&) {};
  const auto folder_a = [](fixtures::BbsDir& d) { d.MakeDir("a"); };
  const auto node_one_file = [](fixtures::BbsDir& d) { d.WriteDropFile(1, DropFile{}); };
  const auto short_file = [](fixtures::BbsDir& d) { d.Write("dorinfo4.def", "A\r\nB\r\nC\r\n"); };
  const auto short_door_sys = [](fixtures::BbsDir& d) { d.Write("n/DOOR.SYS", "COM1:\r\n0\r\n"); };
  // A folder is searched for the node's own dorinfo file, then dorinfo1.def, door32.sys and
  // door.sys. For node 1 the first two are the same name and are listed once. For node 2 in "a"
  // both are listed, while in "." the existing dorinfo1.def is passed over and explained in the
  // note.
  const Case cases[] = {
      {{"3"}, nothing, "vltr3.log", "Could not find dorinfo3.def"},
      {{}, nothing, "vltr1.log", "Could not find dorinfo1.def"},
      {{"2"}, node_one_file, "vltr2.log", "Could not find dorinfo2.def"},
      {{"1", "a"},
       folder_a,
       "vltr1.log",
       "Could not find a/dorinfo1.def, a/door32.sys or a/door.sys"},
      {{"2", "a\\"},
       folder_a,
       "vltr2.log",
       "Could not find a/dorinfo2.def, a/dorinfo1.def, a/door32.sys or a/door.sys"},
      {{"2", "."},
       node_one_file,
       "vltr2.log",
       "Could not find ./dorinfo2.def, ./door32.sys or ./door.sys (dorinfo1.def in the start "
       "directory is node 1's)"},
      {{"5", "nothere/x.def"}, nothing, "vltr5.log", "Could not find nothere/x.def"},
      {{"4"},
       short_file,
       "vltr4.log",
       "Unusable drop file dorinfo4.def: only 3 of 12 lines, no communications port and what "
       "follows"},
      // A DOOR.SYS that cannot be used is named so in the exit record.
      {{"2", "n"},
       short_door_sys,
       "vltr2.log",
       "Unusable drop file n/door.sys: only 2 of 20 lines, no parity and what follows",
       "Cannot Find Door.Sys"},
      {{"2", "n/DOOR.SYS"},
       nothing,
       "vltr2.log",
       "Could not find n/DOOR.SYS",
       "Cannot Find Door.Sys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DoorHarness h;
    c.lay(h.dir);
    bool menu_ran = false;
    auto out = RunDoor(h, c.args, [&](session::Veltor& v) {
      menu_ran = true;
      QuitAtOnce(v);
    });
    EXPECT_EQ(out.code, 4);
    EXPECT_FALSE(menu_ran);
    // The whole file is compared, so an extra line or another order fails. The line from door_log
    // comes first and creates the log, which is why the exit record after it carries no header.
    EXPECT_EQ(h.dir.Read(c.log), std::string(kStamp) + c.line + "\r\n" +       //
                                     " ! " + kStamp + c.reason + "\r\n\r\n" +  //
                                     kStamp + "Got Exit Error 4\r\n");
    EXPECT_FALSE(h.dir.Exists("vltr01.log"));
  }
}

// A start directory the door cannot write its log into is told on the local
// console (standard error for a host that logs it) once, and the door goes on.
TEST(StartupTest, ALogThatCannotBeWrittenIsToldOnceAndTheDoorGoesOn) {
  DoorHarness h;
  h.dir.WriteDropFile(1, DropFile{});
  // Only opening the log for appending fails; the drop file can still be read, so the run gets as
  // far as the menu.
  h.fs.Fail(platform::FsOp::kOpenAppend, platform::kDosAccessDenied).Matching("VLTR");
  bool menu_ran = false;
  auto out = RunDoor(h, {"1"}, [&](session::Veltor& v) {
    menu_ran = true;
    // Start-up has already tried to log its drop file line by now, so this is a further failure,
    // and log_fault_told_ has to keep it quiet.
    v.kit.door_log("another line");
    QuitAtOnce(v);
  });
  EXPECT_EQ(out.code, 0);
  EXPECT_TRUE(menu_ran);
  const std::string told = "veltor: cannot write the log VLTR1.LOG in " + h.dir.path() +
                           ": File access denied; the door goes on without it\r\n";
  const size_t at = out.console.find(told);
  // This must stop the test: with npos, at + 1 below would wrap round to 0 and search the text
  // from its start again.
  ASSERT_NE(at, std::string::npos) << out.console;
  EXPECT_EQ(out.console.find(told, at + 1), std::string::npos);
  // The message goes through local_write, which puts it on the local screen and console but never
  // into the bytes collected for the caller.
  EXPECT_EQ(out.received.find("cannot write"), std::string::npos);
  EXPECT_FALSE(h.dir.Exists("vltr1.log"));
}

TEST(StartupTest, NoLineIsTheFossilRefusal) {
  DoorHarness h;
  h.dir.WriteDropFile(1, DropFile{});
  // door_open_port now returns false, and start-up ends before the menu with exit code 0: the
  // refusal is not a forced end.
  h.line.set_openable(false);
  bool menu_ran = false;
  auto out = RunDoor(h, {}, [&](session::Veltor& v) {
    menu_ran = true;
    QuitAtOnce(v);
  });
  EXPECT_EQ(out.code, 0);
  EXPECT_FALSE(menu_ran);
  EXPECT_EQ(out.console.substr(0, 50), "\a\xfe A fossil driver is required to run this door.\r\n");
  // Output is handed to the line only once it has been opened, so neither the refusal nor the
  // goodbye reaches it.
  EXPECT_EQ(out.received, "");
  // The goodbye below shows the BBS name from the drop file, so that file was read, yet its report
  // is not logged: the log begins only after the line has opened.
  EXPECT_FALSE(h.dir.Exists("vltr1.log"));
  // The goodbye still shows on the local screen.
  EXPECT_NE(h.LocalScreen().find("Now back to VELTOR TEST BBS"), std::string::npos);
}

TEST(StartupTest, NoticesGoToTheLocalConsoleOnly) {
  DoorHarness h;
  h.dir.WriteDropFile(1, DropFile{});
  std::string start_dir;
  std::string program_name;
  auto out = RunDoor(h, {}, [&](session::Veltor& v) {
    start_dir = v.setup.start_dir;
    program_name = v.kit.state.program_name;
    EXPECT_TRUE(v.kit.state.status_line_on);
    QuitAtOnce(v);
  });
  // The two notices are 25 and 19 bytes long with their line ends, 44 together, so they must be
  // the very first console text.
  EXPECT_EQ(out.console.substr(0, 44), "\xfe Fossil Driver Active!\r\n\xfe Share detected.\r\n");
  EXPECT_EQ(out.text.find("Fossil"), std::string::npos);
  EXPECT_EQ(out.text.find("Share"), std::string::npos);
  EXPECT_EQ(program_name, " Veltor v2.20 ");
  EXPECT_EQ(start_dir, h.dir.path());
  // The first line of the call: the drop file and what it gave.
  EXPECT_EQ(h.dir.Read("vltr1.log"),
            std::string(kStamp) +
                "Drop file dorinfo1.def read as DORINFO: JOHN DOE, level 100, 60 minutes, ANSI, "
                "node 1\r\n" +
                kStamp + "JOHN DOE entered VELTOR\r\n" + kStamp +
                "JOHN DOE done using VELTOR v2.20\r\n");
  // The line is given back at the end of a normal call too, not only after a forced end.
  EXPECT_TRUE(h.line.closed());
}

TEST(StartupTest, MainLoopRunsUntilQuitAndDeletesTheMessageTextFile) {
  DoorHarness h;
  h.dir.WriteDropFile(1, DropFile{});
  h.dir.MakeDir("work");
  int calls = 0;
  std::vector<bool> msgtmp_after;
  auto out = RunDoor(h, {}, [&](session::Veltor& v) {
    // Looked at from the second call on, so the two entries stand for the ends of the first and
    // second commands; the third is checked after the run.
    if (calls > 0) msgtmp_after.push_back(h.dir.Exists("work/msgtmp.1"));
    // The menu raises quit_flag in every call, so finding it down again in calls two and three
    // shows that the loop lowers it before each command, and that the flag does not end the door.
    EXPECT_FALSE(v.scan.quit_flag);
    v.setup.config.work_dir = "work\\";
    h.dir.Write("work/msgtmp.1", "text");
    v.scan.quit_flag = true;
    // Calls one and two leave 'A' and the loop goes on; the third leaves 'Q' and ends it, which
    // makes calls 3.
    v.scan.command_key = ++calls == 3 ? 'Q' : 'A';
  });
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(msgtmp_after, (std::vector<bool>{false, false}));
  EXPECT_FALSE(h.dir.Exists("work/msgtmp.1"));  // also after the last command
  // A normal end: goodbye, no exit record.
  EXPECT_EQ(h.dir.Read("vltr1.log").find(" ! "), std::string::npos);
  EXPECT_NE(out.screen.find("Now back to VELTOR TEST BBS"), std::string::npos);
}

TEST(ExitTest, ForcedEndsWriteTheirRecordAndGoodbyeOnlyForSeven) {
  struct Case {
    int code;
    const char* reason;
    bool goodbye;
  };
  const Case cases[] = {{1, "Carrier Lost", false},
                        {7, "CTS Timeout", true},
                        {8, "Forced Exit via RAXIT Semaphore", false},
                        {3, "User Inactivity Timeout", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    DoorHarness h;
    h.dir.WriteDropFile(1, DropFile{});
    int64_t before = 0;
    auto out = RunDoor(h, {}, [&](session::Veltor&) {
      // Taken just before the end, so the difference below covers the exit procedure alone.
      before = h.clock.MonotonicMs();
      platform::EndProgram(c.code);
    });
    EXPECT_EQ(out.code, c.code);
    std::string record = std::string(" ! ") + kStamp + c.reason;
    // The console gets the record with one line end, the log with a blank line after it.
    EXPECT_NE(out.console.find(record + "\r\n"), std::string::npos);
    std::string log = h.dir.Read("vltr1.log");
    EXPECT_NE(log.find(record + "\r\n\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Got Exit Error " + std::to_string(c.code) + "\r\n"), std::string::npos);
    EXPECT_EQ(out.screen.find("Now back to") != std::string::npos, c.goodbye);
    // The pause is exactly 1000 ms on the test clock for all four codes, so showing the goodbye
    // for code 7 adds no waiting.
    EXPECT_EQ(h.clock.MonotonicMs() - before, 1000);  // the one-second pause
  }
}

TEST(ExitTest, HeaderOnlyWhenTheLogIsNew) {
  DoorHarness h;
  h.dir.WriteDropFile(1, DropFile{});
  RunDoor(h, {"1"}, [&](session::Veltor&) {
    // Start-up has already written to the log, so it is removed here to let the exit record find
    // none and begin a new one with its header.
    h.dir.Remove("vltr1.log");
    platform::EndProgram(1);
  });
  std::string first = h.dir.Read("vltr1.log");
  // rfind with position 0 can match only at the start, so this asks whether the log begins with
  // the header.
  EXPECT_EQ(first.rfind("Error Log Generated by  Veltor v2.20  On Node 1\r\n \r\n ! ", 0), 0u)
      << first;
  DoorHarness g;  // a second run in a fresh kit, same folder contents
  g.dir.WriteDropFile(1, DropFile{});
  g.dir.Write("vltr1.log", h.dir.Read("vltr1.log"));
  RunDoor(g, {}, [](session::Veltor&) { platform::EndProgram(2); });
  std::string log = g.dir.Read("vltr1.log");
  // The first and the last place found are the same only if the header occurs once. Finding it
  // nowhere would pass as well, but the copied log is known from the check above to begin with it.
  EXPECT_EQ(log.find("Error Log Generated by"), log.rfind("Error Log Generated by"));
  EXPECT_NE(log.find("Time Limit Exceeded"), std::string::npos);
}

TEST(ExitTest, RunTimeFailureRecordsNumberTextAndAddress) {
  DoorHarness h;
  h.dir.WriteDropFile(1, DropFile{});
  auto out = RunDoor(h, {}, [](session::Veltor&) {
    // The flag marks a run-time failure, and the two numbers are the halves of its address, shown
    // as 0012:AB0F. The console writes the address after "@", the log in brackets.
    throw platform::ProgramEnd{200, true, 0x0012, 0xAB0F};
  });
  EXPECT_EQ(out.code, 200);
  std::string stamp = std::string(" ! ") + kStamp;
  EXPECT_NE(out.console.find(stamp + "Error : 200 @ 0012:AB0F\r\n" + stamp +
                             "FATAL ERROR : Division by zero\r\n"),
            std::string::npos)
      << out.console;
  std::string log = h.dir.Read("vltr1.log");
  EXPECT_NE(log.find(stamp + "Error : 200 (0012:AB0F)\r\n" + stamp +
                     "FATAL ERROR : Division by zero\r\n\r\n"),
            std::string::npos)
      << log;
  // A run-time failure has its own two lines in place of the "Got Exit Error" line, and the caller
  // gets no goodbye.
  EXPECT_EQ(log.find("Got Exit Error"), std::string::npos);
  EXPECT_EQ(out.screen.find("Now back to"), std::string::npos);

  // A failure raised where the program does not test an operation.
  DoorHarness g;
  g.dir.WriteDropFile(1, DropFile{});
  auto raised = RunDoor(g, {}, [](session::Veltor&) { platform::RunError(106); });
  EXPECT_EQ(raised.code, 106);
  EXPECT_NE(g.dir.Read("vltr1.log").find("   I/O ERROR : Bad numeric format\r\n\r\n"),
            std::string::npos);
}

TEST(ExitTest, LineEventsDuringAKeyWaitEndTheDoor) {
  struct Case {
    void (*script)(fixtures::ScriptedLine&);
    int code;
    const char* reason;
  };
  // An end of input and a hang-up both count as a lost carrier. The last row scripts nothing: the
  // key wait runs into the idle limit on the test clock, before the caller's time is used up.
  const Case cases[] = {
      {[](fixtures::ScriptedLine& l) { l.EndOfFile(); }, 1, "Carrier Lost"},
      {[](fixtures::ScriptedLine& l) { l.Hangup(); }, 1, "Carrier Lost"},
      {[](fixtures::ScriptedLine& l) { l.Terminate(); }, 8, "Forced Exit via RAXIT Semaphore"},
      {[](fixtures::ScriptedLine& l) { l.Break(); }, 255, "Sysop Hit Ctrl-Break!"},
      {[](fixtures::ScriptedLine&) {}, 3, "User Inactivity Timeout"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    DoorHarness h;
    h.dir.WriteDropFile(1, DropFile{});
    c.script(h.line);
    int hooks = 0;
    auto out = RunDoor(h, {}, [&](session::Veltor& v) {
      auto procedure = v.kit.state.exit_hook;
      // The hook copies procedure but refers to the rest: door_read_key does not return here, so
      // the menu's local variable is gone by the time the hook runs, while hooks and h belong to
      // the test.
      v.kit.state.exit_hook = [&, procedure] {
        ++hooks;
        // The port is closed for input first; the line keeps its modes
        // until the exit procedure's last byte is out.
        EXPECT_FALSE(v.kit.port_open());
        EXPECT_FALSE(h.line.closed());
        procedure();
      };
      v.kit.door_read_key();
    });
    EXPECT_EQ(out.code, c.code);
    // Ending the program from inside a key wait must run the exit procedure once, not again while
    // the door is being closed down.
    EXPECT_EQ(hooks, 1);
    EXPECT_TRUE(h.line.closed());
    EXPECT_NE(h.dir.Read("vltr1.log").find(c.reason), std::string::npos);
  }
}

TEST(ExitTextTest, ReasonsFailuresAndAddresses) {
  // The second argument tells whether a DOOR.SYS was in use and matters for code 4. A code without
  // a text of its own, such as 42, is shown as its number.
  EXPECT_EQ(ExitReasonText(4, false), "Cannot Find Dorinfo1.Def");
  EXPECT_EQ(ExitReasonText(4, true), "Cannot Find Door.Sys");
  EXPECT_EQ(ExitReasonText(255, false), "Sysop Hit Ctrl-Break!");
  EXPECT_EQ(ExitReasonText(42, false), "42");
  // The number's range picks the class and the text follows if there is one: 99 is still a DOS
  // error but has only its number, while 0, -3 and 300 lie outside the classes.
  const std::pair<int, const char*> failures[] = {
      {2, "DOS ERROR : File not found"},
      {106, "I/O ERROR : Bad numeric format"},
      {152, "CRITICAL ERROR : Drive not ready"},
      {203, "FATAL ERROR : Heap overflow (Not enough memory to run)"},
      {300, "UNKNOWN ERROR : 300"},
      {0, "UNKNOWN ERROR : 0"},
      {-3, "UNKNOWN ERROR : -3"},
      {99, "DOS ERROR : 99"}};
  for (const auto& [n, text] : failures) EXPECT_EQ(RunErrorText(n), text);
  EXPECT_EQ(FailureAddressText(0, 0xFFFF), "0000:FFFF");
  // Both halves are padded to four digits in capitals, so 0x00c0 is shown as 00C0.
  EXPECT_EQ(FailureAddressText(0x1A2B, 0x00c0), "1A2B:00C0");
}

TEST(GoodbyeTest, NodeThreeTitleOnTheCallersScreen) {
  DoorHarness h;
  DropFile d;
  // The DORINFO reader turns the name into capitals, and the title adds " - Node 3" because the
  // node is above 2 and the name does not contain "NODE".
  d.bbs_name = "Night Owl";
  h.dir.WriteDropFile(3, d);
  auto out = RunDoor(h, {"3"}, QuitAtOnce);
  EXPECT_EQ(out.code, 0);
  // The received bytes are turned into a screen first, so colour and cursor sequences between the
  // words cannot break the search.
  std::string screen = fixtures::ScreenText(out.received);
  EXPECT_NE(screen.find("Now back to NIGHT OWL - Node 3"), std::string::npos) << screen;
}

}  // namespace
}  // namespace door
