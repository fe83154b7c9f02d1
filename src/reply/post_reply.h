// Storing a saved reply as a new message of the area being read, through a
// message base made from the base identifier, with the control, tear and origin lines the area's
// kind needs.
#pragma once

#include <string>
#include <string_view>

#include "msgbase/base_id.h"
#include "msgbase/message_base.h"
#include "msgbase/net_address.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "reply/reply_pieces.h"
#include "reply/reply_text.h"

namespace reply {

// Month, day, hour and minute as two digits each: 12211405 at 21 December,
// 14:05. The serial of the MSGID line.
std::string msgid_stamp(platform::Clock& clock);

// The serial of a reply's MSGID line, eight hexadecimal digits: the time
// stamp above read as hexadecimal, or one more than the last serial any node
// issued when that is larger, so no two replies share one. The last serial is
// kept in VELTOR.SER in area_dir, read and written under a lock.
//
// When VELTOR.SER cannot be created, opened, read, written or locked, the
// serial comes from a source that does not repeat on this system: the top
// bit set (VELTOR.SER's serials never reach it), the node (1 to 99) in the
// next seven bits, and the time in units of 8 seconds in the low 24 (they
// come round after four years), kept above the last this process used. *why
// (when given) then says what failed; else it is emptied.
std::string next_msgid_serial(platform::FileSystem& fs, const std::string& area_dir, int node = 1,
                              std::string* why = nullptr);

// An address text zone ":" net "/" node "." point, each number read as its
// leading digits (0 when absent); anything after the numbers is ignored.
msgbase::NetAddress parse_area_address(std::string_view text);

// Stores the reply; true when it is stored. The sysop (level above 200) sees
// and logs "Wrote ... Msg#" and the new number on success; a failure is logged
// with its code so that the composer does not tell the caller it was saved.
bool post_reply(const ReplyPieces& r, const ReplyText& text, const msgbase::BaseId& id);

// The same into a base already made (SetMsgPath onwards); for tests.
bool post_reply_into(const ReplyPieces& r, const ReplyText& text, std::string_view location,
                     msgbase::MessageBase& base);

}  // namespace reply
