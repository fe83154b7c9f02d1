// The reader of a message of an area of VELTOR.DAT, step by step: the header
// through the area's base object, the header screen, the free-space check,
// the read question, loading the text and the read command prompt (on the
// reader core).
#include "readers/area_reader.h"

#include "doorio/colours.h"
#include "doorio/prompts.h"
#include "readers/scan_core.h"
#include "session/host_files.h"

namespace readers {

namespace {

using doorio::print_line;
using doorio::print_text;

// Rows: the rule line above the text, which starts on the row below it.
constexpr int kAreaRuleRow = 5;
// The text lines are cut to this width.
constexpr size_t kAreaTextWidth = 79;

// Message `number` is the base's current message, its header loaded: as the
// scan's search left it, or read now.
bool load_header(msgbase::MessageBase& base, const data::AreaRecord& area, int32_t number) {
  if (number != 0 && base.GetMsgNum() == number && base.HeaderLoaded()) return true;
  const uint16_t zone = area_zone(area.Address);
  if (zone != 0) base.SetDefaultZone(zone);
  base.SeekFirst(number);
  if (!base.SeekFound() || base.GetMsgNum() != number) return false;
  base.ReadHeader();
  return base.HeaderLoaded();
}

void header_screen(const ReaderPieces& r, int32_t number, const msgbase::HeaderTexts& texts) {
  doorio::DoorKit& kit = r.kit;
  const data::AreaRecord& area = r.current.area;
  const int level = kit.state.security_level;
  kit.door_clear_screen();
  print_text(kit, doorio::kLabelColour, "   Area : ");
  doorio::print_coded(kit, r.caller.colours, area.Name);
  print_text(kit, doorio::kLabelColour, "  Msg#");
  print_text(kit, doorio::kValueColour, std::to_string(number));
  kit.door_newline();
  print_text(kit, doorio::kLabelColour, "   Date : ");
  print_text(kit, doorio::kValueColour, texts.date_time);
  if (level > kSysopLinesLevel) {
    kit.door_goto(kit.screen().row(), 40);
    print_text(kit, doorio::kLabelColour, " Group # : ");
    print_line(kit, doorio::kValueColour, std::to_string(area.Group));
  } else {
    kit.door_newline();
  }
  print_text(kit, doorio::kLabelColour, "   From : ");
  print_text(kit, doorio::kValueColour, session::shown_name(level, texts.from));
  kit.door_goto(kit.screen().row(), 40);
  print_text(kit, doorio::kLabelColour, " To : ");
  print_line(kit, doorio::kValueColour, session::shown_name(level, texts.to));
  print_text(kit, doorio::kLabelColour, "Subject : ");
  print_line(kit, doorio::kValueColour, texts.subject);
  kit.door_newline();
}

// Y reads on; N, S and Q return false, S and Q raising their flags.
bool read_area_question(const ReaderPieces& r) {
  doorio::DoorKit& kit = r.kit;
  print_line(kit, doorio::kLabelColour, "Would you like to read this message?");
  print_key(kit, 'Y', "es,");
  print_key(kit, 'N', "o, keep scanning,");
  print_key(kit, 'S', "kip this area, ");
  print_key(kit, 'Q', "uit");
  print_text(kit, doorio::kAnswerColour, " : ");
  switch (doorio::ask_choice(kit, "YNSQ")) {
    case 'N':
      kit.door_clear_screen();
      return false;
    case 'Q':
      kit.door_clear_screen();
      r.scan.quit_flag = true;
      return false;
    case 'S':
      kit.door_clear_screen();
      r.scan.skip_area_flag = true;
      return false;
    default:
      return true;
  }
}

// What the reply composer is left: the header texts, the quote header, the
// answered message's origin (zone from INTL, point from FMPT, net and node
// from the header; the area's own zone when it names none) and the base.
void keep_for_reply(const ReaderPieces& r, msgbase::MessageBase& base, const bases::BaseKind& kind,
                    const msgbase::HeaderTexts& texts) {
  const int level = r.kit.state.security_level;
  session::ReaderKept& kept = r.kept;
  kept.sender = texts.from;
  kept.addressee = texts.to;
  kept.subject = texts.subject;
  kept.date_text = texts.date_time;
  // The quote header goes into the stored reply: an anonymous name stays hidden
  // from whoever this caller may not show it to.
  kept.quote_header = quote_header(session::shown_name(level, texts.from),
                                   session::shown_name(level, texts.to), texts.date_time);
  kept.reply_to_name = texts.from;
  kept.answered_origin = base.GetOrig();
  kept.base = bases::AreaBaseId(kind, r.current.area);
}

}  // namespace

std::string quote_header(std::string_view from, std::string_view to, std::string_view date) {
  std::string when;
  size_t dbl = date.find("  ");
  if (dbl != std::string_view::npos) when = std::string(date.substr(0, dbl + 1));
  return " *** Quoting " + std::string(from) + " to " + std::string(to) + " on " + when + " ***";
}

void read_area_message(const ReaderPieces& r, msgbase::MessageBase& base,
                       const bases::BaseKind& kind, int32_t number) {
  doorio::DoorKit& kit = r.kit;
  const data::AreaRecord& area = r.current.area;
  kit.door_clear_screen();
  if (!load_header(base, area, number)) {
    kit.door_log("Unable to open " + kind.message_name(area.Path, number));
    return;
  }
  const msgbase::HeaderTexts texts = base.GetHeaderTexts();
  header_screen(r, number, texts);

  if (free_space_of(kit, area.Path) < kFreeSpaceNeeded) {
    refuse_for_space(kit, "read or reply to this message.");
    return;
  }
  if (!read_area_question(r)) return;

  doorio::clear_rows_up_to(kit, kAreaRuleRow);
  keep_for_reply(r, base, kind, texts);
  PageBuffer page;
  if (!load_message_text(kit, r.setup, base, number, kAreaTextWidth, &page, &r.kept.answered_msgid))
    return;
  show_text_page(kit, page, kAreaRuleRow);
  const bool may_reply =
      session::may_access(kit.state.security_level, r.caller.user, area.WriteLevel, area.WriteFlag);
  read_command_prompt(r, page, kAreaRuleRow, may_reply, area.Path);
}

}  // namespace readers
