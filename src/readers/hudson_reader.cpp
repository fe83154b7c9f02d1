// The Hudson message reader, step by step: the header through the base's
// object, the header block, the free-space check, the read question, loading
// the text and the read command prompt (on the reader core).
#include "readers/hudson_reader.h"

#include <memory>

#include "bases/kinds.h"
#include "data/record_file.h"
#include "doorio/colours.h"
#include "doorio/prompts.h"
#include "hudson/hudson_files.h"
#include "hudson/hudson_message_base.h"
#include "platform/dos_error.h"
#include "platform/run_error.h"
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
constexpr size_t kKeptNameLength = 35;

// A directory text for comparison: "/" as "\", repeated separators as one, a
// trailing "\" added, letters in capitals.
std::string DirectoryKey(std::string_view text) {
  std::string key;
  for (char c : text) {
    if (c == '/') c = '\\';
    if (c == '\\' && !key.empty() && key.back() == '\\') continue;
    key += c;
  }
  return doorio::door_upper_case(doorio::door_add_backslash(key));
}

std::string cut(std::string text, size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

// The answered message's origin from its header; a header without a zone
// comes from the area's own zone (the current area record).
msgbase::NetAddress origin_of(msgbase::MessageBase& base, const std::string& area_address) {
  msgbase::NetAddress origin = base.GetOrig();
  origin.point = 0;
  if (origin.zone == 0) origin.zone = area_zone(area_address);
  return origin;
}

// The header block; with `look_up` the area of the message's board is looked
// up for its second line.
void header_block(const ReaderPieces& r, msgbase::MessageBase& base, bool look_up,
                  const std::string& base_dir) {
  doorio::DoorKit& kit = r.kit;
  const int level = kit.state.security_level;
  const bool sysop = level > kSysopLinesLevel;
  const std::string number = std::to_string(base.GetMsgNum());
  const std::string board = std::to_string(base.GetBoard());
  if (sysop) {
    print_text(kit, doorio::kLabelColour, "   Path : ");
    print_text(kit, doorio::kLightRed, "<" + doorio::door_add_backslash(base_dir) + "MSG*.BBS> ");
    print_line(kit, doorio::kLightCyan, "< RA Msg#" + number + "> < RA Board #" + board + ">");
  } else {
    print_text(kit, doorio::kLabelColour, "  Msg # : ");
    print_text(kit, doorio::kValueColour, number);
    kit.door_goto(kit.screen().row(), 40);
    print_text(kit, doorio::kLabelColour, " Board # : ");
    print_line(kit, doorio::kValueColour, board);
  }

  print_text(kit, doorio::kLabelColour, "   Area : ");
  const std::string area_name =
      look_up
          ? lookup_area(kit, r.setup, r.current, static_cast<uint8_t>(base.GetBoard()), base_dir)
          : r.current.area.Name;
  doorio::print_coded(kit, r.caller.colours, area_name);
  if (sysop) {
    kit.door_goto(kit.screen().row(), 40);
    print_text(kit, doorio::kLabelColour, "  Area # : ");
    print_line(kit, doorio::kValueColour, std::to_string(r.current.area_index));
  } else {
    kit.door_newline();
  }

  const std::string time = base.GetTime();
  print_text(kit, doorio::kLabelColour, "   Date : ");
  print_text(kit, doorio::kValueColour, base.GetDate());
  print_text(kit, doorio::kLabelColour, " at ");
  print_text(kit, doorio::kValueColour, time);
  print_text(kit, doorio::kLabelColour, am_or_pm(time));
  if (sysop) {
    kit.door_goto(kit.screen().row(), 40);
    print_text(kit, doorio::kLabelColour, " Group # : ");
    print_line(kit, doorio::kValueColour, std::to_string(r.current.area.Group));
  } else {
    kit.door_newline();
  }

  print_text(kit, doorio::kLabelColour, "   From : ");
  print_text(kit, doorio::kValueColour, session::shown_name(level, base.GetFrom()));
  kit.door_goto(kit.screen().row(), 40);
  print_text(kit, doorio::kLabelColour, " To : ");
  print_line(kit, doorio::kValueColour, session::shown_name(level, base.GetTo()));

  print_text(kit, doorio::kLabelColour, "Subject : ");
  print_line(kit, doorio::kValueColour, base.GetSubj());
  kit.door_newline();
}

void back_to_scanning(doorio::DoorKit& kit) {
  kit.door_clear_screen();
  print_text(kit, doorio::kLabelColour, "Scanning ");
}

// Y reads on; N goes back to the scan, Q raises the quit flag.
bool read_question(const ReaderPieces& r) {
  doorio::DoorKit& kit = r.kit;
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
      r.scan.quit_flag = true;
      return false;
    default:
      return true;
  }
}

}  // namespace

std::unique_ptr<msgbase::MessageBase> open_for_reading(doorio::DoorKit& kit, uint8_t board,
                                                       const std::string& base_dir) {
  auto base = std::make_unique<hudson::HudsonMessageBase>(kit.fs());
  base->SetMsgPath(bases::HudsonId(board, base_dir).location);
  const uint16_t open = base->OpenForReading();
  if (open != 0) {
    kit.door_log("Error opening message base : Code - " + std::to_string(open));
    return nullptr;
  }
  return base;
}

std::string lookup_area(doorio::DoorKit& kit, session::Setup& setup, session::CurrentArea& current,
                        uint8_t board, const std::string& base_dir) {
  current.area_index = 0;
  data::RecordReader areas(data::AreaRecord::kEncodedLength);
  const uint16_t opened =
      areas.Open(kit.fs(), setup.config.area_dir + "veltor.dat", platform::Access::kReadOnly);
  if (opened != 0) {
    // The file itself is not there (or not readable): said with where it was
    // looked for.
    const std::string area = "Area #" + std::to_string(board) + " not found: ";
    if (opened == platform::kDosFileNotFound || opened == platform::kDosPathNotFound) {
      kit.door_log(area + "no VELTOR.DAT in " + setup.config.area_dir + " (run zark)");
    } else {
      kit.door_log(area + setup.config.area_dir +
                   "VELTOR.DAT could not be opened: " + platform::DosErrorText(opened));
    }
    kit.door_newline();
    doorio::print_line(kit, doorio::kWarningColour, "Tell the sysop to run ZARK.EXE again.");
    platform::EndProgram(doorio::kExitNormal);
  }
  const std::string wanted = DirectoryKey(base_dir);
  // Only the record that matches is decoded whole: a long VELTOR.DAT is gone
  // through at the speed of reading it.
  while (const uint8_t* record = areas.Next()) {
    if (data::AreaRecord::BoardIn(record) == board &&
        DirectoryKey(data::AreaRecord::PathIn(record)) == wanted) {
      current.area = data::AreaRecord::DecodeFrom(record);
      areas.Close();
      current.area_listed = true;
      return current.area.Name;
    }
    current.area_index = static_cast<uint8_t>(current.area_index + 1);
  }
  areas.Close();
  // No record decides who reads or replies here: the last one read belongs to
  // another area.
  current.area = data::AreaRecord{};
  current.area_listed = false;
  session::log_fault_once(
      kit, setup, "board " + std::to_string(board) + " " + wanted,
      "Board " + std::to_string(board) + " of the Hudson base " + base_dir +
          " has no area in VELTOR.DAT: its messages are passed over (run ZARK, and" +
          " name the base in VELTOR.CFG as MBOARDS.DAT does)");
  return "\x03"
         "2Unknown area";
}

std::string_view am_or_pm(std::string_view time) {
  return doorio::door_text_to_int(time.substr(0, 2)) < 12 ? " AM" : " PM";
}

std::string hudson_quote_header(std::string_view from, std::string_view to, std::string_view date) {
  return " *** Quoting " + std::string(from) + " to " + std::string(to) + " on " +
         std::string(date) + " ***";
}

void hudson_read_message(const ReaderPieces& r, int32_t record, const std::string& base_dir,
                         msgbase::MessageBase* base) {
  doorio::DoorKit& kit = r.kit;
  PageBuffer page;
  kit.door_clear_screen();

  // A reader on its own opens the base; it never makes one where there is
  // none.
  std::unique_ptr<msgbase::MessageBase> own;
  if (base == nullptr) {
    const std::string headers =
        doorio::door_add_backslash(base_dir) + std::string(hudson::kHeaderFileName);
    if (!kit.fs().FileExists(headers)) {
      kit.door_log("Unable to open " + headers);
      return;
    }
    own = open_for_reading(kit, 1, base_dir);
    if (!own) return;
    base = own.get();
  }
  // A record that is not wholly in the file (past its end, or still being
  // appended by another node) is no record.
  base->SetMsgLoc(record);
  base->ReadHeader();
  if (record < 0 || !base->HeaderLoaded()) {
    print_line(kit, doorio::kValueColour,
               "Looking for Msg#" + std::to_string(record) + " in directory " + base_dir);
    kit.door_log("Problem reading " + doorio::door_add_backslash(base_dir) + "MSGHDR.BBS.");
    reply::delete_msgtmp(kit, r.setup);
    return;
  }
  session::ReaderKept& kept = r.kept;
  const std::string from = base->GetFrom();
  const std::string to = base->GetTo();
  kept.sender = cut(doorio::door_proper_case(from), kKeptNameLength);
  kept.addressee = cut(doorio::door_proper_case(to), kKeptNameLength);
  kept.subject = base->GetSubj();
  kept.date_text = base->GetDate();
  kit.door_clear_screen();
  // The scan has looked the record's board up; a reader on its own, or a
  // header whose board is not its index's, looks it up.
  const bool look_up = own || !r.current.area_listed || r.current.area.Board != base->GetBoard();
  header_block(r, *base, look_up, base_dir);
  kept.answered_origin = origin_of(*base, r.current.area.Address);

  if (free_space_of(kit, base_dir) < kFreeSpaceNeeded) {
    refuse_for_space(kit, "read or reply to this message.");
    back_to_scanning(kit);
    return;
  }
  if (!read_question(r)) return;

  doorio::clear_rows_up_to(kit, kRuleRow);
  // The quote header goes into the stored reply: an anonymous name stays as
  // hidden there as it is on this caller's screen.
  const int level = kit.state.security_level;
  kept.quote_header = hudson_quote_header(session::shown_name(level, from),
                                          session::shown_name(level, to), base->GetDate());
  kept.reply_to_name = from;
  bases::AreaBaseId(r.current.area, &kept.base);
  if (!load_message_text(kit, r.setup, *base, base->GetMsgNum(), kTextWidth, &page,
                         &kept.answered_msgid))
    return;
  show_text_page(kit, page, kRuleRow);
  // A board without an area is no place for a reply.
  const bool may_reply =
      r.current.area_listed && session::may_access(level, r.caller.user, r.current.area.WriteLevel,
                                                   r.current.area.WriteFlag);
  read_command_prompt(r, page, kRuleRow, may_reply, base_dir);
}

}  // namespace readers
