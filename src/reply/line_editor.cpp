#include "reply/line_editor.h"

#include <string>

#include "reply/quote.h"

namespace reply {

using doorio::DoorKit;
using doorio::print_line;
using doorio::print_text;

namespace {

void menu_item(DoorKit& kit, std::string_view letter, std::string_view text, bool end_line) {
  print_text(kit, 14, "<");
  print_text(kit, 11, letter);
  print_text(kit, 14, ">");
  if (end_line) {
    print_line(kit, 3, text);
  } else {
    print_text(kit, 3, text);
  }
}

}  // namespace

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

void replace_in_line(std::string& line, std::string_view old_text, std::string_view new_text) {
  if (old_text.empty()) return;
  size_t p = line.find(old_text);
  if (p == std::string::npos) return;
  line.replace(p, old_text.size(), new_text);
  if (line.size() > ReplyText::kLineWidth) line.resize(ReplyText::kLineWidth);
}

void list_reply(session::Veltor& v, const ReplyText& text, bool numbered) {
  DoorKit& kit = v.kit;
  kit.door_clear_screen();
  doorio::print_rule_line(kit);
  const size_t quote_reach = numbered ? 5 : 4;
  for (int i = 1; i < text.next_line; ++i) {
    const std::string& line = text.line(i);
    if (numbered) {
      std::string number = doorio::door_int_to_text(i);
      print_text(kit, 13, std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number);
      print_text(kit, 14, ":");
    }
    uint8_t colour = 3;
    size_t mark = line.find('>');
    if (mark != std::string::npos && mark < quote_reach) {
      colour = 11;
    } else if (line.size() >= 2 && line[1] == '*') {
      colour = 15;
    } else if (line.compare(0, 3, "---") == 0) {
      colour = 9;
    }
    print_line(kit, colour, line);
    if (kit.screen().row() > 21) {
      doorio::press_any_key(kit);
      kit.door_clear_screen();
    }
  }
  doorio::print_rule_line(kit);
  print_text(kit, 15, "---===>");
  print_text(kit, 14, " Total lines: ");
  print_line(kit, 11, doorio::door_int_to_text(text.next_line - 1));
  kit.door_newline();
}

namespace {

std::string read_text(DoorKit& kit, int maximum) {
  kit.state.awaiting_input = true;
  std::string answer = kit.door_read_line("", false, maximum);
  kit.state.awaiting_input = false;
  return answer;
}

int read_number(DoorKit& kit) { return doorio::door_text_to_int(read_text(kit, 3)); }

void echo_key(DoorKit& kit, char key) {
  print_line(kit, 14, std::string(1, key));
  kit.door_newline();
}

// "Line number to delete (1-n)? " and the number typed.
int ask_line_number(DoorKit& kit, const ReplyText& text, std::string_view what,
                    uint8_t tail_colour) {
  print_text(kit, 3, std::string("Line number to ") + std::string(what) + " (");
  print_text(kit, 11, "1-" + doorio::door_int_to_text(text.next_line - 1));
  print_text(kit, tail_colour, ")? ");
  return read_number(kit);
}

bool valid_line(const ReplyText& text, int n) { return n >= 1 && n < text.next_line; }

void continue_message(DoorKit& kit) {
  print_line(kit, 15, "Continue your message...");
  doorio::print_rule_line(kit);
}

void time_warning(session::Veltor& v) {
  DoorKit& kit = v.kit;
  switch (kit.state.time_left) {
    case 3:
      kit.door_write_line(0, 12, 1,
                          "You have 3 minutes left online.  Please finish your message quickly.");
      break;
    case 2:
      kit.door_write_line(0, 12, 1,
                          "You have 2 minutes left online.  Please finish your message quickly.");
      break;
    case 1:
      kit.door_write_line(
          0, 12, 1, "You have 1 minutes left online.  Please save your message now or it will be");
      kit.door_write_line(0, 12, 1, "will be aborted.");
      break;
    default:
      break;
  }
}

// The Quote command: an empty line before the block when the reply does not
// end with one, the block's header, the quoted lines, the closing line.
void quote_again(session::Veltor& v, ReplyText& text) {
  DoorKit& kit = v.kit;
  print_line(kit, 14, "Q");
  const bool need_gap = text.next_line > 1 && !text.line(text.next_line - 1).empty();
  // Room for the gap, the header, one quoted line and the closing line.
  const int needed = (need_gap ? 1 : 0) + 3;
  if (text.room() < needed) {
    kit.door_newline();
    print_line(kit, 12, kTooLongText);
    return;
  }
  if (need_gap) text.Append("");
  text.Append(text.quoted ? " *** In the same message, " + v.kept.reply_to_name + " also said ***"
                          : v.kept.quote_header);
  int16_t added = quote_message(v, text);
  if (added > 0) {
    text.Append(" *** End of Quote ***");
    text.Append("");  // dropped when the closing line took the last one
    text.quoted = true;
  } else {
    text.next_line -= 1;
    text.set_line(text.next_line, "");
    text.quoted = false;
  }
  list_reply(v, text, false);
  if (text.next_line > ReplyText::kLineLimit) {
    kit.door_newline();
    print_line(kit, 12, kTooLongText);
  } else {
    continue_message(kit);
  }
}

enum class MenuResult { kType, kSave, kAbort };

// The command menu, from its rule line until a command or answer closes it.
MenuResult command_menu(session::Veltor& v, ReplyText& text) {
  DoorKit& kit = v.kit;
  doorio::print_rule_line(kit);
  for (;;) {
    kit.door_newline();
    show_command_menu(kit, true);
    kit.door_newline();
    print_text(kit, 11, "Which do you want? ");
    print_text(kit, 9, "<");
    print_text(kit, 3, "A,B,C,D,E,I,L,R,S,Q");
    print_text(kit, 9, ">");
    print_text(kit, 14, ": ");
    char key = doorio::ask_choice(kit, "ABCDEILRSQ");
    switch (key) {
      case 'A': {
        echo_key(kit, key);
        print_text(kit, 12, "Abort? ");
        doorio::print_no_yes(kit);
        key = doorio::read_answer_key(kit);
        print_line(kit, 14, key == 'Y' ? "Yes" : "No");
        kit.door_newline();
        if (key == 'Y') {
          print_line(kit, 12, "Message aborted");
          kit.door_newline();
          return MenuResult::kAbort;
        }
        break;
      }
      case 'B':
        text.next_line = 1;
        echo_key(kit, key);
        print_line(kit, 15, "Message cleared.... Hit \"C\" to Restart your Message");
        break;
      case 'C':
        if (text.next_line > ReplyText::kLineLimit) {
          echo_key(kit, key);
          print_line(kit, 12, kTooLongText);
          key = ' ';
        } else {
          kit.door_newline();
          continue_message(kit);
          return MenuResult::kType;
        }
        break;
      case 'D': {
        echo_key(kit, key);
        int n = ask_line_number(kit, text, "delete", 3);
        text.DeleteLine(n);
        break;
      }
      case 'E': {
        echo_key(kit, key);
        int n = ask_line_number(kit, text, "update", 3);
        if (!valid_line(text, n)) break;
        kit.door_newline();
        print_line(kit, 11, text.line(n));
        kit.door_newline();
        print_text(kit, 3, "Old String ");
        print_text(kit, 15, ": ");
        std::string old_text = read_text(kit, 77);
        print_text(kit, 3, "New String ");
        print_text(kit, 15, ": ");
        std::string new_text = read_text(kit, 77);
        std::string line = text.line(n);
        replace_in_line(line, old_text, new_text);
        text.set_line(n, line);
        kit.door_newline();
        print_text(kit, 3, "Line now reads");
        print_line(kit, 15, ":");
        kit.door_newline();
        print_line(kit, 11, text.line(n));
        kit.door_newline();
        break;
      }
      case 'I': {
        echo_key(kit, key);
        if (text.room() < 1) {
          // Every line is in use: nothing can be moved down.
          print_line(kit, 12, kTooLongText);
          break;
        }
        int n = ask_line_number(kit, text, "insert before", 3);
        if (!text.InsertBefore(n)) break;
        print_text(kit, 3, "New line");
        print_line(kit, 15, ":");
        text.set_line(n, read_text(kit, 77));
        kit.door_newline();
        print_line(kit, 10, "New line inserted");
        break;
      }
      case 'L': {
        echo_key(kit, key);
        print_text(kit, 15, "With line numbers? ");
        doorio::print_no_yes(kit);
        key = doorio::read_answer_key(kit);
        bool numbered = key == 'Y';
        if (numbered) {
          print_line(kit, 10, "Yes");
        } else {
          print_line(kit, 4, "No");
        }
        kit.door_clear_screen();
        list_reply(v, text, numbered);
        break;
      }
      case 'R': {
        echo_key(kit, key);
        int n = ask_line_number(kit, text, "replace", 13);
        if (!valid_line(text, n)) break;
        print_text(kit, 3, "Old line reads");
        print_line(kit, 15, ": ");
        print_line(kit, 11, text.line(n));
        print_text(kit, 3, "Enter a new line to replace it with");
        print_line(kit, 15, ": ");
        text.set_line(n, read_text(kit, 77));
        break;
      }
      case 'Q':
        quote_again(v, text);
        if (text.next_line > ReplyText::kLineLimit) key = ' ';
        break;
      case 'S':
        return MenuResult::kSave;
      default:
        break;
    }
    // An answer of A, C or S to the Abort or List question closes the menu
    // like the command would, but only resumes typing.
    if (key == 'A' || key == 'C' || key == 'S') return MenuResult::kType;
  }
}

}  // namespace

EditOutcome edit_reply(session::Veltor& v, ReplyText& text) {
  DoorKit& kit = v.kit;
  for (;;) {
    if (kit.state.time_left < 1) {
      kit.door_write_line(0, 12, 1, "Time limit exceeded.  The world will never see this message.");
      kit.door_newline();
      kit.door_write_line(0, 12, 1, "Message aborted");
      return EditOutcome::kAbort;
    }
    if (text.room() < 1) {
      // All 200 lines are used: typing would store outside the reply, so the
      // menu opens instead, where lines can be deleted or the reply saved.
      kit.door_newline();
      print_line(kit, 12, kTooLongText);
      kit.state.wrap_carry.clear();
    } else {
      time_warning(v);
      kit.state.awaiting_input = true;
      std::string line = kit.door_read_wrapped_line(72, 8, 15);
      kit.state.awaiting_input = false;
      if (!line.empty()) {
        text.Append(line);
        if (text.next_line + 4 == ReplyText::kLineLimit) {
          print_text(kit, 4, "= only ");
          print_text(kit, 12, "5");
          print_line(kit, 4, " lines left =");
        }
        continue;
      }
    }
    switch (command_menu(v, text)) {
      case MenuResult::kSave:
        return EditOutcome::kSave;
      case MenuResult::kAbort:
        return EditOutcome::kAbort;
      case MenuResult::kType:
        break;
    }
  }
}

}  // namespace reply
