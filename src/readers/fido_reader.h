// The Fido message reader: the header screen from the message file, the read
// question, the text in pages of 14 lines, and the read command prompt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "session/veltor.h"

namespace readers {

// Shows message `number` of the area in `area_dir` (the current area record
// gives its name, group and write rule). Leaves the kept header texts in
// v.kept and may raise the quit or skip-area flag.
void fido_read_message(session::Veltor& v, int32_t number, const std::string& area_dir);

// The quote header line: " *** Quoting <from> to <to> on <date up to the first
// blank of its first double blank> ***".
std::string quote_header(std::string_view from, std::string_view to, std::string_view date);

}  // namespace readers
