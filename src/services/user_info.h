/*
 * Declares the user information screen, which takes the caller as read-only.
 */
#pragma once

#include "session/veltor.h"

namespace services {

void show_user_information(doorio::DoorKit& kit, const session::Caller& caller);

}  // namespace services
