// The Hudson message reader: the header straight from MSGHDR.BBS, the header
// block (its sysop form above level 200), the read question, the text in pages
// of 14 lines and the read command prompt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hudson/hudson_files.h"
#include "session/veltor.h"

namespace readers {

// Shows the message of header record `record` (from 0) of the Hudson base in
// `base_dir` (with or without a trailing backslash). Loads the current area
// record through lookup_area, leaves the kept texts and the board in v.kept
// for the reply composer, and raises the quit flag on Quit.
void hudson_read_message(session::Veltor& v, int32_t record, const std::string& base_dir);

// " AM" for a time text whose first two characters are an hour below 12,
// " PM" otherwise (the time keeps its 24-hour form).
std::string_view am_or_pm(std::string_view time);

// The quote header line of a Hudson message: " *** Quoting <from> to <to> on
// <date> ***".
std::string hudson_quote_header(std::string_view from, std::string_view to, std::string_view date);

}  // namespace readers
