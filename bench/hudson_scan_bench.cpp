// Timing of the quick Hudson scan over a base whose MSGTOIDX.BBS holds 65,535
// records, none to the caller, against a plain loop that reads the file in
// 64 KiB blocks and applies the same name test (proper-cased comparison) to
// every record; how the scan grows from 32,768 to 65,535 records; the detailed
// scan of bases of 32,768 and 65,535 messages offering 2,000 messages to the
// caller, each read (Y, then C); and the real door's peak memory while it runs
// either scan over the large base.
//
// Goals: quick scan within 1.3x of the loop; 65,535 records at most 2.1x of
// 32,768; a message read costing the same at both sizes (within 1.3x), the
// detailed scan with its reads at 65,535 messages at most 2.1x of 32,768; peak
// memory of the door during either scan under 8 MiB.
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

#include "bench_support.h"
#include "data/area_record.h"
#include "fixtures/door_harness.h"
#include "fixtures/host_files.h"
#include "fixtures/hudson_files.h"
#include "fixtures/scans.h"

namespace {

using bench::BadRun;
using bench::Clock;
using bench::g_bad_runs;
using bench::g_falls_short;
using bench::kAddressees;
using bench::Seconds;
using bench::Verdict;

constexpr int kBoards = 5;
// Messages to the caller in the bases of the detailed scan.
constexpr int kCallersMessages = 2000;

// A base of `count` messages on boards 1 to 5; `to_caller` of them, spread
// evenly over the base, are addressed to the caller, the others to nobody he
// is called.
void WriteBase(const std::string& dir, int count, int to_caller = 0) {
  std::vector<fixtures::HudsonMsg> msgs(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    fixtures::HudsonMsg& m = msgs[static_cast<size_t>(i)];
    m.to = kAddressees[i % (sizeof kAddressees / sizeof *kAddressees)];
    m.from = "Some Writer";
    m.subject = "Nothing for the caller";
    m.board = static_cast<uint8_t>(1 + i % kBoards);
    m.text = "A line of text.\r";
  }
  for (int k = 0; k < to_caller; ++k) {
    fixtures::HudsonMsg& m =
        msgs[static_cast<size_t>((2 * static_cast<int64_t>(k) + 1) * count / (2 * to_caller))];
    m.to = "John Doe";
    m.subject = "For the caller";
    m.text = "Hello John,\rA message for you, in three lines.\rSome Writer\r";
  }
  fixtures::WriteHudsonBase(dir, msgs);
}

// VELTOR.DAT: the base's boards as areas every caller may read.
void WriteAreas(const std::string& folder, const std::string& base_dir, const char* name) {
  std::vector<data::AreaRecord> areas;
  for (int b = 1; b <= kBoards; ++b) {
    data::AreaRecord a;
    a.Name = "Hudson board " + std::to_string(b);
    a.BaseType = 2;
    a.Kind = 1;
    a.Board = static_cast<uint8_t>(b);
    a.Path = base_dir;
    a.WriteLevel = 255;
    areas.push_back(a);
  }
  fixtures::WriteVeltorDat(folder, areas, name);
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

constexpr char kReadQuestion[] = "Would you like to read this message?";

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
    h_.v.caller.user.Handle = "Johnny";
    h_.v.caller.user.FullName = "John Doe";
    h_.v.caller.other_name = "Jd";
    h_.v.caller.user.UserNumber = 1;
  }
  double Scan() {
    h_.line.Keys("n");  // the last-read question
    auto start = Clock::now();
    auto out = h_.Run([&] { fixtures::hudson_quick_scan(h_.v); });
    const double t = Seconds(start);
    if (out.ended || !h_.line.exhausted())
      BadRun("the scan did not end normally (code %d)\n", out.code);
    return t;
  }
  double Loop() {
    int matches = 0;
    const double t = PlainLoop(base_ + "/MSGTOIDX.BBS", &matches);
    if (matches != 0) BadRun("the plain loop found %d matches\n", matches);
    return t;
  }

 private:
  fixtures::DoorHarness h_;
  std::string base_;
};

// A door in process over one base of `count` messages, 2,000 of them to the
// caller, timed through detailed scans.
class DetailedTiming {
 public:
  explicit DetailedTiming(int count) : base_(h_.dir.Path("hudson")) {
    h_.fs.set_recording(false);
    h_.StartCaller();
    h_.dir.MakeDir("hudson");
    WriteBase(base_, count, kCallersMessages);
    fixtures::WriteVeltorCfg(h_.dir.path(),
                             {h_.dir.path(), h_.dir.path(), h_.dir.path(), "1", base_});
    WriteAreas(h_.dir.path(), base_, "veltor.dat");
    h_.v.caller.user.Handle = "Johnny";
    h_.v.caller.user.FullName = "John Doe";
    h_.v.caller.other_name = "Jd";
    h_.v.caller.user.UserNumber = 1;
  }
  // Each offered message read: Y, then C at the read command prompt.
  double ScanReading() { return Scan("yc"); }
  // Each offered message passed over: N.
  double ScanOffering() { return Scan("n"); }

 private:
  double Scan(const std::string& answer) {
    std::string keys;
    for (int k = 0; k < kCallersMessages; ++k) keys += answer;
    keys += 'n';  // the last-read question
    h_.line.clear_received();
    h_.line.Keys(keys);
    double t = 0;
    auto out = h_.Run([&] {
      auto start = Clock::now();
      fixtures::hudson_detailed_scan(h_.v);
      t = Seconds(start);
    });
    const size_t offered = Occurrences(out.received, kReadQuestion);
    if (out.ended || !h_.line.exhausted() || offered != kCallersMessages) {
      BadRun("the detailed scan did not end normally (code %d, %zu offered)\n", out.code, offered);
    }
    return t;
  }

  fixtures::DoorHarness h_;
  std::string base_;
};

// Runs the real door with `keys` over a 65,535-message base (`to_caller` of
// its messages to the caller) and returns its peak resident memory in KiB; -1
// when the door did not run the command to its end (its log says `logged`,
// the caller saw the last-read question and `offered` read questions).
long DoorPeakKiB(const std::string& keys, int to_caller, const char* logged, size_t offered) {
  fixtures::BbsDir dir;
  for (const char* d : {"hudson", "work", "data"}) dir.MakeDir(d);
  if (!bench::InChild([&] { WriteBase(dir.Path("hudson"), 65535, to_caller); })) return -1;
  bench::LayOutCaller(dir, {"work", "data", "data", "1", dir.Path("hudson")});
  WriteAreas(dir.Path("data"), dir.Path("hudson"), "VELTOR.DAT");
  const bench::DoorEnd end = bench::RunDoor(dir, keys);
  if (!end.Normal() || end.log.find(logged) == std::string::npos ||
      end.seen.find("Update your lastread pointers") == std::string::npos ||
      Occurrences(end.seen, kReadQuestion) != offered) {
    std::fprintf(stderr, "the door ended with status %d; its log:\n%s\n", end.status,
                 end.log.c_str());
    return -1;
  }
  return end.peak_kib;
}

}  // namespace

int main() {
  // First, while this process is small (see DoorPeakKiB). The quick scan: A,
  // the last-read question, the closing key, Q. The detailed scan: D, Y and C
  // for each message, the last-read question, the closing key, Q.
  const long quick_peak = DoorPeakKiB("an q", 0, "Did Quick New Msg Scan", 0);
  std::string detailed_keys = "d";
  for (int k = 0; k < kCallersMessages; ++k) detailed_keys += "yc";
  detailed_keys += "n q";
  const long detailed_peak =
      DoorPeakKiB(detailed_keys, kCallersMessages, "Did Detailed New Msg Scan", kCallersMessages);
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

  DetailedTiming large_detailed(65535);
  DetailedTiming small_detailed(32768);
  large_detailed.ScanReading();  // warm the caches
  small_detailed.ScanReading();
  double large_reading = 1e30, large_offering = 1e30;
  double small_reading = 1e30, small_offering = 1e30;
  for (int round = 0; round < 5; ++round) {
    large_reading = std::min(large_reading, large_detailed.ScanReading());
    large_offering = std::min(large_offering, large_detailed.ScanOffering());
    small_reading = std::min(small_reading, small_detailed.ScanReading());
    small_offering = std::min(small_offering, small_detailed.ScanOffering());
  }
  // A message read costs what answering Y and C adds to answering N.
  const double large_read = (large_reading - large_offering) / kCallersMessages;
  const double small_read = (small_reading - small_offering) / kCallersMessages;
  const double read_ratio = large_read / small_read;
  const double detailed_growth = large_reading / small_reading;

  std::printf(
      "65,535 records: quick scan %.2f ms, plain 64 KiB loop %.2f ms, ratio %.2f"
      " (goal <= 1.30): %s\n",
      large.scan * 1e3, large.loop * 1e3, ratio, Verdict(ratio <= 1.3));
  std::printf("32,768 records: quick scan %.2f ms, plain 64 KiB loop %.2f ms, ratio %.2f\n",
              small.scan * 1e3, small.loop * 1e3, small.scan / small.loop);
  std::printf("growth 32,768 -> 65,535 records: %.2fx (goal <= 2.10): %s\n", growth,
              Verdict(growth <= 2.1));
  std::printf(
      "detailed scan, %d messages offered and read (Y, C): 65,535 messages %.1f ms, "
      "32,768 messages %.1f ms\n",
      kCallersMessages, large_reading * 1e3, small_reading * 1e3);
  std::printf("detailed scan, the same messages offered and passed over (N): %.1f ms, %.1f ms\n",
              large_offering * 1e3, small_offering * 1e3);
  std::printf(
      "a message read: %.1f us at 65,535 messages, %.1f us at 32,768, ratio %.2f"
      " (goal: the same, within 1.30): %s\n",
      large_read * 1e6, small_read * 1e6, read_ratio, Verdict(read_ratio > 0 && read_ratio <= 1.3));
  std::printf("growth of the detailed scan with reads 32,768 -> 65,535: %.2fx (goal <= 2.10): %s\n",
              detailed_growth, Verdict(detailed_growth <= 2.1));
  std::printf("door peak memory during the quick scan of 65,535: %ld KiB (goal < %ld KiB): %s\n",
              quick_peak, peak_goal, Verdict(quick_peak > 0 && quick_peak < peak_goal));
  std::printf(
      "door peak memory during the detailed scan of 65,535 with %d reads: %ld KiB"
      " (goal < %ld KiB): %s\n",
      kCallersMessages, detailed_peak, peak_goal,
      Verdict(detailed_peak > 0 && detailed_peak < peak_goal));
  std::printf("runs where a scan misbehaved: %d (goal 0): %s\n", g_bad_runs,
              Verdict(g_bad_runs == 0));
  std::printf("%s\n", g_falls_short == 0 ? "all goals met" : "GOALS NOT MET");
  return g_falls_short == 0 ? 0 : 1;
}
