/*
 * Checks the prompt routines by running them against a scripted caller. Each screen test starts a
 * DoorHarness caller, queues keys where the routine reads them, and then looks at two results: the
 * bytes the line received and the screen the kit keeps. Clearing the received bytes just before a
 * call confines the check to what that call sent. The formatting helpers need no harness and are
 * compared directly.
 */
#include "doorio/prompts.h"

#include <gtest/gtest.h>

#include "fixtures/door_harness.h"

namespace doorio {
namespace {

using fixtures::DoorHarness;

TEST(FormatTest, DigitsAndDrives) {
  EXPECT_EQ(three_digits(7), "007");
  EXPECT_EQ(three_digits(45), "045");
  EXPECT_EQ(three_digits(200), "200");
  EXPECT_EQ(two_digits(5), "05");
  EXPECT_EQ(two_digits(12), "12");
  // Two digits is a minimum width: a longer number is not cut.
  EXPECT_EQ(two_digits(100), "100");
  // A drive needs a letter first and a colon second, so "ab:" and "1:" both give 0.
  const std::pair<const char*, int> drives[] = {{"c:\\bbs", 3}, {"D:", 4}, {"z:x", 26},
                                                {"\\bbs", 0},   {"", 0},   {"ab:", 0},
                                                {"1:", 0},      {"c", 0}};
  for (const auto& [path, drive] : drives) EXPECT_EQ(drive_of_path(path), drive) << path;
  // The bytes after the zero must be ignored, while the full field below has no zero and ends at
  // its capacity.
  const char field[8] = {'A', 'B', 0, 'C', 'D', 'E', 'F', 'G'};
  EXPECT_EQ(length_from_terminator(field, 8), "AB");
  const char full[4] = {'W', 'X', 'Y', 'Z'};
  EXPECT_EQ(length_from_terminator(full, 4), "WXYZ");
}

TEST(ColourTest, SetAttributeColourSplitsTheByte) {
  struct Case {
    uint8_t attribute;
    Colour colour;
  };
  const Case cases[] = {{30, {1, 14, 0}}, {14, {0, 14, 0}}, {158, {1, 14, 1}}, {0x07, {0, 7, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    // A fresh harness for each case, so no colour carries over from the one before.
    DoorHarness h;
    h.StartCaller();
    h.line.clear_received();
    set_attribute_colour(h.kit, c.attribute);
    EXPECT_EQ(h.kit.state.current_colour, c.colour);
    // A dot in the new colour, erased at once: nothing stays on screen.
    EXPECT_EQ(fixtures::StripEscapes(h.line.received()), "");
    EXPECT_NE(h.line.received().find(".\b \b"), std::string::npos);
  }
}

TEST(ColourTest, PrintCodedUsesTheCallersTable) {
  DoorHarness h;
  h.StartCaller();
  ColourTable table{};
  table[1] = 0x1E;  // yellow on blue
  table[2] = 0x0A;
  h.kit.door_set_colour(0, 12, 0);
  h.line.clear_received();
  print_coded(h.kit, table, "Plain");
  EXPECT_EQ(fixtures::StripEscapes(h.line.received()), "Plain");
  EXPECT_EQ(h.kit.screen().AttributeAt(1, 1), 0x0C);  // the colour before the call
  EXPECT_EQ(h.kit.state.current_colour, (Colour{0, 7, 0}));

  DoorHarness g;
  g.StartCaller();
  // The literal is split after the first \x03 because a following 1 would be read as part of the
  // hex escape. Code '1' colours "Ye", the unknown code 'x' vanishes with its byte 3, raw byte 2
  // colours "ok", and the last byte 3 has no code and is dropped.
  print_coded(g.kit, table,
              "\x03"
              "1Ye\x03xs\x03\x02"
              "ok\x03");
  EXPECT_EQ(g.kit.screen().RowText(1), "Yesok");
  EXPECT_EQ(g.kit.screen().AttributeAt(1, 1), 0x1E);
  EXPECT_EQ(g.kit.screen().AttributeAt(1, 3), 0x1E);  // "x" changed nothing
  EXPECT_EQ(g.kit.screen().AttributeAt(1, 4), 0x0A);  // byte 2 as a code
  // The remembered colour is grey without sending it: the next grey write
  // sends nothing.
  g.line.clear_received();
  g.kit.door_write(0, 7, 0, "z");
  EXPECT_EQ(g.line.received(), "z");
}

TEST(PromptTest, AskChoiceIgnoresOtherKeysAndUpperCases) {
  DoorHarness h;
  h.StartCaller();
  // The first five keys become X, Z, 1, Enter and space, none of them in "YNQ"; the final y is
  // raised to Y and accepted.
  h.line.Keys("xz1\r y");
  h.line.clear_received();
  EXPECT_EQ(ask_choice(h.kit, "YNQ"), 'Y');
  EXPECT_FALSE(h.kit.state.awaiting_input);
  EXPECT_EQ(h.line.received(), "");  // nothing echoed
}

TEST(PromptTest, PressAnyKeyLeavesNoText) {
  DoorHarness h;
  h.StartCaller();
  h.kit.door_write(0, 7, 0, "Above");
  h.line.Keys("k");
  press_any_key(h.kit);
  EXPECT_EQ(h.CallerScreen(), "Above");
  EXPECT_EQ(h.kit.screen().Text(), "Above");
  // "Above" is on row 1, the prompt was on row 2, and the closing newline leaves the cursor on row
  // 3.
  EXPECT_EQ(h.kit.screen().row(), 3);
  EXPECT_NE(h.line.received().find("\x1b[2;28H"), std::string::npos);  // centred at column 28
}

TEST(PromptTest, CentringAndClearingRows) {
  DoorHarness h;
  h.StartCaller();
  h.kit.door_write(0, 7, 0, "\r\n\r\n");
  print_centred_line(h.kit, 11, "abcd");
  // Four characters start at column 40 - 2 = 38, hence 37 blanks before them.
  EXPECT_EQ(h.kit.screen().RowText(3), std::string(37, ' ') + "abcd");
  // These fill rows 4 to 6 and leave the cursor on row 7, so clearing up to row 5 must spare row
  // 4.
  for (int i = 0; i < 3; ++i) h.kit.door_write_line(0, 7, 0, "filled row");
  ASSERT_EQ(h.kit.screen().row(), 7);
  clear_rows_up_to(h.kit, 5);
  EXPECT_EQ(h.kit.screen().RowText(4), "filled row");
  EXPECT_EQ(h.kit.screen().RowText(5), "");
  EXPECT_EQ(h.kit.screen().RowText(6), "");
  EXPECT_EQ(h.kit.screen().row(), 5);
  EXPECT_EQ(h.kit.screen().column(), 1);
  // Above the top row: only the move.
  h.kit.door_goto(2, 1);
  h.line.clear_received();
  clear_rows_up_to(h.kit, 5);
  EXPECT_EQ(h.line.received(), "\x1b[5;1H");
}

TEST(PromptTest, RuleLineFollowsAnsi) {
  DoorHarness h;
  h.StartCaller();
  EXPECT_EQ(rule_line(h.kit), std::string(79, '\xc4'));
  // Changed on the same kit to show that the flag is read at each call.
  h.kit.state.ansi = false;
  EXPECT_EQ(rule_line(h.kit), std::string(79, '-'));
}

}  // namespace
}  // namespace doorio
