// The door started the way Linux BBS hosts start it: the drop file in a folder
// of the node (DOOR32.SYS, or DORINFO1.DEF whatever the node) named on the
// command line, one pseudo-terminal for all three descriptors; and the
// conventional command line of both programs.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/bbs_dir.h"
#include "fixtures/door_runner.h"
#include "fixtures/fido_files.h"
#include "fixtures/host_files.h"
#include "fixtures/scripted_line.h"
#include "fixtures/small_bbs.h"

namespace {

using fixtures::BbsDir;
using fixtures::DoorResult;
using fixtures::DoorRun;

std::set<std::string> Listing(const std::string& path) {
  std::set<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// VELTOR.CFG, USER.LST with John Doe, one Fido area with a message to him.
void LayBbs(const BbsDir& dir) {
  fixtures::LaySmallBbs(dir, {"Hello John,", "How are you doing today?"});
}

// A detailed scan, the message read, a reply typed and saved, then quit.
const char kScanAndReply[] = "DYRNNFine, thanks.\r\rS  Q";

std::string StoredReply(const BbsDir& dir) { return dir.Read("msgs/3.msg"); }

// A run of the door in the BBS's folder with these arguments (node 1 unless
// given); each test sets what else it needs.
DoorRun In(const BbsDir& dir, std::vector<std::string> args = {"1"}) {
  DoorRun run;
  run.cwd = dir.path();
  run.args = std::move(args);
  return run;
}

// The environment of a UTF-8 terminal.
const std::vector<std::string> kUtf8Terminal = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm"};

enum class Kind { kDorinfo, kDoor32, kDoorSys };

// John Doe's drop file of each kind, for node 3.
std::string DropText(Kind kind) {
  switch (kind) {
    case Kind::kDoor32:
      return "2\r\n0\r\n38400\r\nSome BBS 1.0\r\n1\r\nJohn "
             "Doe\r\nJohnny\r\n100\r\n60\r\n1\r\n3\r\n";
    case Kind::kDoorSys: {
      fixtures::DoorSys drop;
      drop.node = 3;
      return fixtures::DoorSysText(drop);
    }
    case Kind::kDorinfo:
      break;
  }
  return fixtures::DropFileText({});
}

struct Host {
  const char* name;
  const char* drop_name;  // in the node's folder
  Kind kind;
  bool give_file;       // the command line names the file, not its folder
  const char* read_as;  // the log's first line: "read as " this
};

void PrintTo(const Host& host, std::ostream* os) { *os << host.name; }

class HostLayoutTest : public ::testing::TestWithParam<Host> {};

TEST_P(HostLayoutTest, ScanAndReplyOnOneTerminalForAllDescriptors) {
  const Host& host = GetParam();
  BbsDir dir;
  LayBbs(dir);
  const std::string node_dir = dir.Path("temp/node3");
  dir.Write(std::string("temp/node3/") + host.drop_name, DropText(host.kind));
  DoorRun run = In(dir, {"3", host.give_file ? node_dir + "/" + host.drop_name : node_dir});
  run.input = kScanAndReply;
  run.pty = true;
  run.pty_stderr = true;
  run.env = kUtf8Terminal;
  run.timeout_ms = 15000;
  DoorResult r = fixtures::RunVeltor(run);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.terminal_restored);
  const std::string shown = fixtures::StripEscapes(r.out);
  EXPECT_NE(shown.find("How are you doing today?"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Now back to"), std::string::npos);
  // The reply is stored.
  EXPECT_NE(StoredReply(dir).find("Fine, thanks."), std::string::npos);
  // The caller got what the door sends him and nothing of the sysop's view:
  // no notices, no status row, no live-view drawing, no UTF-8 glyphs.
  EXPECT_EQ(r.out.find("Fossil Driver Active"), std::string::npos);
  EXPECT_EQ(r.out.find("Level 100"), std::string::npos);
  EXPECT_EQ(r.out.find("\x1b[25;1H"), std::string::npos);
  EXPECT_EQ(r.out.find("\xe2\x94"), std::string::npos);  // a box line as UTF-8
  EXPECT_EQ(r.out.find("\xe2\x95"), std::string::npos);
  // The log and the work files stay in the start directory; its first line
  // names the drop file read and what it gave.
  const std::string log = dir.Read("vltr3.log");
  EXPECT_EQ(log.find("   Drop file " + node_dir + "/"), 18u) << log;
  EXPECT_NE(log.find(std::string(" read as ") + host.read_as + ": "), std::string::npos) << log;
  EXPECT_NE(log.find("entered VELTOR"), std::string::npos);
  EXPECT_EQ(Listing(node_dir), (std::set<std::string>{".", "..", host.drop_name}));
}

INSTANTIATE_TEST_SUITE_P(
    EachHost, HostLayoutTest,
    ::testing::Values(Host{"Door32Folder", "DOOR32.SYS", Kind::kDoor32, false, "DOOR32.SYS"},
                      Host{"Door32File", "door32.sys", Kind::kDoor32, true, "DOOR32.SYS"},
                      Host{"Dorinfo1Folder", "DORINFO1.DEF", Kind::kDorinfo, false, "DORINFO"},
                      Host{"DoorSysFolder", "DOOR.SYS", Kind::kDoorSys, false, "DOOR.SYS"},
                      Host{"DoorSysFile", "Door.Sys", Kind::kDoorSys, true, "DOOR.SYS"}),
    [](const ::testing::TestParamInfo<Host>& info) { return info.param.name; });

// Each kind of drop file is read as what it is, whatever the host named it:
// the log's first line tells the kind and the caller it gave, and the caller
// reaches the menu as himself.
TEST(DropFileKindsE2eTest, EachKindIsReadRightWhateverItsName) {
  struct Case {
    Kind kind;
    const char* name;
    const char* report;  // the log's first line after the file's path
  };
  const Case cases[] = {
      {Kind::kDorinfo, "DOOR.SYS",
       " read as DORINFO: JOHN DOE, level 100, 60 minutes, ANSI, node 3"},
      {Kind::kDorinfo, "door32.sys",
       " read as DORINFO: JOHN DOE, level 100, 60 minutes, ANSI, node 3"},
      {Kind::kDoorSys, "DORINFO1.DEF",
       " read as DOOR.SYS: JOHN DOE, level 100, 60 minutes, ANSI, node 3"},
      {Kind::kDoorSys, "DOOR32.SYS",
       " read as DOOR.SYS: JOHN DOE, level 100, 60 minutes, ANSI, node 3"},
      {Kind::kDoor32, "DOOR.SYS",
       " read as DOOR32.SYS: John Doe, level 100, 60 minutes, ANSI, node 3"},
      {Kind::kDoor32, "dorinfo3.def",
       " read as DOOR32.SYS: John Doe, level 100, 60 minutes, ANSI, node 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + c.report);
    BbsDir dir;
    LayBbs(dir);
    const std::string drop = dir.Path("temp/") + c.name;
    dir.Write(std::string("temp/") + c.name, DropText(c.kind));
    DoorRun run = In(dir, {"3", drop});
    run.input = "Q";
    DoorResult r = fixtures::RunVeltor(run);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(fixtures::StripEscapes(r.out).find("Available VELTOR commands"), std::string::npos);
    const std::string log = dir.Read("vltr3.log");
    EXPECT_EQ(log.substr(18, log.find("\r\n") - 18), "   Drop file " + drop + c.report) << log;
    EXPECT_NE(
        log.find(c.kind == Kind::kDoor32 ? "John Doe entered VELTOR" : "JOHN DOE entered VELTOR"),
        std::string::npos);
  }
}

// A host that runs the door on one pseudo-terminal for standard input, output
// and error: the caller receives only what the door sends him, not the
// sysop's live view drawn over it.
TEST(LineEndE2eTest, OneTerminalForAllDescriptorsGetsNoLiveView) {
  BbsDir dir;
  LayBbs(dir);
  dir.WriteDropFile(1);
  DoorRun run = In(dir);
  run.input = "Q";
  run.pty = true;
  run.pty_stderr = true;
  run.env = kUtf8Terminal;
  DoorResult r = fixtures::RunVeltor(run);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(fixtures::StripEscapes(r.out).find("Now back to"), std::string::npos);
  EXPECT_EQ(r.out.find("Fossil Driver Active"), std::string::npos);
  EXPECT_EQ(r.out.find("\x1b[25;1H"), std::string::npos);
  EXPECT_EQ(r.out.find("\xe2\x94\x80"), std::string::npos);  // the rule line as UTF-8
  EXPECT_LT(r.out.size(), 4000u);
}

// inetd's way: one socket as standard input, output and error. The console's
// lines (the notices) stay off the caller's line.
TEST(LineEndE2eTest, OneSocketForAllDescriptorsGetsNoConsoleLines) {
  BbsDir dir;
  LayBbs(dir);
  dir.WriteDropFile(1);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  pid_t pid = fork();
  if (pid == 0) {
    for (int fd = 0; fd <= 2; ++fd) dup2(sv[1], fd);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execl(VELTOR_BIN, "veltor", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(sv[1]);
  ASSERT_EQ(write(sv[0], "Q", 1), 1);
  std::string out;
  char buffer[4096];
  struct pollfd p = {sv[0], POLLIN, 0};
  while (poll(&p, 1, 10000) > 0) {
    ssize_t n = read(sv[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  close(sv[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(fixtures::StripEscapes(out).find("Now back to"), std::string::npos) << out;
  EXPECT_EQ(out.find("Fossil Driver Active"), std::string::npos) << out;
}

// The goodbye goes out in the line's raw modes: a cooked terminal would turn
// its CR LF into CR CR LF.
TEST(LineEndE2eTest, GoodbyeLeavesBeforeTheTerminalIsRestored) {
  BbsDir dir;
  LayBbs(dir);
  dir.WriteDropFile(1);
  DoorRun run = In(dir);
  run.input = "Q";
  run.pty = true;
  run.env = {"LC_ALL=C"};
  DoorResult r = fixtures::RunVeltor(run);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.terminal_restored);
  const size_t goodbye = r.out.find("Now back to");
  ASSERT_NE(goodbye, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\r\r\n", goodbye), std::string::npos) << r.out.substr(goodbye);
  EXPECT_NE(r.out.find("\r\n", goodbye), std::string::npos);
}

// A background the BBS left set does not fill the first screen.
TEST(LineEndE2eTest, AttributesResetBeforeTheFirstClear) {
  BbsDir dir;
  LayBbs(dir);
  dir.WriteDropFile(1);
  DoorRun run = In(dir);
  run.input = "Q";
  run.pty = true;
  DoorResult r = fixtures::RunVeltor(run);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("\x1b[0m\x1b[2J\x1b[H", 0), 0u) << r.out.substr(0, 40);
}

// SIGINT and SIGQUIT end the door through its exit procedure, with its record
// and the terminal restored, not by the default action.
TEST(LineEndE2eTest, InterruptsEndThroughTheExitProcedure) {
  for (int sig : {SIGINT, SIGQUIT}) {
    SCOPED_TRACE(sig);
    BbsDir dir;
    LayBbs(dir);
    dir.WriteDropFile(1);
    DoorRun run = In(dir);
    run.pty = true;
    run.signal = sig;
    run.signal_after_ms = 1000;  // waiting at the menu by then
    run.env = {"LC_ALL=C"};
    run.timeout_ms = 10000;
    DoorResult r = fixtures::RunVeltor(run);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.term_signal, 0);
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_TRUE(r.terminal_restored);
    EXPECT_NE(r.err.find("Sysop Hit Ctrl-Break!\n"), std::string::npos) << r.err;
    EXPECT_NE(dir.Read("vltr1.log").find("Sysop Hit Ctrl-Break!\r\n"), std::string::npos);
  }
}

// With standard error a pipe (a host's log), each console line ends with a
// line end: the "Msg #" mark and the exit record are lines of their own.
TEST(LineEndE2eTest, ConsoleLinesEndOnAPipe) {
  BbsDir dir;
  LayBbs(dir);
  dir.WriteDropFile(1);
  DoorRun run = In(dir);
  run.input = "DY";  // the line ends while the message is shown
  run.env = {"LC_ALL=C"};
  DoorResult r = fixtures::RunVeltor(run);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("\nMsg #2\n ! "), std::string::npos) << r.err;
}

// A local logon on the sysop's UTF-8 terminal: what he types is stored in
// code page 437, as the screen is shown from it.
TEST(LineEndE2eTest, Utf8TypedLocallyIsStoredAsCodePage437) {
  BbsDir dir;
  LayBbs(dir);
  fixtures::DropFile drop;
  drop.com_port = 0;
  dir.WriteDropFile(1, drop);
  DoorRun run = In(dir);
  run.input = "DYRNNCaf\xc3\xa9 \xe2\x82\xac\r\rS  Q";
  run.pty = true;
  run.env = kUtf8Terminal;
  DoorResult r = fixtures::RunVeltor(run);
  EXPECT_EQ(r.exit_code, 0);
  const std::string stored = StoredReply(dir);
  EXPECT_NE(stored.find("Caf\x82 ?\r"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("\xc3\xa9"), std::string::npos);
}

// --help and --version print and change nothing; an unknown option or an
// operand too many is a usage error; neither runs the program.
TEST(CommandLineE2eTest, HelpVersionAndUnknownOptions) {
  struct Case {
    const char* binary;
    std::vector<std::string> args;
    int code;
    const char* out;  // start of standard output
    const char* err;  // start of standard error
  };
  const Case cases[] = {
      {VELTOR_BIN, {"--help"}, 0, "Usage: veltor", ""},
      {VELTOR_BIN, {"--version"}, 0, "veltor 2.20\n", ""},
      {VELTOR_BIN, {"3", "--nonsense"}, 64, "", "veltor: unknown option '--nonsense'\nUsage:"},
      {VELTOR_BIN, {"3", ".", "extra"}, 64, "", "veltor: too many operands ('extra')\nUsage:"},
      {ZARK_BIN, {"--help"}, 0, "Usage: zark", ""},
      {ZARK_BIN, {"--version"}, 0, "zark 2.20\n", ""},
      {ZARK_BIN, {"-x"}, 64, "", "zark: unknown option '-x'\nUsage:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    BbsDir dir;
    LayBbs(dir);
    dir.WriteDropFile(3);
    dir.Write("MBOARDS.DAT", "");
    const std::set<std::string> before = Listing(dir.path());
    const std::string dat_before = dir.Read("data/veltor.dat");
    DoorRun run = In(dir, c.args);
    run.binary = c.binary;
    run.timeout_ms = 5000;
    DoorResult r = fixtures::RunDoor(run);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    if (c.code == 0) {
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(Listing(dir.path()), before);
    EXPECT_EQ(dir.Read("data/veltor.dat"), dat_before);
  }
}

}  // namespace
