// Eight nodes saving replies at once into one Fido area, one Hudson board and
// one JAM area, a ninth caller scanning meanwhile; then the same with
// CrashMail II tossing a packet into the Fido area during the run, under the
// toss lock the doors share (--toss-lock). Every reply and every tossed
// message must be there
// exactly once, the files sound, the posting counter raised once per reply,
// and the scanning caller offered only whole messages.
//
// Each door is the door's code in a forked process (its own node, line and
// file system) on the one BBS folder. CI runs a few replies per node; the
// long form is
//
//   VELTOR_STRESS_REPLIES=50 ./build/e2e_tests --gtest_filter='MultiNodeStress*'
//
// (8 nodes x 50 replies into each area).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "door/startup.h"
#include "fixtures/ftn_packet.h"
#include "fixtures/scans.h"
#include "save_world.h"
#include "session/lock_waiter.h"

namespace {

using saveworld::Board;
using saveworld::World;

constexpr Board kBoards[] = {Board::kFido, Board::kHudson, Board::kJam, Board::kSquish};

constexpr int kNodes = 8;
constexpr int kTossed = 20;

int RepliesPerNode() {
  const char* text = std::getenv("VELTOR_STRESS_REPLIES");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : 3;
}

std::string Marker(int node, int reply, Board board) {
  return "Reply " + std::to_string(node) + "-" + std::to_string(reply) +
         (board == Board::kFido     ? " fido"
          : board == Board::kHudson ? " hudson"
          : board == Board::kJam    ? " jam"
                                    : " squish") +
         " end";
}

bool CrashmailInstalled() {
  return std::system("command -v crashmail >/dev/null 2>&1 && command -v flock >/dev/null 2>&1") ==
         0;
}

// The toss lock of the run, as veltor's command line gives it to a node:
// "--toss-lock PATH", or none.
void TakeTossLockOption(saveworld::Node& n, const std::string& lock) {
  if (lock.empty()) return;
  const char* argv[] = {"veltor", "--toss-lock", lock.c_str(), n.kit.state.node.c_str(), nullptr};
  const door::CommandLine command = door::parse_command_line(4, argv);
  ASSERT_EQ(command.error, "");
  n.v.setup.toss_lock = command.toss_lock;
}

// A node: its replies, alternately into each area. Exit code: the replies
// that were not reported saved.
int RunNode(const World& w, int node, int replies, const std::string& lock) {
  fixtures::DropFile drop;
  drop.graphics = 0;
  saveworld::Node n(w, std::to_string(node + 1), drop);
  TakeTossLockOption(n, lock);
  int not_saved = 0, waited = 0;
  for (int r = 0; r < replies; ++r) {
    for (Board board : kBoards) {
      n.v.current.area = w.AreaOf(board);
      n.v.kept.base = World::BaseOf(n.v.current.area);
      const saveworld::Saved s = saveworld::SaveReplyWith(n.line, n.v, Marker(node, r, board));
      if (!s.told_saved || s.ended) ++not_saved;
      waited += s.shown.find(session::kTossingNotice) != std::string::npos;
    }
  }
  // How many saves waited for the tosser, for the run's figures.
  if (!lock.empty()) std::ofstream(w.Path("waited-" + std::to_string(node))) << waited << "\n";
  return not_saved > 125 ? 125 : not_saved;
}

// One pass of the scanning caller (John Writer, to whom the replies go) on
// node 9: a detailed scan of each kind, reading every message offered.
// Every one must be whole: its origin line is shown. Returns the messages
// offered, or -1 when one was not whole.
int ScanPass(const World& w, const std::string& lock) {
  fixtures::DropFile drop;
  drop.graphics = 0;
  drop.caller_first = "JOHN";
  drop.caller_last = "WRITER";
  saveworld::Node n(w, "9", drop);
  TakeTossLockOption(n, lock);
  n.v.caller.user.Handle = "John Writer";
  n.v.caller.user.FullName = "John Writer";
  n.v.caller.user.UserNumber = 1;
  std::string keys;
  for (int i = 0; i < 2000; ++i) keys += "YC";  // read each offered, then scan on
  n.line.Keys(keys);
  int offered = 0, whole = 0;
  auto jam_detailed_scan = [](session::Veltor& v) {
    readers::area_scan(v, readers::ScanKind::kDetailed, *bases::KindOfLetter('J'));
  };
  for (const std::function<void(session::Veltor&)>& scan :
       std::vector<std::function<void(session::Veltor&)>>{
           fixtures::hudson_detailed_scan, fixtures::fido_detailed_scan, jam_detailed_scan,
           fixtures::squish_detailed_scan}) {
    const size_t from = n.line.received().size();
    try {
      scan(n.v);
    } catch (const platform::ProgramEnd&) {
      return -2;
    }
    const std::string text = fixtures::StripEscapes(n.line.received().substr(from));
    for (size_t at = 0;
         (at = text.find("Would you like to read this message?", at)) != std::string::npos; ++at) {
      ++offered;
    }
    for (size_t at = 0; (at = text.find(" * Origin: Test BBS (2:250/10)", at)) != std::string::npos;
         ++at) {
      ++whole;
    }
  }
  return whole == offered ? offered : -1;
}

// The run; toss: CrashMail II tosses meanwhile (the caller checks that it is
// installed).
void RunStress(bool toss) {
  const int replies = RepliesPerNode();
  World w(Board::kFido);
  w.ListAllAreas();
  // The scanning caller is user 1 of USER.LST.
  fixtures::WriteUserLst(w.Path("users"), std::vector<data::UserRecord>{w.h.v.caller.user, [] {
                                                                          data::UserRecord u;
                                                                          u.Handle = "John Writer";
                                                                          u.FullName =
                                                                              "John Writer";
                                                                          u.UserNumber = 1;
                                                                          return u;
                                                                        }()});

  // The tosser's set-up: its own folders, the Fido area as echo VELTOR.TEST.
  // CrashMail II creates each *.MSG it tosses with O_CREAT|O_TRUNC, at the
  // numbers after the highest it saw when it began the area, without
  // looking again: a file a node created at such a number meanwhile would be
  // emptied and written over. It is run as "flock LOCK crashmail ... TOSS"
  // (the exclusive lock), and the doors write into the area only under
  // their shared one: the two never meet in it.
  const std::string lock = toss ? w.Path("toss.lock") : std::string();
  const std::string cm = w.Path("crashmail");
  if (toss) {
    for (const char* d : {"crashmail", "crashmail/in", "crashmail/out", "crashmail/tmp",
                          "crashmail/bad", "crashmail/net"}) {
      w.h.dir.MakeDir(d);
    }
    std::ofstream prefs(cm + "/crashmail.prefs");
    prefs << "SYSOP \"Sam Sysop\"\nLOGFILE \"" << cm << "/log\"\nLOGLEVEL 3\n"
          << "DUPEFILE \"" << cm << "/dupes\" 200\nDUPEMODE BAD\n"
          << "INBOUND \"" << cm << "/in\"\nOUTBOUND \"" << cm << "/out\"\n"
          << "TEMPDIR \"" << cm << "/tmp\"\nCREATEPKTDIR \"" << cm << "/tmp\"\n"
          << "PACKETDIR \"" << cm << "/out\"\nSTATSFILE \"" << cm << "/stats\"\n"
          << "AKA 2:250/10.0\nDOMAIN \"FidoNet\"\nNODE 2:250/20.0 \"\" \"\"\n"
          << "NETMAIL \"NETMAIL\" 2:250/10.0 MSG \"" << cm << "/net\"\n"
          << "AREA \"BAD\" 2:250/10.0 MSG \"" << cm << "/bad\"\n"
          << "AREA \"VELTOR.TEST\" 2:250/10.0 MSG \"" << w.Msgs() << "\"\n"
          << "EXPORT 2:250/20.0\n";
    fixtures::Packet packet;
    for (int i = 0; i < kTossed; ++i) {
      fixtures::PacketMsg m;
      m.area = "VELTOR.TEST";
      m.to = "John Doe";
      m.lines = {"Tossed message " + std::to_string(i) + " end"};
      char serial[9];
      std::snprintf(serial, sizeof serial, "%08x", 0x1000 + i);
      m.msgid = serial;
      packet.msgs.push_back(m);
    }
    fixtures::WritePacket(cm + "/in", "0000abcd.pkt", packet);
  }

  std::fflush(nullptr);
  const std::string stop = w.Path("stop-scanning");
  const pid_t scanner = fork();  // the ninth caller
  ASSERT_GE(scanner, 0);
  if (scanner == 0) {
    int passes = 0;
    struct stat st;
    // At least one pass, then on until the nodes are done.
    do {
      const int offered = ScanPass(w, lock);
      if (offered == -1) _exit(1);
      if (offered < 0) _exit(2);
      ++passes;
    } while (stat(stop.c_str(), &st) != 0);
    _exit(passes > 100 ? 100 : passes + 2);
  }
  std::vector<pid_t> nodes;
  for (int node = 0; node < kNodes; ++node) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(RunNode(w, node, replies, lock));
    nodes.push_back(pid);
  }
  pid_t tosser = -1;
  if (toss) {
    tosser = fork();
    ASSERT_GE(tosser, 0);
    if (tosser == 0) {
      const int fd = open("/dev/null", O_WRONLY);
      dup2(fd, 1);
      dup2(fd, 2);
      execlp("flock", "flock", lock.c_str(), "crashmail", "SETTINGS",
             (cm + "/crashmail.prefs").c_str(), "TOSS", "NOSECURITY", static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  int not_saved = 0;
  for (pid_t pid : nodes) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    not_saved += WEXITSTATUS(status);
  }
  if (tosser > 0) {
    int status = 0;
    ASSERT_EQ(waitpid(tosser, &status, 0), tosser);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::ofstream(stop) << "done\n";
  int status = 0;
  ASSERT_EQ(waitpid(scanner, &status, 0), scanner);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 1) << "the scanning caller was offered a message not whole";
  EXPECT_NE(WEXITSTATUS(status), 2) << "the scan ended the door";
  const int passes = WEXITSTATUS(status) - 2;

  // Every reply exactly once, where it was saved.
  EXPECT_EQ(not_saved, 0);
  const std::vector<std::string> fido = saveworld::FidoTexts(w.Msgs());
  const std::vector<std::string> hudson = saveworld::HudsonTexts(w.Hmb());
  const std::vector<std::string> jam = saveworld::JamTexts(w.Jam());
  const std::vector<std::string> squish = saveworld::SquishTexts(w.Sq());
  int saved = 0, lost = 0, twice = 0;
  for (int node = 0; node < kNodes; ++node) {
    for (int r = 0; r < replies; ++r) {
      for (Board board : kBoards) {
        const int n = saveworld::Holding(board == Board::kFido     ? fido
                                         : board == Board::kHudson ? hudson
                                         : board == Board::kJam    ? jam
                                                                   : squish,
                                         Marker(node, r, board));
        saved += n >= 1;
        lost += n == 0;
        twice += n > 1;
        EXPECT_EQ(n, 1) << Marker(node, r, board);
      }
    }
  }
  int waited = 0;
  for (int node = 0; toss && node < kNodes; ++node) {
    std::ifstream in(w.Path("waited-" + std::to_string(node)));
    int n = 0;
    in >> n;
    waited += n;
  }
  int tossed = 0;
  for (int i = 0; toss && i < kTossed; ++i) {
    const int n = saveworld::Holding(fido, "Tossed message " + std::to_string(i) + " end");
    tossed += n == 1;
    EXPECT_EQ(n, 1) << "tossed message " << i;
  }
  for (const std::string& p : w.Problems()) ADD_FAILURE() << p;
  EXPECT_EQ(w.PublicPosts(), saveworld::kPostsBefore + 4 * kNodes * replies);
  std::printf(
      "stress: %d nodes x %d replies into each area: %d saved, %d lost, %d stored twice; "
      "%d scan passes\n",
      kNodes, replies, saved, lost, twice, passes);
  if (toss) {
    std::printf(
        "crashmail under the toss lock: %d messages tossed, %d there, %d lost; %d saves waited "
        "for it\n",
        kTossed, tossed, kTossed - tossed, waited);
  } else {
    std::printf("no tosser in this run\n");
  }
}

TEST(MultiNodeStressTest, EightNodesAndAScannerLoseNothing) { RunStress(false); }

TEST(MultiNodeStressTest, CrashMailTossingMeanwhile) {
  if (!CrashmailInstalled()) {
    GTEST_SKIP() << "crashmail (CrashMail II) or flock (util-linux) is not installed: the tosser "
                    "did not run";
  }
  RunStress(true);
}

}  // namespace
