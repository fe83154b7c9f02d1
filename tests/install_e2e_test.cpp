// `cmake --install` into a temporary prefix: the programs, the manual pages
// (each shown by `man -l`), the samples and the guide; the installed programs'
// --help changes nothing, and the samples are what the programs accept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/bbs_dir.h"
#include "fixtures/door_runner.h"
#include "fixtures/host_files.h"

namespace {

namespace fs = std::filesystem;
using fixtures::BbsDir;
using fixtures::DoorResult;
using fixtures::DoorRun;

DoorResult RunProgram(const std::string& binary, std::vector<std::string> args,
                      const std::string& cwd, std::vector<std::string> env = {}) {
  DoorRun run;
  run.binary = binary;
  run.args = std::move(args);
  run.cwd = cwd;
  run.env = std::move(env);
  run.timeout_ms = 30000;
  return fixtures::RunDoor(run);
}

// Everything under a folder: each path with its bytes and its time of change.
using Snapshot = std::map<std::string, std::pair<std::string, fs::file_time_type>>;

Snapshot Take(const BbsDir& dir) {
  Snapshot s;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir.path())) {
    const std::string relative = fs::relative(e.path(), dir.path()).string();
    s[relative] = {e.is_regular_file() ? dir.Read(relative) : "", e.last_write_time()};
  }
  return s;
}

std::string SourceFile(const std::string& relative) {
  std::ifstream in(fs::path(VELTOR_SOURCE_DIR) / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(InstallE2eTest, PrefixHoldsProgramsPagesAndSamples) {
  BbsDir prefix;
  DoorResult install = RunProgram(
      VELTOR_CMAKE, {"--install", VELTOR_BUILD_DIR, "--prefix", prefix.path()}, prefix.path());
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;

  const std::string veltor = prefix / "bin/veltor";
  const std::string zark = prefix / "bin/zark";
  for (const std::string& program : {veltor, zark}) {
    EXPECT_EQ(access(program.c_str(), X_OK), 0) << program;
  }
  const std::vector<std::string> pages = {"share/man/man1/veltor.1", "share/man/man1/zark.1",
                                          "share/man/man5/veltor.cfg.5"};
  for (const std::string& page : pages) {
    EXPECT_TRUE(prefix.Exists(page)) << page;
  }
  // The samples keep their bytes (CR LF line ends) and the guide comes along.
  for (const char* sample : {"VELTOR.CFG", "DORINFO1.DEF", "DOOR32.SYS", "DOOR.SYS"}) {
    SCOPED_TRACE(sample);
    const std::string installed = prefix.Read(std::string("share/doc/veltor/") + sample);
    EXPECT_EQ(installed, SourceFile(std::string("doc/samples/") + sample));
    EXPECT_NE(installed.find("\r\n"), std::string::npos);
  }
  EXPECT_NE(prefix.Read("share/doc/veltor/README.md").find("## The sysop's guide"),
            std::string::npos);

  // --help of the installed programs, in a start directory laid out as the
  // samples have it: usage on standard output, exit 0, nothing made or changed.
  {
    BbsDir start;
    start.Write("VELTOR.CFG", prefix.Read("share/doc/veltor/VELTOR.CFG"));
    start.Write("dorinfo1.def", prefix.Read("share/doc/veltor/DORINFO1.DEF"));
    start.Write("bbs/ZUP/DATA/MBOARDS.DAT", "");
    fixtures::WriteStatus(start.Path("bbs/ZUP"), {});
    start.MakeDir("dosdevices");
    ASSERT_EQ(symlink("../bbs", start.Path("dosdevices/c:").c_str()), 0);
    const struct {
      std::string binary;
      const char* usage;
    } helps[] = {{veltor, "Usage: veltor "}, {zark, "Usage: zark\n"}};
    for (const auto& help : helps) {
      SCOPED_TRACE(help.binary);
      const Snapshot before = Take(start);
      DoorResult r = RunProgram(help.binary, {"--help"}, start.path());
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.out.rfind(help.usage, 0), 0u) << r.out;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(Take(start), before);
    }

    // The sample VELTOR.CFG names drive C: zark finds the boards and the
    // status through dosdevices/ and writes an empty VELTOR.DAT.
    DoorResult z = RunProgram(zark, {}, start.path());
    EXPECT_EQ(z.exit_code, 0) << z.out;
    EXPECT_NE(z.out.find("All done."), std::string::npos) << z.out;
    EXPECT_TRUE(start.Exists("bbs/ZUP/DATA/veltor.dat"));
  }

  // Each sample drop file is accepted: with no line to open the door stops
  // at the FOSSIL refusal (exit 0, nothing logged), never at exit 4.
  for (const char* drop : {"DORINFO1.DEF", "DOOR32.SYS", "DOOR.SYS"}) {
    SCOPED_TRACE(drop);
    BbsDir start;
    start.Write(std::string("node5/") + drop, prefix.Read(std::string("share/doc/veltor/") + drop));
    DoorRun run;
    run.binary = veltor;
    run.args = {"5", start.Path("node5")};
    run.cwd = start.path();
    run.close_stdin = true;
    run.env = {"LC_ALL=C"};
    DoorResult r = fixtures::RunDoor(run);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("A fossil driver is required to run this door."), std::string::npos)
        << r.err;
    EXPECT_FALSE(start.Exists("vltr01.log"));
  }

  // Each page as a reader sees it: `man -l` to a pipe renders its name line
  // and its sections without a complaint from the formatter.
  const std::string man = fixtures::FindOnPath("man");
  if (man.empty()) GTEST_SKIP() << "man is not installed (Debian: man-db)";
  const struct {
    const char* page;
    const char* title;
    const char* name_line;
  } shown[] = {
      {"share/man/man1/veltor.1", "VELTOR(1)", "veltor - new-message scanning door"},
      {"share/man/man1/zark.1", "ZARK(1)", "zark - build the area file VELTOR.DAT"},
      {"share/man/man5/veltor.cfg.5", "VELTOR.CFG(5)", "VELTOR.CFG - where the veltor door"},
  };
  for (const auto& s : shown) {
    SCOPED_TRACE(s.page);
    DoorResult r = RunProgram(man, {"-l", prefix / s.page}, prefix.path(),
                              {"LC_ALL=C", "MANWIDTH=80", "MANPAGER=cat", "PAGER=cat"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(s.title, 0), 0u) << r.out.substr(0, 200);
    EXPECT_NE(r.out.find(s.name_line), std::string::npos) << r.out;
    for (const char* section : {"\nNAME\n", "\nDESCRIPTION\n", "\nSEE ALSO\n"}) {
      EXPECT_NE(r.out.find(section), std::string::npos) << section;
    }
    if (std::string(s.page).find("man1") != std::string::npos) {
      EXPECT_NE(r.out.find("\nEXIT STATUS\n"), std::string::npos);
      EXPECT_NE(r.out.find("\nEXAMPLES\n"), std::string::npos);
    }
  }
}

// The text of the README between a line that starts with `from` and the next
// line that starts with `to` (or the end).
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t start = text.find("\n" + from);
  if (start == std::string::npos) return "";
  const size_t end = text.find("\n" + to, start + 1);
  return text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// The guide builds and installs without GoogleTest: its build leaves the tests
// out, and so configured the build has no test target for `cmake --install`
// to need. Configured for the tests without GoogleTest, cmake stops and says
// how to do without them. The guide's examples carry what its text asks for.
TEST(InstallE2eTest, TheGuideBuildsWithoutGoogleTest) {
  const std::string readme = SourceFile("README.md");
  const std::string installing = Between(readme, "### Installing", "### ");
  EXPECT_NE(installing.find("apt-get install g++ make cmake\n"), std::string::npos) << installing;
  EXPECT_NE(installing.find("cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "
                            "-DBUILD_TESTING=OFF\n"),
            std::string::npos)
      << installing;
  const std::string socket = Between(readme, "[Socket]", "[Install]");
  EXPECT_NE(socket.find("\nMaxConnections=1\n"), std::string::npos) << socket;
  EXPECT_NE(readme.find("luit -encoding CP437 telnet "), std::string::npos);
  EXPECT_NE(readme.find("syncterm telnet://"), std::string::npos);

  // GoogleTest hidden from cmake, as on a machine without it.
  BbsDir scratch;
  const std::string no_gtest = "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON";
  DoorResult off = RunProgram(
      VELTOR_CMAKE,
      {"-S", VELTOR_SOURCE_DIR, "-B", scratch.Path("off"), "-DBUILD_TESTING=OFF", no_gtest},
      scratch.path());
  ASSERT_EQ(off.exit_code, 0) << off.out << off.err;
  DoorResult targets = RunProgram(
      VELTOR_CMAKE, {"--build", scratch.Path("off"), "--target", "help"}, scratch.path());
  EXPECT_EQ(targets.exit_code, 0) << targets.err;
  EXPECT_NE(targets.out.find("veltor"), std::string::npos) << targets.out;
  EXPECT_EQ(targets.out.find("_tests"), std::string::npos) << targets.out;

  DoorResult on = RunProgram(
      VELTOR_CMAKE, {"-S", VELTOR_SOURCE_DIR, "-B", scratch.Path("on"), no_gtest}, scratch.path());
  EXPECT_NE(on.exit_code, 0);
  EXPECT_NE(on.err.find("libgtest-dev"), std::string::npos) << on.err;
  EXPECT_NE(on.err.find("-DBUILD_TESTING=OFF"), std::string::npos) << on.err;
}

}  // namespace
