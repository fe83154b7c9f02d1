// The Fido message reader: the header screen, the read question, the text in
// pages of 14 lines from MSGTMP, and the read command prompt (continue, next
// and previous page, reply, quit).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/veltor_state.h"

namespace fido {

// Free bytes a drive must have for reading (at least) and replying (more).
constexpr int64_t kFreeSpaceNeeded = 100000;
constexpr int kPageLines = 14;
constexpr size_t kPageBufferLines = 200;
constexpr size_t kPageLineWidth = 79;

// Shows message `number` of the area in `area_dir` (the current area record,
// v.area, gives its name, group and write rule). Leaves the kept header texts
// in v.kept and may raise v.quit_flag or v.skip_area_flag.
void fido_read_message(door::Veltor& v, int32_t number, const std::string& area_dir);

// Shows lines first..last (1-based) of the page buffer between two rule lines,
// from screen row 6, no further than row 22.
void show_text_page(door::Veltor& v, const std::vector<std::string>& page, int first, int last);

// The quote header line: " *** Quoting <from> to <to> on <date up to the first
// blank of its first double blank> ***".
std::string quote_header(std::string_view from, std::string_view to, std::string_view date);

// The colour a text line is shown in (quote, origin, "-!-", tear line, text).
uint8_t text_line_colour(std::string_view line);

}  // namespace fido
