// The toss lock: one lock file that the sysop's tosser and the doors share,
// so that a tosser writing numbered *.MSG files never meets a door writing
// into the same area (veltor --toss-lock PATH). The doors take it shared, a
// tosser exclusive ("flock PATH crashmail TOSS"); "fcntl:PATH" takes a read
// lock on byte 0 instead, which hpt's LockFile with AdvisoryLock keeps out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace msgbase {

struct TossLockOption {
  std::string path;  // a Linux path; empty: no toss lock
  platform::SharedLockKind kind = platform::SharedLockKind::kWholeFile;
  bool set() const { return !path.empty(); }
};

// The option's text: "fcntl:PATH" or PATH. False for an empty path.
bool ParseTossLock(std::string_view text, TossLockOption* out);
// The option as the log names it: PATH, or "fcntl:PATH".
std::string TossLockText(const TossLockOption& option);

// How long a write waits for a tosser that holds the lock.
constexpr int64_t kTossWaitMs = 60 * 1000;
// Between two attempts.
constexpr int kTossRetryMs = 250;

// What the door does while a write waits for the lock: the base object tells
// it, and waits through it, without knowing the door.
class LockWaiter {
 public:
  virtual ~LockWaiter() = default;
  // Once for each write that has to wait: the caller is told why.
  virtual void Waiting() = 0;
  // Waits ms milliseconds with the call's limits watched (one that runs out
  // ends the door from inside it).
  virtual void Pause(int ms) = 0;
  // A line for the log where nothing else reports the failure (a last-read
  // update that was given up).
  virtual void Note(std::string_view text) = 0;
};

// The lock held for one write into an area: taken by Take, let go by Release
// or when the object goes.
class TossLockHold {
 public:
  TossLockHold() = default;
  TossLockHold(const TossLockHold&) = delete;
  TossLockHold& operator=(const TossLockHold&) = delete;
  ~TossLockHold() { Release(); }

  // 0 with the lock held, or at once with none set; otherwise the code (33:
  // still held by another program after kTossWaitMs) and *why, a sentence for
  // the log naming the lock and what to do. The waiter may be null (the
  // file system's clock is then slept on).
  uint16_t Take(platform::FileSystem& fs, const TossLockOption* option, LockWaiter* waiter,
                std::string* why);
  void Release();
  bool held() const { return lock_ != nullptr; }

 private:
  std::unique_ptr<platform::LockFile> lock_;
};

}  // namespace msgbase
