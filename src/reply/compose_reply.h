#pragma once

#include "door/veltor_state.h"

namespace reply {

// The reply flow, from the header lines to a stored reply or nothing.
void compose_reply(door::Veltor& v);

}  // namespace reply
