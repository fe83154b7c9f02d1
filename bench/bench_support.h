// What the scan benchmarks share: the count of misbehaving runs and of goals
// that fall short, timing, the addressees of the bases they write, and a run
// of the real door whose peak memory is measured.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/bbs_dir.h"
#include "fixtures/host_files.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// Runs where a scan misbehaved (ended the door, offered another number of
// messages, left keys unused) or a plain loop found another number of
// matches; any of them makes the run fall short.
inline int g_bad_runs = 0;
// Goals a run fell short of.
inline int g_falls_short = 0;

// Says what went wrong with a run on stderr and counts it.
__attribute__((format(printf, 1, 2))) inline void BadRun(const char* format, ...) {
  ++g_bad_runs;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

inline double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

inline const char* Verdict(bool met) {
  if (!met) ++g_falls_short;
  return met ? "pass" : "falls short";
}

// Addressees of usual lengths, none of them the caller's names.
inline const char* const kAddressees[] = {
    "All",        "Somebody Else", "Alexandra Longname-Smithson", "SYSOP",
    "mary major", "Bob Jones",     "Christopher Wellington"};

// Runs `work` in a child process; false if it did not end well. Linux keeps
// a process's peak memory across fork and exec: a large base is written by a
// child of its own, so this process stays small when it starts the door.
inline bool InChild(const std::function<void()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && status == 0;
}

// The caller's side of a BBS in `dir`: VELTOR.CFG with `config` (its work
// folder, the folders of USER.LST and VELTOR.DAT, the Hudson bases), USER.LST
// in data/ with the sysop and the caller (Johnny, John Doe, user 1), node 1's
// drop file.
inline void LayOutCaller(fixtures::BbsDir& dir, const std::vector<std::string>& config) {
  fixtures::WriteVeltorCfg(dir.path(), config);
  data::UserRecord sysop;
  sysop.Handle = "Sam Sysop";
  sysop.FullName = "Sam Sysop";
  data::UserRecord u;
  u.Handle = "Johnny";
  u.FullName = "John Doe";
  u.UserNumber = 1;
  fixtures::WriteUserLst(dir.Path("data"), std::vector<data::UserRecord>{sysop, u});
  dir.WriteDropFile(1, fixtures::DropFile{});
}

struct DoorEnd {
  int status = -1;     // as waitpid gives it
  long peak_kib = -1;  // the door's peak resident memory
  std::string log;     // its node's log
  std::string seen;    // what the caller was sent
  bool Normal() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// Runs the real door as node 1 in `dir` with `keys` on its standard input.
inline DoorEnd RunDoor(const fixtures::BbsDir& dir, const std::string& keys) {
  DoorEnd end;
  int in[2];
  if (pipe(in) != 0) return end;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    close(in[0]);
    close(in[1]);
    // What the caller sees goes to a file, to tell that the scan ran.
    const int out_fd = open(dir.Path("caller.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null_fd = open("/dev/null", O_WRONLY);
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
  rusage usage{};
  if (wait4(pid, &end.status, 0, &usage) < 0) return end;
  end.peak_kib = usage.ru_maxrss;
  end.log = dir.Read("vltr1.log");
  end.seen = dir.Read("caller.out");
  return end;
}

}  // namespace bench
