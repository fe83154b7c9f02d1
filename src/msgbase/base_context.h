// What a kind of message base is made with: the file system, and the door-wide
// options a kind's objects take (a new one goes here, and the kinds whose
// objects use it take the context in their constructor).
#pragma once

#include "msgbase/toss_lock.h"
#include "platform/file_system.h"

namespace msgbase {

struct BaseContext {
  platform::FileSystem& fs;
  // The lock the sysop's tosser shares with the doors (nullptr or unset:
  // none), taken by kinds whose tossers write into their areas without a
  // lock of their own (*.MSG).
  const TossLockOption* toss_lock = nullptr;
  // How a write that waits for a lock tells the caller and waits (nullptr:
  // it sleeps on the file system's clock and tells nobody).
  LockWaiter* waiter = nullptr;
};

}  // namespace msgbase
