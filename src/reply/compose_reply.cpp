/*
 * Takes a caller from the header lines of a reply to a stored message or to nothing. The subject
 * is changed in place in the kept data, an accepted quote goes into a local ReplyText, and the
 * line editor then adds to that same text. Its next_line is the shared measure of how full the
 * reply is: 1 means empty, and that decides between saving and the aborted notice. Both ways of
 * returning clear the text and delete the work file last, because the editor's Quote command may
 * still need it.
 */
#include "reply/compose_reply.h"

#include <string>

#include "doorio/colours.h"
#include "reply/line_editor.h"
#include "reply/msgtmp.h"
#include "reply/post_reply.h"
#include "reply/quote.h"
#include "reply/reply_text.h"
#include "session/host_files.h"

namespace reply {

using doorio::DoorKit;
using doorio::print_line;
using doorio::print_text;

namespace {

// Limits both the typed subject and the one given a "Re: ": 70 characters become 74 and are cut to
// 72, losing the last two.
constexpr size_t kSubjectWidth = 72;

void header_line(DoorKit& kit, std::string_view label, std::string_view value) {
  print_text(kit, doorio::kLabelColour, label);
  print_text(kit, doorio::kValueColour, ": ");
  print_line(kit, doorio::kLightCyan, value);
}

void ask_subject(DoorKit& kit, std::string& subject) {
  print_text(kit, doorio::kLabelColour, "Change the subject? ");
  if (doorio::ask_no_yes(kit) == 'Y') {
    print_line(kit, doorio::kValueColour, "Yes");
    print_text(kit, doorio::kLabelColour, "New Subj :");
    print_text(kit, doorio::kValueColour, " ");
    kit.state.awaiting_input = true;
    std::string typed = kit.door_read_line("", false, static_cast<int>(kSubjectWidth));
    kit.state.awaiting_input = false;
    // One or two typed characters, like a bare return, leave the old subject as it is.
    if (typed.size() > 2) subject = typed.substr(0, kSubjectWidth);
    return;
  }
  print_line(kit, doorio::kValueColour, "No");
  // The comparison uses a proper-cased form, so "RE: Hello" and "re" count as replies already; an
  // empty subject does not match and becomes "Re: ".
  if (doorio::door_proper_case(subject).compare(0, 2, "Re") != 0) {
    subject = ("Re: " + subject).substr(0, kSubjectWidth);
  }
}

void offer_quote(const ReplyPieces& r, ReplyText& text) {
  DoorKit& kit = r.kit;
  print_text(kit, doorio::kLabelColour, "Quote the message?  ");
  char key = doorio::ask_no_yes(kit);
  print_line(kit, doorio::kValueColour, std::string(1, key));
  if (key != 'Y') {
    print_line(kit, doorio::kValueColour, "No");
    return;
  }
  print_line(kit, doorio::kValueColour, "Yes");
  text.set_line(1, r.kept.quote_header);
  text.next_line = 2;
  int16_t added = quote_message(kit, r.setup, text);
  if (added == 0) {
    text.set_line(1, "");
    text.next_line = 1;
    text.quoted = false;
  } else {
    text.Append(" *** End of Quote ***");
    text.Append("");  // dropped when the closing line took the last one
    text.quoted = true;
  }
  list_reply(kit, text, false);
  doorio::press_any_key(kit);
}

void command_help(DoorKit& kit, const ReplyText& text) {
  print_line(kit, doorio::kLightCyan,
             "The following commands are available after hitting return on a blank line.");
  kit.door_newline();
  show_command_menu(kit, false);
  print_text(kit, doorio::kLabelColour, "You have a maximum of ");
  print_text(kit, doorio::kLightCyan, doorio::door_int_to_text(ReplyText::kLineLimit));
  print_line(kit, doorio::kLabelColour, " lines.");
  kit.door_newline();
  // With a header, one quoted line, the closing line and a blank, next_line is 5: 4 lines quoted
  // and 199 - 5 + 1 = 195 left.
  print_text(kit, doorio::kValueColour, doorio::door_int_to_text(text.next_line - 1));
  print_text(kit, doorio::kLabelColour, " lines were quoted, ");
  print_text(kit, doorio::kValueColour,
             doorio::door_int_to_text(ReplyText::kLineLimit - text.next_line + 1));
  print_line(kit, doorio::kLabelColour, " left to write your message.");
  doorio::print_rule_line(kit);
}

void erase(DoorKit& kit, int count) {
  for (int i = 0; i < count; ++i) kit.door_backspace(' ');
}

}  // namespace

void compose_reply(const ReplyPieces& r) {
  DoorKit& kit = r.kit;
  ReplyText text;
  text.Clear();
  r.kept.reply_quoted = false;

  kit.door_newline();
  header_line(kit, "     To ", session::shown_name(kit.state.security_level, r.kept.sender));
  header_line(kit, "   From ", r.caller.user.FullName);
  header_line(kit, "Subject ", r.kept.subject);
  kit.door_newline();
  print_line(kit, doorio::kLightCyan,
             "If the subject has nothing to do with the message you are replying to");
  print_line(kit, doorio::kLightCyan,
             "please change it to something more appropriate to the message.");
  kit.door_newline();

  ask_subject(kit, r.kept.subject);
  offer_quote(r, text);

  kit.door_newline();
  kit.state.wrap_carry.clear();
  // After a quote the listing just shown stays on the screen above the help.
  if (!text.quoted) kit.door_clear_screen();
  command_help(kit, text);

  EditOutcome outcome = edit_reply(r, text);
  // Recorded before the abort check, so an aborted reply sets it too.
  r.kept.reply_quoted = text.quoted;
  if (outcome == EditOutcome::kAbort) {
    text.Clear();
    delete_msgtmp(kit, r.setup);
    return;
  }
  if (text.next_line == 1) {
    print_line(kit, doorio::kValueColour, "S");
    kit.door_newline();
    print_line(kit, doorio::kWhite, "Aborted, Message file not saved.");
  } else {
    kit.door_newline();
    print_text(kit, doorio::kWhite, "Saving your message");
    kit.door_write(doorio::kBlack, doorio::kWhite, 1, "....");
    // 19 characters of text and 4 dots; the count must follow the wording.
    erase(kit, 23);
    if (post_reply(r, text, r.kept.base)) {
      // Told first: the reply is stored whatever becomes of the count.
      print_text(kit, doorio::kWhite, "Your message is now saved");
      erase(kit, 25);
      kit.door_newline();
      session::count_posted_reply(kit, r.setup, r.caller);
    } else {
      // Nothing was stored: the caller must not be told otherwise, and the
      // reply does not count as posted.
      print_line(kit, doorio::kWarningColour, "Your message could not be saved.");
    }
    doorio::press_any_key(kit);
  }
  text.Clear();
  delete_msgtmp(kit, r.setup);
}

}  // namespace reply
