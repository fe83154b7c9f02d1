/*
 * Shows one message's text to the caller page by page and acts on his key after each page. The
 * text is copied from the message base into the node's MSGTMP file, read back as lines, cut to the
 * page width and kept in a PageBuffer that the drawing and prompt code share. The caller moves
 * within that buffer until he continues, quits or replies, and each of those ways out clears the
 * buffer and deletes MSGTMP. Loading and drawing the first page come before the prompt, which
 * draws only after N or P.
 */
#include "readers/reader_core.h"

#include <algorithm>

#include "bases/kinds.h"
#include "doorio/colours.h"
#include "doorio/prompts.h"
#include "msgbase/text_routines.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "platform/run_error.h"
#include "reply/compose_reply.h"
#include "reply/msgtmp.h"

namespace readers {

using doorio::print_line;
using doorio::print_text;

// Cuts and never wraps: lines beyond kPageBufferLines and characters beyond width are dropped from
// the page, though MSGTMP still holds them.
void PageBuffer::Load(std::vector<std::string> lines, size_t width) {
  if (lines.size() > kPageBufferLines) lines.resize(kPageBufferLines);
  for (std::string& line : lines) {
    if (line.size() > width) line.resize(width);
  }
  lines_ = std::move(lines);
  first_ = 1;
  last_ = std::min(count(), kPageLines);
}

// With first_ at 1 and last_ at 0 the drawing loop runs no turn, so a cleared buffer shows no
// lines.
void PageBuffer::Clear() {
  lines_.clear();
  first_ = 1;
  last_ = 0;
}

void PageBuffer::Next() {
  // The last page is kept full by overlapping the one before. Were a page 10 lines and the text
  // 25, the pages would run 1-10, 11-20, 16-25. With fewer lines than a page first_ drops below 1,
  // which show_text_page allows for.
  last_ = last_ + kPageLines <= count() ? last_ + kPageLines : count();
  first_ = last_ - (kPageLines - 1);
}

void PageBuffer::Prev() {
  // Steps back a whole page from last_, so the first page can come out short. With 10 lines a
  // page, 16-25 goes back to 6-15 and then to 1-5.
  if (last_ > kPageLines) {
    last_ -= kPageLines;
    first_ = last_ > kPageLines + 1 ? last_ - (kPageLines - 1) : 1;
  }
}

// The number before the colon, so "2:280/5" gives 2. No colon, or a number outside 1 to 65535,
// gives 0, which thus stands for no usable zone.
uint16_t area_zone(std::string_view address) {
  const size_t colon = address.find(':');
  if (colon == std::string_view::npos) return 0;
  const int32_t zone = msgbase::TextToNumber(address.substr(0, colon));
  return zone > 0 && zone <= 65535 ? static_cast<uint16_t>(zone) : 0;
}

// The order of the tests decides: "--->" has its ">" among the first four characters, so it is
// coloured as a quote and not as a "---" line.
uint8_t text_line_colour(std::string_view line) {
  if (line.substr(0, 4).find('>') != std::string_view::npos) return doorio::kLightCyan;
  if (line.size() >= 2 && line[1] == '*') return doorio::kWhite;
  if (line.starts_with("-!-")) return doorio::kLightMagenta;
  if (line.starts_with("---")) return doorio::kLightGreen;
  return doorio::kCyan;
}

void print_key(doorio::DoorKit& kit, char key, std::string_view rest) {
  print_text(kit, doorio::kValueColour, " (");
  print_text(kit, doorio::kKeyColour, std::string(1, key));
  print_text(kit, doorio::kValueColour, ")");
  print_text(kit, doorio::kLabelColour, rest);
}

void show_text_page(doorio::DoorKit& kit, const PageBuffer& page, int rule_row) {
  static const std::string kBlanks(79, ' ');
  // This rule is drawn wherever the cursor stands, while the text rows are counted from rule_row,
  // so the cursor has to be on rule_row at the call.
  doorio::print_rule_line(kit);
  int row = rule_row + 1;
  for (int i = page.first(); i <= page.last(); ++i) {
    if (row > 22) break;
    // Numbers outside the buffer are skipped without using up a screen row.
    if (i < 1 || i > page.count()) continue;
    const std::string& line = page.line(i);
    kit.door_goto(row, 1);
    print_text(kit, doorio::kLightCyan, kBlanks);
    kit.door_goto(row, 1);
    print_text(kit, text_line_colour(line), line);
    ++row;
  }
  if (kit.screen().column() != 1) kit.door_newline();
  doorio::print_rule_line(kit);
}

int64_t free_space_of(doorio::DoorKit& kit, std::string_view dir) {
  return kit.fs().FreeSpace(dir);
}

void refuse_for_space(doorio::DoorKit& kit, std::string_view second_line) {
  print_line(kit, doorio::kWarningColour,
             kit.state.sysop_name + " does not have enough drive space free for you to");
  print_line(kit, doorio::kWarningColour, second_line);
  kit.door_newline();
  doorio::press_any_key(kit);
}

// Null means the kind is unknown or the base did not open, and the reason is already logged. On
// success the caller owns the base and calls CloseBase himself.
std::unique_ptr<msgbase::MessageBase> open_base(doorio::DoorKit& kit, const msgbase::BaseId& id) {
  std::unique_ptr<msgbase::MessageBase> base = bases::CreateMessageBase({kit.fs()}, id);
  if (!base) {
    kit.door_log("Invalid message base type");
    return nullptr;
  }
  base->SetMsgPath(id.location);
  const uint16_t open = base->OpenBase();
  if (open != 0) {
    kit.door_log("Error opening message base : Code - " + std::to_string(open));
    return nullptr;
  }
  return base;
}

namespace {

// MSGTMP made anew, never through a link planted at its name: what was there
// (the last message's text, or a link) goes first. A work file that cannot
// be made is a run-time failure.
void make_msgtmp(doorio::DoorKit& kit, const session::Setup& setup, platform::DosFile* out) {
  const std::string path = session::msgtmp_path(setup, kit.state.node);
  kit.fs().DeleteFile(path);
  const uint16_t code = out->CreateNew(kit.fs(), path);
  if (code != 0) platform::RunError(code);
}

// A failed close is only logged, and the reader goes on with whatever reached the file.
void close_msgtmp(doorio::DoorKit& kit, platform::DosFile* out) {
  if (out->Close() != 0) kit.door_log("Error closing output file");
}

// Writes the text of message `number` of the open base into the made MSGTMP;
// returns its MSGID.
std::string write_text(msgbase::MessageBase& base, int32_t number, platform::DosFile* out) {
  // Only the message of the number asked for is copied. A seek for a number
  // that is gone (a deleted message, say) lands on the next message of the
  // area, and 0 on its first one: that text may be another caller's private
  // mail, so MSGTMP then stays empty.
  bool found = number > 0 && base.GetMsgNum() == number && base.HeaderLoaded() && !base.IsDeleted();
  // No seek is made when the base already stands on the wanted message with its header loaded.
  if (!found && number > 0) {
    base.SeekFirst(number);
    if (base.SeekFound()) {
      base.ReadHeader();
      found = base.GetMsgNum() == number && base.HeaderLoaded() && !base.IsDeleted();
    }
  }
  // MSGTMP has been made by now, so a message not found leaves an empty file and an empty MSGID,
  // not an error.
  if (!found) return {};
  base.StartText();
  std::string text;
  std::string msgid;
  while (!base.EndOfText()) {
    std::string line = base.GetString(72);
    if (!line.empty() && line.front() == '\x01') {
      // A control line wider than the page goes on in the pieces after it:
      // they are the control line's, not text.
      while (base.LineWrapped() && !base.EndOfText()) line += base.GetString(72);
      // The first MSGID wins. Control lines of every sort are left out of MSGTMP.
      if (msgid.empty()) msgid = msgid_of_control_line(line);
      continue;
    }
    text += line;
    text += "\r\n";
  }
  if (!text.empty() && out->Write(text.data(), text.size()) != 0) {
    platform::RunError(platform::kDiskWriteError);
  }
  return msgid;
}

}  // namespace

std::string msgid_of_control_line(std::string_view line) {
  // The hex escape ends at the M, which is no hex digit; a letter from A to F there would be taken
  // into it.
  constexpr std::string_view kMsgid = "\x01MSGID:";
  if (!line.starts_with(kMsgid)) return {};
  line.remove_prefix(kMsgid.size());
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return std::string(line);
}

// The base stays open and the caller's, but its position may have moved to another message.
std::string copy_message_to_msgtmp(doorio::DoorKit& kit, const session::Setup& setup,
                                   msgbase::MessageBase& base, int32_t number) {
  platform::DosFile out;
  make_msgtmp(kit, setup, &out);
  std::string msgid = write_text(base, number, &out);
  close_msgtmp(kit, &out);
  return msgid;
}

std::string copy_message_to_msgtmp(doorio::DoorKit& kit, const session::Setup& setup,
                                   int32_t number, const msgbase::BaseId& id) {
  platform::DosFile out;
  make_msgtmp(kit, setup, &out);
  // MSGTMP is made before the base is opened, so it exists, empty, even when the opening fails.
  const msgbase::BaseId upper{id.kind, doorio::door_upper_case(id.location)};
  std::unique_ptr<msgbase::MessageBase> base = open_base(kit, upper);
  std::string msgid;
  if (base) msgid = write_text(*base, number, &out);
  close_msgtmp(kit, &out);
  if (base && base->CloseBase() != 0) kit.door_log("Error closing message base");
  return msgid;
}

// On false the page keeps its old lines, but msgid has already been overwritten.
bool load_message_text(doorio::DoorKit& kit, const session::Setup& setup,
                       msgbase::MessageBase& base, int32_t number, size_t width, PageBuffer* page,
                       std::string* msgid) {
  *msgid = copy_message_to_msgtmp(kit, setup, base, number);
  std::vector<std::string> lines;
  if (!reply::read_msgtmp_lines(kit, setup, &lines)) {
    kit.door_log("Unable to open " + session::msgtmp_path(setup, kit.state.node));
    return false;
  }
  page->Load(std::move(lines), width);
  return true;
}

void leave_scanning(doorio::DoorKit& kit, const session::Setup& setup) {
  reply::delete_msgtmp(kit, setup);
  kit.door_clear_screen();
  print_text(kit, doorio::kLabelColour, "Scanning ");
}

namespace {

// "Read Command:" and the keys on offer; the allowed keys in the order the
// prompt takes them: C and Q, then R, P and N where each is offered.
std::string offer_read_commands(doorio::DoorKit& kit, const PageBuffer& page, bool may_reply) {
  print_text(kit, doorio::kLabelColour, "Read Command");
  print_text(kit, doorio::kAnswerColour, ":");
  print_key(kit, 'C', "ontinue scan,");
  if (page.has_next()) print_key(kit, 'N', "ext page,");
  if (page.has_prev()) print_key(kit, 'P', "rev. page,");
  if (may_reply) print_key(kit, 'R', "eply,");
  print_key(kit, 'Q', "uit");
  print_text(kit, doorio::kAnswerColour, " : ");
  // On a middle page with reply allowed the screen offers C, N, P, R, Q and this string becomes
  // "CQRPN".
  std::string allowed = "CQ";
  if (may_reply) allowed += 'R';
  if (page.has_prev()) allowed += 'P';
  if (page.has_next()) allowed += 'N';
  return allowed;
}

// R: the composer when the base's drive has more than enough room, else the
// refusal; either way back to the scan.
void reply_from_reader(const ReaderPieces& r, PageBuffer& page, std::string_view base_dir) {
  doorio::DoorKit& kit = r.kit;
  kit.door_clear_screen();
  page.Clear();
  // Room exactly equal to kFreeSpaceNeeded is still refused.
  if (free_space_of(kit, base_dir) > kFreeSpaceNeeded) {
    reply::compose_reply(r.reply());
    kit.door_newline();
  } else {
    refuse_for_space(kit, "reply to this message.  Please try back later.");
  }
  // MSGTMP is deleted only here, after the composer has returned.
  leave_scanning(kit, r.setup);
}

}  // namespace

void read_command_prompt(const ReaderPieces& r, PageBuffer& page, int rule_row, bool may_reply,
                         std::string_view base_dir) {
  doorio::DoorKit& kit = r.kit;
  // Only N and P come round again; a reply ends the prompt, so a message is answered at most once
  // per showing.
  for (;;) {
    const std::string allowed = offer_read_commands(kit, page, may_reply);
    const char key = doorio::ask_choice(kit, allowed);
    print_text(kit, doorio::kValueColour, std::string(1, key));
    switch (key) {
      case 'N':
        doorio::clear_rows_up_to(kit, rule_row);
        page.Next();
        show_text_page(kit, page, rule_row);
        break;
      case 'P':
        doorio::clear_rows_up_to(kit, rule_row);
        page.Prev();
        show_text_page(kit, page, rule_row);
        break;
      case 'C':
        page.Clear();
        leave_scanning(kit, r.setup);
        return;
      case 'Q':
        reply::delete_msgtmp(kit, r.setup);
        page.Clear();
        kit.door_clear_screen();
        // Tells the scan to stop. Unlike C and R, this way out prints no "Scanning ", as no walk
        // goes on after it.
        r.scan.quit_flag = true;
        return;
      case 'R':
        reply_from_reader(r, page, base_dir);
        return;
      default:
        break;
    }
  }
}

}  // namespace readers
