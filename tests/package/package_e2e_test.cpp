// The Debian package, built as the guide says (`dpkg-buildpackage -us -uc -b`)
// from a copy of the source tree in a temporary folder: what it holds, its
// programs unpacked (`dpkg-deb -x`) and run (--version, --help, a door call
// from the samples in a small BBS, its log rotated by the package's logrotate
// snippet), and lintian's verdict. It skips, saying so, where the Debian
// tools are missing (scripts/setup installs them).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/bbs_dir.h"
#include "fixtures/door_runner.h"
#include "fixtures/scripted_line.h"
#include "fixtures/small_bbs.h"

namespace {

namespace fs = std::filesystem;
using fixtures::BbsDir;
using fixtures::DoorResult;
using fixtures::DoorRun;

DoorResult RunTool(const std::string& binary, std::vector<std::string> args, const std::string& cwd,
                   std::vector<std::string> env = {}, int timeout_ms = 60000) {
  DoorRun run;
  run.binary = binary;
  run.args = std::move(args);
  run.cwd = cwd;
  run.env = std::move(env);
  run.timeout_ms = timeout_ms;
  run.close_stdin = true;
  return fixtures::RunDoor(run);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The source tree as a clean checkout has it, with the changes not yet
// committed: the files git knows and the new ones it does not ignore; without
// git, everything but the build folders.
void CopySource(const fs::path& to) {
  const fs::path source = VELTOR_SOURCE_DIR;
  std::vector<std::string> files;
  const std::string git = fixtures::FindOnPath("git");
  if (!git.empty() && fs::exists(source / ".git")) {
    DoorResult listed = RunTool(git, {"ls-files", "-co", "--exclude-standard"}, source.string());
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    files = Lines(listed.out);
  } else {
    for (auto it = fs::recursive_directory_iterator(source); it != fs::end(it); ++it) {
      const std::string relative = fs::relative(it->path(), source).string();
      if (it.depth() == 0 && it->is_directory() &&
          (relative.rfind("build", 0) == 0 || relative[0] == '.' ||
           relative.rfind("obj-", 0) == 0)) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file()) files.push_back(relative);
    }
  }
  for (const std::string& file : files) {
    if (!fs::is_regular_file(source / file)) continue;  // deleted, not yet committed
    fs::create_directories((to / file).parent_path());
    fs::copy_file(source / file, to / file, fs::copy_options::overwrite_existing);
  }
}

// The file list of the package, as dpkg-deb shows it: paths without the
// leading "./", folders ending in "/".
std::set<std::string> Contents(const std::string& dpkg_deb, const std::string& deb) {
  DoorResult listed = RunTool(dpkg_deb, {"--contents", deb}, "/");
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  std::set<std::string> paths;
  for (const std::string& line : Lines(listed.out)) {
    const size_t at = line.find(" ./");
    if (at != std::string::npos) paths.insert(line.substr(at + 3));
  }
  return paths;
}

TEST(PackageE2eTest, BuildsInstallsAndPassesLintian) {
  std::vector<std::string> missing;
  for (const char* tool : {"dpkg-buildpackage", "dpkg-deb", "dh", "dh_installsystemd"}) {
    if (fixtures::FindOnPath(tool).empty()) missing.push_back(tool);
  }
  if (!missing.empty()) {
    GTEST_SKIP() << "the Debian tools are missing (" << missing[0]
                 << "; scripts/setup installs dpkg-dev, debhelper and lintian)";
  }
  const std::string dpkg_deb = fixtures::FindOnPath("dpkg-deb");

  // The package, built from a copy of the checkout.
  BbsDir work;
  ASSERT_NO_FATAL_FAILURE(CopySource(work.Path("veltor")));
  const unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  DoorResult built =
      RunTool(fixtures::FindOnPath("dpkg-buildpackage"), {"-us", "-uc", "-b"}, work.Path("veltor"),
              {"DEB_BUILD_OPTIONS=parallel=" + std::to_string(cores)}, 600000);
  ASSERT_FALSE(built.timed_out);
  ASSERT_EQ(built.exit_code, 0) << built.out.substr(
                                       built.out.size() > 4000 ? built.out.size() - 4000 : 0)
                                << built.err;
  const std::string deb = work.Path("veltor_2.20_amd64.deb");
  ASSERT_TRUE(work.Exists("veltor_2.20_amd64.deb")) << built.out;

  // What it holds: the two programs, the three manual pages, the samples and
  // the guide, the socket unit and its service, the logrotate snippet.
  const std::set<std::string> expected = {
      "",
      "etc/",
      "etc/logrotate.d/",
      "etc/logrotate.d/veltor",
      "lib/",
      "lib/systemd/",
      "lib/systemd/system/",
      "lib/systemd/system/veltor.socket",
      "lib/systemd/system/veltor@.service",
      "usr/",
      "usr/bin/",
      "usr/bin/veltor",
      "usr/bin/zark",
      "usr/share/",
      "usr/share/doc/",
      "usr/share/doc/veltor/",
      "usr/share/doc/veltor/DOOR.SYS",
      "usr/share/doc/veltor/DOOR32.SYS",
      "usr/share/doc/veltor/DORINFO1.DEF",
      "usr/share/doc/veltor/README.md.gz",
      "usr/share/doc/veltor/VELTOR.CFG",
      "usr/share/doc/veltor/changelog.gz",
      "usr/share/doc/veltor/copyright",
      "usr/share/man/",
      "usr/share/man/man1/",
      "usr/share/man/man1/veltor.1.gz",
      "usr/share/man/man1/zark.1.gz",
      "usr/share/man/man5/",
      "usr/share/man/man5/veltor.cfg.5.gz",
  };
  EXPECT_EQ(Contents(dpkg_deb, deb), expected);
  DoorResult version = RunTool(dpkg_deb, {"--field", deb, "Version"}, "/");
  EXPECT_EQ(version.out, "2.20\n");

  // The units are installed, never enabled nor started: the maintainer
  // scripts enable the socket again only where the sysop had enabled it.
  const std::string control = work.Path("control");
  ASSERT_EQ(RunTool(dpkg_deb, {"--control", deb, control}, "/").exit_code, 0);
  const std::string postinst = ReadFile(fs::path(control) / "postinst");
  for (const char* start : {"deb-systemd-invoke start", "deb-systemd-invoke restart",
                            "systemctl start", "_dh_action"}) {
    EXPECT_EQ(postinst.find(start), std::string::npos) << start << "\n" << postinst;
  }
  const size_t enable = postinst.find("deb-systemd-helper enable");
  if (enable != std::string::npos) {
    EXPECT_NE(postinst.rfind("was-enabled", enable), std::string::npos) << postinst;
  }

  // Unpacked, it runs.
  const fs::path root = work.Path("root");
  ASSERT_EQ(RunTool(dpkg_deb, {"-x", deb, root.string()}, "/").exit_code, 0);
  const std::string veltor = (root / "usr/bin/veltor").string();
  const std::string zark = (root / "usr/bin/zark").string();
  const std::string socket = ReadFile(root / "lib/systemd/system/veltor.socket");
  for (const char* line : {"\nListenStream=127.0.0.1:2323\n", "\nAccept=yes\n",
                           "\nMaxConnections=1\n", "\nWantedBy=sockets.target\n"}) {
    EXPECT_NE(socket.find(line), std::string::npos) << line;
  }
  const std::string service = ReadFile(root / "lib/systemd/system/veltor@.service");
  for (const char* line : {"\nExecStart=/usr/bin/veltor 1\n", "\nStandardInput=socket\n",
                           "\nStandardOutput=socket\n", "\nUser="}) {
    EXPECT_NE(service.find(line), std::string::npos) << line;
  }
  DoorResult v = RunTool(veltor, {"--version"}, "/");
  EXPECT_EQ(v.exit_code, 0);
  EXPECT_EQ(v.out, "veltor 2.20\n");
  DoorResult z = RunTool(zark, {"--help"}, "/");
  EXPECT_EQ(z.exit_code, 0);
  EXPECT_EQ(z.out.rfind("Usage: zark", 0), 0u) << z.out;

  // Stripped, with the hardening the build asked for: position independent,
  // bound now, read-only relocations.
  const std::string readelf = fixtures::FindOnPath("readelf");
  if (!readelf.empty()) {
    for (const std::string& program : {veltor, zark}) {
      SCOPED_TRACE(program);
      const std::string sections = RunTool(readelf, {"-S", "-W", program}, "/").out;
      EXPECT_EQ(sections.find(" .symtab "), std::string::npos);
      EXPECT_EQ(sections.find(" .debug_info "), std::string::npos);
      const std::string header = RunTool(readelf, {"-h", "-d", "-l", "-W", program}, "/").out;
      EXPECT_NE(header.find("DYN (Position-Independent Executable file)"), std::string::npos);
      EXPECT_NE(header.find("BIND_NOW"), std::string::npos);
      EXPECT_NE(header.find("GNU_RELRO"), std::string::npos);
    }
  }

  // A door call in a small BBS, the caller from the sample DOOR.SYS in the
  // node's folder: a scan, the message read, a reply saved.
  BbsDir bbs;
  fixtures::LaySmallBbs(bbs, {"Hello John,", "How are you doing today?"});
  bbs.Write("node1/DOOR.SYS", ReadFile(root / "usr/share/doc/veltor/DOOR.SYS"));
  DoorRun call;
  call.binary = veltor;
  call.args = {"1", bbs.Path("node1")};
  call.cwd = bbs.path();
  call.input = "DYRNNFine, thanks.\r\rS  Q";
  call.env = {"LC_ALL=C"};
  DoorResult door = fixtures::RunDoor(call);
  EXPECT_EQ(door.exit_code, 0) << door.err;
  EXPECT_NE(fixtures::StripEscapes(door.out).find("How are you doing today?"), std::string::npos);
  EXPECT_NE(bbs.Read("msgs/3.msg").find("Fine, thanks."), std::string::npos);
  const std::string log = bbs.Read("vltr1.log");
  EXPECT_NE(log.find("read as DOOR.SYS: JOHN DOE, level 100, 60 minutes, ANSI, node 1\r\n"),
            std::string::npos)
      << log;

  // The logrotate snippet, pointed at this start directory, renames the log
  // away and makes none; the door's next call starts the next log itself.
  const std::string logrotate = fixtures::FindOnPath("logrotate");
  if (!logrotate.empty()) {
    std::string snippet = ReadFile(root / "etc/logrotate.d/veltor");
    for (size_t at; (at = snippet.find("/bbs/veltor")) != std::string::npos;) {
      snippet.replace(at, 11, bbs.path());
    }
    work.Write("logrotate.conf", snippet);
    DoorResult rotated =
        RunTool(logrotate,
                {"--force", "--state", work.Path("logrotate.state"), work.Path("logrotate.conf")},
                work.path());
    EXPECT_EQ(rotated.exit_code, 0) << rotated.err;
    EXPECT_EQ(rotated.err, "");
    EXPECT_EQ(bbs.Read("vltr1.log.1"), log);
    EXPECT_FALSE(bbs.Exists("vltr1.log"));
    call.input = "Q";
    EXPECT_EQ(fixtures::RunDoor(call).exit_code, 0);
    EXPECT_EQ(bbs.Read("vltr1.log").find("   Drop file "), 18u) << bbs.Read("vltr1.log");
    EXPECT_EQ(bbs.Read("vltr1.log.1"), log);
  }

  // The guide gives the one command, and shows the snippet the package has.
  const std::string readme = ReadFile(fs::path(VELTOR_SOURCE_DIR) / "README.md");
  EXPECT_NE(readme.find("\n    dpkg-buildpackage -us -uc -b\n"), std::string::npos);
  EXPECT_NE(readme.find(ReadFile(fs::path(VELTOR_SOURCE_DIR) / "debian/veltor.logrotate")),
            std::string::npos);

  // lintian: no error and no warning.
  const std::string lintian = fixtures::FindOnPath("lintian");
  if (lintian.empty()) GTEST_SKIP() << "lintian is missing (scripts/setup installs it)";
  DoorResult lint =
      RunTool(lintian, {work.Path("veltor_2.20_amd64.changes")}, work.path(), {}, 300000);
  EXPECT_EQ(lint.exit_code, 0) << lint.out << lint.err;
  for (const std::string& line : Lines(lint.out)) {
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
  }
  std::cout << "lintian on the package: " << (lint.out.empty() ? "nothing to say\n" : lint.out);
}

}  // namespace
