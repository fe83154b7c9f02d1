// The Hudson message reader: the header through the base's object, the header
// block (its sysop form above level 200), the read question, the text in
// pages of 14 lines and the read command prompt; and the area lookup of a
// Hudson board in VELTOR.DAT.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "doorio/door_kit.h"
#include "msgbase/message_base.h"
#include "readers/reader_core.h"
#include "session/veltor.h"

namespace readers {

// Shows the message of header record `record` (from 0) of the Hudson base in
// `base_dir` (with or without a trailing backslash). `base`, when given, is
// the base's open object (of any of its boards) and the current area the one
// of the record's board, as a scan looks them up; else the reader opens the
// base and looks the area up itself. Leaves the kept texts and the base for
// the reply composer, and raises the quit flag on Quit.
void hudson_read_message(const ReaderPieces& r, int32_t record, const std::string& base_dir,
                         msgbase::MessageBase* base = nullptr);

// A board of the Hudson base in `base_dir` opened for reading as it is (the
// base's object, which never makes a base); nullptr, with the code logged
// ("Error opening message base : Code - "), when its files cannot all be
// opened.
std::unique_ptr<msgbase::MessageBase> open_for_reading(doorio::DoorKit& kit, uint8_t board,
                                                       const std::string& base_dir);

// Finds the area of a Hudson board in VELTOR.DAT: the record whose Board is
// `board` and whose Path names `base_dir` (case and separators aside); sets
// the current area and its index, and gives its name. A board without an area
// leaves an empty record that is not listed, is logged once a call, and is
// named "Unknown area". VELTOR.DAT missing ends the door (code 0) with a word
// to the caller.
std::string lookup_area(doorio::DoorKit& kit, session::Setup& setup, session::CurrentArea& current,
                        uint8_t board, const std::string& base_dir);

// " AM" for a time text whose first two characters are an hour below 12,
// " PM" otherwise (the time keeps its 24-hour form).
std::string_view am_or_pm(std::string_view time);

// The quote header line of a Hudson message: " *** Quoting <from> to <to> on
// <date> ***".
std::string hudson_quote_header(std::string_view from, std::string_view to, std::string_view date);

}  // namespace readers
