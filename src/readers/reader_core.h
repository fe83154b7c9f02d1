// What the message readers share: the pieces of the call they work with, the
// page buffer and its arithmetic, the text lines and their colours, a
// message's text copied into MSGTMP and loaded from it, the free-space
// refusals, and the read command prompt that pages, hands over to the reply
// composer or ends the scan.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/base_id.h"
#include "msgbase/message_base.h"
#include "reply/reply_pieces.h"
#include "session/veltor.h"

namespace readers {

// The pieces of the call a reader works with: the area of the message (a
// Hudson reader may look it up), what it leaves for the reply, and the scan's
// quit and skip-area flags.
struct ReaderPieces {
  doorio::DoorKit& kit;
  session::Setup& setup;  // and the set-up faults logged once a call
  session::Caller& caller;
  session::CurrentArea& current;
  session::ReaderKept& kept;
  session::ScanState& scan;

  reply::ReplyPieces reply() const { return {kit, setup, caller, current.area, kept}; }
};

// Free bytes a drive must have for reading (at least) and replying (more).
constexpr int64_t kFreeSpaceNeeded = 100000;
constexpr int kPageLines = 14;
constexpr size_t kPageBufferLines = 200;
// Callers above this level see a header's sysop lines (the group; a Hudson
// message's path and area number).
constexpr int kSysopLinesLevel = 200;

// The zone of an area's address text, the number before its ":"; 0 when it
// names none (no ":", or a number that is no zone).
uint16_t area_zone(std::string_view address);

// Up to 200 lines of the message and the page on screen, first..last (from 1).
class PageBuffer {
 public:
  // Takes the first 200 lines, each cut to `width` characters; the first page
  // is lines 1 to 14 (fewer when the message is shorter).
  void Load(std::vector<std::string> lines, size_t width);
  void Clear();

  int count() const { return static_cast<int>(lines_.size()); }
  int first() const { return first_; }
  int last() const { return last_; }
  const std::string& line(int n) const { return lines_[static_cast<size_t>(n) - 1]; }
  // Next and Previous are offered only for more than a page of lines.
  bool has_next() const { return count() > kPageLines && last_ < count(); }
  bool has_prev() const { return count() > kPageLines && first_ > 1; }
  // The page's last line moves on by 14 (at most to the end), showing the 14
  // lines up to it.
  void Next();
  // The page's last line moves back by 14 while it is beyond the first page;
  // the first line is 13 before it, or 1.
  void Prev();

 private:
  std::vector<std::string> lines_;
  int first_ = 1;
  int last_ = 0;
};

// The colour a text line is shown in: a quote (">" in the first four
// characters), an origin line (second character "*"), "-!-", a tear line
// ("---"), or text.
uint8_t text_line_colour(std::string_view line);

// " (" key ")" in yellow and light cyan, then the rest of the word in cyan.
void print_key(doorio::DoorKit& kit, char key, std::string_view rest);

// The rule line where the cursor stands (row rule_row), the page's lines from
// the row below it to row 22 at most, a line end if the cursor is not in
// column 1, and the rule line again.
void show_text_page(doorio::DoorKit& kit, const PageBuffer& page, int rule_row);

// Free bytes on the file system that holds a directory, or the files of a
// base named by its path and name without extension; 0 when it cannot be
// told.
int64_t free_space_of(doorio::DoorKit& kit, std::string_view dir);
// "<sysop> does not have enough drive space free for you to" and the second
// line in red, then a key press.
void refuse_for_space(doorio::DoorKit& kit, std::string_view second_line);

// The object of a base identifier, its location set and the base open; nullptr
// (logged: "Invalid message base type", or "Error opening message base : Code
// - " and OpenBase's code) when there is none.
std::unique_ptr<msgbase::MessageBase> open_base(doorio::DoorKit& kit, const msgbase::BaseId& id);

// Copies the text of message `number` of the open base into MSGTMP (made
// anew), word-wrapped at 72, without kludge lines, CR LF after each line. The
// message is the base's current one when that is it, its header loaded and
// not deleted (as a reader leaves it), so nothing is read again; otherwise it
// is sought by its number. A number the base does not hold (or 0), or a
// deleted message, leaves MSGTMP empty: no other message's text is copied in
// its place. (The number is taken whole: a Fido area may hold numbers above
// 32767.) A control line longer than the width goes with all its pieces.
// Returns the message's MSGID, the text after "MSGID: " of the first such
// control line met on the way (what a reply names on its REPLY line); empty
// when it has none.
std::string copy_message_to_msgtmp(doorio::DoorKit& kit, const session::Setup& setup,
                                   msgbase::MessageBase& base, int32_t number);
// The same through an object of its own for the base `id` (open_base, the
// location in capitals); a base that cannot be opened leaves MSGTMP empty.
std::string copy_message_to_msgtmp(doorio::DoorKit& kit, const session::Setup& setup,
                                   int32_t number, const msgbase::BaseId& id);

// The MSGID of a control line ("\x01MSGID: 2:250/10 12345678", blanks around
// the text dropped); empty for any other line.
std::string msgid_of_control_line(std::string_view line);

// Copies message `number` of the open base into MSGTMP and loads the page
// buffer from it, lines cut to `width`; *msgid gets the message's MSGID
// (copy_message_to_msgtmp). False (logged) when MSGTMP cannot be opened.
bool load_message_text(doorio::DoorKit& kit, const session::Setup& setup,
                       msgbase::MessageBase& base, int32_t number, size_t width, PageBuffer* page,
                       std::string* msgid);

// Leaving the reader to go on scanning: MSGTMP goes, "Scanning " stays.
void leave_scanning(doorio::DoorKit& kit, const session::Setup& setup);

// The read command prompt, repeated until the caller continues (C), quits
// (Q, raising the quit flag) or replies (R, through the reply composer when
// the drive of base_dir has room). The page was shown with its rule line on
// rule_row; Next and Previous blank the screen back to that row.
void read_command_prompt(const ReaderPieces& r, PageBuffer& page, int rule_row, bool may_reply,
                         std::string_view base_dir);

}  // namespace readers
