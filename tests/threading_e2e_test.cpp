// Threading end to end: the real veltor answers an echomail message that
// carries a MSGID, and the reply it stores names that MSGID on its REPLY
// line; CrashMail II (when installed) then exports the reply from the *.MSG
// area into a packet for its uplink, and the packed message keeps the line,
// so the readers down the line thread the reply under the message it
// answers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/area_record.h"
#include "data/user_record.h"
#include "fixtures/bbs_dir.h"
#include "fixtures/door_runner.h"
#include "fixtures/fido_files.h"
#include "fixtures/ftn_packet.h"
#include "fixtures/host_files.h"

namespace {

bool CrashmailThere() { return std::system("command -v crashmail >/dev/null 2>&1") == 0; }

// Runs crashmail with its arguments, its output into a file; the exit code.
int RunCrashmail(const std::vector<std::string>& args, const std::string& output) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::freopen(output.c_str(), "w", stdout);
    dup2(fileno(stdout), 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("crashmail"));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp("crashmail", argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ThreadingE2eTest, ATossersExportOfAThreadedReplyKeepsItsReplyLine) {
  fixtures::BbsDir dir;
  fixtures::WriteVeltorCfg(dir.path(), {"work", "users", "data", "0"});
  for (const char* d : {"work", "users", "data", "msgs"}) dir.MakeDir(d);
  dir.WriteDropFile(1);  // JOHN DOE, level 100
  data::UserRecord user;
  user.Handle = "Johnny";
  user.FullName = "John Doe";
  fixtures::WriteUserLst(dir.Path("users"), std::vector<data::UserRecord>{user});
  data::AreaRecord area;
  area.Name = "Test echo";
  area.Kind = 2;
  area.BaseType = 1;
  area.Path = "msgs";
  area.Address = "2:250/10";
  area.Origin = "The Test BBS";
  fixtures::WriteVeltorDat(dir.Path("data"), {area});
  fixtures::MsgHeader h;
  h.from = "Remote Writer";
  h.to = "John Doe";
  h.subject = "Threads";
  h.attribute = 0;  // tossed in: not local
  fixtures::WriteMsgFile(dir.Path("msgs"), 2, h,
                         "\x01MSGID: 2:250/20 0a1b2c3d\r\x01PID: Tosser\rDo you thread?\r");

  // Detailed scan, read, reply without quoting, one line, save, quit.
  fixtures::DoorRun run;
  run.cwd = dir.path();
  run.args = {"1"};
  run.input = "dyrnnYes, I do.\r\rs  q";
  const fixtures::DoorResult r = fixtures::RunVeltor(run);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const fixtures::Bytes stored = fixtures::ReadFile(dir.Path("msgs/3.msg"));
  ASSERT_GT(stored.size(), 190u) << fixtures::StripEscapes(r.out);
  const std::string text(stored.begin() + 190, stored.end());
  // Its own MSGID line (the serial is the moment's), then the REPLY line,
  // then the empty line that ends the control lines.
  const std::string own = text.substr(0, text.find('\r'));
  ASSERT_EQ(own.rfind("\x01MSGID: 2:250/10 ", 0), 0u) << text;
  ASSERT_EQ(own.size(), 25u) << text;
  EXPECT_EQ(text.substr(25, 40), "\r\x01REPLY: 2:250/20 0a1b2c3d\r\n\rYes, I do.\r") << text;

  if (!CrashmailThere()) {
    GTEST_SKIP() << "crashmail (CrashMail II) is not installed: the export was not tried";
  }
  const std::string cm = dir.Path("crashmail");
  for (const char* d : {"crashmail", "crashmail/in", "crashmail/out", "crashmail/tmp",
                        "crashmail/bad", "crashmail/net"}) {
    dir.MakeDir(d);
  }
  std::ofstream(cm + "/crashmail.prefs")
      << "SYSOP \"Sam Sysop\"\nLOGFILE \"" << cm << "/log\"\nLOGLEVEL 3\n"
      << "DUPEFILE \"" << cm << "/dupes\" 200\nDUPEMODE BAD\n"
      << "INBOUND \"" << cm << "/in\"\nOUTBOUND \"" << cm << "/out\"\n"
      << "TEMPDIR \"" << cm << "/tmp\"\nCREATEPKTDIR \"" << cm << "/tmp\"\n"
      << "PACKETDIR \"" << cm << "/out\"\nSTATSFILE \"" << cm << "/stats\"\n"
      << "AKA 2:250/10.0\nDOMAIN \"FidoNet\"\nNODE 2:250/20.0 \"\" \"\"\n"
      << "NETMAIL \"NETMAIL\" 2:250/10.0 MSG \"" << cm << "/net\"\n"
      << "AREA \"BAD\" 2:250/10.0 MSG \"" << cm << "/bad\"\n"
      << "AREA \"VELTOR.TEST\" 2:250/10.0 MSG \"" << dir.Path("msgs") << "\"\n"
      << "EXPORT 2:250/20.0\n";
  ASSERT_EQ(RunCrashmail({"SETTINGS", cm + "/crashmail.prefs", "SCAN"}, cm + "/output"), 0)
      << dir.Read("crashmail/output");
  std::vector<fixtures::PackedMsg> exported;
  for (const auto& e : std::filesystem::recursive_directory_iterator(cm + "/out")) {
    if (!e.is_regular_file()) continue;
    for (const fixtures::PackedMsg& m : fixtures::ReadPacket(fixtures::ReadFile(e.path()))) {
      exported.push_back(m);
    }
  }
  ASSERT_EQ(exported.size(), 1u) << dir.Read("crashmail/output") << dir.Read("crashmail/log");
  const fixtures::PackedMsg& m = exported[0];
  EXPECT_EQ(m.from, "John Doe");
  EXPECT_EQ(m.to, "Remote Writer");
  EXPECT_EQ(m.subject, "Re: Threads");
  EXPECT_EQ(m.text.rfind("AREA:VELTOR.TEST\r", 0), 0u) << m.text;
  EXPECT_NE(m.text.find(own + "\r\x01REPLY: 2:250/20 0a1b2c3d\r"), std::string::npos) << m.text;
  EXPECT_NE(m.text.find("Yes, I do.\r"), std::string::npos) << m.text;
}

}  // namespace
