// The door's side of a write that waits for the toss lock: the caller is told
// that the mail is being tossed, and the door waits with the call's limits
// watched. The base objects get it through their context.
#pragma once

#include <string_view>

#include "doorio/door_kit.h"
#include "msgbase/toss_lock.h"

namespace session {

// What the caller is told while a tosser holds the toss lock.
inline constexpr std::string_view kTossingNotice = "Mail is being tossed, please wait...";

class KitLockWaiter : public msgbase::LockWaiter {
 public:
  explicit KitLockWaiter(doorio::DoorKit& kit) : kit_(kit) {}
  void Waiting() override;
  void Pause(int ms) override;
  void Note(std::string_view text) override;

 private:
  doorio::DoorKit& kit_;
};

}  // namespace session
