// zark run as a program in a temporary BBS: VELTOR.DAT checked byte by byte
// against the boards, the console lines, and the endings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/bbs_dir.h"
#include "fixtures/host_files.h"

namespace {

using fixtures::Bytes;

struct ZarkRun {
  int exit_code = -1;
  std::string out;
};

// Runs zark with its current directory set to `cwd`; standard output is a pipe,
// so the console is plain text.
ZarkRun RunZark(const std::string& cwd) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    if (chdir(cwd.c_str()) != 0) _exit(250);
    execl(ZARK_BIN, "zark", static_cast<char*>(nullptr));
    _exit(251);
  }
  close(pipe_fds[1]);
  ZarkRun run;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return run;
}

// What zark's reused output buffer holds after a record: each string field
// overwrites only its length byte and characters.
void Overlay(Bytes& r, const data::AreaRecord& a) {
  auto put = [&](size_t offset, const std::string& text) {
    r[offset] = static_cast<uint8_t>(text.size());
    for (size_t i = 0; i < text.size(); ++i) r[offset + 1 + i] = static_cast<uint8_t>(text[i]);
  };
  put(0, a.Name);
  r[65] = a.Kind;
  r[66] = a.BaseType;
  put(67, a.Origin);
  put(133, a.HostText1);
  put(166, a.Address);
  r[422] = a.Board;
  put(423, a.Path);
  r[488] = static_cast<uint8_t>(a.ReadFlag);
  r[489] = a.ReadLevel;
  r[490] = static_cast<uint8_t>(a.WriteFlag);
  r[491] = a.WriteLevel;
  put(492, a.HostText2);
  r[509] = a.Group;
  put(510, a.HostText3);
  put(581, a.HostText4);
}

// A progress line: the path part starts at column 50.
std::string Progress(const std::string& head, const std::string& path) {
  return head + std::string(49 - head.size(), ' ') + "- " + path + "\n";
}

class ZarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ + "/bbs");
    std::filesystem::create_directories(root_ + "/data");
    // Line 1 absolute, line 3 relative in other letter case and without the
    // trailing backslash: both go through the backslash rule.
    fixtures::WriteVeltorCfg(root_, {root_ + "/bbs", root_ + "/users", "DATA"});
  }

  std::string Bbs() const { return root_ + "/bbs"; }
  std::string Data() const { return root_ + "/data"; }
  Bytes VeltorDat() const { return fixtures::ReadFile(fixtures::FindNoCase(Data(), "veltor.dat")); }

  void WriteStatus(const std::string& origin) {
    fixtures::Status s;
    s.zone = 2;
    s.net = 280;
    s.node = 1;
    s.point = 0;
    s.suffix = "@fidonet";
    s.origin = origin;
    fixtures::WriteStatus(Bbs(), s);
  }

  fixtures::BbsDir tmp_;
  const std::string root_ = tmp_.path();
};

const std::string kLongOrigin(80, 'o');  // cut to 65 in every record

TEST_F(ZarkTest, WritesEveryFieldFromTheBoardsAndTheDefaults) {
  WriteStatus(kLongOrigin);
  fixtures::Board own;
  own.name =
      "\x03"
      "5Local Chat";
  own.kind = 2;
  own.base_type = 1;
  own.board = 7;
  own.path = "c:\\msgs\\chat\\";
  own.origin = "Own origin";
  own.read_flag = 'B';
  own.write_flag = 'C';
  own.read_level = 10;
  own.write_level = 20;
  own.text209 = "SEVENTEEN-OR-MORE-CHARS";
  own.text251 = "host text one";
  own.own_address = 1;
  own.text319 = "host text three";
  own.text390 = "host text four";
  own.group = 3;
  own.zone = 2;
  own.net = 500;
  own.node = 7;
  own.point = 0;

  fixtures::Board plain;  // default address and origin, shorter texts than before
  plain.name = "Net";
  plain.kind = 3;
  plain.base_type = 2;
  plain.board = 200;
  plain.path = "/var/msgs";

  fixtures::Board pointed = own;  // own address with a point and a suffix
  pointed.name = "Pointed";
  pointed.point = 5;
  pointed.suffix = ".fido";
  pointed.origin = "";
  pointed.read_flag = 'Z';
  pointed.write_flag = '@';
  pointed.zone = 65535;

  fixtures::Board overlong;  // an origin length byte of 80 in a string[65] field
  overlong.name = "Overlong";
  overlong.kind = 0;
  overlong.base_type = 0;
  overlong.path = "x";
  overlong.raw = {{133, Bytes{80}}};
  for (int i = 0; i < 65; ++i) overlong.raw.push_back({134 + i, Bytes{'a'}});

  fixtures::WriteMboards(Data(), {own, plain, pointed, overlong});

  ZarkRun run = RunZark(root_);
  ASSERT_EQ(run.exit_code, 0) << run.out;

  data::AreaRecord a0;
  a0.Name = own.name;
  a0.Kind = 2;
  a0.BaseType = 1;
  a0.Origin = "Own origin";
  a0.HostText1 = "host text one";
  a0.Address = "2:500/7";
  a0.Board = 7;
  a0.Path = own.path;
  a0.ReadFlag = 'B';
  a0.ReadLevel = 10;
  a0.WriteFlag = 'C';
  a0.WriteLevel = 20;
  a0.HostText2 = "SEVENTEEN-OR-MOR";
  a0.Group = 3;
  a0.HostText3 = "host text three";
  a0.HostText4 = "host text four";

  data::AreaRecord a1;
  a1.Name = "Net";
  a1.Kind = 3;
  a1.BaseType = 2;
  a1.Origin = kLongOrigin.substr(0, 65);
  a1.Address = "2:280/1@fidonet";
  a1.Board = 200;
  a1.Path = "/var/msgs";

  data::AreaRecord a2 = a0;
  a2.Name = "Pointed";
  a2.Origin = kLongOrigin.substr(0, 65);
  a2.Address = "65535:500/7.5.fido";
  a2.ReadFlag = 'Z';
  a2.WriteFlag = '@';

  data::AreaRecord a3;
  a3.Name = "Overlong";
  a3.Origin = std::string(65, 'a');
  a3.Address = "2:280/1@fidonet";
  a3.Path = "x";

  Bytes expected_all;
  Bytes buffer(652, 0);
  for (const data::AreaRecord* a : {&a0, &a1, &a2, &a3}) {
    Overlay(buffer, *a);
    expected_all.insert(expected_all.end(), buffer.begin(), buffer.end());
  }
  Bytes got = VeltorDat();
  ASSERT_EQ(got.size(), expected_all.size());
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i], expected_all[i]) << "record " << i / 652 << " offset " << i % 652;
  // The buffer is reused: "Net" leaves the tail of the first name behind it.
  EXPECT_EQ(got[652 + 4], static_cast<uint8_t>(own.name[3]));

  const std::string expected_out =
      "ZARK - Area datafile maker to VELTOR 2.00 for ZUP 2.6e.\n"
      "\n"
      "Making VELTOR.DAT for MBOARDS.DAT.\n"
      "\n"
      "Default node number : 2:280/1@fidonet\n"
      "Default Origin line : " +
      kLongOrigin +
      " (2:280/1@fidonet)\n"
      "\n" +
      Progress("Writing Area #0 - Local Chat", "C:\\MSGS\\CHAT\\") +
      Progress("Writing Area #1 - Net", "/VAR/MSGS") +
      Progress("Writing Area #2 - Pointed", "C:\\MSGS\\CHAT\\") +
      Progress("Writing Area #3 - Overlong", "X") +
      "\n"
      "All done.\n";
  EXPECT_EQ(run.out, expected_out);
}

TEST_F(ZarkTest, AnEmptyBoardListGivesAnEmptyAreaFile) {
  WriteStatus("Origin");
  fixtures::WriteFile(Data(), "MBOARDS.DAT", {});
  fixtures::WriteFile(Data(), "VELTOR.DAT", Bytes(652 * 2, 1));  // emptied
  ZarkRun run = RunZark(root_);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(VeltorDat().empty());
  EXPECT_NE(run.out.find("Default node number : 2:280/1@fidonet\n"), std::string::npos);
  EXPECT_NE(run.out.find("Default Origin line : Origin (2:280/1@fidonet)\n\n\nAll done.\n"),
            std::string::npos)
      << run.out;
}

TEST_F(ZarkTest, ABadBoardStopsWithRangeCheckKeepingTheRecordsBefore) {
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  const Case cases[] = {
      {"kind above 4", 65, 5},
      {"base type above 2", 66, 3},
      {"read flag after Z", 199, '['},
      {"write flag before @", 200, '?'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteStatus("Origin");
    fixtures::Board good;
    good.name = "Good";
    good.kind = 4;
    good.base_type = 2;
    fixtures::Board bad = good;
    bad.name = "Bad";
    bad.raw = {{c.offset, Bytes{c.value}}};
    fixtures::WriteMboards(Data(), {good, good, bad, good});
    ZarkRun run = RunZark(root_);
    EXPECT_EQ(run.exit_code, 201);
    EXPECT_NE(run.out.find("Writing Area #1 - Good"), std::string::npos);
    EXPECT_EQ(run.out.find("Bad"), std::string::npos);
    const size_t at = run.out.find("Runtime error 201 at ");
    ASSERT_NE(at, std::string::npos) << run.out;
    // "SSSS:OOOO." in upper-case hexadecimal.
    const std::string address = run.out.substr(at + 21, 10);
    EXPECT_EQ(address.size(), 10u);
    for (size_t i = 0; i < 9; ++i) {
      if (i == 4) {
        EXPECT_EQ(address[i], ':');
        continue;
      }
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(address[i])) ||
                  (address[i] >= 'A' && address[i] <= 'F'))
          << address;
    }
    EXPECT_EQ(address[9], '.');
    EXPECT_EQ(VeltorDat().size(), 652u * 2);
  }
}

// A DOS path whose drive dosdevices/ does not map is named as the set-up
// fault it is, before the file it hides is reported missing.
TEST_F(ZarkTest, AnUnmappedDriveIsNamed) {
  fixtures::WriteVeltorCfg(root_, {"C:\\BBS", "C:\\BBS\\USERS", "D:\\DATA"});
  ZarkRun run = RunZark(root_);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("drive C: is not mapped: link dosdevices/c: to the folder that stands "
                         "for it\ndrive D: is not mapped: link dosdevices/d: to the folder that "
                         "stands for it\nMaking VELTOR.DAT"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Mboards.dat not found."), std::string::npos);
  std::filesystem::create_directories(root_ + "/dosdevices");
  std::filesystem::create_directory_symlink(root_ + "/bbs", root_ + "/dosdevices/c:");
  run = RunZark(root_);
  EXPECT_EQ(run.out.find("drive C:"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("drive D: is not mapped"), std::string::npos) << run.out;
}

TEST_F(ZarkTest, MissingFilesEndAsTheSysopExpects) {
  // MBOARDS.DAT missing: its text, exit 0, an old VELTOR.DAT left alone.
  WriteStatus("Origin");
  fixtures::WriteFile(Data(), "VELTOR.DAT", Bytes(652, 9));
  ZarkRun run = RunZark(root_);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("Making VELTOR.DAT for MBOARDS.DAT.\n\n\nMboards.dat not found.\n\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(VeltorDat(), Bytes(652, 9));

  // STATUS.DAT missing (failure 2) or short (failure 100): VELTOR.DAT untouched.
  fixtures::WriteMboards(Data(), {fixtures::Board{}});
  std::filesystem::remove(Bbs() + "/STATUS.DAT");
  run = RunZark(root_);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.out.find("Runtime error 2 at "), std::string::npos);
  fixtures::WriteFile(Bbs(), "STATUS.DAT", Bytes(6252, 0));
  run = RunZark(root_);
  EXPECT_EQ(run.exit_code, 100);
  EXPECT_EQ(VeltorDat(), Bytes(652, 9));

  // VELTOR.CFG missing: its text, exit 0, nothing written.
  std::filesystem::remove(root_ + "/VELTOR.CFG");
  run = RunZark(root_);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("\n\n\nVELTOR.CFG not found\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Making"), std::string::npos);
  EXPECT_EQ(VeltorDat(), Bytes(652, 9));
}

TEST_F(ZarkTest, AShortLastBoardIsAReadPastTheEnd) {
  WriteStatus("Origin");
  fixtures::Board b;
  b.name = "One";
  std::string path = fixtures::WriteMboards(Data(), {b, b});
  fixtures::AppendBytes(path, Bytes(100, 0));
  ZarkRun run = RunZark(root_);
  EXPECT_EQ(run.exit_code, 100);
  EXPECT_NE(run.out.find("Runtime error 100 at "), std::string::npos);
  // The whole boards before the short one are written, as for a bad board.
  EXPECT_NE(run.out.find("Writing Area #1 - One"), std::string::npos) << run.out;
  EXPECT_EQ(VeltorDat().size(), 652u * 2);
}

}  // namespace
