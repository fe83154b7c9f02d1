// Between JAM's subfields and the text forms the rest of the program knows:
// the control lines of a stored *.MSG (Ctrl-A kludges before the text,
// SEEN-BY and the PATH kludge after it) and the lines a writer hands the base
// object (Ctrl-A lines among the text lines).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jam/jam_files.h"
#include "msgbase/net_address.h"

namespace jam {

// A subfield's data as one line of text: cut at its first CR, LF or NUL (a
// stored line never spills into the next) and at kMaxControlLength bytes.
std::string LineOfData(std::string_view data);

// The lines a *.MSG of the same message would hold around its text, each
// ended by CR: before it the Ctrl-A kludges (MSGID, REPLY, PID, FLAGS,
// TZUTC and every other control line, in their stored order), after it the
// SEEN-BY lines and then the Ctrl-A PATH lines.
struct ControlLines {
  std::string before;
  std::string after;
};
ControlLines ControlLinesOf(const std::vector<Subfield>& subfields);

// What a writer's text becomes: the control lines (those starting with
// Ctrl-A) as subfields in their order, never INTL, FMPT or TOPT (the address
// subfields hold those facts) nor an empty one; every other line into the
// text, each ended by CR. A CR, a CR LF pair or a LF alone ends a line; a last
// line without an end gets its CR.
struct WrittenParts {
  std::vector<Subfield> controls;
  std::string text;
  std::string msgid;  // the MSGID text, empty when there is none
  std::string reply;  // the REPLY text, empty when there is none
};
WrittenParts SplitWrittenText(std::string_view written);

// The address of an address subfield, "zone:net/node[.point]" with anything
// after it ("@fidonet") ignored; a text without a zone takes default_zone.
// Parts that are not numbers read as 0.
msgbase::NetAddress ParseAddress(std::string_view text, uint16_t default_zone);

}  // namespace jam
