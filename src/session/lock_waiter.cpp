/*
 * Forwards a lock wait's notice to the caller's screen, its pauses to the kit and its notes to the
 * log.
 */
#include "session/lock_waiter.h"

#include <string>

#include "doorio/colours.h"
#include "doorio/prompts.h"

namespace session {

void KitLockWaiter::Waiting() {
  doorio::print_line(kit_, doorio::kWarningColour, std::string(kTossingNotice));
}

void KitLockWaiter::Pause(int ms) { kit_.door_pause(ms); }

void KitLockWaiter::Note(std::string_view text) { kit_.door_log(text); }

}  // namespace session
