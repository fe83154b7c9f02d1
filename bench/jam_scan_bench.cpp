// Timing of the quick scan of a JAM area of 100,000 messages, five of them to
// the caller and his pointer at 0, run as the main menu runs it (the scan
// table's walk over VELTOR.DAT), against a plain loop that reads the .jdx in
// 64 KiB blocks, compares each record's name CRC with the CRCs of the
// caller's names and reads only the headers that match; how the scan grows
// from 50,000 to 100,000 messages; and the real door's peak memory while it
// runs the scan over the large area.
//
// Goals: quick scan within 1.3x of the loop; 100,000 messages at most 2.1x of
// 50,000; peak memory of the door during the scan under 8 MiB. Beside them,
// for the reading of the figures: the scan of an area of 1,000 messages with
// the same offers (what the scan costs beside its walk over the index), and
// the walk alone against the loop alone (the large area's time less the
// small one's, for each).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/area_record.h"
#include "fixtures/door_harness.h"
#include "fixtures/host_files.h"
#include "fixtures/jam_files.h"
#include "readers/scan_table.h"

namespace {

using bench::BadRun;
using bench::Clock;
using bench::g_bad_runs;
using bench::g_falls_short;
using bench::kAddressees;
using bench::Seconds;
using bench::Verdict;

constexpr int kToCaller = 5;
constexpr int kLarge = 100000;
constexpr int kSmall = 50000;
// An area whose index is read in one block: what the scan costs beside its
// walk over the index (opening the area, its numbers, the offers, the
// last-read record).
constexpr int kTiny = 1000;

// A base of `count` messages, kToCaller of them (spread evenly) to the caller.
void WriteBase(const std::string& folder, int count) {
  std::vector<fixtures::JamMsg> msgs(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    fixtures::JamMsg& m = msgs[static_cast<size_t>(i)];
    m.to = kAddressees[i % (sizeof kAddressees / sizeof *kAddressees)];
    m.from = "Some Writer";
    m.subject = "Nothing for the caller";
    m.msgid = "2:250/20 " + std::to_string(10000000 + i);
    m.text = "A line of text.\r";
  }
  for (int k = 0; k < kToCaller; ++k) {
    fixtures::JamMsg& m = msgs[static_cast<size_t>((2 * k + 1) * count / (2 * kToCaller))];
    m.to = "John Doe";
    m.subject = "For the caller";
  }
  fixtures::WriteJamBase(folder, "general", msgs);
}

// The caller's last-read record at 0, as each round starts.
void ResetLastRead(const std::string& folder) {
  const fixtures::Bytes jlr =
      fixtures::JamLastReadBytes({{fixtures::JamNameCrc("John Doe"), 1, 0, 0}});
  fixtures::WriteFile(folder, "general.jlr", jlr);
}

void WriteArea(const std::string& folder, const std::string& base, const char* name) {
  data::AreaRecord a;
  a.Name = "A JAM area";
  a.BaseType = 3;
  a.Kind = 2;
  a.Path = base;
  a.WriteLevel = 255;
  fixtures::WriteVeltorDat(folder, {a}, name);
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

constexpr char kReadQuestion[] = "Would you like to read this message?";

uint32_t LittleLong(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Reads the .jdx in 64 KiB blocks, compares each record's CRC with those of
// the caller's three names and reads each matching header (4 KiB at its
// offset); the seconds taken.
double PlainLoop(const std::string& base, int* matches) {
  const uint32_t crcs[] = {fixtures::JamNameCrc("Johnny"), fixtures::JamNameCrc("John Doe"),
                           fixtures::JamNameCrc("Jd")};
  auto start = Clock::now();
  const int index = open((base + ".jdx").c_str(), O_RDONLY);
  const int headers = open((base + ".jhr").c_str(), O_RDONLY);
  if (index < 0 || headers < 0) return 0;
  std::vector<uint8_t> block(65536), header(4096);
  int found = 0;
  for (;;) {
    const ssize_t got = read(index, block.data(), block.size());
    if (got <= 0) break;
    for (size_t at = 0; at + 8 <= static_cast<size_t>(got); at += 8) {
      const uint32_t crc = LittleLong(block.data() + at);
      if (crc != crcs[0] && crc != crcs[1] && crc != crcs[2]) continue;
      if (pread(headers, header.data(), header.size(), LittleLong(block.data() + at + 4)) > 0) {
        ++found;
      }
    }
  }
  close(index);
  close(headers);
  *matches = found;
  return Seconds(start);
}

// A door in process over one JAM area of `count` messages.
class AreaTiming {
 public:
  explicit AreaTiming(int count) : folder_(h_.dir.Path("jam")) {
    h_.fs.set_recording(false);
    h_.StartCaller();
    h_.dir.MakeDir("jam");
    WriteBase(folder_, count);
    fixtures::WriteVeltorCfg(h_.dir.path(), {h_.dir.path(), h_.dir.path(), h_.dir.path(), "0"});
    WriteArea(h_.dir.path(), folder_ + "/general", "veltor.dat");
    h_.v.caller.user.Handle = "Johnny";
    h_.v.caller.user.FullName = "John Doe";
    h_.v.caller.other_name = "Jd";
    h_.v.caller.user.UserNumber = 1;
    h_.v.setup.start_dir = h_.dir.path();
    h_.v.setup.config.work_dir = h_.dir.path() + "/";
    h_.v.setup.config.area_dir = h_.dir.path() + "/";
  }
  double Scan() {
    ResetLastRead(folder_);
    h_.line.clear_received();
    h_.line.Keys(std::string(kToCaller, 'n'));
    double t = 0;
    auto out = h_.Run([&] {
      auto start = Clock::now();
      readers::run_scans(h_.v, readers::ScanKind::kQuick);
      t = Seconds(start);
    });
    const size_t offered = Occurrences(out.received, kReadQuestion);
    if (out.ended || !h_.line.exhausted() || offered != kToCaller) {
      BadRun("the quick scan did not end normally (code %d, %zu offered)\n", out.code, offered);
    }
    return t;
  }
  double Loop() {
    int matches = 0;
    const double t = PlainLoop(folder_ + "/general", &matches);
    if (matches != kToCaller) BadRun("the plain loop found %d matches\n", matches);
    return t;
  }

 private:
  fixtures::DoorHarness h_;
  std::string folder_;
};

// The real door's quick scan over a 100,000-message area; its peak resident
// memory in KiB, -1 when it did not run the scan to its end.
long DoorPeakKiB() {
  fixtures::BbsDir dir;
  for (const char* d : {"jam", "work", "data"}) dir.MakeDir(d);
  if (!bench::InChild([&] { WriteBase(dir.Path("jam"), kLarge); })) return -1;
  ResetLastRead(dir.Path("jam"));
  bench::LayOutCaller(dir, {"work", "data", "data", "0"});
  WriteArea(dir.Path("data"), dir.Path("jam/general"), "VELTOR.DAT");
  // A, N for each offer, the closing key, Q.
  std::string keys = "a";
  keys.append(kToCaller, 'n');
  keys += " q";
  const bench::DoorEnd end = bench::RunDoor(dir, keys);
  if (!end.Normal() ||
      end.seen.find("Quick New Message Scan now completed.") == std::string::npos ||
      Occurrences(end.seen, kReadQuestion) != kToCaller) {
    std::fprintf(stderr, "the door ended with status %d; its log:\n%s\n", end.status,
                 end.log.c_str());
    return -1;
  }
  return end.peak_kib;
}

}  // namespace

int main() {
  const long peak = DoorPeakKiB();  // first, while this process is small
  const long peak_goal = 8 * 1024;

  AreaTiming large_area(kLarge);
  AreaTiming small_area(kSmall);
  AreaTiming tiny_area(kTiny);
  large_area.Scan();  // warm the caches
  small_area.Scan();
  tiny_area.Scan();
  // Rounds alternate between the two areas and the loop, so a busy machine
  // slows all of them alike; the best of each counts.
  double large_scan = 1e30, large_loop = 1e30, small_scan = 1e30, small_loop = 1e30;
  double tiny_scan = 1e30, tiny_loop = 1e30;
  for (int round = 0; round < 25; ++round) {
    tiny_scan = std::min(tiny_scan, tiny_area.Scan());
    tiny_loop = std::min(tiny_loop, tiny_area.Loop());
    large_scan = std::min(large_scan, large_area.Scan());
    large_loop = std::min(large_loop, large_area.Loop());
    small_scan = std::min(small_scan, small_area.Scan());
    small_loop = std::min(small_loop, small_area.Loop());
  }
  const double ratio = large_scan / large_loop;
  const double growth = large_scan / small_scan;

  std::printf(
      "JAM area of 100,000 messages, %d to the caller, last read 0: quick scan %.2f ms, plain "
      "64 KiB .jdx loop %.2f ms, ratio %.2f (goal <= 1.30): %s\n",
      kToCaller, large_scan * 1e3, large_loop * 1e3, ratio, Verdict(ratio <= 1.3));
  std::printf("50,000 messages: quick scan %.2f ms, plain loop %.2f ms, ratio %.2f\n",
              small_scan * 1e3, small_loop * 1e3, small_scan / small_loop);
  std::printf("growth 50,000 -> 100,000 messages: %.2fx (goal <= 2.10): %s\n", growth,
              Verdict(growth <= 2.1));
  std::printf(
      "%d messages (the same offers): quick scan %.2f ms, plain loop %.2f ms; the walk over "
      "the rest of the index, 100,000 less %d: scan %.2f ms, loop %.2f ms, ratio %.2f\n",
      kTiny, tiny_scan * 1e3, tiny_loop * 1e3, kTiny, (large_scan - tiny_scan) * 1e3,
      (large_loop - tiny_loop) * 1e3, (large_scan - tiny_scan) / (large_loop - tiny_loop));
  std::printf("door peak memory during the quick scan of 100,000: %ld KiB (goal < %ld KiB): %s\n",
              peak, peak_goal, Verdict(peak > 0 && peak < peak_goal));
  std::printf("runs where a scan misbehaved: %d (goal 0): %s\n", g_bad_runs,
              Verdict(g_bad_runs == 0));
  std::printf("%s\n", g_falls_short == 0 ? "all goals met" : "GOALS NOT MET");
  return g_falls_short == 0 ? 0 : 1;
}
