// Timing of the detailed Fido scan's walk over a large area with no message to
// the caller, against a plain loop that opens, reads and closes every message
// file once; how the walk grows from 10,000 to 20,000 messages; and the real
// door's peak memory while it scans the area.
//
// Goals: walk within 2x of the loop; 20,000 messages at most 2.2x of 10,000;
// peak memory of the door under 16 MiB.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/door_harness.h"
#include "fixtures/fido_files.h"
#include "fixtures/host_files.h"
#include "platform/file_system.h"
#include "readers/fido_scans.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

void WriteArea(const std::string& dir, int count) {
  std::filesystem::create_directories(dir);
  fixtures::MsgHeader h;
  h.from = "Some Writer";
  h.to = "Somebody Else";
  h.subject = "Nothing for the caller";
  const std::string text =
      "\x01MSGID: 1:2/3 12345678\r" +
      fixtures::MsgText({"A line of text of a usual length, about sixty chars.", "Another line.",
                         "", "--- Mailer", " * Origin: Somewhere (1:2/3)"});
  const fixtures::Bytes bytes = fixtures::MsgFileBytes(h, text);
  for (int n = 2; n < count + 2; ++n) fixtures::WriteFile(dir, std::to_string(n) + ".msg", bytes);
}

// Opens, reads and closes every message file once.
double PlainLoop(const std::string& dir, int count) {
  std::vector<char> buffer(33001);
  auto start = Clock::now();
  size_t total = 0;
  for (int n = 2; n < count + 2; ++n) {
    std::string name = dir + "/" + std::to_string(n) + ".msg";
    int fd = open(name.c_str(), O_RDONLY);
    if (fd < 0) continue;
    ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got > 0) total += static_cast<size_t>(got);
    close(fd);
  }
  double t = Seconds(start);
  if (total == 0) std::fprintf(stderr, "plain loop read nothing\n");
  return t;
}

// The same loop through the program's platform layer (DOS path resolution,
// open, read, close): the floor under any walk the door makes.
double PlatformLoop(platform::FileSystem& fs, const std::string& dir, int count) {
  std::vector<char> buffer(33001);
  auto start = Clock::now();
  for (int n = 2; n < count + 2; ++n) {
    platform::DosFile f;
    if (f.Open(fs, dir + "/" + std::to_string(n) + ".msg", platform::Access::kReadOnly) != 0)
      continue;
    size_t got = 0;
    f.Read(buffer.data(), buffer.size(), &got);
    f.Close();
  }
  return Seconds(start);
}

// The detailed scan in process, over one area of the BBS.
double Walk(fixtures::DoorHarness& h) {
  auto start = Clock::now();
  auto out = h.Run([&] { readers::fido_detailed_scan(h.v); });
  double t = Seconds(start);
  if (out.ended) std::fprintf(stderr, "the scan ended the door (code %d)\n", out.code);
  return t;
}

double Best(int runs, const std::function<double()>& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) best = std::min(best, f());
  return best;
}

struct AreaTimes {
  double walk = 0;
  double loop = 0;
  double platform = 0;
};

enum class AreaName {
  kAbsolute,  // the absolute path as it is on disk
  kRelative,  // "msgs", from the BBS folder
  kCapitals,  // "MSGS", as a DOS sysop types it
};

AreaTimes TimeArea(int count, AreaName naming = AreaName::kAbsolute) {
  fixtures::DoorHarness h;
  h.fs.set_recording(false);
  h.StartCaller();
  const std::string area = h.dir.Path("msgs");
  WriteArea(area, count);
  data::AreaRecord a;
  a.Name = "Big area";
  a.BaseType = 1;
  a.Kind = 1;
  a.Path = naming == AreaName::kAbsolute   ? area
           : naming == AreaName::kRelative ? std::string("msgs")
                                           : std::string("MSGS");
  fixtures::WriteVeltorDat(h.dir.path(), {a}, "veltor.dat");
  h.v.config.work_dir = h.dir.path() + "/";
  h.v.config.area_dir = h.dir.path() + "/";
  h.v.user.Handle = "Johnny";
  h.v.user.FullName = "John Doe";
  h.v.user.UserNumber = 1;
  AreaTimes t;
  Walk(h);  // warm the cache
  PlainLoop(area, count);
  t.walk = Best(5, [&] { return Walk(h); });
  t.loop = Best(5, [&] { return PlainLoop(area, count); });
  t.platform = Best(5, [&] { return PlatformLoop(h.disk, area, count); });
  return t;
}

// Runs the real door through a detailed scan of a 10,000-message area and
// returns its peak resident memory in KiB.
long DoorPeakKiB() {
  fixtures::BbsDir dir;
  WriteArea(dir.Path("msgs"), 10000);
  dir.MakeDir("work");
  dir.MakeDir("data");
  fixtures::WriteVeltorCfg(dir.path(), {"work", "data", "data"});
  data::UserRecord u;
  u.Handle = "Johnny";
  u.FullName = "John Doe";
  u.UserNumber = 1;
  data::UserRecord sysop;
  sysop.Handle = "Sam Sysop";
  sysop.FullName = "Sam Sysop";
  fixtures::WriteUserLst(dir.Path("data"), std::vector<data::UserRecord>{sysop, u});
  data::AreaRecord a;
  a.Name = "Big area";
  a.BaseType = 1;
  a.Kind = 1;
  a.Path = dir.Path("msgs");
  fixtures::WriteVeltorDat(dir.Path("data"), {a});
  dir.WriteDropFile(1, fixtures::DropFile{});

  const std::string keys = "d q";
  int in[2];
  if (pipe(in) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    close(in[0]);
    close(in[1]);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    if (chdir(dir.path().c_str()) != 0) _exit(250);
    execl(VELTOR_BIN, "veltor", "1", static_cast<char*>(nullptr));
    _exit(251);
  }
  close(in[0]);
  ssize_t ignored = write(in[1], keys.data(), keys.size());
  (void)ignored;
  close(in[1]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the door ended with status %d; its log:\n%s\n", status,
                 dir.Read("vltr1.log").c_str());
  }
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  AreaTimes t10 = TimeArea(10000);
  AreaTimes t20 = TimeArea(20000);
  const double ratio = t10.walk / t10.loop;
  const double growth = t20.walk / t10.walk;
  AreaTimes rel = TimeArea(10000, AreaName::kRelative);
  AreaTimes caps = TimeArea(10000, AreaName::kCapitals);
  const long peak = DoorPeakKiB();

  std::printf("10,000 messages: walk %.1f ms, plain loop %.1f ms, ratio %.2f (goal <= 2.00)\n",
              t10.walk * 1e3, t10.loop * 1e3, ratio);
  std::printf("20,000 messages: walk %.1f ms, plain loop %.1f ms, ratio %.2f\n", t20.walk * 1e3,
              t20.loop * 1e3, t20.walk / t20.loop);
  std::printf("platform layer open/read/close loop, 10,000: %.1f ms (%.2fx the plain loop)\n",
              t10.platform * 1e3, t10.platform / t10.loop);
  std::printf("10,000 messages, area named relative to the BBS folder: walk %.1f ms, ratio %.2f\n",
              rel.walk * 1e3, rel.walk / rel.loop);
  std::printf("10,000 messages, area named in capitals (MSGS): walk %.1f ms, ratio %.2f\n",
              caps.walk * 1e3, caps.walk / caps.loop);
  std::printf("growth 10,000 -> 20,000: %.2fx (goal <= 2.20)\n", growth);
  std::printf("door peak memory during the scan: %ld KiB (goal < %d KiB)\n", peak, 16 * 1024);
  const bool ok = ratio <= 2.0 && growth <= 2.2 && peak > 0 && peak < 16 * 1024;
  std::printf("%s\n", ok ? "all goals met" : "GOALS NOT MET");
  return ok ? 0 : 1;
}
