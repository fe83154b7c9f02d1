// Timing of the quick scan of a Squish area of 100,000 messages, a few of them
// to the caller and his last-read pointer 0, against a plain loop that reads
// NAME.SQI in 64 KiB blocks, compares each record's hash with the hashes of
// the caller's three names and reads only the frames whose hash matches (to
// compare the addressee itself); how the scan grows from 50,000 to 100,000
// messages; and the real door's peak memory while it runs the quick scan over
// the large base.
//
// Goals: quick scan within 1.3x of the loop; 100,000 messages at most 2.1x of
// 50,000; peak memory of the door during the scan under 8 MiB.
#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "data/area_record.h"
#include "fixtures/door_harness.h"
#include "fixtures/host_files.h"
#include "fixtures/scans.h"
#include "fixtures/squish_files.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs where the scan misbehaved (ended the door, offered another number of
// messages, left keys unused) or the plain loop found another number of
// matches; any of them makes the run fall short.
int g_bad_runs = 0;

__attribute__((format(printf, 1, 2))) void BadRun(const char* format, ...) {
  ++g_bad_runs;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Addressees of usual lengths, none of them the caller's names.
const char* const kAddressees[] = {
    "All",        "Somebody Else", "Alexandra Longname-Smithson", "SYSOP",
    "mary major", "Bob Jones",     "Christopher Wellington"};

// Messages to the caller in every base.
constexpr int kToCaller = 5;
constexpr char kReadQuestion[] = "Would you like to read this message?";

// NAME.SQD and NAME.SQI of `count` messages in `folder`; kToCaller of them,
// spread evenly over the base, to the caller.
void WriteBase(const std::string& folder, int count) {
  std::vector<fixtures::SquishMsg> msgs(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    fixtures::SquishMsg& m = msgs[static_cast<size_t>(i)];
    m.to = kAddressees[i % (sizeof kAddressees / sizeof *kAddressees)];
    m.from = "Some Writer";
    m.subject = "Nothing for the caller";
    m.control = "\x01MSGID: 2:250/10 " + std::to_string(10000000 + i);
    m.text = "A line of text.\rAnother one.\r";
  }
  for (int k = 0; k < kToCaller; ++k) {
    fixtures::SquishMsg& m =
        msgs[static_cast<size_t>((2 * static_cast<int64_t>(k) + 1) * count / (2 * kToCaller))];
    m.to = "John Doe";
    m.subject = "For the caller";
  }
  fixtures::WriteSquishBase(folder, "general", msgs);
}

data::AreaRecord SquishArea(const std::string& base) {
  data::AreaRecord a;
  a.Name = "Squish general";
  a.BaseType = 4;
  a.Kind = 1;
  a.Path = base;
  a.WriteLevel = 255;
  return a;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

uint32_t Long(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Reads NAME.SQI in 64 KiB blocks, compares each record's hash with those of
// the caller's three names and, for a match, reads the frame's header and
// XMSG to compare the addressee; returns the seconds taken.
double PlainLoop(const std::string& base, int* matches) {
  static const char* const kNames[] = {"Johnny", "John Doe", "Jd"};
  uint32_t hashes[3];
  for (int k = 0; k < 3; ++k) hashes[k] = fixtures::SquishHash(kNames[k]);
  auto start = Clock::now();
  const int index = open((base + ".sqi").c_str(), O_RDONLY);
  const int data = open((base + ".sqd").c_str(), O_RDONLY);
  if (index < 0 || data < 0) return 0;
  constexpr size_t kRecord = 12;
  constexpr size_t kBlock = 65536 / kRecord * kRecord;
  std::vector<uint8_t> block(kBlock);
  uint8_t frame[28 + 238];
  int found = 0;
  for (;;) {
    const ssize_t got = read(index, block.data(), kBlock);
    if (got <= 0) break;
    for (size_t at = 0; at + kRecord <= static_cast<size_t>(got); at += kRecord) {
      const uint8_t* r = block.data() + at;
      const uint32_t hash = Long(r + 8) & 0x7FFFFFFFu;
      if (hash != hashes[0] && hash != hashes[1] && hash != hashes[2]) continue;
      if (pread(data, frame, sizeof frame, Long(r)) != static_cast<ssize_t>(sizeof frame)) continue;
      const char* to = reinterpret_cast<const char*>(frame + 28 + 40);
      for (const char* name : kNames) {
        if (strncmp(to, name, 36) == 0) {
          ++found;
          break;
        }
      }
    }
  }
  close(index);
  close(data);
  *matches = found;
  return Seconds(start);
}

// A door in process over one Squish area of `count` messages, timed through
// quick scans, and the plain loop over the same files.
class BaseTiming {
 public:
  explicit BaseTiming(int count) : base_(h_.dir.Path("sq/general")) {
    h_.fs.set_recording(false);
    h_.StartCaller();
    h_.dir.MakeDir("sq");
    WriteBase(h_.dir.Path("sq"), count);
    fixtures::WriteVeltorDat(h_.dir.path(), {SquishArea(base_)}, "veltor.dat");
    h_.v.setup.config.work_dir = h_.dir.path() + "/";
    h_.v.setup.config.area_dir = h_.dir.path() + "/";
    h_.v.caller.user.Handle = "Johnny";
    h_.v.caller.user.FullName = "John Doe";
    h_.v.caller.other_name = "Jd";
    h_.v.caller.user.UserNumber = 1;
  }
  // Each message offered passed over (N); the last-read pointer stays 0, as
  // the entry is written back to 0 after each run.
  double Scan() {
    h_.line.clear_received();
    h_.line.Keys(std::string(kToCaller, 'n'));
    double t = 0;
    auto out = h_.Run([&] {
      auto start = Clock::now();
      fixtures::SquishScan(h_.v, readers::ScanKind::kQuick);
      t = Seconds(start);
    });
    const size_t offered = Occurrences(out.received, kReadQuestion);
    if (out.ended || !h_.line.exhausted() || offered != kToCaller) {
      BadRun("the quick scan did not end normally (code %d, %zu offered)\n", out.code, offered);
    }
    fixtures::WriteSquishLastRead(h_.dir.Path("sq"), "general.sql", {0, 0});
    return t;
  }
  double Loop() {
    int matches = 0;
    const double t = PlainLoop(base_, &matches);
    if (matches != kToCaller) BadRun("the plain loop found %d matches\n", matches);
    return t;
  }

 private:
  fixtures::DoorHarness h_;
  std::string base_;
};

// Runs the real door's quick scan over a base of 100,000 messages and returns
// its peak resident memory in KiB; -1 when the door did not run the scan to
// its end.
long DoorPeakKiB() {
  fixtures::BbsDir dir;
  dir.MakeDir("sq");
  dir.MakeDir("work");
  dir.MakeDir("data");
  // Linux keeps a process's peak across fork and exec: the base is written by
  // a child of its own, so this process stays small when it starts the door.
  const pid_t writer = fork();
  if (writer == 0) {
    WriteBase(dir.Path("sq"), 100000);
    _exit(0);
  }
  int written = 0;
  if (writer < 0 || waitpid(writer, &written, 0) != writer || written != 0) return -1;
  fixtures::WriteVeltorCfg(dir.path(), {"work", "data", "data", "0"});
  data::UserRecord sysop;
  sysop.Handle = "Sam Sysop";
  sysop.FullName = "Sam Sysop";
  data::UserRecord u;
  u.Handle = "Johnny";
  u.FullName = "John Doe";
  u.UserNumber = 1;
  fixtures::WriteUserLst(dir.Path("data"), std::vector<data::UserRecord>{sysop, u});
  fixtures::WriteVeltorDat(dir.Path("data"), {SquishArea(dir.Path("sq/general"))}, "VELTOR.DAT");
  dir.WriteDropFile(1, fixtures::DropFile{});

  const std::string keys = "a" + std::string(kToCaller, 'n') + " q";
  int in[2];
  if (pipe(in) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    close(in[0]);
    close(in[1]);
    int out_fd = open(dir.Path("caller.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(out_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    if (chdir(dir.path().c_str()) != 0) _exit(250);
    execl(VELTOR_BIN, "veltor", "1", static_cast<char*>(nullptr));
    _exit(251);
  }
  close(in[0]);
  for (size_t done = 0; done < keys.size();) {
    const ssize_t put = write(in[1], keys.data() + done, keys.size() - done);
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  close(in[1]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) return -1;
  const std::string log = dir.Read("vltr1.log");
  const std::string seen = dir.Read("caller.out");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      log.find("Did Quick New Msg Scan") == std::string::npos ||
      Occurrences(seen, kReadQuestion) != kToCaller) {
    std::fprintf(stderr, "the door ended with status %d; its log:\n%s\n", status, log.c_str());
    return -1;
  }
  return usage.ru_maxrss;
}

int g_falls_short = 0;

const char* Verdict(bool met) {
  if (!met) ++g_falls_short;
  return met ? "pass" : "falls short";
}

}  // namespace

int main() {
  // First, while this process is small (see DoorPeakKiB).
  const long peak = DoorPeakKiB();
  const long peak_goal = 8 * 1024;

  // The fixed part of a scan (VELTOR.DAT, the base opened, the last-read
  // entry read and written, the offers), shown beside the figures: a base of
  // as many messages as are offered.
  double fixed = 1e30;
  {
    BaseTiming tiny(kToCaller);
    for (int round = 0; round < 25; ++round) fixed = std::min(fixed, tiny.Scan());
  }
  BaseTiming large_base(100000);
  BaseTiming small_base(50000);
  large_base.Scan();  // warm the caches
  small_base.Scan();
  // Rounds alternate between the two bases and the loop, so a busy machine
  // slows all of them alike; the best of each counts.
  double large_scan = 1e30, large_loop = 1e30, small_scan = 1e30, small_loop = 1e30;
  for (int round = 0; round < 25; ++round) {
    large_scan = std::min(large_scan, large_base.Scan());
    large_loop = std::min(large_loop, large_base.Loop());
    small_scan = std::min(small_scan, small_base.Scan());
    small_loop = std::min(small_loop, small_base.Loop());
  }
  const double ratio = large_scan / large_loop;
  const double growth = large_scan / small_scan;

  std::printf(
      "100,000 messages, %d to the caller: quick scan %.2f ms, plain 64 KiB loop %.2f ms, "
      "ratio %.2f (goal <= 1.30): %s\n",
      kToCaller, large_scan * 1e3, large_loop * 1e3, ratio, Verdict(ratio <= 1.3));
  std::printf("50,000 messages: quick scan %.2f ms, plain 64 KiB loop %.2f ms, ratio %.2f\n",
              small_scan * 1e3, small_loop * 1e3, small_scan / small_loop);
  std::printf("growth 50,000 -> 100,000 messages: %.2fx (goal <= 2.10): %s\n", growth,
              Verdict(growth <= 2.1));
  std::printf(
      "a scan's fixed part (a base of %d messages, all offered): %.2f ms; the 50,000 messages "
      "more cost the scan %.2f ms, the loop %.2f ms (%.2fx)\n",
      kToCaller, fixed * 1e3, (large_scan - small_scan) * 1e3, (large_loop - small_loop) * 1e3,
      (large_scan - small_scan) / (large_loop - small_loop));
  std::printf("door peak memory during the quick scan of 100,000: %ld KiB (goal < %ld KiB): %s\n",
              peak, peak_goal, Verdict(peak > 0 && peak < peak_goal));
  std::printf("runs where a scan misbehaved: %d (goal 0): %s\n", g_bad_runs,
              Verdict(g_bad_runs == 0));
  std::printf("%s\n", g_falls_short == 0 ? "all goals met" : "GOALS NOT MET");
  return g_falls_short == 0 ? 0 : 1;
}
