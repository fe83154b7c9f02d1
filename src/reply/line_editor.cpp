#include "reply/line_editor.h"

#include <string>

#include "doorio/colours.h"
#include "reply/quote.h"

namespace reply {

using doorio::DoorKit;
using doorio::kAnswerColour;
using doorio::kBlack;
using doorio::kDeclinedColour;
using doorio::kDoneColour;
using doorio::kEditorTextColour;
using doorio::kKeyColour;
using doorio::kLabelColour;
using doorio::kMarkColour;
using doorio::kNoticeColour;
using doorio::kNumberColour;
using doorio::kQuestionColour;
using doorio::kQuoteColour;
using doorio::kRangeColour;
using doorio::kValueColour;
using doorio::kWarningColour;
using doorio::kWarningFrameColour;
using doorio::print_line;
using doorio::print_text;

namespace {

// The letter is the start of the command word and text carries the rest, as in "A" with "bort
// msg"; end_line closes the row.
void menu_item(DoorKit& kit, std::string_view letter, std::string_view text, bool end_line) {
  print_text(kit, kValueColour, "<");
  print_text(kit, kKeyColour, letter);
  print_text(kit, kValueColour, ">");
  if (end_line) {
    print_line(kit, kLabelColour, text);
  } else {
    print_text(kit, kLabelColour, text);
  }
}

}  // namespace

// The help shown before typing uses the first form, the command menu the second. They differ in
// the padding after "dit line" and in how the last row is closed, by a separate newline or by the
// item itself; either way the output ends on a new line.
void show_command_menu(DoorKit& kit, bool second_form) {
  menu_item(kit, "A", "bort msg    ", false);
  menu_item(kit, "B", " Start over ", false);
  menu_item(kit, "C", "ontinue     ", false);
  menu_item(kit, "D", "elete line  ", false);
  menu_item(kit, "E", second_form ? "dit line    " : "dit line", true);
  menu_item(kit, "I", "nsert line  ", false);
  menu_item(kit, "L", "ist message ", false);
  menu_item(kit, "R", "eplace line ", false);
  menu_item(kit, "Q", "uote msg    ", false);
  menu_item(kit, "S", "ave message ", second_form);
  if (!second_form) kit.door_newline();
}

// Changes only the first match, with case counting: "teh" to "the" in "teh cat, teh dog" gives
// "the cat, teh dog". An empty old text, or one not found, leaves the line alone, and a result
// that has grown past kLineWidth loses its end.
void replace_in_line(std::string& line, std::string_view old_text, std::string_view new_text) {
  if (old_text.empty()) return;
  size_t p = line.find(old_text);
  if (p == std::string::npos) return;
  line.replace(p, old_text.size(), new_text);
  if (line.size() > ReplyText::kLineWidth) line.resize(ReplyText::kLineWidth);
}

// Shows the lines in use and colours each by its content, in this order of tests: a > near the
// start, a * in second place as in " *** End of Quote ***", then a leading "---". An empty reply
// gives the two rules and a total of 0.
void list_reply(DoorKit& kit, const ReplyText& text, bool numbered) {
  kit.door_clear_screen();
  doorio::print_rule_line(kit);
  // A > at index 4 counts as a quote mark only in the numbered listing.
  const size_t quote_reach = numbered ? 5 : 4;
  for (int i = 1; i < text.next_line; ++i) {
    const std::string& line = text.line(i);
    if (numbered) {
      std::string number = doorio::door_int_to_text(i);
      print_text(kit, kNumberColour,
                 std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number);
      print_text(kit, kValueColour, ":");
    }
    uint8_t colour = kLabelColour;
    size_t mark = line.find('>');
    if (mark != std::string::npos && mark < quote_reach) {
      colour = kQuoteColour;
    } else if (line.size() >= 2 && line[1] == '*') {
      colour = kNoticeColour;
    } else if (line.compare(0, 3, "---") == 0) {
      colour = kMarkColour;
    }
    print_line(kit, colour, line);
    // Stops a long listing page by page, so that lines do not scroll off unread.
    if (kit.screen().row() > 21) {
      doorio::press_any_key(kit);
      kit.door_clear_screen();
    }
  }
  doorio::print_rule_line(kit);
  print_text(kit, kNoticeColour, "---===>");
  print_text(kit, kValueColour, " Total lines: ");
  print_line(kit, kRangeColour, doorio::door_int_to_text(text.next_line - 1));
  kit.door_newline();
}

namespace {

std::string read_text(DoorKit& kit, int maximum) {
  kit.state.awaiting_input = true;
  std::string answer = kit.door_read_line("", false, maximum);
  kit.state.awaiting_input = false;
  return answer;
}

// Three characters are enough for the highest line, 199. The range is not checked here.
int read_number(DoorKit& kit) { return doorio::door_text_to_int(read_text(kit, 3)); }

void echo_key(DoorKit& kit, char key) {
  print_line(kit, kValueColour, std::string(1, key));
  kit.door_newline();
}

// "Line number to delete (1-n)? " and the number typed.
int ask_line_number(DoorKit& kit, const ReplyText& text, std::string_view what,
                    uint8_t tail_colour) {
  // An empty reply makes the prompt read "1-0"; valid_line then refuses every number.
  print_text(kit, kLabelColour, std::string("Line number to ") + std::string(what) + " (");
  print_text(kit, kRangeColour, "1-" + doorio::door_int_to_text(text.next_line - 1));
  print_text(kit, tail_colour, ")? ");
  return read_number(kit);
}

bool valid_line(const ReplyText& text, int n) { return n >= 1 && n < text.next_line; }

void continue_message(DoorKit& kit) {
  print_line(kit, kNoticeColour, "Continue your message...");
  doorio::print_rule_line(kit);
}

// Called before each line is read, so the warning for a given minute repeats with each line begun
// in it. Below one minute edit_reply aborts before it gets here.
void time_warning(DoorKit& kit) {
  switch (kit.state.time_left) {
    case 3:
      kit.door_write_line(kBlack, kWarningColour, 1,
                          "You have 3 minutes left online.  Please finish your message quickly.");
      break;
    case 2:
      kit.door_write_line(kBlack, kWarningColour, 1,
                          "You have 2 minutes left online.  Please finish your message quickly.");
      break;
    case 1:
      kit.door_write_line(
          kBlack, kWarningColour, 1,
          "You have 1 minutes left online.  Please save your message now or it will be");
      kit.door_write_line(kBlack, kWarningColour, 1, "will be aborted.");
      break;
    default:
      break;
  }
}

// The Quote command: an empty line before the block when the reply does not
// end with one, the block's header, the quoted lines, the closing line.
void quote_again(const ReplyPieces& r, ReplyText& text) {
  DoorKit& kit = r.kit;
  print_line(kit, kValueColour, "Q");
  // A reply that ends in a blank line, as after an earlier quote, needs no gap, and three free
  // lines are then enough instead of four.
  const bool need_gap = text.next_line > 1 && !text.line(text.next_line - 1).empty();
  // Room for the gap, the header, one quoted line and the closing line.
  const int needed = (need_gap ? 1 : 0) + 3;
  if (text.room() < needed) {
    kit.door_newline();
    print_line(kit, kWarningColour, kTooLongText);
    return;
  }
  if (need_gap) text.Append("");
  // The writer as this caller may see him: an anonymous one stays hidden.
  text.Append(text.quoted
                  ? " *** In the same message, " +
                        session::shown_name(kit.state.security_level, r.kept.reply_to_name) +
                        " also said ***"
                  : r.kept.quote_header);
  // quote_message adds the lines itself and returns how many; with none, the header appended above
  // is taken back.
  int16_t added = quote_message(kit, r.setup, text);
  if (added > 0) {
    text.Append(" *** End of Quote ***");
    text.Append("");  // dropped when the closing line took the last one
    text.quoted = true;
  } else {
    text.next_line -= 1;
    text.set_line(text.next_line, "");
    text.quoted = false;
  }
  list_reply(kit, text, false);
  if (text.next_line > ReplyText::kLineLimit) {
    kit.door_newline();
    print_line(kit, kWarningColour, kTooLongText);
  } else {
    continue_message(kit);
  }
}

// What a command leaves the menu to do next.
enum class MenuResult { kStay, kType, kSave, kAbort };

// An answer of A, C or S to the Abort or List question closes the menu as the
// command of that letter would, but only resumes typing.
MenuResult after_answer(char answer) {
  return answer == 'A' || answer == 'C' || answer == 'S' ? MenuResult::kType : MenuResult::kStay;
}

MenuResult abort_message(DoorKit& kit) {
  echo_key(kit, 'A');
  print_text(kit, kWarningColour, "Abort? ");
  const char answer = doorio::ask_no_yes(kit);
  print_line(kit, kValueColour, answer == 'Y' ? "Yes" : "No");
  kit.door_newline();
  if (answer != 'Y') return after_answer(answer);
  print_line(kit, kWarningColour, "Message aborted");
  kit.door_newline();
  return MenuResult::kAbort;
}

MenuResult start_over(DoorKit& kit, ReplyText& text) {
  // Moving next_line back is enough to empty the reply: the listing, the line numbers and the
  // empty check in compose_reply all go by it. The stored strings are not touched here.
  text.next_line = 1;
  echo_key(kit, 'B');
  print_line(kit, kNoticeColour, "Message cleared.... Hit \"C\" to Restart your Message");
  return MenuResult::kStay;
}

MenuResult continue_typing(DoorKit& kit, const ReplyText& text) {
  // next_line is one past the last line in use, so 200 means that all 199 are taken.
  if (text.next_line > ReplyText::kLineLimit) {
    echo_key(kit, 'C');
    print_line(kit, kWarningColour, kTooLongText);
    return MenuResult::kStay;
  }
  kit.door_newline();
  continue_message(kit);
  return MenuResult::kType;
}

MenuResult delete_line(DoorKit& kit, ReplyText& text) {
  echo_key(kit, 'D');
  // The number goes on as typed, so DeleteLine has to deal with one outside the range.
  text.DeleteLine(ask_line_number(kit, text, "delete", kLabelColour));
  return MenuResult::kStay;
}

MenuResult edit_line(DoorKit& kit, ReplyText& text) {
  echo_key(kit, 'E');
  const int n = ask_line_number(kit, text, "update", kLabelColour);
  if (!valid_line(text, n)) return MenuResult::kStay;
  kit.door_newline();
  print_line(kit, kQuoteColour, text.line(n));
  kit.door_newline();
  print_text(kit, kLabelColour, "Old String ");
  print_text(kit, kAnswerColour, ": ");
  const std::string old_text = read_text(kit, 77);
  print_text(kit, kLabelColour, "New String ");
  print_text(kit, kAnswerColour, ": ");
  const std::string new_text = read_text(kit, 77);
  // Works on a copy, since replace_in_line changes its argument; an Old String that is empty or
  // not found writes the same line back.
  std::string line = text.line(n);
  replace_in_line(line, old_text, new_text);
  text.set_line(n, line);
  kit.door_newline();
  print_text(kit, kLabelColour, "Line now reads");
  print_line(kit, kAnswerColour, ":");
  kit.door_newline();
  print_line(kit, kQuoteColour, text.line(n));
  kit.door_newline();
  return MenuResult::kStay;
}

MenuResult insert_line(DoorKit& kit, ReplyText& text) {
  echo_key(kit, 'I');
  if (text.room() < 1) {
    // Every line is in use: nothing can be moved down.
    print_line(kit, kWarningColour, kTooLongText);
    return MenuResult::kStay;
  }
  const int n = ask_line_number(kit, text, "insert before", kLabelColour);
  // InsertBefore opens the place at n, and returns false when it refuses the number. The new text
  // is read only afterwards, so the place already exists while the caller types.
  if (!text.InsertBefore(n)) return MenuResult::kStay;
  print_text(kit, kLabelColour, "New line");
  print_line(kit, kAnswerColour, ":");
  text.set_line(n, read_text(kit, 77));
  kit.door_newline();
  print_line(kit, kDoneColour, "New line inserted");
  return MenuResult::kStay;
}

MenuResult list_message(DoorKit& kit, const ReplyText& text) {
  echo_key(kit, 'L');
  print_text(kit, kNoticeColour, "With line numbers? ");
  const char answer = doorio::ask_no_yes(kit);
  const bool numbered = answer == 'Y';
  if (numbered) {
    print_line(kit, kDoneColour, "Yes");
  } else {
    print_line(kit, kDeclinedColour, "No");
  }
  kit.door_clear_screen();
  list_reply(kit, text, numbered);
  // Y or N keeps the menu open; A, C or S, which also list without numbers, go back to typing.
  return after_answer(answer);
}

MenuResult replace_line(DoorKit& kit, ReplyText& text) {
  echo_key(kit, 'R');
  const int n = ask_line_number(kit, text, "replace", kNumberColour);
  if (!valid_line(text, n)) return MenuResult::kStay;
  print_text(kit, kLabelColour, "Old line reads");
  print_line(kit, kAnswerColour, ": ");
  print_line(kit, kQuoteColour, text.line(n));
  print_text(kit, kLabelColour, "Enter a new line to replace it with");
  print_line(kit, kAnswerColour, ": ");
  text.set_line(n, read_text(kit, 77));
  return MenuResult::kStay;
}

// The command menu, from its rule line until a command or answer closes it.
MenuResult command_menu(const ReplyPieces& r, ReplyText& text) {
  DoorKit& kit = r.kit;
  doorio::print_rule_line(kit);
  for (;;) {
    kit.door_newline();
    show_command_menu(kit, true);
    kit.door_newline();
    print_text(kit, kQuestionColour, "Which do you want? ");
    print_text(kit, kMarkColour, "<");
    print_text(kit, kLabelColour, "A,B,C,D,E,I,L,R,S,Q");
    print_text(kit, kMarkColour, ">");
    print_text(kit, kValueColour, ": ");
    // With kStay as the start value, a command that sets no result, such as Q, brings the menu
    // again.
    MenuResult result = MenuResult::kStay;
    switch (doorio::ask_choice(kit, "ABCDEILRSQ")) {
      case 'A':
        result = abort_message(kit);
        break;
      case 'B':
        result = start_over(kit, text);
        break;
      case 'C':
        result = continue_typing(kit, text);
        break;
      case 'D':
        result = delete_line(kit, text);
        break;
      case 'E':
        result = edit_line(kit, text);
        break;
      case 'I':
        result = insert_line(kit, text);
        break;
      case 'L':
        result = list_message(kit, text);
        break;
      case 'R':
        result = replace_line(kit, text);
        break;
      case 'Q':
        quote_again(r, text);
        break;
      case 'S':
        // No echo here: compose_reply prints the S itself when it finds the reply empty.
        result = MenuResult::kSave;
        break;
      default:
        break;
    }
    if (result != MenuResult::kStay) return result;
  }
}

}  // namespace

// Time and room are tested anew before every line. The room test has to be here as well as in
// continue_typing, because an answer of A, C or S to the Abort or List question resumes typing
// even when the reply is full; the menu then opens again.
EditOutcome edit_reply(const ReplyPieces& r, ReplyText& text) {
  DoorKit& kit = r.kit;
  for (;;) {
    if (kit.state.time_left < 1) {
      kit.door_write_line(kBlack, kWarningColour, 1,
                          "Time limit exceeded.  The world will never see this message.");
      kit.door_newline();
      kit.door_write_line(kBlack, kWarningColour, 1, "Message aborted");
      return EditOutcome::kAbort;
    }
    if (text.room() < 1) {
      // All 200 lines are used: typing would store outside the reply, so the
      // menu opens instead, where lines can be deleted or the reply saved.
      kit.door_newline();
      print_line(kit, kWarningColour, kTooLongText);
      // Words carried over from the last wrapped line have no line to go to; left in place they
      // could start the next line typed.
      kit.state.wrap_carry.clear();
    } else {
      time_warning(kit);
      kit.state.awaiting_input = true;
      std::string line = kit.door_read_wrapped_line(72, 8, kEditorTextColour);
      kit.state.awaiting_input = false;
      if (!line.empty()) {
        text.Append(line);
        if (text.next_line + 4 == ReplyText::kLineLimit) {
          print_text(kit, kWarningFrameColour, "= only ");
          print_text(kit, kWarningColour, "5");
          print_line(kit, kWarningFrameColour, " lines left =");
        }
        continue;
      }
    }
    switch (command_menu(r, text)) {
      case MenuResult::kSave:
        return EditOutcome::kSave;
      case MenuResult::kAbort:
        return EditOutcome::kAbort;
      case MenuResult::kType:
      // command_menu does not return kStay, since its loop ends only on another result; the case
      // keeps the switch complete.
      case MenuResult::kStay:
        break;
    }
  }
}

}  // namespace reply
