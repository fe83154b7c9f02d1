// The door's prompt and output routines.
#include "doorio/prompts.h"

#include <cstring>

#include "doorio/colours.h"
#include "platform/text.h"

namespace doorio {

// Turns text, colour numbers and single-key questions into calls on the DoorKit passed in. Plain
// output goes through print_text and print_line, which fix the background to black and blink to
// off, while print_coded switches colours from codes inside the text. Questions read their key
// through read_answer_key, and awaiting_input in kit.state is up only while a key is awaited.
void print_text(DoorKit& kit, uint8_t colour, std::string_view text) {
  kit.door_write(kBlack, colour, 0, text);
}

void print_line(DoorKit& kit, uint8_t colour, std::string_view text) {
  kit.door_write_line(kBlack, colour, 0, text);
}

void print_centred(DoorKit& kit, uint8_t colour, std::string_view text) {
  // Half the length is taken off column 40: a 25-character text starts at 40 - 12 = 28. From 80
  // characters on the result drops below 1, so the text starts at column 1.
  int column = 40 - static_cast<int>(text.size() / 2);
  kit.door_goto(kit.screen().row(), column < 1 ? 1 : column);
  print_text(kit, colour, text);
}

void print_centred_line(DoorKit& kit, uint8_t colour, std::string_view text) {
  int column = 40 - static_cast<int>(text.size() / 2);
  kit.door_goto(kit.screen().row(), column < 1 ? 1 : column);
  print_line(kit, colour, text);
}

void set_attribute_colour(DoorKit& kit, uint8_t attribute) {
  uint8_t foreground = attribute % 16;
  // Bit 7 is blink, so % 8 keeps it out of the background: 0x9F gives foreground 15, background 1,
  // blink 1.
  uint8_t background = (attribute / 16) % 8;
  uint8_t blink = attribute >= 128 ? 1 : 0;
  kit.door_set_colour(background, foreground, blink);
  kit.door_write(background, foreground, blink, ".");
  kit.door_backspace(' ');
}

void print_coded(DoorKit& kit, const ColourTable& colours, std::string_view text) {
  auto dot = [&] {
    const Colour c = kit.state.current_colour;
    kit.door_write(c.background, c.foreground, c.blink, ".");
    kit.door_backspace(' ');
  };
  dot();
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 3) {
      // A lone code 3 at the end of the text is dropped; the closing dot and colour reset still
      // run.
      if (i + 1 >= text.size()) break;
      unsigned char code = static_cast<unsigned char>(text[++i]);
      int entry = -1;
      // The digit '4' and the raw byte 4 both pick entry 4. With any other code entry stays -1,
      // and the pair is swallowed without a colour change.
      if (code >= '0' && code <= '9')
        entry = code - '0';
      else if (code <= 9)
        entry = code;
      if (entry >= 0) set_attribute_colour(kit, colours[static_cast<size_t>(entry)]);
      continue;
    }
    // Fetched again for each byte, because a code earlier in the text may have changed it.
    const Colour cur = kit.state.current_colour;
    kit.door_write(cur.background, cur.foreground, cur.blink, std::string_view(&text[i], 1));
  }
  dot();
  // Remembered as grey on black without sending it: the next write in another
  // colour sends its own.
  kit.state.current_colour = Colour{kBlack, kPlainColour, 0};
}

// Keys arrive upper-cased, so letters in allowed must be upper case to match. Other keys are
// ignored without a reprint of the question.
char ask_choice(DoorKit& kit, std::string_view allowed) {
  for (;;) {
    const char key = read_answer_key(kit);
    if (key != 0 && allowed.find(key) != std::string_view::npos) return key;
  }
}

void press_any_key(DoorKit& kit) {
  static constexpr std::string_view kPrompt = "Press any key to continue";
  kit.door_newline();
  print_centred(kit, kNoticeColour, kPrompt);
  kit.state.awaiting_input = true;
  kit.door_read_key();
  kit.state.awaiting_input = false;
  // One backspace per prompt character, so the count follows the text if kPrompt changes.
  for (size_t i = 0; i < kPrompt.size(); ++i) kit.door_backspace(' ');
  kit.door_newline();
}

std::string three_digits(int number) { return platform::ThreeDigits(number); }

std::string two_digits(int number) { return platform::TwoDigits(number); }

int drive_of_path(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return 0;
  char c = path[0];
  if (c >= 'a' && c <= 'z') return c - 'a' + 1;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  return 0;
}

// The search stops at capacity, so a full buffer with no NUL is returned whole; a null buffer
// gives an empty string.
std::string length_from_terminator(const char* buffer, size_t capacity) {
  if (buffer == nullptr) return {};
  const void* nul = std::memchr(buffer, 0, capacity);
  size_t length =
      nul == nullptr ? capacity : static_cast<size_t>(static_cast<const char*>(nul) - buffer);
  return std::string(buffer, length);
}

void clear_rows_up_to(DoorKit& kit, int top_row) {
  // 79 blanks, not 80: writing column 80 would wrap the cursor and could scroll the screen.
  static const std::string kBlanks(79, ' ');
  // Works upwards from the cursor's row; if that is already above top_row nothing is blanked and
  // only the cursor moves.
  for (int row = kit.screen().row(); row >= top_row; --row) {
    kit.door_goto(row, 1);
    print_text(kit, kNoticeColour, kBlanks);
  }
  kit.door_goto(top_row, 1);
}

std::string rule_line(const DoorKit& kit) {
  return std::string(79, kit.state.ansi ? static_cast<char>(196) : '-');
}

void print_rule_line(DoorKit& kit) { print_line(kit, kRuleColour, rule_line(kit)); }

char read_answer_key(DoorKit& kit) {
  kit.state.awaiting_input = true;
  char key = kit.door_read_key();
  kit.state.awaiting_input = false;
  return platform::UpperAscii(key);
}

char ask_no_yes(DoorKit& kit) {
  print_no_yes(kit);
  return read_answer_key(kit);
}

void print_no_yes(DoorKit& kit) {
  print_text(kit, kValueColour, "[");
  print_text(kit, kKeyColour, "N");
  print_text(kit, kValueColour, "]");
  print_text(kit, kLabelColour, "o/");
  print_text(kit, kKeyColour, "Y");
  print_text(kit, kLabelColour, "es");
  print_text(kit, kAnswerColour, " : ");
}

}  // namespace doorio
