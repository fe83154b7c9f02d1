// The quoting dialogue: the answered message's lines from MSGTMP, one at a
// time, added whole (A), in part (P), skipped (S) or the dialogue left (Q).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "reply/reply_text.h"
#include "session/veltor.h"

namespace reply {

// Lines quote_message stores at most: line 200 stays free for the closing
// " *** End of Quote ***" that the callers add.
inline constexpr int kLastQuoteLine = ReplyText::kCapacity - 1;

// Appends the quoted lines at next_line and returns how many it added. Reads
// MSGTMP from its start on every call; without it logs and adds nothing.
int16_t quote_message(doorio::DoorKit& kit, const session::Setup& setup, ReplyText& text);

// Removes the blanks between quote marks: "> >" stays, ">  >" becomes ">>".
std::string collapse_quote_marks(std::string_view text);

// The quote line for a text the caller chose (a whole line or a part of it).
std::string quote_line(std::string_view text);

// Enter "A"dd the whole line, "P"art of the line, "S"kip it, "Q"uit :
void show_quote_legend(doorio::DoorKit& kit);

// The part dialogue for one line: ruler, word starts, the two columns. True
// and *part set when the range is good.
bool quote_part(doorio::DoorKit& kit, std::string_view line, std::string* part);

}  // namespace reply
