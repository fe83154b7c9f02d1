/*
 * Turns the toss lock setting into a lock held around one write, and each failure into a sentence
 * for the log. The parsed option carries path and kind; Take opens that file, then tries, waits
 * and tries again until it has the lock, the time runs out or another error comes. The open lock
 * moves into the hold only on success, so held() is true only from a successful Take until the
 * next Release.
 */
#include "msgbase/toss_lock.h"

#include "platform/dos_error.h"

namespace msgbase {

namespace {

constexpr std::string_view kFcntlPrefix = "fcntl:";

// Why the lock file could not be opened, and the fix.
std::string OpenFailure(const std::string& name, uint16_t code) {
  switch (code) {
    case platform::kDosAccessDenied:
      return "The toss lock " + name +
             " is a symbolic link, not a plain file, or may not be opened: the door never "
             "follows a link there. Remove what is there (the door makes a plain file of mode "
             "0660) or name another file with --toss-lock";
    case platform::kDosPathNotFound:
      return "The toss lock " + name +
             " lies in a folder that is not there: make the folder, or correct --toss-lock";
    default:
      return "The toss lock " + name + " could not be opened or made (code " +
             std::to_string(code) + "): check the folder's permissions for the door's user";
  }
}

}  // namespace

bool ParseTossLock(std::string_view text, TossLockOption* out) {
  TossLockOption option;
  if (text.substr(0, kFcntlPrefix.size()) == kFcntlPrefix) {
    option.kind = platform::SharedLockKind::kFirstByte;
    text.remove_prefix(kFcntlPrefix.size());
  }
  // The test comes after the prefix is cut off, so "fcntl:" alone fails too; *out is then left as
  // it was.
  if (text.empty()) return false;
  option.path = std::string(text);
  *out = std::move(option);
  return true;
}

std::string TossLockText(const TossLockOption& option) {
  return (option.kind == platform::SharedLockKind::kFirstByte ? std::string(kFcntlPrefix)
                                                              : std::string()) +
         option.path;
}

uint16_t TossLockHold::Take(platform::FileSystem& fs, const TossLockOption* option,
                            LockWaiter* waiter, std::string* why) {
  // A hold that is used again lets go of its earlier lock first, even if the new option is null or
  // unset.
  Release();
  why->clear();
  if (option == nullptr || !option->set()) return 0;
  const std::string name = TossLockText(*option);
  std::unique_ptr<platform::LockFile> lock;
  uint16_t rc = fs.OpenLockFile(option->path, option->kind, &lock);
  if (rc != 0) {
    *why = OpenFailure(name, rc);
    return rc;
  }
  platform::Clock& clock = fs.clock();
  const int64_t start = clock.MonotonicMs();
  bool told = false;
  for (;;) {
    rc = lock->TryLock();
    if (rc == 0) {
      lock_ = std::move(lock);
      return 0;
    }
    if (rc != platform::kDosLockViolation) {
      *why = OpenFailure(name, rc);
      return rc;
    }
    // The time is looked at only after a failed try, so the last pause is still followed by one
    // more attempt: with pauses of exactly 250 ms that makes 241 tries in 60 seconds.
    if (clock.MonotonicMs() - start >= kTossWaitMs) {
      *why = "The toss lock " + name + " was held by another program (the tosser) for " +
             std::to_string(kTossWaitMs / 1000) +
             " seconds: if no toss runs that long, look for a tosser that hangs while it "
             "holds the lock";
      return rc;
    }
    if (!told && waiter != nullptr) waiter->Waiting();
    told = true;
    if (waiter != nullptr) {
      waiter->Pause(kTossRetryMs);
    } else {
      clock.SleepMs(kTossRetryMs);
    }
  }
}

void TossLockHold::Release() {
  if (lock_ == nullptr) return;
  lock_->Unlock();
  lock_.reset();
}

}  // namespace msgbase
