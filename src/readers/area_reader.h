// The reader of a message of an area of VELTOR.DAT, through the area's base
// object: the header screen, the read question, the text in pages of 14 lines
// and the read command prompt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bases/kinds.h"
#include "msgbase/message_base.h"
#include "readers/reader_core.h"

namespace readers {

// Shows message `number` of the current area, whose base object `base` is
// open: the base's current message when that is it with its header loaded
// (as the scan's search leaves it: nothing is read again), else the message
// is read here; one that cannot be read is logged ("Unable to open " and the
// message as the kind names it) and passed over. Leaves the kept texts, the
// answered message's origin and the area's base for the reply; may raise the
// quit or skip-area flag.
void read_area_message(const ReaderPieces& r, msgbase::MessageBase& base,
                       const bases::BaseKind& kind, int32_t number);

// The quote header line: " *** Quoting <from> to <to> on <date up to the first
// blank of its first double blank> ***".
std::string quote_header(std::string_view from, std::string_view to, std::string_view date);

}  // namespace readers
