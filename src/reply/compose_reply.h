#pragma once

#include "session/veltor.h"

namespace reply {

// The reply flow, from the header lines to a stored reply or nothing.
void compose_reply(session::Veltor& v);

}  // namespace reply
