/*
 * Declares one routine that works on the whole call's state, taken by reference.
 */
#pragma once

#include "session/veltor.h"

namespace services {

void show_user_information(session::Veltor& v);

}  // namespace services
