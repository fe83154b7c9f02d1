/*
 * Lets a caller pick which lines of the answered message go into the reply, and puts a quote mark
 * before each picked line. quote_message loads the lines, shows them one by one in collapsed form
 * and acts on the key pressed; a partial choice goes through quote_part, which hands back a piece
 * of that line. What was chosen passes through quote_line before it is appended. The ReplyText is
 * shared with the caller, and its next_line decides whether there is still room.
 */
#include "reply/quote.h"

#include <string>
#include <vector>

#include "doorio/colours.h"
#include "reply/msgtmp.h"

namespace reply {

using doorio::kBlack;
using doorio::kDoneColour;
using doorio::kFirstCycleColour;
using doorio::kHeadingColour;
using doorio::kKeyColour;
using doorio::kLabelColour;
using doorio::kLastCycleColour;
using doorio::kMarkColour;
using doorio::kQuestionMarkColour;
using doorio::kQuoteColour;
using doorio::kRangeColour;
using doorio::kRulerColour;
using doorio::kWarningColour;
using doorio::kWarningFrameColour;
using doorio::kWordStartColour;
using doorio::print_line;
using doorio::print_text;

namespace {

// Shown when quoting leaves five of the 199 lines.
void five_lines_left(doorio::DoorKit& kit) {
  print_text(kit, kWarningFrameColour, "=");
  print_text(kit, kWarningColour, "5");
  print_line(kit, kWarningFrameColour, " lines left =");
}

}  // namespace

// Each pass shrinks one double gap to a single blank, then closes the first "> >" in the text,
// which may stand before the gap just shrunk. " >  >  > text" becomes " >>  > text" and then " >>>
// text". Every pass shortens the text, so the loop ends.
std::string collapse_quote_marks(std::string_view text) {
  std::string t(text);
  for (;;) {
    size_t p = t.find(">  >");
    if (p == std::string::npos) break;
    t.erase(p + 1, 1);
    size_t q = t.find("> >");
    if (q != std::string::npos) t.erase(q + 1, 1);
  }
  return t;
}

std::string quote_line(std::string_view text) {
  std::string t(text);
  // A tear line never survives quoting: "--- " becomes "-!- ".
  if (t.compare(0, 4, "--- ") == 0) t[1] = '!';
  std::string out;
  // The size test comes first because the text may be empty or very short. " *** End" has its
  // stars in places 2 and 3, and its own blank separates them from the mark: " > *** End".
  if (t.size() >= 3 && t[1] == '*' && t[2] == '*') {
    out = " >" + t;
  } else if (t.find('>') != std::string::npos) {
    // Lines from quote_message arrive collapsed and pass unchanged, but a direct caller may hand
    // in raw text. " >  > twice" becomes " >> twice", loses its leading blank and ends as " > >>
    // twice".
    t = collapse_quote_marks(t);
    // A line quoted before begins with a blank, which the new mark replaces;
    // any other first character is text and stays.
    if (!t.empty() && t[0] == ' ') t.erase(0, 1);
    out = " > " + t;
  } else {
    out = " > " + t;
  }
  // The mark counts towards the width: at 80 columns, a text of 90 letters keeps 77 of them after
  // " > ".
  return out.substr(0, ReplyText::kLineWidth);
}

void show_quote_legend(doorio::DoorKit& kit) {
  print_text(kit, kLabelColour, "Enter \"");
  print_text(kit, kKeyColour, "A");
  print_text(kit, kLabelColour, "\"dd the whole line, \"");
  print_text(kit, kKeyColour, "P");
  print_text(kit, kLabelColour, "\"art of the line, \"");
  print_text(kit, kKeyColour, "S");
  print_text(kit, kLabelColour, "\"kip it, ");
  print_text(kit, kKeyColour, "Q");
  print_line(kit, kLabelColour, "\"uit : ");
}

namespace {

// An answer that is no number, such as "x", comes back as 0, which quote_part rejects both as a
// start and as a stop.
int read_column(doorio::DoorKit& kit) {
  kit.state.awaiting_input = true;
  std::string answer = kit.door_read_line("", false, 2);
  kit.state.awaiting_input = false;
  return doorio::door_text_to_int(answer);
}

}  // namespace

// An empty line draws no characters and fails the range check, since no start fits between 1 and
// 0. *part is written only on success.
bool quote_part(doorio::DoorKit& kit, std::string_view line, std::string* part) {
  const int length = static_cast<int>(line.size());
  kit.door_clear_screen();
  print_line(kit, kHeadingColour, "The numbers in blue below indicate the start of each word.");
  kit.door_newline();
  // The order of output fixes the rows: heading on 1, blank on 2, tens on 3, units on 4, marks on
  // 5. The door_goto calls below use these rows as plain numbers, so an extra line here would move
  // the ruler away from its digits.
  print_line(kit, kRulerColour,
             "         111111111122222222223333333333444444444455555555556666666666777777777");
  print_line(kit, kRulerColour,
             "123456789012345678901234567890123456789012345678901234567890123456789012345678");
  print_line(kit, kMarkColour,
             "----|----|----|----|----|----|----|----|----|----|----|----|----|----|----|---");
  uint8_t colour = kFirstCycleColour;
  for (int i = 1; i <= length; ++i) {
    kit.door_goto(6, i);
    print_text(kit, colour, line.substr(i - 1, 1));
    colour = colour == kLastCycleColour ? kFirstCycleColour : static_cast<uint8_t>(colour + 1);
  }
  for (int i = 1; i <= length; ++i) {
    // Columns count from 1, so line[i - 2] is the character before column i. A blank that follows
    // a blank also counts as a start: " two  words" gives 2, 6 and 7.
    bool starts = i == 1 ? line[0] != ' ' : line[i - 2] == ' ';
    if (!starts) continue;
    std::string number = doorio::door_int_to_text(i);
    kit.door_goto(4, i);
    // Column 17 puts its 7 on the units row and its 1 on the tens row, repainting the ruler's own
    // digits in another colour.
    print_text(kit, kWordStartColour, number.substr(number.size() - 1));
    if (number.size() >= 2) {
      kit.door_goto(3, i);
      print_text(kit, kWordStartColour, number.substr(0, 1));
    }
  }
  // Back below the line before asking: the word-start digits left the cursor
  // on the ruler, and the questions must not overwrite the line they are about.
  kit.door_goto(6, length < doorio::Screen::kColumns ? length + 1 : doorio::Screen::kColumns);
  kit.door_newline();
  kit.door_newline();
  print_text(kit, kLabelColour, "Start quoting the line at which column number ");
  print_text(kit, kRangeColour, "(1-" + doorio::door_int_to_text(length) + ")? ");
  int start = read_column(kit);
  // Stays 0 when the start is refused, so the warning then reads "to 0".
  int stop = 0;
  bool good = start > 0 && start <= length;
  if (good) {
    print_text(kit, kLabelColour, "Stop quoting the line at which column number ");
    print_text(
        kit, kRangeColour,
        "(" + doorio::door_int_to_text(start + 1) + "-" + doorio::door_int_to_text(length) + ")? ");
    stop = read_column(kit);
    kit.door_newline();
    // Both ends belong to the part, and they must differ: 7 to 9 of "Hello big world" gives "big",
    // while 5 to 5 is refused.
    good = start < stop && stop <= length;
  }
  if (!good) {
    print_line(kit, kWarningColour,
               "Cannot quote line from column " + doorio::door_int_to_text(start) + " to " +
                   doorio::door_int_to_text(stop) + ", skipping line.");
    return false;
  }
  *part = std::string(line.substr(start - 1, stop - start + 1));
  print_line(kit, kLabelColour, "You choose to add the following below : ");
  print_line(kit, kQuoteColour, *part);
  kit.door_newline();
  show_quote_legend(kit);
  return true;
}

int16_t quote_message(doorio::DoorKit& kit, const session::Setup& setup, ReplyText& text) {
  kit.door_clear_screen();
  int16_t count = 0;
  std::vector<std::string> lines;
  if (!read_msgtmp_lines(kit, setup, &lines)) {
    kit.door_log(setup.config.work_dir + "MSGTMP not found.");
    return 0;
  }
  print_line(kit, kHeadingColour,
             "The message which you are replying to will be listed line by line below.");
  kit.door_newline();
  print_line(kit, kHeadingColour,
             "Please quote only that portion of the message that is necessary to remind the");
  print_line(kit, kHeadingColour,
             "person what the message you are replying to is about.  Quoting EVERY LINE of");
  print_line(kit, kHeadingColour,
             "message is normally not necessary.  They probably remember writing it.");
  kit.door_newline();
  print_line(kit, kHeadingColour,
             "For example the lines starting with \"--- \" and \"* Origin\" probably don't");
  print_line(kit, kHeadingColour, "need to be quoted in 999 out of 1000 cases.");
  kit.door_newline();
  show_quote_legend(kit);

  for (const std::string& raw : lines) {
    // Collapsed before it is shown, so the columns the caller counts in quote_part match the text
    // that is cut.
    std::string line = collapse_quote_marks(raw);
    print_text(kit, kQuoteColour, line);
    kit.door_write(kBlack, kQuestionMarkColour, 0, " ? ");
    char choice = doorio::ask_choice(kit, "APSQ");
    if (choice == 'Q') break;
    bool add = false;
    std::string chosen;
    if (choice == 'A') {
      kit.door_goto(kit.screen().row(), 76);
      print_line(kit, kDoneColour, " * ");
      add = true;
      chosen = line;
    } else if (choice == 'P') {
      add = quote_part(kit, line, &chosen);
    } else {
      kit.door_newline();
    }
    // Checked after the choice, so skipping and quitting still work when the reply is full.
    if (add && text.next_line > kLastQuoteLine) {
      // No room left in the reply: the line is refused and the dialogue ends,
      // keeping what was quoted so far.
      kit.door_newline();
      print_line(kit, kWarningColour, kTooLongText);
      break;
    }
    if (add) ++count;
    // Pausing here, before the next line is printed, keeps the prompt off the bottom rows and
    // brings the legend back after the clear.
    if (kit.screen().row() > 20) {
      doorio::press_any_key(kit);
      kit.door_clear_screen();
      show_quote_legend(kit);
    }
    if (add) {
      text.quoted = true;
      text.Append(quote_line(chosen));
      // An equality test gives the warning once as next_line climbs; a quote that starts beyond
      // this point shows none.
      if (text.next_line + 4 == ReplyText::kLineLimit) five_lines_left(kit);
    }
  }
  return count;
}

}  // namespace reply
