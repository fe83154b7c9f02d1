// The door's prompt and output routines on top of the kit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorio/door_kit.h"

namespace doorio {

// The caller's colour table for colour codes 0-9 (PC attribute bytes).
using ColourTable = std::array<uint8_t, 10>;

void print_text(DoorKit& kit, uint8_t colour, std::string_view text);
void print_line(DoorKit& kit, uint8_t colour, std::string_view text);
void print_centred(DoorKit& kit, uint8_t colour, std::string_view text);
void print_centred_line(DoorKit& kit, uint8_t colour, std::string_view text);
void print_coded(DoorKit& kit, const ColourTable& colours, std::string_view text);
void set_attribute_colour(DoorKit& kit, uint8_t attribute);
char ask_choice(DoorKit& kit, std::string_view allowed);
void press_any_key(DoorKit& kit);
std::string three_digits(int number);
std::string two_digits(int number);
int drive_of_path(std::string_view path);
std::string length_from_terminator(const char* buffer, size_t capacity);
void clear_rows_up_to(DoorKit& kit, int top_row);
// 79 characters 196 with ANSI, else 79 "-".
std::string rule_line(const DoorKit& kit);
void print_rule_line(DoorKit& kit);  // print_line in colour 14
// The no/yes legend after a question, "[N]o/Yes : ": any key but Y is No.
void print_no_yes(DoorKit& kit);
// One key, upper-cased, read with awaiting_input raised.
char read_answer_key(DoorKit& kit);
// The no/yes legend, then the answer key.
char ask_no_yes(DoorKit& kit);

}  // namespace doorio
