// MSGTMP: the body of the message being shown, one wrapped line per text line,
// CR LF after each, kludge lines left out. The readers show it, the quoting
// dialogue quotes from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/base_id.h"
#include "session/veltor.h"

namespace reply {

// Copies the body of message `number` of the base `id` into MSGTMP,
// word-wrapped at 72, without kludge lines. (The number is taken whole: a Fido
// area may hold numbers above 32767.) A number the base does not hold (or 0)
// leaves MSGTMP empty: no other message's text is copied in its place.
void copy_message_to_msgtmp(doorio::DoorKit& kit, const session::Setup& setup, int32_t number,
                            const msgbase::BaseId& id);
// MSGTMP's lines as a text file (CR LF, a lone CR or a lone LF ends a line),
// each cut to 255 characters; every byte of a line is kept. False when MSGTMP
// cannot be opened; a read error is a run-time failure.
bool read_msgtmp_lines(doorio::DoorKit& kit, const session::Setup& setup,
                       std::vector<std::string>* lines);
// Deletes MSGTMP if it exists.
void delete_msgtmp(doorio::DoorKit& kit, const session::Setup& setup);

}  // namespace reply
