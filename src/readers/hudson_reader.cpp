// The Hudson message reader, step by step: reading the header, the header
// block, the free-space check, the read question, loading the text and the
// read command prompt (on the reader core).
#include "readers/hudson_reader.h"

#include "bases/kinds.h"
#include "doorio/colours.h"
#include "doorio/prompts.h"
#include "msgbase/text_routines.h"
#include "platform/file_system.h"
#include "platform/run_error.h"
#include "readers/reader_core.h"
#include "reply/msgtmp.h"
#include "session/host_files.h"

namespace readers {

namespace {

using doorio::print_line;
using doorio::print_text;

// The rule line above the text; the text starts on the row below it.
constexpr int kRuleRow = 6;
// Text lines are cut to this width.
constexpr size_t kTextWidth = 80;
// Callers above this level see the sysop form of the header block.
constexpr int kSysopLevel = 200;
constexpr size_t kKeptNameLength = 35;

enum class HeaderRead { kRead, kCannotOpen, kNoRecord };

// Header record `record` of MSGHDR.BBS. A record that is not wholly in the file
// (past its end, or still being appended by another node) is no record.
HeaderRead read_header(doorio::DoorKit& kit, int32_t record, const std::string& base_dir,
                       hudson::MsgHeader* header) {
  const std::string name =
      doorio::door_add_backslash(base_dir) + std::string(hudson::kHeaderFileName);
  platform::DosFile file;
  if (file.Open(kit.fs(), name, platform::Access::kReadOnly, platform::Share::kDenyNone) != 0) {
    return HeaderRead::kCannotOpen;
  }
  constexpr int64_t kSize = hudson::MsgHeader::kEncodedLength;
  const int64_t size = file.Size();
  if (record < 0 || size < (static_cast<int64_t>(record) + 1) * kSize) {
    file.Close();
    return HeaderRead::kNoRecord;
  }
  uint16_t rc = file.Seek(record * kSize);
  if (rc != 0) platform::RunError(rc);
  uint8_t raw[hudson::MsgHeader::kEncodedLength];
  size_t total = 0;
  while (total < sizeof raw) {
    size_t got = 0;
    rc = file.Read(raw + total, sizeof raw - total, &got);
    if (rc != 0) platform::RunError(rc);
    if (got == 0) break;
    total += got;
  }
  file.Close();
  // The file was cut while it was read: as if the record had not been there.
  if (total < sizeof raw) return HeaderRead::kNoRecord;
  *header = hudson::MsgHeader::DecodeFrom(raw);
  return HeaderRead::kRead;
}

std::string cut(std::string text, size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

void keep_header_texts(session::Veltor& v, const hudson::MsgHeader& h) {
  v.kept.sender = cut(doorio::door_proper_case(h.FromName), kKeptNameLength);
  v.kept.addressee = cut(doorio::door_proper_case(h.ToName), kKeptNameLength);
  v.kept.subject = h.Subject;
  v.kept.date_text = h.Date;
}

// The answered message's origin from its header; a header without a zone
// comes from the area's own zone (the current area record).
msgbase::NetAddress origin_of(const hudson::MsgHeader& h, const std::string& area_address) {
  msgbase::NetAddress origin{h.OrigZone, h.OrigNet, h.OrigNode, 0};
  const size_t colon = area_address.find(':');
  if (origin.zone == 0 && colon != std::string::npos) {
    const int32_t zone = msgbase::TextToNumber(area_address.substr(0, colon));
    if (zone > 0 && zone <= 65535) origin.zone = static_cast<uint16_t>(zone);
  }
  return origin;
}

void header_block(session::Veltor& v, const hudson::MsgHeader& h, const std::string& base_dir) {
  doorio::DoorKit& kit = v.kit;
  const bool sysop = kit.state.security_level > kSysopLevel;
  if (sysop) {
    print_text(kit, doorio::kLabelColour, "   Path : ");
    print_text(kit, doorio::kLightRed, "<" + doorio::door_add_backslash(base_dir) + "MSG*.BBS> ");
    print_line(
        kit, doorio::kLightCyan,
        "< RA Msg#" + std::to_string(h.Number) + "> < RA Board #" + std::to_string(h.Board) + ">");
  } else {
    print_text(kit, doorio::kLabelColour, "  Msg # : ");
    print_text(kit, doorio::kValueColour, std::to_string(h.Number));
    kit.door_goto(kit.screen().row(), 40);
    print_text(kit, doorio::kLabelColour, " Board # : ");
    print_line(kit, doorio::kValueColour, std::to_string(h.Board));
  }

  print_text(kit, doorio::kLabelColour, "   Area : ");
  doorio::print_coded(kit, v.caller.colours,
                      session::lookup_area(v.kit, v.setup, v.current, h.Board, base_dir));
  if (sysop) {
    kit.door_goto(kit.screen().row(), 40);
    print_text(kit, doorio::kLabelColour, "  Area # : ");
    print_line(kit, doorio::kValueColour, std::to_string(v.current.area_index));
  } else {
    kit.door_newline();
  }

  print_text(kit, doorio::kLabelColour, "   Date : ");
  print_text(kit, doorio::kValueColour, h.Date);
  print_text(kit, doorio::kLabelColour, " at ");
  print_text(kit, doorio::kValueColour, h.Time);
  print_text(kit, doorio::kLabelColour, am_or_pm(h.Time));
  if (sysop) {
    kit.door_goto(kit.screen().row(), 40);
    print_text(kit, doorio::kLabelColour, " Group # : ");
    print_line(kit, doorio::kValueColour, std::to_string(v.current.area.Group));
  } else {
    kit.door_newline();
  }

  print_text(kit, doorio::kLabelColour, "   From : ");
  print_text(kit, doorio::kValueColour,
             session::shown_name(v.kit.state.security_level, h.FromName));
  kit.door_goto(kit.screen().row(), 40);
  print_text(kit, doorio::kLabelColour, " To : ");
  print_line(kit, doorio::kValueColour, session::shown_name(v.kit.state.security_level, h.ToName));

  print_text(kit, doorio::kLabelColour, "Subject : ");
  print_line(kit, doorio::kValueColour, h.Subject);
  kit.door_newline();
}

void back_to_scanning(doorio::DoorKit& kit) {
  kit.door_clear_screen();
  print_text(kit, doorio::kLabelColour, "Scanning ");
}

// Y reads on; N goes back to the scan, Q raises the quit flag.
bool read_question(session::Veltor& v) {
  doorio::DoorKit& kit = v.kit;
  print_text(kit, doorio::kLabelColour, "Would you like to read this message?");
  print_key(kit, 'Y', "es,");
  print_key(kit, 'N', "o, keep scanning,");
  print_key(kit, 'Q', "uit");
  print_text(kit, doorio::kAnswerColour, " : ");
  switch (doorio::ask_choice(kit, "YNQ")) {
    case 'N':
      back_to_scanning(kit);
      return false;
    case 'Q':
      v.scan.quit_flag = true;
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string_view am_or_pm(std::string_view time) {
  return doorio::door_text_to_int(time.substr(0, 2)) < 12 ? " AM" : " PM";
}

std::string hudson_quote_header(std::string_view from, std::string_view to, std::string_view date) {
  return " *** Quoting " + std::string(from) + " to " + std::string(to) + " on " +
         std::string(date) + " ***";
}

void hudson_read_message(session::Veltor& v, int32_t record, const std::string& base_dir) {
  doorio::DoorKit& kit = v.kit;
  PageBuffer page;
  kit.door_clear_screen();

  hudson::MsgHeader h;
  switch (read_header(kit, record, base_dir, &h)) {
    case HeaderRead::kCannotOpen:
      kit.door_log("Unable to open " + doorio::door_add_backslash(base_dir) + "MSGHDR.BBS");
      return;
    case HeaderRead::kNoRecord:
      print_line(kit, doorio::kValueColour,
                 "Looking for Msg#" + std::to_string(record) + " in directory " + base_dir);
      kit.door_log("Problem reading " + doorio::door_add_backslash(base_dir) + "MSGHDR.BBS.");
      reply::delete_msgtmp(kit, v.setup);
      return;
    case HeaderRead::kRead:
      break;
  }
  keep_header_texts(v, h);
  kit.door_clear_screen();
  header_block(v, h, base_dir);
  v.kept.answered_origin = origin_of(h, v.current.area.Address);

  if (free_space_of(kit, base_dir) < kFreeSpaceNeeded) {
    refuse_for_space(kit, "read or reply to this message.");
    back_to_scanning(kit);
    return;
  }
  if (!read_question(v)) return;

  doorio::clear_rows_up_to(kit, kRuleRow);
  // The quote header goes into the stored reply: an anonymous name stays as
  // hidden there as it is on this caller's screen.
  v.kept.quote_header =
      hudson_quote_header(session::shown_name(v.kit.state.security_level, h.FromName),
                          session::shown_name(v.kit.state.security_level, h.ToName), h.Date);
  v.kept.reply_to_name = h.FromName;
  bases::AreaBaseId(v.current.area, &v.kept.base);
  if (!load_message_text(kit, v.setup, h.Number, bases::HudsonId(h.Board, base_dir), kTextWidth,
                         &page)) {
    return;
  }
  show_text_page(kit, page, kRuleRow);
  // A board without an area is no place for a reply.
  const bool may_reply = v.current.area_listed &&
                         session::may_access(v.kit.state.security_level, v.caller.user,
                                             v.current.area.WriteLevel, v.current.area.WriteFlag);
  const reply::ReplyPieces pieces{kit, v.setup, v.caller, v.current.area, v.kept};
  read_command_prompt(pieces, v.scan, page, kRuleRow, may_reply, base_dir);
}

}  // namespace readers
