#pragma once

#include "reply/reply_pieces.h"

namespace reply {

// The reply flow, from the header lines to a stored reply or nothing.
void compose_reply(const ReplyPieces& r);

}  // namespace reply
