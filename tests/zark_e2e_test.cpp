// zark run as a program in a temporary BBS: VELTOR.DAT checked byte by byte
// against the boards, the console lines, and the endings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/bbs_dir.h"
#include "fixtures/host_files.h"
#include "fixtures/hudson_files.h"
#include "fixtures/jam_files.h"
#include "fixtures/squish_files.h"

namespace {

using fixtures::Bytes;

// exit_code stays -1 when no pipe could be made. Otherwise it is zark's exit status, or 1000 plus
// the signal number if a signal ended it. out holds standard output only; standard error is not
// captured.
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
    // After the copy the child drops both pipe descriptors, so standard output is its one hold on
    // the write end and the pipe ends when the program does.
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // With /dev/null as standard input, a read meets end of file at once instead of waiting on the
    // test runner's terminal.
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    // 250 and 251 are codes no test here expects, so a failed start shows up as a wrong exit code.
    // _exit leaves without running the exit handlers or flushing the stdio buffers copied from the
    // test process.
    if (chdir(cwd.c_str()) != 0) _exit(250);
    execl(ZARK_BIN, "zark", static_cast<char*>(nullptr));
    _exit(251);
  }
  // The parent must give up its own write end before reading. While it stayed open, read would
  // never return 0 and the loop below would hang.
  close(pipe_fds[1]);
  ZarkRun run;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  // Wait only after the pipe is drained: a child that fills the pipe blocks until someone reads,
  // so waiting first could leave both processes stuck.
  waitpid(pid, &status, 0);
  // Exit statuses end at 255, so 1000 and up cannot be mistaken for one: signal 11 gives 1011.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return run;
}

// What zark's reused output buffer holds after a record: each string field
// overwrites only its length byte and characters.
void Overlay(Bytes& r, const data::AreaRecord& a) {
  // Writes a length byte and then the characters, leaving the rest of the field as it was. Nothing
  // is cut here, so the caller must pass text that already fits.
  auto put = [&](size_t offset, const std::string& text) {
    r[offset] = static_cast<uint8_t>(text.size());
    for (size_t i = 0; i < text.size(); ++i) r[offset + 1 + i] = static_cast<uint8_t>(text[i]);
  };
  // The room of a string field is the gap to the next offset less its length byte: 492 to 508 is
  // 17 bytes, so HostText2 holds 16 characters. The last field runs from 581 to 651, which makes
  // the record 652 bytes.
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

// A path as the progress line shows it: letters in capitals.
std::string UpperPath(std::string path) {
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return path;
}

// A progress line: the path part starts at column 50.
std::string Progress(const std::string& head, const std::string& path) {
  // head may have at most 49 characters, because the subtraction is unsigned. "Writing Area #1 -
  // Net" has 21, so 28 spaces follow and the dash lands in column 50.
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
  // The names in the data folder, sorted.
  std::vector<std::string> DataNames() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Data())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Gives the default address 2:280/1@fidonet. Point 0 is left out of the text and the suffix is
  // joined on without a separator.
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

  // tmp_ must stay above root_: members are initialised in the order they are declared, and root_
  // takes its value from tmp_.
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

  // None of the areas' folders is there.
  const std::string kNoChat =
      "directory not found: c:\\msgs\\chat\\ (drive C: is not mapped: link dosdevices/c: to the "
      "folder that stands for it)\n";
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
      Progress("Writing Area #0 - Local Chat", "C:\\MSGS\\CHAT\\") + "   ! Area #0: " + kNoChat +
      Progress("Writing Area #1 - Net", "/VAR/MSGS") +
      "   ! Area #1: Hudson base not found: /var/msgs\n" +
      Progress("Writing Area #2 - Pointed", "C:\\MSGS\\CHAT\\") + "   ! Area #2: " + kNoChat +
      Progress("Writing Area #3 - Overlong", "X") +  // base type 0: not looked for
      "\n"
      "3 areas name a directory or base that is not there: the door finds no mail in them.\n"
      "Mend their paths in the BBS's message boards and run zark again.\n"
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
  // With no progress lines, the blank line after the heading and the one before "All done." meet,
  // hence three line ends in a row.
  EXPECT_NE(run.out.find("Default Origin line : Origin (2:280/1@fidonet)\n\n\nAll done.\n"),
            std::string::npos)
      << run.out;
}

// A run that stops half way leaves the old VELTOR.DAT byte for byte (or
// none, when there was none), says so, and leaves no file of its own.
TEST_F(ZarkTest, ABadBoardStopsWithRangeCheckLeavingTheOldFile) {
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    bool old_file;
  };
  const Case cases[] = {
      {"kind above 4", 65, 5, true},
      {"base type of no kind", 66, 200, false},
      {"read flag after Z", 199, '[', true},
      {"write flag before @", 200, '?', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteStatus("Origin");
    std::filesystem::remove(Data() + "/VELTOR.DAT");
    if (c.old_file) fixtures::WriteFile(Data(), "VELTOR.DAT", Bytes(652, 9));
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
    const std::string said =
        c.old_file ? "\nVELTOR.DAT is left as it was.\n" : "\nNo VELTOR.DAT is written.\n";
    const size_t at = run.out.find(said + "Runtime error 201 at ");
    ASSERT_NE(at, std::string::npos) << run.out;
    // "SSSS:OOOO." in upper-case hexadecimal.
    const std::string address = run.out.substr(at + said.size() + 21, 10);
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
    if (c.old_file) {
      EXPECT_EQ(VeltorDat(), Bytes(652, 9));
      EXPECT_EQ(DataNames(), (std::vector<std::string>{"MBOARDS.DAT", "VELTOR.DAT"}));
    } else {
      EXPECT_EQ(DataNames(), std::vector<std::string>{"MBOARDS.DAT"});
    }
  }
}

// The new file takes the old one's place in one step: a link planted at
// VELTOR.DAT is replaced, never written through; an old file's owner and
// permissions stay; what a zark killed over an hour ago left is removed.
TEST_F(ZarkTest, TheNewFileReplacesTheOldNeverWritingThroughALink) {
  WriteStatus("Origin");
  fixtures::Board b;
  b.name = "One";
  fixtures::WriteMboards(Data(), {b});
  fixtures::WriteFile(root_, "passwd", Bytes(10, 'p'));
  std::filesystem::create_symlink(root_ + "/passwd", Data() + "/VELTOR.DAT");
  fixtures::WriteFile(Data(), "veltor-1.new", Bytes(652, 1));
  fixtures::WriteFile(Data(), "veltor-2.new", Bytes(652, 2));
  const timespec old_times[2] = {{time(nullptr) - 2 * 3600, 0}, {time(nullptr) - 2 * 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (Data() + "/veltor-1.new").c_str(), old_times, 0), 0);
  ZarkRun run = RunZark(root_);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(fixtures::ReadFile(root_ + "/passwd"), Bytes(10, 'p'));
  EXPECT_FALSE(std::filesystem::is_symlink(Data() + "/VELTOR.DAT"));
  EXPECT_EQ(VeltorDat().size(), 652u);
  // A zark still writing (less than an hour old) is left alone.
  EXPECT_EQ(DataNames(), (std::vector<std::string>{"MBOARDS.DAT", "VELTOR.DAT", "veltor-2.new"}));

  std::filesystem::permissions(Data() + "/VELTOR.DAT", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read |
                                                           std::filesystem::perms::others_read);
  fixtures::WriteMboards(Data(), {b, b});
  run = RunZark(root_);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(VeltorDat().size(), 2u * 652);
  EXPECT_EQ(std::filesystem::status(Data() + "/VELTOR.DAT").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                std::filesystem::perms::others_read);
}

// Doors reading VELTOR.DAT while zark writes it again and again meet the old
// file or the new one, whole, never a part of either.
TEST_F(ZarkTest, ADoorReadingDuringARunMeetsTheOldFileOrTheNew) {
  WriteStatus("Origin");
  fixtures::Board b;
  b.name = "Area";
  const std::vector<fixtures::Board> few(2, b), many(400, b);
  fixtures::WriteMboards(Data(), few);
  ASSERT_EQ(RunZark(root_).exit_code, 0);
  const Bytes small = VeltorDat();
  fixtures::WriteMboards(Data(), many);
  ASSERT_EQ(RunZark(root_).exit_code, 0);
  const Bytes large = VeltorDat();
  ASSERT_EQ(large.size(), 400u * 652);

  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    // Reads until told to stop; exit code 1 for a file that was neither.
    close(stop[1]);
    fcntl(stop[0], F_SETFL, O_NONBLOCK);
    const std::string path = Data() + "/veltor.dat";  // created in lower case
    for (;;) {
      char c;
      if (read(stop[0], &c, 1) == 0) _exit(0);
      const Bytes seen = fixtures::ReadFile(path);
      if (seen != small && seen != large) _exit(1);
    }
  }
  close(stop[0]);
  for (int i = 0; i < 20; ++i) {
    fixtures::WriteMboards(Data(), i % 2 == 0 ? few : many);
    ASSERT_EQ(RunZark(root_).exit_code, 0);
  }
  close(stop[1]);
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a part of VELTOR.DAT was read";
  EXPECT_EQ(DataNames(), (std::vector<std::string>{"MBOARDS.DAT", "veltor.dat"}));
}

// A DOS path whose drive dosdevices/ does not map is named as the set-up
// fault it is, before the file it hides is reported missing.
TEST_F(ZarkTest, AnUnmappedDriveIsNamed) {
  // Replaces the set-up's VELTOR.CFG. C: appears on two of its lines but is reported once.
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
  // The link is named after the drive, colon included. VELTOR.CFG is unchanged, so the second run
  // differs only in C: being mapped.
  std::filesystem::create_directory_symlink(root_ + "/bbs", root_ + "/dosdevices/c:");
  run = RunZark(root_);
  EXPECT_EQ(run.out.find("drive C:"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("drive D: is not mapped"), std::string::npos) << run.out;
}

// An area whose directory (Fido) or base (Hudson, JAM) is not there is named after
// its line, and still written: the door would find no mail in it.
TEST_F(ZarkTest, AreasWhoseDirectoryOrBaseIsMissingAreNamed) {
  WriteStatus("Origin");
  std::filesystem::create_directories(root_ + "/dos/MSGS/LOCAL");
  std::filesystem::create_directories(root_ + "/dosdevices");
  std::filesystem::create_directory_symlink(root_ + "/dos", root_ + "/dosdevices/c:");
  fixtures::WriteHudsonBase(root_ + "/hudson", {});
  std::filesystem::create_directories(root_ + "/half");
  fixtures::WriteFile(root_ + "/half", "MSGINFO.BBS", Bytes(406, 0));
  fixtures::WriteFile(root_ + "/half", "msghdr.bbs", {});
  std::filesystem::create_directories(root_ + "/empty");
  fixtures::WriteFile(root_, "plain", {});
  std::filesystem::create_directories(root_ + "/dos/SQ");
  fixtures::WriteSquishBase(root_ + "/dos/SQ", "GENERAL", {}, {});
  std::filesystem::create_directories(root_ + "/sq");
  fixtures::WriteFile(root_ + "/sq", "half.sqd", Bytes(256, 0));
  fixtures::WriteJamBase(root_ + "/jam", "general", {fixtures::JamMsg{}});
  fixtures::WriteJamBase(root_ + "/dos/jam", "echo", {});
  fixtures::WriteFile(root_ + "/jam", "half.jhr", Bytes(1024, 0));

  struct Area {
    uint8_t base_type;
    std::string path;
    std::string note;  // the line after the area's, or none
  };
  const std::string unmapped_d =
      " (drive D: is not mapped: link dosdevices/d: to the folder that stands for it)";
  const std::vector<Area> areas = {
      {1, "c:\\msgs\\local\\", ""},  // through dosdevices/, in any case
      {1, root_ + "/dos/msgs/chta", "directory not found: " + root_ + "/dos/msgs/chta"},
      {1, "D:\\MSGS\\NET", "directory not found: D:\\MSGS\\NET" + unmapped_d},
      {1, root_ + "/plain", "directory not found: " + root_ + "/plain"},  // a file
      {2, root_ + "/hudson", ""},
      {2, root_ + "/HUDSON/", ""},
      {2, root_ + "/nohudson", "Hudson base not found: " + root_ + "/nohudson"},
      {2, root_ + "/empty", "Hudson base not found: " + root_ + "/empty"},
      {2, root_ + "/half",
       "Hudson base incomplete, without MSGIDX.BBS, MSGTOIDX.BBS and MSGTXT.BBS: " + root_ +
           "/half"},
      {4, "c:\\sq\\general", ""},  // GENERAL.SQD and .SQI through dosdevices/
      {4, root_ + "/sq/general", "Squish base not found: " + root_ + "/sq/general"},
      {4, "D:\\SQ\\NET", "Squish base not found: D:\\SQ\\NET" + unmapped_d},
      {4, root_ + "/sq/half", "Squish base incomplete, without HALF.SQI: " + root_ + "/sq/half"},
      {3, root_ + "/jam/GENERAL", ""},
      {3, "C:\\JAM\\ECHO", ""},
      {3, root_ + "/jam/none", "JAM base not found: " + root_ + "/jam/none"},
      {3, "D:\\JAM\\NET", "JAM base not found: D:\\JAM\\NET" + unmapped_d},
      {3, root_ + "/jam/half",
       "JAM base incomplete, without its .JDT and .JDX: " + root_ + "/jam/half"},
      {0, "nowhere", ""},  // no base: the door passes it over anyway
  };
  std::vector<fixtures::Board> boards;
  for (const Area& a : areas) {
    fixtures::Board b;
    b.name = "Area";
    b.base_type = a.base_type;
    b.board = 1;
    b.path = a.path;
    boards.push_back(b);
  }
  fixtures::WriteMboards(Data(), boards);
  ZarkRun run = RunZark(root_);
  EXPECT_EQ(run.exit_code, 0);

  std::string expected;
  size_t named = 0;
  for (size_t i = 0; i < areas.size(); ++i) {
    expected +=
        Progress("Writing Area #" + std::to_string(i) + " - Area", UpperPath(areas[i].path));
    if (areas[i].note.empty()) continue;
    expected += "   ! Area #" + std::to_string(i) + ": " + areas[i].note + "\n";
    ++named;
  }
  expected += "\n" + std::to_string(named) +
              " areas name a directory or base that is not there: the door finds no mail in them.\n"
              "Mend their paths in the BBS's message boards and run zark again.\n"
              "\nAll done.\n";
  const size_t first = run.out.find("Writing Area #0");
  ASSERT_NE(first, std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(first), expected);
  // Every area is written all the same.
  EXPECT_EQ(VeltorDat().size(), 652u * areas.size());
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
  fixtures::WriteFile(Data(), "VELTOR.DAT", Bytes(652, 7));
  ZarkRun run = RunZark(root_);
  EXPECT_EQ(run.exit_code, 100);
  EXPECT_NE(run.out.find("Runtime error 100 at "), std::string::npos);
  // The whole boards before the short one went into the new file, which goes
  // again: the old one stays, as for a bad board.
  EXPECT_NE(run.out.find("Writing Area #1 - One"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nVELTOR.DAT is left as it was.\nRuntime error 100 at "),
            std::string::npos)
      << run.out;
  EXPECT_EQ(VeltorDat(), Bytes(652, 7));
  EXPECT_EQ(DataNames(), (std::vector<std::string>{"MBOARDS.DAT", "VELTOR.DAT"}));
}

}  // namespace
