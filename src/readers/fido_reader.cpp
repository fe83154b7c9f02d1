// The Fido message reader, step by step: reading the header, the header
// screen, the free-space check, the read question, loading the text and the
// read command prompt (on the reader core).
#include "readers/fido_reader.h"

#include "bases/kinds.h"
#include "doorio/colours.h"
#include "doorio/prompts.h"
#include "fido/fido_message_base.h"
#include "fido/msg_file.h"
#include "msgbase/text_routines.h"
#include "readers/reader_core.h"
#include "session/host_files.h"

namespace readers {

namespace {

using doorio::print_line;
using doorio::print_text;

// Rows: the rule line above the text, which starts on the row below it.
constexpr int kRuleRow = 5;
// The text lines are cut to this width.
constexpr size_t kTextWidth = 79;

// The header's texts straight from the message file; false (logged) when the
// file cannot be opened or is shorter than its header.
bool read_header(session::Veltor& v, int32_t number, const std::string& area_dir,
                 fido::MsgHeaderTexts* texts) {
  doorio::DoorKit& kit = v.kit;
  const std::string name = fido::MsgFileName(doorio::door_add_backslash(area_dir), number);
  platform::DosFile file;
  if (file.Open(kit.fs(), name, platform::Access::kReadOnly, platform::Share::kDenyNone) != 0) {
    kit.door_log("Unable to open " + area_dir + std::to_string(number) + ".MSG");
    return false;
  }
  uint8_t header[fido::kMsgHeaderSize] = {};
  size_t got = 0;
  const uint16_t read = file.Read(header, sizeof header, &got);
  file.Close();
  if (read != 0 || got < fido::kMsgHeaderSize) {
    // A damaged file must not end the door for every caller of this area.
    kit.door_log("Message file " + name + " is shorter than its header, passed over");
    return false;
  }
  *texts = fido::DecodeHeaderTexts(header);
  return true;
}

void header_screen(session::Veltor& v, int32_t number, const fido::MsgHeaderTexts& texts) {
  doorio::DoorKit& kit = v.kit;
  const data::AreaRecord& area = v.current.area;
  kit.door_clear_screen();
  print_text(kit, doorio::kLabelColour, "   Area : ");
  doorio::print_coded(kit, v.caller.colours, area.Name);
  print_text(kit, doorio::kLabelColour, "  Msg#");
  print_text(kit, doorio::kValueColour, std::to_string(number));
  kit.door_newline();
  print_text(kit, doorio::kLabelColour, "   Date : ");
  print_text(kit, doorio::kValueColour, texts.date_time);
  if (kit.state.security_level > 200) {
    kit.door_goto(kit.screen().row(), 40);
    print_text(kit, doorio::kLabelColour, " Group # : ");
    print_line(kit, doorio::kValueColour, std::to_string(area.Group));
  } else {
    kit.door_newline();
  }
  print_text(kit, doorio::kLabelColour, "   From : ");
  print_text(kit, doorio::kValueColour,
             session::shown_name(v.kit.state.security_level, texts.from));
  kit.door_goto(kit.screen().row(), 40);
  print_text(kit, doorio::kLabelColour, " To : ");
  print_line(kit, doorio::kValueColour, session::shown_name(v.kit.state.security_level, texts.to));
  print_text(kit, doorio::kLabelColour, "Subject : ");
  print_line(kit, doorio::kValueColour, texts.subject);
  kit.door_newline();
}

// Y reads on; N, S and Q return false, S and Q raising their flags.
bool read_question(session::Veltor& v) {
  doorio::DoorKit& kit = v.kit;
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
      v.scan.quit_flag = true;
      return false;
    case 'S':
      kit.door_clear_screen();
      v.scan.skip_area_flag = true;
      return false;
    default:
      return true;
  }
}

// The answered message's origin: zone from INTL, point from FMPT, net and node
// from the header. A message without INTL comes from the area's own zone.
msgbase::NetAddress origin_of(platform::FileSystem& fs, const std::string& area_dir, int32_t number,
                              const std::string& area_address) {
  fido::FidoMessageBase base(fs);
  base.SetMsgPath(area_dir);
  const int32_t zone = msgbase::TextToNumber(area_address.substr(0, area_address.find(':')));
  if (area_address.find(':') != std::string::npos && zone > 0 && zone <= 65535) {
    base.SetDefaultZone(static_cast<uint16_t>(zone));
  }
  base.OpenBase();
  base.SetMsgLoc(number);
  base.ReadHeader();
  msgbase::NetAddress origin = base.GetOrig();
  base.CloseBase();
  return origin;
}

// What the reply composer is left: the header texts, the quote header and the
// answered message's origin.
void keep_for_reply(session::Veltor& v, int32_t number, const std::string& area_dir,
                    const fido::MsgHeaderTexts& texts) {
  v.kept.sender = texts.from;
  v.kept.addressee = texts.to;
  v.kept.subject = texts.subject;
  v.kept.date_text = texts.date_time;
  // The quote header goes into the stored reply: an anonymous name stays hidden
  // from whoever this caller may not show it to.
  v.kept.quote_header =
      quote_header(session::shown_name(v.kit.state.security_level, texts.from),
                   session::shown_name(v.kit.state.security_level, texts.to), texts.date_time);
  v.kept.reply_to_name = texts.from;
  v.kept.answered_origin = origin_of(v.kit.fs(), area_dir, number, v.current.area.Address);
}

}  // namespace

std::string quote_header(std::string_view from, std::string_view to, std::string_view date) {
  std::string when;
  size_t dbl = date.find("  ");
  if (dbl != std::string_view::npos) when = std::string(date.substr(0, dbl + 1));
  return " *** Quoting " + std::string(from) + " to " + std::string(to) + " on " + when + " ***";
}

void fido_read_message(session::Veltor& v, int32_t number, const std::string& area_dir) {
  doorio::DoorKit& kit = v.kit;
  kit.door_clear_screen();
  fido::MsgHeaderTexts texts;
  if (!read_header(v, number, area_dir, &texts)) return;
  header_screen(v, number, texts);

  if (free_space_of(kit, area_dir) < kFreeSpaceNeeded) {
    refuse_for_space(kit, "read or reply to this message.");
    return;
  }
  if (!read_question(v)) return;

  doorio::clear_rows_up_to(kit, kRuleRow);
  keep_for_reply(v, number, area_dir, texts);
  PageBuffer page;
  bases::AreaBaseId(v.current.area, &v.kept.base);
  if (!load_message_text(kit, v.setup, number, bases::FidoId(doorio::door_upper_case(area_dir)),
                         kTextWidth, &page)) {
    return;
  }
  show_text_page(kit, page, kRuleRow);
  const bool may_reply = session::may_access(v.kit.state.security_level, v.caller.user,
                                             v.current.area.WriteLevel, v.current.area.WriteFlag);
  const reply::ReplyPieces pieces{kit, v.setup, v.caller, v.current.area, v.kept};
  read_command_prompt(pieces, v.scan, page, kRuleRow, may_reply, area_dir);
}

}  // namespace readers
