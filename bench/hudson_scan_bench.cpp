// Timing of the quick Hudson scan over a base whose MSGTOIDX.BBS holds 65,535
// records, none to the caller, against a plain loop that reads the file in
// 64 KiB blocks and applies the same name test (proper-cased comparison) to
// every record; how the scan grows from 32,768 to 65,535 records; and the real
// door's peak memory while it scans the large base.
//
// Goals: scan within 1.3x of the loop; 65,535 records at most 2.1x of 32,768;
// peak memory of the door under 8 MiB.
#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/door_harness.h"
#include "fixtures/host_files.h"
#include "fixtures/hudson_files.h"
#include "readers/hudson_scans.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Addressees of usual lengths, none of them the caller's names.
const char* const kAddressees[] = {
    "All",        "Somebody Else", "Alexandra Longname-Smithson", "SYSOP",
    "mary major", "Bob Jones",     "Christopher Wellington"};

void WriteBase(const std::string& dir, int count) {
  std::vector<fixtures::HudsonMsg> msgs(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    fixtures::HudsonMsg& m = msgs[static_cast<size_t>(i)];
    m.to = kAddressees[i % (sizeof kAddressees / sizeof *kAddressees)];
    m.from = "Some Writer";
    m.subject = "Nothing for the caller";
    m.board = static_cast<uint8_t>(1 + i % 5);
    m.text = "A line of text.\r";
  }
  fixtures::WriteHudsonBase(dir, msgs);
}

// The door's proper-casing, written out for the plain loop.
size_t ProperCase(const uint8_t* in, size_t n, char* out) {
  bool capital = true;
  for (size_t i = 0; i < n; ++i) {
    char c = static_cast<char>(in[i]);
    if (c >= 'a' && c <= 'z' && capital)
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z' && !capital)
      c = static_cast<char>(c - 'A' + 'a');
    capital = c == ' ' || c == '-';
    out[i] = c;
  }
  return n;
}

// Reads MSGTOIDX.BBS in 64 KiB blocks and tests each record's addressee for
// the caller's three names; returns the seconds taken.
double PlainLoop(const std::string& file, int* matches) {
  static const char* const kNames[] = {"Johnny", "John Doe", "Jd"};
  const size_t name_length[] = {6, 8, 2};
  auto start = Clock::now();
  const int fd = open(file.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  constexpr size_t kRecord = 36;
  constexpr size_t kBlock = 65536 / kRecord * kRecord;
  std::vector<uint8_t> block(kBlock);
  int found = 0;
  for (;;) {
    ssize_t got = read(fd, block.data(), kBlock);
    if (got <= 0) break;
    for (size_t at = 0; at + kRecord <= static_cast<size_t>(got); at += kRecord) {
      const uint8_t* r = block.data() + at;
      char text[36];
      const size_t n = ProperCase(r + 1, std::min<size_t>(r[0], 35), text);
      for (int k = 0; k < 3; ++k) {
        if (memmem(text, n, kNames[k], name_length[k]) != nullptr) {
          ++found;
          break;
        }
      }
    }
  }
  close(fd);
  *matches = found;
  return Seconds(start);
}

struct Times {
  double scan = 0;
  double loop = 0;
};

// A door in process over one base of `count` records, timed through quick
// scans, and the plain loop over the same file.
class BaseTiming {
 public:
  explicit BaseTiming(int count) : base_(h_.dir.Path("hudson")) {
    h_.fs.set_recording(false);
    h_.StartCaller();
    h_.dir.MakeDir("hudson");
    WriteBase(base_, count);
    fixtures::WriteVeltorCfg(h_.dir.path(),
                             {h_.dir.path(), h_.dir.path(), h_.dir.path(), "1", base_});
    fixtures::WriteVeltorDat(h_.dir.path(), {}, "veltor.dat");
    h_.v.user.Handle = "Johnny";
    h_.v.user.FullName = "John Doe";
    h_.v.other_name = "Jd";
    h_.v.user.UserNumber = 1;
  }
  double Scan() {
    h_.line.Keys("n");  // the last-read question
    auto start = Clock::now();
    auto out = h_.Run([&] { readers::hudson_quick_scan(h_.v); });
    const double t = Seconds(start);
    if (out.ended || !h_.line.exhausted())
      std::fprintf(stderr, "the scan did not end normally (code %d)\n", out.code);
    return t;
  }
  double Loop() {
    int matches = 0;
    const double t = PlainLoop(base_ + "/MSGTOIDX.BBS", &matches);
    if (matches != 0) std::fprintf(stderr, "the plain loop found %d matches\n", matches);
    return t;
  }

 private:
  fixtures::DoorHarness h_;
  std::string base_;
};

// Runs the real door through a quick scan of a 65,535-message base and returns
// its peak resident memory in KiB.
long DoorPeakKiB() {
  fixtures::BbsDir dir;
  dir.MakeDir("hudson");
  dir.MakeDir("work");
  dir.MakeDir("data");
  // Linux keeps a process's peak across fork and exec: the base is written by
  // a child of its own, so this process stays small when it starts the door.
  const pid_t writer = fork();
  if (writer == 0) {
    WriteBase(dir.Path("hudson"), 65535);
    _exit(0);
  }
  int written = 0;
  if (writer < 0 || waitpid(writer, &written, 0) != writer || written != 0) return -1;
  fixtures::WriteVeltorCfg(dir.path(), {"work", "data", "data", "1", dir.Path("hudson")});
  data::UserRecord sysop;
  sysop.Handle = "Sam Sysop";
  sysop.FullName = "Sam Sysop";
  data::UserRecord u;
  u.Handle = "Johnny";
  u.FullName = "John Doe";
  u.UserNumber = 1;
  fixtures::WriteUserLst(dir.Path("data"), std::vector<data::UserRecord>{sysop, u});
  fixtures::WriteVeltorDat(dir.Path("data"), {});
  dir.WriteDropFile(1, fixtures::DropFile{});

  // A, the last-read question, the closing key, Q.
  const std::string keys = "an q";
  int in[2];
  if (pipe(in) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    close(in[0]);
    close(in[1]);
    // What the caller sees goes to a file, to tell that the scan ran.
    int out_fd = open(dir.Path("caller.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(out_fd, STDOUT_FILENO);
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
  const std::string log = dir.Read("vltr1.log");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      log.find("Did Quick New Msg Scan") == std::string::npos ||
      dir.Read("caller.out").find("Update your lastread pointers") == std::string::npos) {
    std::fprintf(stderr, "the door ended with status %d; its log:\n%s\n", status, log.c_str());
    return -1;
  }
  return usage.ru_maxrss;
}

const char* Verdict(bool met) { return met ? "pass" : "falls short"; }

}  // namespace

int main() {
  // First, while this process is small (see DoorPeakKiB).
  const long peak = DoorPeakKiB();
  const long peak_goal = 8 * 1024;

  BaseTiming large_base(65535);
  BaseTiming small_base(32768);
  large_base.Scan();  // warm the caches
  small_base.Scan();
  // Rounds alternate between the two bases and the loop, so a busy machine
  // slows all of them alike; the best of each counts.
  Times large, small;
  large.scan = large.loop = small.scan = small.loop = 1e30;
  for (int round = 0; round < 25; ++round) {
    large.scan = std::min(large.scan, large_base.Scan());
    large.loop = std::min(large.loop, large_base.Loop());
    small.scan = std::min(small.scan, small_base.Scan());
    small.loop = std::min(small.loop, small_base.Loop());
  }
  const double ratio = large.scan / large.loop;
  const double growth = large.scan / small.scan;

  std::printf(
      "65,535 records: quick scan %.2f ms, plain 64 KiB loop %.2f ms, ratio %.2f"
      " (goal <= 1.30): %s\n",
      large.scan * 1e3, large.loop * 1e3, ratio, Verdict(ratio <= 1.3));
  std::printf("32,768 records: quick scan %.2f ms, plain 64 KiB loop %.2f ms, ratio %.2f\n",
              small.scan * 1e3, small.loop * 1e3, small.scan / small.loop);
  std::printf("growth 32,768 -> 65,535 records: %.2fx (goal <= 2.10): %s\n", growth,
              Verdict(growth <= 2.1));
  std::printf("door peak memory during the quick scan of 65,535: %ld KiB (goal < %ld KiB): %s\n",
              peak, peak_goal, Verdict(peak > 0 && peak < peak_goal));
  const bool ok = ratio <= 1.3 && growth <= 2.1 && peak > 0 && peak < peak_goal;
  std::printf("%s\n", ok ? "all goals met" : "GOALS NOT MET");
  return ok ? 0 : 1;
}
