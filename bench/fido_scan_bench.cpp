// The Fido scan benchmark: the detailed scan over large areas, in process and
// with the real door on a pseudo-terminal as a caller's line, side by side with
// the floor (a plain C loop that opens, reads and closes every message file
// once); reading every offered message; a scan that offers 2,000 messages; the
// write calls to the caller's line per offered message; the real door's peak
// memory; its start to the main menu; and a quick scan over a VELTOR.DAT of
// many areas, most of them empty or missing, against a plain loop over the
// same folders. Each figure is printed with its goal and "pass" or "falls
// short".
//
//   fido_scan_bench          areas of 10,000 and 20,000 messages, 20,000 areas
//                            (under a minute)
//   fido_scan_bench --full   also the 100,000-message area, 100,000 areas, and
//                            more rounds
//
// Timings are the best of several rounds; the rounds alternate between the
// cases and the floor, so a busy machine slows all of them alike.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/door_kit.h"
#include "fixtures/bbs_dir.h"
#include "fixtures/fido_files.h"
#include "fixtures/host_files.h"
#include "fixtures/scans.h"
#include "fixtures/scripted_line.h"
#include "platform/clock.h"
#include "platform/linux_file_system.h"
#include "platform/run_error.h"
#include "platform/version.h"
#include "session/veltor.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to = Clock::now()) {
  return std::chrono::duration<double>(to - from).count();
}

std::string Repeat(std::string_view keys, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += keys;
  return all;
}

// Runs where the door or a scan misbehaved (ended early, offered the wrong
// number of messages, left keys unused); any of them makes the run fall short.
int g_bad_runs = 0;

// Says what went wrong with a run on stderr and counts it.
__attribute__((format(printf, 1, 2))) void BadRun(const char* format, ...) {
  ++g_bad_runs;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

size_t Occurrences(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// The areas.

// One message file, to the caller or to somebody else, of a usual size.
fixtures::Bytes MessageBytes(bool to_caller) {
  fixtures::MsgHeader h;
  h.from = "Some Writer";
  h.to = to_caller ? "John Doe" : "Somebody Else";
  h.subject = to_caller ? "Something for the caller" : "Nothing for the caller";
  const std::string text =
      "\x01MSGID: 1:2/3 12345678\r" +
      fixtures::MsgText({"A line of text of a usual length, about sixty chars.", "Another line.",
                         "", "--- Mailer", " * Origin: Somewhere (1:2/3)"});
  return fixtures::MsgFileBytes(h, text);
}

void WriteMessage(const std::string& dir, int number, bool to_caller) {
  static const fixtures::Bytes kOther = MessageBytes(false);
  static const fixtures::Bytes kMine = MessageBytes(true);
  const fixtures::Bytes& bytes = to_caller ? kMine : kOther;
  const std::string name = dir + "/" + std::to_string(number) + ".msg";
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::fprintf(stderr, "cannot write %s\n", name.c_str());
  }
  if (fd >= 0) close(fd);
}

// An area of `count` messages, numbers 2 up, names in lower case ("2.msg");
// when `offer_every` is given, every offer_every-th message is to the caller.
struct Area {
  std::string dir;
  int count = 0;
  int offers = 0;
};

Area WriteArea(const std::string& dir, int count, int offer_every = 0) {
  std::filesystem::create_directories(dir);
  Area a{dir, count, 0};
  for (int i = 0; i < count; ++i) {
    const bool mine = offer_every > 0 && (i + 1) % offer_every == 0;
    if (mine) ++a.offers;
    WriteMessage(dir, i + 2, mine);
  }
  return a;
}

// The floor: opens, reads and closes every message file once.
double Floor(const Area& area) {
  static std::vector<char> buffer(33001);
  const auto start = Clock::now();
  size_t total = 0;
  for (int n = 2; n < area.count + 2; ++n) {
    char name[4096];
    std::snprintf(name, sizeof name, "%s/%d.msg", area.dir.c_str(), n);
    const int fd = open(name, O_RDONLY);
    if (fd < 0) continue;
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got > 0) total += static_cast<size_t>(got);
    close(fd);
  }
  const double t = Seconds(start);
  if (total == 0) std::fprintf(stderr, "the floor read nothing\n");
  return t;
}

// Many areas: of every 100 the first holds three messages (none to the
// caller), every other one of the rest is an empty folder, and the others are
// missing (a path that leads nowhere).
struct ManyAreas {
  std::vector<std::string> dirs;
  int with_messages = 0;
  int empty = 0;
  int missing = 0;
};

ManyAreas WriteManyAreas(const std::string& root, int count) {
  ManyAreas m;
  std::filesystem::create_directories(root);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/m%06d", i);
    const std::string dir = root + name;
    m.dirs.push_back(dir);
    if (i % 100 == 0) {
      std::filesystem::create_directory(dir);
      for (int n = 2; n <= 4; ++n) WriteMessage(dir, n, false);
      ++m.with_messages;
    } else if (i % 2 == 0) {
      std::filesystem::create_directory(dir);
      ++m.empty;
    } else {
      ++m.missing;
    }
  }
  return m;
}

// The floor of a scan over many areas: one look at each folder (open, read
// its entries, close), and each message in it opened, read and closed.
double ManyAreasFloor(const ManyAreas& m) {
  static std::vector<char> buffer(33001);
  const auto start = Clock::now();
  size_t messages = 0;
  for (const std::string& dir : m.dirs) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) continue;
    while (dirent* e = readdir(d)) {
      const std::string_view name = e->d_name;
      if (!name.ends_with(".msg")) continue;
      const std::string path = dir + "/" + e->d_name;
      const int fd = open(path.c_str(), O_RDONLY);
      if (fd < 0) continue;
      if (read(fd, buffer.data(), buffer.size()) > 0) ++messages;
      close(fd);
    }
    closedir(d);
  }
  const double t = Seconds(start);
  if (messages != static_cast<size_t>(m.with_messages) * 3) {
    std::fprintf(stderr, "the many-areas floor read %zu messages\n", messages);
  }
  return t;
}

// ---------------------------------------------------------------------------
// The BBS: VELTOR.CFG, USER.LST, the drop file; VELTOR.DAT names one area.

class Bbs {
 public:
  Bbs() {
    dir_.MakeDir("work");
    dir_.MakeDir("data");
    fixtures::WriteVeltorCfg(dir_.path(), {"work", "data", "data"});
    data::UserRecord sysop;
    sysop.Handle = "Sam Sysop";
    sysop.FullName = "Sam Sysop";
    data::UserRecord caller;
    caller.Handle = "Johnny";
    caller.FullName = "John Doe";
    caller.UserNumber = 1;
    fixtures::WriteUserLst(dir_.Path("data"), std::vector<data::UserRecord>{sysop, caller});
    dir_.WriteDropFile(1, fixtures::DropFile{});
  }
  const std::string& path() const { return dir_.path(); }
  std::string Path(std::string_view relative) const { return dir_.Path(relative); }
  // VELTOR.DAT with this one area.
  void Select(const Area& area) const {
    data::AreaRecord a;
    a.Name = "Big area";
    a.BaseType = 1;
    a.Kind = 1;
    a.Path = area.dir;
    a.WriteLevel = 255;  // no Reply offered
    fixtures::WriteVeltorDat(dir_.Path("data"), {a});
  }
  // VELTOR.DAT with an area for each of these folders.
  void SelectMany(const ManyAreas& m) const {
    std::vector<data::AreaRecord> areas;
    areas.reserve(m.dirs.size());
    for (const std::string& dir : m.dirs) {
      data::AreaRecord a;
      a.Name = "Area";
      a.BaseType = 1;
      a.Kind = 1;
      a.Path = dir;
      a.WriteLevel = 255;
      areas.push_back(std::move(a));
    }
    fixtures::WriteVeltorDat(dir_.Path("data"), areas);
  }
  std::string Log() const { return dir_.Read("vltr1.log"); }

 private:
  fixtures::BbsDir dir_;
};

// ---------------------------------------------------------------------------
// The real door on a pseudo-terminal.

constexpr std::string_view kMenuQuestion = ", which option would you like to run? ";
constexpr std::string_view kScanDone = "Detailed New Message Scan now completed.";
constexpr std::string_view kReadQuestion = "Would you like to read this message?";

class PtyDoor {
 public:
  explicit PtyDoor(const std::string& cwd) {
    struct winsize ws;
    std::memset(&ws, 0, sizeof ws);
    ws.ws_row = 25;
    ws.ws_col = 80;
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) return;
    started_ = Clock::now();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 2);
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execl(VELTOR_BIN, "veltor", "1", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(slave);
  }
  ~PtyDoor() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  PtyDoor(const PtyDoor&) = delete;
  PtyDoor& operator=(const PtyDoor&) = delete;

  Clock::time_point started() const { return started_; }
  const std::string& out() const { return out_; }

  // Reads what the door sends until `text` is in it (after what earlier
  // waits found); *at is when the read that brought it returned.
  bool WaitFor(std::string_view text, Clock::time_point* at, int timeout_ms = 120000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    size_t from = found_;
    for (;;) {
      const size_t pos = out_.find(text, from);
      if (pos != std::string::npos) {
        found_ = pos + text.size();
        *at = last_read_;
        return true;
      }
      if (out_.size() >= text.size()) from = std::max(from, out_.size() - text.size() + 1);
      if (gone_ || Clock::now() > deadline) return false;
      ReadSome(100);
    }
  }
  void Send(std::string_view keys) {
    size_t done = 0;
    while (done < keys.size()) {
      const ssize_t n = write(master_, keys.data() + done, keys.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  // Reads to the end and waits for the door; its exit code (-1 otherwise).
  int Finish(rusage* usage, int timeout_ms = 60000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!gone_ && Clock::now() < deadline) ReadSome(100);
    if (!gone_) kill(pid_, SIGKILL);
    int status = 0;
    rusage ignored{};
    if (wait4(pid_, &status, 0, usage != nullptr ? usage : &ignored) != pid_) return -1;
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // False when nothing came within the wait.
  bool ReadSome(int timeout_ms) {
    struct pollfd p = {master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      gone_ = true;  // EIO once the door's side is closed
      return false;
    }
    last_read_ = Clock::now();
    out_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool gone_ = false;
  bool ended_ = false;
  size_t found_ = 0;
  Clock::time_point started_;
  Clock::time_point last_read_;
  std::string out_;
};

struct DoorRun {
  bool ok = false;
  double to_menu = 0;  // exec to the menu's question on the line
  double scan = 0;     // D sent to the scan's closing text on the line
  size_t offers = 0;   // read questions the caller saw
  long peak_kib = 0;   // the door's peak resident memory
  double cpu = 0;      // the door's own CPU time, user and system, the whole run
};

// The real door: the menu, then (with `scan`) D, the keys for the offers, the
// closing key; then Q.
DoorRun RunDoor(const Bbs& bbs, bool scan, const std::string& offer_keys = {}) {
  DoorRun r;
  PtyDoor door(bbs.path());
  Clock::time_point menu_at, done_at;
  if (!door.WaitFor(kMenuQuestion, &menu_at) || !door.WaitFor(">", &menu_at)) {
    std::fprintf(stderr, "the door showed no menu; its log:\n%s\n", bbs.Log().c_str());
    return r;
  }
  r.to_menu = Seconds(door.started(), menu_at);
  if (scan) {
    const auto sent = Clock::now();
    door.Send("d" + offer_keys);
    if (!door.WaitFor(kScanDone, &done_at)) {
      std::fprintf(stderr, "the scan did not end; its log:\n%s\n", bbs.Log().c_str());
      return r;
    }
    r.scan = Seconds(sent, done_at);
    r.offers = Occurrences(door.out(), kReadQuestion);
    door.Send(" ");
    if (!door.WaitFor(kMenuQuestion, &menu_at)) return r;
  }
  door.Send("q");
  rusage usage{};
  const int code = door.Finish(&usage);
  r.peak_kib = usage.ru_maxrss;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  r.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  r.ok = code == 0;
  if (!r.ok)
    std::fprintf(stderr, "the door ended with %d; its log:\n%s\n", code, bbs.Log().c_str());
  return r;
}

// The peak a bare program shows when started from this process: what the
// door's figure cannot be told apart from.
long BareExecPeakKiB() {
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/true", "true", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
  return usage.ru_maxrss;
}

// ---------------------------------------------------------------------------
// The door in process: the detailed scan function with a scripted caller,
// whose line counts its Write calls.

// Counts the "Msg #" marks the scan puts on the local console for each offer.
class MarkCounter : public doorio::LocalConsole {
 public:
  void ConsoleText(std::string_view text) override {
    if (text.starts_with("Msg #")) ++marks;
  }
  int marks = 0;
};

struct ScanRun {
  double seconds = 0;
  size_t writes = 0;
  int offers = 0;
};

class InProcessDoor {
 public:
  explicit InProcessDoor(const Bbs& bbs) : bbs_(bbs), disk_(bbs.path(), clock_) {
    doorio::DoorKit& kit = v_.kit;
    kit.door_init();
    kit.state.node = "1";
    kit.state.log_node = "1";
    kit.door_read_drop_file("1", "");
    kit.door_open_port();
    kit.state.program_name = " Veltor v" + std::string(platform::kVeltorVersion) + " ";
    kit.door_set_colour(0, 7, 0);
    v_.setup.start_dir = bbs.path();
    v_.setup.config.work_dir = bbs.Path("work") + "/";
    v_.setup.config.area_dir = bbs.Path("data") + "/";
    v_.caller.user.Handle = "Johnny";
    v_.caller.user.FullName = "John Doe";
    v_.caller.user.UserNumber = 1;
  }

  // A detailed scan of the area with these keys for its offers.
  ScanRun Scan(const Area& area, const std::string& keys = {}) {
    bbs_.Select(area);
    script_.clear_received();
    script_.Keys(keys);
    console_.marks = 0;
    const size_t writes = static_cast<size_t>(script_.writes());
    ScanRun r;
    const auto start = Clock::now();
    try {
      fixtures::fido_detailed_scan(v_);
    } catch (const platform::ProgramEnd& end) {
      BadRun("the scan ended the door (code %d)\n", end.code);
    }
    r.seconds = Seconds(start);
    r.writes = static_cast<size_t>(script_.writes()) - writes;
    r.offers = console_.marks;
    if (!script_.exhausted() || r.offers != area.offers) {
      BadRun("the scan of %s offered %d, not %d\n", area.dir.c_str(), r.offers, area.offers);
    }
    return r;
  }

  // A quick scan over the whole VELTOR.DAT as it is, a key for every pause;
  // false when it did not come to its end.
  bool QuickScanAll(int areas, double* seconds) {
    script_.clear_received();
    script_.Keys(std::string(static_cast<size_t>(areas), ' '));
    const auto start = Clock::now();
    try {
      fixtures::fido_quick_scan(v_);
    } catch (const platform::ProgramEnd& end) {
      BadRun("the scan over many areas ended the door (code %d)\n", end.code);
      return false;
    }
    *seconds = Seconds(start);
    kit_.door_flush();
    const size_t shown = Occurrences(script_.received(), "Area: ");
    if (shown != static_cast<size_t>(areas)) {
      BadRun("the scan over many areas showed %zu of %d areas\n", shown, areas);
      return false;
    }
    return true;
  }

 private:
  const Bbs& bbs_;
  platform::FakeClock clock_;
  platform::LinuxFileSystem disk_;
  fixtures::ScriptedLine script_{clock_};
  MarkCounter console_;
  doorio::DoorKit kit_{script_, disk_, &console_};
  session::Veltor v_{kit_};
};

// ---------------------------------------------------------------------------
// Figures.

int g_falls_short = 0;

// A quick scan over many areas against one look at each folder and its
// messages: the scan also reads the caller's pointer in each area there is and
// puts the area's header on the line.
constexpr double kManyAreasGoal = 3.5;

const char* Verdict(bool met) {
  if (!met) ++g_falls_short;
  return met ? "pass" : "falls short";
}

double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Samples {
  std::vector<double> t;
  void Add(double s) { t.push_back(s); }
  double best() const { return Best(t); }
};

// Many areas, most of them empty or missing: the quick scan in process
// against one look at each folder. The first scan of the call logs each
// missing area and stores the caller's pointer in every area there is; the
// rounds, later scans of the same call, find it there.
struct ManyAreasRun {
  int count = 0;
  ManyAreas areas;
  double first = 0;  // the call's first scan
  Samples scan, floor;
};

ManyAreasRun RunManyAreas(const Bbs& bbs, bool full) {
  ManyAreasRun r;
  r.count = full ? 100000 : 20000;
  r.areas = WriteManyAreas(bbs.Path("many"), r.count);
  bbs.SelectMany(r.areas);
  // A BBS's folders were made long before a call: a folder changed within
  // the last seconds is listed again for each name it lacks, as its time
  // stamp cannot yet tell a later change.
  sleep(4);
  InProcessDoor call(bbs);
  call.QuickScanAll(r.count, &r.first);
  for (int i = 0; i < (full ? 7 : 5); ++i) {
    r.floor.Add(ManyAreasFloor(r.areas));
    double t = 0;
    if (call.QuickScanAll(r.count, &t)) r.scan.Add(t);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const bool full = argc > 1 && std::string_view(argv[1]) == "--full";
  if (argc > 2 || (argc == 2 && !full)) {
    std::fprintf(stderr, "usage: fido_scan_bench [--full]\n");
    return 64;
  }
  const int rounds = full ? 21 : 11;
  const int pty_rounds = full ? 21 : 11;
  const int menu_runs = full ? 41 : 21;
  const auto bench_start = Clock::now();

  Bbs bbs;
  // Reading: every 25th message to the caller; the offers scan: every 5th.
  const Area a10 = WriteArea(bbs.Path("a10"), 10000);
  const Area a20 = WriteArea(bbs.Path("a20"), 20000);
  const Area r10 = WriteArea(bbs.Path("r10"), 10000, 25);
  const Area r20 = WriteArea(bbs.Path("r20"), 20000, 25);
  const Area o2k = WriteArea(bbs.Path("o2k"), 10000, 5);
  Area a100;
  if (full) a100 = WriteArea(bbs.Path("a100"), 100000);
  std::printf("areas written in %.1f s\n", Seconds(bench_start));

  // Peak memory first, while this process is small: Linux carries a
  // process's peak across fork and exec.
  const long bare_peak = BareExecPeakKiB();
  // 20,000 messages, 10 of them to the caller (in a20 for this run only).
  const int m20_offers = 10;
  for (int i = 1; i <= m20_offers; ++i) WriteMessage(a20.dir, 2 * i * 1000 - 1, true);
  bbs.Select(a20);
  const DoorRun m20 = RunDoor(bbs, true, Repeat("yc", m20_offers));
  for (int i = 1; i <= m20_offers; ++i) WriteMessage(a20.dir, 2 * i * 1000 - 1, false);
  DoorRun m100;
  if (full) {
    bbs.Select(a100);
    m100 = RunDoor(bbs, true);
  }

  // Start to the main menu.
  std::vector<double> to_menu;
  for (int i = 0; i < menu_runs; ++i) {
    const DoorRun r = RunDoor(bbs, false);
    if (r.ok)
      to_menu.push_back(r.to_menu);
    else
      BadRun("a run to the menu failed\n");
  }

  // Over the pseudo-terminal: the walk offering none, and the 2,000 offers.
  Samples pty_walk10, pty_floor10, pty_offers, pty_walk_cpu, pty_offers_cpu;
  size_t pty_offers_seen = 0;
  for (int i = 0; i < pty_rounds; ++i) {
    bbs.Select(a10);
    const DoorRun w = RunDoor(bbs, true);
    if (w.ok && w.offers == 0) {
      pty_walk10.Add(w.scan);
      pty_walk_cpu.Add(w.cpu);
    } else
      BadRun("the walk on the pty offered %zu, not 0%s\n", w.offers,
             w.ok ? "" : " (the door failed)");
    pty_floor10.Add(Floor(a10));
    if (i % 2 == 0) {
      bbs.Select(o2k);
      const DoorRun o = RunDoor(bbs, true, Repeat("n", o2k.offers));
      if (o.ok && o.offers == static_cast<size_t>(o2k.offers)) {
        pty_offers.Add(o.scan);
        pty_offers_cpu.Add(o.cpu);
      } else
        BadRun("the offers scan on the pty offered %zu, not %d%s\n", o.offers, o2k.offers,
               o.ok ? "" : " (the door failed)");
      pty_offers_seen = o.offers;
    }
  }

  // In process.
  if (chdir(bbs.path().c_str()) != 0) return 1;
  InProcessDoor door(bbs);
  door.Scan(a10);  // warm the caches
  door.Scan(r10, Repeat("yc", r10.offers));
  Samples floor10, floor20, walk10, walk20, read10, read20, offers;
  // One read's cost: the reading scan less the walk offering none, run one
  // after the other; the median over the rounds.
  std::vector<double> read_cost10, read_cost20;
  size_t writes_none = 0, writes_offers = 0, writes_read = 0;
  for (int i = 0; i < rounds; ++i) {
    floor10.Add(Floor(a10));
    const ScanRun w10 = door.Scan(a10);
    walk10.Add(w10.seconds);
    const ScanRun rd10 = door.Scan(r10, Repeat("yc", r10.offers));
    read10.Add(rd10.seconds);
    read_cost10.push_back((rd10.seconds - w10.seconds) / r10.offers);
    floor20.Add(Floor(a20));
    const ScanRun w20 = door.Scan(a20);
    walk20.Add(w20.seconds);
    const ScanRun rd20 = door.Scan(r20, Repeat("yc", r20.offers));
    read20.Add(rd20.seconds);
    read_cost20.push_back((rd20.seconds - w20.seconds) / r20.offers);
    const ScanRun o = door.Scan(o2k, Repeat("n", o2k.offers));
    offers.Add(o.seconds);
    writes_none = w10.writes;
    writes_offers = o.writes;
    writes_read = rd10.writes;
  }
  Samples walk100, walk20_for100;
  if (full) {
    door.Scan(a100);
    for (int i = 0; i < 3; ++i) {
      walk20_for100.Add(door.Scan(a20).seconds);
      walk100.Add(door.Scan(a100).seconds);
    }
  }

  const ManyAreasRun many = RunManyAreas(bbs, full);

  // The figures.
  const double ms = 1e3;
  std::printf("\nfloor (open, read, close each file): 10,000 %.1f ms, 20,000 %.1f ms\n",
              floor10.best() * ms, floor20.best() * ms);

  const double walk_ratio = walk10.best() / floor10.best();
  std::printf(
      "detailed walk, 10,000 messages, nothing offered, in process: %.1f ms, %.2fx the floor "
      "(goal <= 1.30): %s\n",
      walk10.best() * ms, walk_ratio, Verdict(walk_ratio <= 1.3));
  const double pty_ratio = pty_walk10.t.empty() ? 1e9 : pty_walk10.best() / pty_floor10.best();
  std::printf(
      "detailed walk, 10,000 messages, nothing offered, real door on a pty: %.1f ms, %.2fx the "
      "floor (goal <= 1.30): %s\n",
      pty_walk10.t.empty() ? 0 : pty_walk10.best() * ms, pty_ratio, Verdict(pty_ratio <= 1.3));

  const double growth = walk20.best() / walk10.best();
  std::printf(
      "detailed walk, 20,000 vs 10,000: %.1f ms vs %.1f ms, %.2fx (goal <= 2.05): %s"
      " [%.2fx the floor]\n",
      walk20.best() * ms, walk10.best() * ms, growth, Verdict(growth <= 2.05),
      walk20.best() / floor20.best());

  const double read_growth = read20.best() / read10.best();
  std::printf(
      "reading every offered message (Y, then C), 20,000 (%d read) vs 10,000 (%d read): "
      "%.1f ms vs %.1f ms, %.2fx (goal <= 2.10): %s\n",
      r20.offers, r10.offers, read20.best() * ms, read10.best() * ms, read_growth,
      Verdict(read_growth <= 2.1));
  const double per_read10 = Median(read_cost10);
  const double per_read20 = Median(read_cost20);
  const double per_read_ratio = per_read20 / per_read10;
  std::printf(
      "one message read (the reading scan less the walk): 20,000 %.3f ms, 10,000 %.3f ms, %.2fx "
      "(goal: the same, <= 1.20x): %s\n",
      per_read20 * ms, per_read10 * ms, per_read_ratio, Verdict(per_read_ratio <= 1.2));

  const double offers_ratio = offers.best() / walk10.best();
  std::printf(
      "scan offering %d of 10,000, each answered N, in process: %.1f ms, %.2fx the walk offering "
      "none (goal <= 3.00): %s [%.2fx the floor]\n",
      o2k.offers, offers.best() * ms, offers_ratio, Verdict(offers_ratio <= 3.0),
      offers.best() / floor10.best());
  const double pty_offers_ratio =
      pty_offers.t.empty() || pty_walk10.t.empty() ? 1e9 : pty_offers.best() / pty_walk10.best();
  std::printf(
      "scan offering %zu of 10,000, each answered N, real door on a pty: %.1f ms, %.2fx the walk "
      "offering none (goal <= 3.00): %s [%.2fx the floor]\n",
      pty_offers_seen, pty_offers.t.empty() ? 0 : pty_offers.best() * ms, pty_offers_ratio,
      Verdict(pty_offers_ratio <= 3.0 && pty_offers_seen == static_cast<size_t>(o2k.offers)),
      pty_offers.t.empty() ? 0 : pty_offers.best() / pty_floor10.best());

  if (!pty_offers_cpu.t.empty() && !pty_walk_cpu.t.empty()) {
    std::printf(
        "the door's own CPU time, real door on a pty: the walk offering none %.1f ms, offering %d "
        "%.1f ms, %.2fx; %.1f us per offer\n",
        pty_walk_cpu.best() * ms, o2k.offers, pty_offers_cpu.best() * ms,
        pty_offers_cpu.best() / pty_walk_cpu.best(),
        (pty_offers_cpu.best() - pty_walk_cpu.best()) * 1e6 / o2k.offers);
  }

  const double writes_per_offer =
      static_cast<double>(writes_offers - writes_none) / static_cast<double>(o2k.offers);
  std::printf("write calls to the caller's line per offered message: %.1f (goal <= 3): %s\n",
              writes_per_offer, Verdict(writes_per_offer <= 3.0));
  std::printf("write calls to the caller's line per message read: %.1f\n",
              static_cast<double>(writes_read - writes_none) / static_cast<double>(r10.offers));

  const double many_ratio = many.scan.t.empty() ? 1e9 : many.scan.best() / many.floor.best();
  std::printf(
      "quick scan over %d areas (%d with 3 messages, %d empty, %d missing), in process: %.1f ms, "
      "%.1f us per area, %.2fx one look at each folder and its messages (%.1f ms) (goal <= "
      "%.2f): %s\n",
      many.count, many.areas.with_messages, many.areas.empty, many.areas.missing,
      many.scan.t.empty() ? 0 : many.scan.best() * ms,
      many.scan.t.empty() ? 0 : many.scan.best() * 1e6 / many.count, many_ratio,
      many.floor.best() * ms, kManyAreasGoal, Verdict(many_ratio <= kManyAreasGoal));
  std::printf(
      "(the call's first scan over them, logging each missing area and storing the pointer in "
      "each other one: %.1f ms)\n",
      many.first * ms);

  const long kib = 1024;
  std::printf(
      "door peak memory, 20,000 messages in lower-case names, %zu offers read: %ld KiB "
      "(goal < %ld KiB): %s\n",
      m20.offers, m20.peak_kib, 6 * kib,
      Verdict(m20.ok && m20.offers == m20_offers && m20.peak_kib < 6 * kib));
  if (full) {
    std::printf("door peak memory, 100,000 messages, detailed walk: %ld KiB (goal < %ld KiB): %s\n",
                m100.peak_kib, 12 * kib,
                Verdict(m100.ok && m100.offers == 0 && m100.peak_kib < 12 * kib));
    const double growth100 = walk100.best() / walk20_for100.best();
    std::printf(
        "detailed walk, 100,000 vs 20,000, in process: %.1f ms vs %.1f ms, %.2fx (goal <= 5.30): "
        "%s\n",
        walk100.best() * ms, walk20_for100.best() * ms, growth100, Verdict(growth100 <= 5.3));
  }
  std::printf("(a bare /bin/true started from here peaks at %ld KiB)\n", bare_peak);

  if (to_menu.empty()) {
    std::printf("start to main menu: no run reached the menu: %s\n", Verdict(false));
  } else {
    const double median = Median(to_menu);
    std::printf(
        "start to main menu, real door on a pty: median %.2f ms, best %.2f ms of %zu "
        "(goal < 5 ms): %s\n",
        median * ms, Best(to_menu) * ms, to_menu.size(), Verdict(median < 0.005));
  }
  std::printf("runs where the door or a scan misbehaved: %d (goal 0): %s\n", g_bad_runs,
              Verdict(g_bad_runs == 0));
  if (!full) std::printf("(the 100,000-message area: fido_scan_bench --full)\n");
  std::printf("%s (%.0f s)\n", g_falls_short == 0 ? "all goals met" : "GOALS NOT MET",
              Seconds(bench_start));
  return g_falls_short == 0 ? 0 : 1;
}
