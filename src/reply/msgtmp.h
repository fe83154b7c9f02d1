// MSGTMP: the body of the message being shown, one wrapped line per text line,
// CR LF after each, kludge lines left out. The readers write it (and show it),
// the quoting dialogue quotes from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/veltor.h"

namespace reply {

// MSGTMP's lines as a text file (CR LF, a lone CR or a lone LF ends a line),
// each cut to 255 characters; every byte of a line is kept. False when MSGTMP
// cannot be opened; a read error is a run-time failure.
bool read_msgtmp_lines(doorio::DoorKit& kit, const session::Setup& setup,
                       std::vector<std::string>* lines);
// Deletes MSGTMP if it exists.
void delete_msgtmp(doorio::DoorKit& kit, const session::Setup& setup);

}  // namespace reply
