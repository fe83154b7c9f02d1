// The "F" command: the files uploaded on or after the caller's last call (or a
// date he types), area by area from FBOARDS.DAT and each area's .DIR list.
#include "services/new_files.h"

#include <string>

#include "data/file_board.h"
#include "data/record_file.h"
#include "doorio/bbs_title.h"
#include "doorio/colours.h"
#include "doorio/prompts.h"
#include "platform/text.h"

namespace services {

namespace {

using doorio::door_add_backslash;
using doorio::door_text_to_int;
using doorio::kFileNameColour;
using doorio::kHeadingColour;
using doorio::kInputColour;
using doorio::kLabelColour;
using doorio::kMarkColour;
using doorio::kNumberColour;
using doorio::kValueColour;
using doorio::kWarningColour;
using doorio::print_line;
using doorio::print_text;

// Characters pos+1 to pos+n of a text (fewer, or none, when it is shorter).
std::string Chars(const std::string& text, size_t pos, size_t n) {
  // substr throws when pos lies beyond the end, so a date or description that is too short is
  // caught here and gives an empty text.
  if (pos >= text.size()) return std::string();
  return text.substr(pos, n);
}

// The year from unpack_date lies between 1900 and 2027, so it has four digits and its last two
// start at position 2: 1993 gives "93".
std::string DateText(uint16_t packed) {
  int month = 0, day = 0, year = 0;
  unpack_date(packed, &month, &day, &year);
  return platform::TwoDigits(month) + "/" + platform::TwoDigits(day) + "/" +
         Chars(std::to_string(year), 2, 2);
}

// The pieces of the call the scan works with.
struct Call {
  // These are references, so the date ChooseDate writes through caller is the one new_files_scan
  // reads back afterwards.
  doorio::DoorKit& kit;
  const session::Setup& setup;
  session::Caller& caller;
};

// An area must pass three tests: the caller's file level reaches the area's, he holds its flag
// ("@" asks for none), and the area is not marked as skipped.
bool SeesArea(const Call& v, const data::FileBoard& area) {
  if (v.caller.user.FileLevel < area.AreaLevel) return false;
  if (area.AreaFlag != '@' && !v.caller.user.HasFlag(area.AreaFlag)) return false;
  return !area.Skipped();
}

// Ends with a newline, which leaves the heading one row above the cursor. The scan relies on that
// when it rubs out the heading of an area without new files.
void AreaHeading(Call& v, const data::FileBoard& area) {
  print_text(v.kit, kLabelColour, "Scanning area : ");
  doorio::print_coded(v.kit, v.caller.colours, area.AreaName);
  v.kit.door_newline();
}

// Clears the screen first, so a caller of this function must give the user time to read what is on
// it.
void Completed(Call& v) {
  v.kit.door_clear_screen();
  print_line(v.kit, kLabelColour, "New files scan completed.");
  doorio::press_any_key(v.kit);
}

// Asks for another date; returns the date text to show.
std::string ChooseDate(Call& v) {
  doorio::DoorKit& kit = v.kit;
  std::string date_text = DateText(v.caller.user.LastCallDate);
  print_text(kit, kHeadingColour, doorio::bbs_title(kit.state));
  print_text(kit, kLabelColour, " records say you called last on ");
  print_line(kit, kValueColour, date_text);
  kit.door_newline();
  print_text(kit, kLabelColour, "Would you like to change this date? ");
  const char key = doorio::ask_no_yes(kit);
  if (key == 'Y') {
    print_line(kit, kValueColour, "Yes please");
    kit.door_newline();
    print_text(kit, kLabelColour, "New date ");
    print_text(kit, kMarkColour, "<mm/dd/yy>");
    print_text(kit, kInputColour, " ");
    kit.state.awaiting_input = true;
    date_text = kit.door_read_date('/');
    kit.state.awaiting_input = false;
    // The fields start at 0, 3 and 6 because the text has a separator after the month and the day,
    // as in "01/05/05".
    const int month = door_text_to_int(Chars(date_text, 0, 2));
    const int day = door_text_to_int(Chars(date_text, 3, 2));
    const int year = door_text_to_int(Chars(date_text, 6, 2));
    v.caller.user.LastCallDate = pack_date(month, day, year);
  } else {
    print_line(kit, kValueColour, "No thanks");
  }
  return date_text;
}

}  // namespace

// The year since 1900 sits above nine bits, the month above five and the day at the bottom:
// 11/03/93 gives 93 * 512 + 11 * 32 + 3 = 47971. With the year on top, packed dates from 1900 to
// 2027 compare as plain numbers in calendar order.
uint16_t pack_date(int month, int day, int year) {
  // Two-digit years: below 80 this century, else the last one.
  if (year >= 0 && year < 80) {
    year += 2000;
  } else if (year < 1900) {
    year += 1900;
  }
  // 16-bit wrap-around, computed unsigned so that no figure can overflow.
  const uint32_t packed = (static_cast<uint32_t>(year) - 1900u) * 512u +
                          static_cast<uint32_t>(month) * 32u + static_cast<uint32_t>(day);
  return static_cast<uint16_t>(packed);
}

void unpack_date(uint16_t packed, int* month, int* day, int* year) {
  *day = packed & 0x1F;
  *month = (packed >> 5) & 0x0F;
  *year = (packed >> 9) + 1900;
}

void new_files_scan(doorio::DoorKit& kit, const session::Setup& setup, session::Caller& caller) {
  Call v{kit, setup, caller};
  kit.door_clear_screen();
  const std::string date_text = ChooseDate(v);
  kit.door_newline();
  print_text(kit, kLabelColour, "Scanning for NEW files since ");
  print_line(kit, kValueColour, date_text);
  kit.door_newline();
  // Read after ChooseDate, which may have replaced the stored date with the typed one.
  const uint16_t scan_date = v.caller.user.LastCallDate;

  int32_t total = 0;
  data::RecordReader boards(data::FileBoard::kEncodedLength);
  // Open gives 0 on success. Without the area file the scan logs the path and returns at once,
  // with no closing screen and no key to wait for.
  if (boards.Open(kit.fs(), v.setup.config.area_dir + "FBOARDS.DAT", platform::Access::kReadOnly) !=
      0) {
    kit.door_log(v.setup.config.area_dir + "FBOARDS.DAT not found.");
    kit.door_newline();
    print_line(kit, kLabelColour, "Unable to scan for new files.");
    return;
  }
  // Declared outside the area loop so that page_check can close it when the caller quits in the
  // middle of a list.
  data::RecordReader list(data::FileListEntry::kEncodedLength);

  // At the foot of the screen: wait for a key; true when the caller quits.
  auto page_check = [&](const data::FileBoard& area) {
    if (kit.screen().row() < 21) return false;
    kit.door_newline();
    print_text(kit, kHeadingColour, "Press \"Q\" to Quit any other key to continue");
    const char key = doorio::door_upper_case(std::string(1, kit.door_read_key()))[0];
    if (key == 'Q') {
      boards.Close();
      list.Close();
      Completed(v);
      return true;
    }
    // The next page starts with the area's heading again, since the files that follow still belong
    // to it.
    kit.door_clear_screen();
    AreaHeading(v, area);
    return false;
  };

  while (const uint8_t* raw = boards.Next()) {
    const data::FileBoard area = data::FileBoard::DecodeFrom(raw);
    // Tested before the heading is printed, so an area the caller may not see leaves no trace on
    // the screen.
    if (!SeesArea(v, area)) continue;
    // This count decides whether the area's heading stays; total, over all areas, decides on the
    // pause before the closing screen.
    int32_t in_area = 0;
    AreaHeading(v, area);
    if (page_check(area)) return;

    const std::string dir = door_add_backslash(area.FileDir);
    if (list.Open(kit.fs(), dir + area.ListName + ".DIR", platform::Access::kReadOnly) != 0) {
      list.Close();
      print_line(kit, kLabelColour, dir + area.ListName + ".DIR not found, skipping area");
      // Goes past the heading removal below, so the heading and the message stay on the screen.
      continue;
    }
    while (const uint8_t* entry_raw = list.Next()) {
      const data::FileListEntry entry = data::FileListEntry::DecodeFrom(entry_raw);
      // A record without a name is a free one, and bit 0 of ListFlags keeps a file off the list.
      if (entry.FileName.empty() || (entry.ListFlags & 1) != 0) continue;
      const uint16_t file_date = pack_date(door_text_to_int(Chars(entry.UploadDate, 0, 2)),
                                           door_text_to_int(Chars(entry.UploadDate, 3, 2)),
                                           door_text_to_int(Chars(entry.UploadDate, 6, 2)));
      // Strictly less, so a file uploaded on the scan date itself is listed.
      if (file_date < scan_date) continue;
      ++in_area;
      ++total;
      std::string name = entry.FileName;
      // Pads or cuts the name to 13 characters. With 8 for the size, a space and 56 of
      // description, a row takes at most 78 columns.
      name.resize(13, ' ');
      const int64_t size = kit.door_file_size(dir + entry.FileName);
      // A size of 0 or below shows as offline. The text is already 8 characters wide, so the
      // padding leaves it alone and the comparison below still recognises it.
      std::string size_text = size > 0 ? std::to_string(size) : " Offline";
      if (size_text.size() < 8) size_text.insert(0, 8 - size_text.size(), ' ');
      print_text(kit, kFileNameColour, name);
      if (size_text != " Offline")
        print_text(kit, kNumberColour, size_text + " ");
      else
        print_text(kit, kWarningColour, " Offline ");
      print_line(kit, kValueColour, Chars(entry.Description, 0, 56));
      if (page_check(area)) return;
    }
    list.Close();
    if (in_area == 0) {
      // Take the area's heading off the screen again.
      kit.door_goto(kit.screen().row() - 1, 45);
      // Ends the loop after 200 backspaces even if the column never comes down to 1.
      int guard = 0;
      do {
        kit.door_backspace(' ');
      } while (kit.screen().column() > 1 && ++guard < 200);
    }
  }
  boards.Close();
  // Completed clears the screen, so the last files listed need a pause of their own first.
  if (total > 0) doorio::press_any_key(kit);
  Completed(v);
}

}  // namespace services
