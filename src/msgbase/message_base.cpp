// The base versions of the message area operations, and the word-wrap that
// both message base implementations use for GetString.
#include "msgbase/message_base.h"

#include "msgbase/text_routines.h"

namespace msgbase {

MessageBase::~MessageBase() = default;

bool MessageBase::CheckBase() { return true; }
bool MessageBase::LockBase() { return true; }
bool MessageBase::UnlockBase() { return true; }
bool MessageBase::LineWrapped() { return lineWrapped; }

void MessageBase::RestartLines() {
  lineWrapped = false;
  afterCr = false;
}
void MessageBase::SetExportPending(bool /*on*/) {}
int32_t MessageBase::GetMsgDisplayNum() { return GetMsgNum(); }

void MessageBase::SetUserName(std::string_view /*full_name*/) {}
void MessageBase::SetDefaultZone(uint16_t /*zone*/) {}

AreaNumbers MessageBase::ScanNumbers() {
  AreaNumbers numbers;
  numbers.count = CountMsgs();
  if (numbers.count > 0) {
    SeekFirst(1);
    numbers.low = SeekFound() ? GetMsgNum() : 0;
    numbers.high = GetHighMsgNum();
  }
  return numbers;
}

bool MessageBase::HeaderLoaded() { return true; }

HeaderTexts MessageBase::GetHeaderTexts() {
  return HeaderTexts{GetFrom(), GetTo(), GetSubj(), GetDate() + " " + GetTime()};
}

int32_t MessageBase::SeekToAny(int32_t from, const std::vector<std::string>& names,
                               NameMatch match) {
  bool any = false;
  for (const std::string& name : names) any = any || !name.empty();
  if (!any) return 0;  // no name to look for: nothing is read
  for (SeekFirst(from); SeekFound(); SeekNext()) {
    ReadHeader();
    if (HeaderLoaded() && NameMatches(GetTo(), names, match)) return GetMsgNum();
  }
  return 0;
}

bool NameMatches(std::string_view addressee, const std::vector<std::string>& names,
                 NameMatch match) {
  auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (const std::string& name : names) {
    if (name.empty() || name.size() != addressee.size()) continue;
    if (match == NameMatch::kExact) {
      if (addressee == name) return true;
      continue;
    }
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) same = folded(addressee[i]) == folded(name[i]);
    if (same) return true;
  }
  return false;
}

std::string MessageBase::WrapString(int width, bool lone_lf_ends_line) {
  constexpr char kCr = 13;
  constexpr char kLf = 10;
  constexpr unsigned char kSoftCr = 141;
  // A line holds at most a text's 255 characters, and at least one: a width
  // below 1 would give empty lines without ever moving on through the text.
  size_t limit = width < 1 ? 1 : static_cast<size_t>(width);
  if (limit > kMaxText) limit = kMaxText;

  bool continued = lineWrapped;
  lineWrapped = true;
  std::string line;
  bool finished = false;
  bool have_break = false;
  size_t break_length = 0;
  int32_t break_pos = 0;

  const bool lf_belongs_to_cr = afterCr;
  afterCr = false;
  bool first = true;
  char c = GetChar();
  while (!finished && line.size() < limit && !EndOfText()) {
    if (c == kLf && (!lone_lf_ends_line || (first && lf_belongs_to_cr))) {
      // skipped, or the second half of a CR LF pair
    } else if (c == kLf) {
      // Some Linux tools end lines with LF alone.
      finished = true;
      lineWrapped = false;
    } else if (static_cast<unsigned char>(c) == kSoftCr) {
      // skipped
    } else if (c == kCr) {
      finished = true;
      lineWrapped = false;
      afterCr = true;
    } else if (c == ' ') {
      if (line.empty() && continued) {
        continued = false;  // one leading blank of a continued line goes
      } else {
        line += c;
        have_break = true;
        break_length = line.size();
        break_pos = GetTextPos();
      }
    } else {
      line += c;
    }
    first = false;
    if (!finished) c = GetChar();
  }

  if (finished || EndOfText()) return line;
  if (have_break) {
    line.resize(break_length);
    SetTextPos(break_pos);
    return line;
  }
  SetTextPos(GetTextPos() - 1);
  return line;
}

}  // namespace msgbase
