/*
 * Shows one message of a *.MSG area to the caller and carries out what the caller then picks. The
 * header is read straight from the message file for the first screen; the text is copied to MSGTMP
 * in the work directory and paged from a list of lines in memory. What a reply needs is put in
 * v.kept before the text is shown, so compose_reply is handed only v. The choices to quit or skip
 * the area go back to the calling code as flags in v. Once the pages are up, leaving by any of the
 * offered commands deletes MSGTMP.
 */
#include "fido/fido_reader.h"

#include <algorithm>

#include "data/config.h"
#include "data/host_files.h"
#include "doorio/prompts.h"
#include "fido/fido_message_base.h"
#include "fido/msg_file.h"
#include "msgbase/text_routines.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "reply/compose_reply.h"
#include "reply/msgtmp.h"

namespace fido {

namespace {

using doorio::print_line;
using doorio::print_text;

// " (" key ")" in yellow and light cyan, then the rest of the word in cyan.
void print_key(doorio::DoorKit& kit, char key, std::string_view rest) {
  print_text(kit, 14, " (");
  print_text(kit, 11, std::string(1, key));
  print_text(kit, 14, ")");
  print_text(kit, 3, rest);
}

// Measures the drive that holds the directory, so two areas on one drive get the same answer.
int64_t free_space_of(std::string_view dir) {
  return platform::FreeSpace(doorio::drive_of_path(dir));
}

void no_space(door::Veltor& v, std::string_view second_line) {
  print_line(v.kit, 12, v.kit.state.sysop_name + " does not have enough drive space free for you to");
  print_line(v.kit, 12, second_line);
  v.kit.door_newline();
  // Waits for a key because the screen may be cleared straight afterwards, as leave_scanning does
  // after a refused reply.
  doorio::press_any_key(v.kit);
}

// Leaving through C, R or the refused reply: MSGTMP goes, "Scanning " stays.
void leave_scanning(door::Veltor& v) {
  reply::delete_msgtmp(v);
  v.kit.door_clear_screen();
  print_text(v.kit, 3, "Scanning ");
}

// The answered message's origin: zone from INTL, point from FMPT, net and node
// from the header. A message without INTL comes from the area's own zone.
msgbase::NetAddress origin_of(const std::string& area_dir, int32_t number,
                              const std::string& area_address) {
  FidoMessageBase base;
  base.SetMsgPath(area_dir);
  // The zone is what stands before the colon: "2:250/10" gives 2. An address without a colon, such
  // as "250/10", is parsed too, but the test below drops the result, as it does zone 0 or one
  // above 65535. The message base then keeps the default zone it starts with, 1.
  const int32_t zone = msgbase::TextToNumber(area_address.substr(0, area_address.find(':')));
  if (area_address.find(':') != std::string::npos && zone > 0 && zone <= 65535) {
    base.SetDefaultZone(static_cast<uint16_t>(zone));
  }
  // The default zone has to be set by now, because ReadHeader settles the origin's zone while it
  // loads the message.
  base.OpenBase();
  base.SetMsgLoc(number);
  base.ReadHeader();
  msgbase::NetAddress origin = base.GetOrig();
  base.CloseBase();
  return origin;
}

}  // namespace

// Keeps only the day part of a date such as "26 Jul 89  19:36:05", cutting at the double space
// before the time. One of the two spaces is kept, so the line ends "on 26 Jul 89  ***". A date
// without a double space is left out altogether and nothing stands after "on".
std::string quote_header(std::string_view from, std::string_view to, std::string_view date) {
  std::string when;
  size_t dbl = date.find("  ");
  if (dbl != std::string_view::npos) when = std::string(date.substr(0, dbl + 1));
  return " *** Quoting " + std::string(from) + " to " + std::string(to) + " on " + when + " ***";
}

// The order of the tests decides: a '>' among the first four characters wins over the rest, so
// "-->" is coloured as a quote. The second test looks at the second character alone, which also
// catches the " *** Quoting" line made by quote_header. Lines shorter than a prefix simply fail
// its test.
uint8_t text_line_colour(std::string_view line) {
  if (line.substr(0, 4).find('>') != std::string_view::npos) return 11;
  if (line.size() >= 2 && line[1] == '*') return 15;
  if (line.starts_with("-!-")) return 13;
  if (line.starts_with("---")) return 10;
  return 3;
}

// Draws lines first to last, counted from 1, between two rules. Numbers outside the page are
// skipped without using up a row, and drawing stops after row 22, so at most 17 lines appear
// however wide the range is. An empty message, with first 1 and last 0, gives just the two rules.
void show_text_page(door::Veltor& v, const std::vector<std::string>& page, int first, int last) {
  doorio::DoorKit& kit = v.kit;
  static const std::string kBlanks(79, ' ');
  doorio::print_rule_line(kit);
  int row = 6;
  for (int i = first; i <= last; ++i) {
    if (row > 22) break;
    if (i < 1 || static_cast<size_t>(i) > page.size()) continue;
    const std::string& line = page[static_cast<size_t>(i) - 1];
    kit.door_goto(row, 1);
    // Blanks the row before writing, so a short line leaves no tail of the longer one that stood
    // there on the previous page.
    print_text(kit, 11, kBlanks);
    kit.door_goto(row, 1);
    print_text(kit, text_line_colour(line), line);
    ++row;
  }
  // An empty last line leaves the cursor in column 1 already; a newline there would put a blank
  // row before the rule.
  if (kit.screen().column() != 1) kit.door_newline();
  doorio::print_rule_line(kit);
}

// Runs from header screen to reply for one message. It returns early, with neither flag set, when
// the file can't be opened or is too short, when disk space is low, or when the caller answers N.
// The caller's answer to the first question comes before any text is copied, so passing over a
// message never creates MSGTMP.
void fido_read_message(door::Veltor& v, int32_t number, const std::string& area_dir) {
  doorio::DoorKit& kit = v.kit;
  std::vector<std::string> page;
  kit.door_clear_screen();

  // The header, straight from the file.
  std::string name = doorio::door_add_backslash(area_dir) + std::to_string(number) + ".MSG";
  platform::DosFile file;
  if (file.Open(name, platform::Access::kReadOnly, platform::Share::kDenyNone) != 0) {
    kit.door_log("Unable to open " + area_dir + std::to_string(number) + ".MSG");
    return;
  }
  uint8_t header[kMsgHeaderSize] = {};
  size_t got = 0;
  uint16_t read = file.Read(header, sizeof header, &got);
  // Closed before the first question, so the file isn't held open while the caller thinks.
  file.Close();
  if (read != 0 || got < kMsgHeaderSize) {
    // A damaged file must not end the door for every caller of this area.
    kit.door_log("Message file " + name + " is shorter than its header, passed over");
    return;
  }
  MsgHeaderTexts texts = DecodeHeaderTexts(header);

  // Header screen.
  const data::AreaRecord& area = v.area;
  kit.door_clear_screen();
  print_text(kit, 3, "   Area : ");
  doorio::print_coded(kit, v.colours, area.Name);
  print_text(kit, 3, "  Msg#");
  print_text(kit, 14, std::to_string(number));
  kit.door_newline();
  print_text(kit, 3, "   Date : ");
  print_text(kit, 14, texts.date_time);
  // Either branch ends the date row, so "From" starts on a row of its own.
  if (kit.state.security_level > 200) {
    kit.door_goto(kit.screen().row(), 40);
    print_text(kit, 3, " Group # : ");
    print_line(kit, 14, std::to_string(area.Group));
  } else {
    kit.door_newline();
  }
  print_text(kit, 3, "   From : ");
  print_text(kit, 14, door::shown_name(v, texts.from));
  kit.door_goto(kit.screen().row(), 40);
  print_text(kit, 3, " To : ");
  print_line(kit, 14, door::shown_name(v, texts.to));
  print_text(kit, 3, "Subject : ");
  print_line(kit, 14, texts.subject);
  kit.door_newline();

  if (free_space_of(area_dir) < kFreeSpaceNeeded) {
    no_space(v, "read or reply to this message.");
    return;
  }

  print_line(kit, 3, "Would you like to read this message?");
  print_key(kit, 'Y', "es,");
  print_key(kit, 'N', "o, keep scanning,");
  print_key(kit, 'S', "kip this area, ");
  print_key(kit, 'Q', "uit");
  print_text(kit, 15, " : ");
  switch (doorio::ask_choice(kit, "YNSQ")) {
    case 'N':
      kit.door_clear_screen();
      return;
    case 'Q':
      kit.door_clear_screen();
      v.quit_flag = true;
      return;
    case 'S':
      kit.door_clear_screen();
      v.skip_area_flag = true;
      return;
    default:
      break;
  }

  // Loading the text.
  doorio::clear_rows_up_to(kit, 5);
  // These are the names as the header has them, not passed through shown_name as on the header
  // screen.
  v.kept.sender = texts.from;
  v.kept.addressee = texts.to;
  v.kept.subject = texts.subject;
  v.kept.date_text = texts.date_time;
  // The quote header goes into the stored reply: an anonymous name stays hidden
  // from whoever this caller may not show it to.
  v.kept.quote_header =
      quote_header(door::shown_name(v, texts.from), door::shown_name(v, texts.to), texts.date_time);
  v.kept.reply_to_name = texts.from;
  v.kept.answered_origin = origin_of(area_dir, number, area.Address);

  reply::copy_message_to_msgtmp(v, number, "F" + doorio::door_upper_case(area_dir));
  std::string tmp_name = doorio::door_add_backslash(v.config.work_dir) + "MSGTMP";
  std::string body;
  if (data::ReadWholeFile(tmp_name, &body) != 0) {
    kit.door_log("Unable to open " + tmp_name);
    return;
  }
  for (std::string& line : data::SplitTextLines(body)) {
    if (page.size() >= kPageBufferLines) break;
    // Both limits cut only the lines held for display; MSGTMP keeps the text as it was copied.
    if (line.size() > kPageLineWidth) line.resize(kPageLineWidth);
    page.push_back(std::move(line));
  }
  const int count = static_cast<int>(page.size());
  int first = 1;
  int last = std::min(count, kPageLines);
  show_text_page(v, page, first, last);

  // Settled once, as the area does not change while the message is read; next and prev are worked
  // out again after each command.
  const bool may_reply = data::may_access(v, area.WriteLevel, area.WriteFlag);
  for (;;) {
    const bool next = count > kPageLines && last < count;
    const bool prev = count > kPageLines && first > 1;
    print_text(kit, 3, "Read Command");
    print_text(kit, 15, ":");
    print_key(kit, 'C', "ontinue scan,");
    if (next) print_key(kit, 'N', "ext page,");
    if (prev) print_key(kit, 'P', "rev. page,");
    if (may_reply) print_key(kit, 'R', "eply,");
    print_key(kit, 'Q', "uit");
    print_text(kit, 15, " : ");
    // Must match the prompts printed above, so that a key is accepted exactly when it is offered.
    std::string allowed = "CQ";
    if (may_reply) allowed += 'R';
    if (prev) allowed += 'P';
    if (next) allowed += 'N';
    char key = doorio::ask_choice(kit, allowed);
    print_text(kit, 14, std::string(1, key));
    switch (key) {
      case 'N':
        doorio::clear_rows_up_to(kit, 5);
        last = last + kPageLines <= count ? last + kPageLines : count;
        first = last - (kPageLines - 1);
        show_text_page(v, page, first, last);
        break;
      case 'P':
        doorio::clear_rows_up_to(kit, 5);
        if (last > kPageLines) {
          last -= kPageLines;
          first = last > kPageLines + 1 ? last - (kPageLines - 1) : 1;
        }
        show_text_page(v, page, first, last);
        break;
      case 'C':
        page.clear();
        leave_scanning(v);
        return;
      case 'Q':
        reply::delete_msgtmp(v);
        page.clear();
        kit.door_clear_screen();
        v.quit_flag = true;
        return;
      case 'R':
        kit.door_clear_screen();
        page.clear();
        // Asked again because the drive may have filled while the caller was reading.
        if (free_space_of(area_dir) > kFreeSpaceNeeded) {
          reply::compose_reply(v);
          kit.door_newline();
        } else {
          no_space(v, "reply to this message.  Please try back later.");
        }
        // MSGTMP goes only now, after compose_reply has returned, so it is still there while the
        // reply is written.
        leave_scanning(v);
        return;
      default:
        break;
    }
  }
}

}  // namespace fido
