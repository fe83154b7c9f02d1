// The line editor: typing with word wrap at 72 columns, and the command menu
// that an empty line opens (Abort, start over, Continue, Delete, Edit, Insert,
// List, Replace, Quote, Save).
#pragma once

#include <string>
#include <string_view>

#include "reply/reply_pieces.h"
#include "reply/reply_text.h"

namespace reply {

enum class EditOutcome { kAbort, kSave };

// Runs until the caller saves (S) or confirms Abort.
EditOutcome edit_reply(const ReplyPieces& r, ReplyText& text);

// Clears the screen and lists lines 1 to next_line - 1, optionally numbered,
// then the total.
void list_reply(doorio::DoorKit& kit, const ReplyText& text, bool numbered);

// Replaces the first occurrence of `old_text` (when not empty) by `new_text`;
// the result is cut to 80 characters. Unchanged when `old_text` is absent.
void replace_in_line(std::string& line, std::string_view old_text, std::string_view new_text);

// The two-row command menu: the first form ends its second row with a newline,
// the second form with the last item's text as a line.
void show_command_menu(doorio::DoorKit& kit, bool second_form);

}  // namespace reply
