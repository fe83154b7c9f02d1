/*
 * Turns subfields into the control lines around a message's text, and a writer's text back into
 * subfields and plain lines. Both directions are pure functions over strings with no shared state,
 * so they can be called in any order. They cut data at the same length limit, and one table of
 * words decides which subfield a written line becomes. A kludge that matches no word is kept
 * whole, so it comes back as it was written, up to that limit. Addresses take a separate path,
 * through a parser that never fails.
 */
#include "jam/jam_text.h"

#include <algorithm>

namespace jam {

namespace {

constexpr char kCtrlA = 1;
constexpr char kTextCR = 13;
constexpr char kTextLF = 10;

// The stored kinds of control lines and the words that start them in a
// *.MSG. A kludge whose word is not here is stored whole as kFtsKludge.
struct ControlKind {
  SubfieldId id;
  std::string_view word;  // with its ":" where the line has one
  // Longest data kept after the word; what goes beyond it is cut off.
  size_t max_length;
};
constexpr ControlKind kControlKinds[] = {
    {kMsgId, "MSGID:", kMaxControlLength}, {kReplyId, "REPLY:", kMaxControlLength},
    {kPid, "PID:", kMaxPidLength},         {kFlags, "FLAGS", kMaxControlLength},
    {kTzUtc, "TZUTC:", kMaxControlLength}, {kPath, "PATH:", kMaxControlLength},
};
// Kludges whose facts are the address subfields: never stored as lines.
constexpr std::string_view kAddressKludges[] = {"INTL", "FMPT", "TOPT"};

// The line starts with the word, followed by a blank, the end, or (for a
// word ending in ":") anything.
bool StartsWithWord(std::string_view line, std::string_view word) {
  if (line.substr(0, word.size()) != word) return false;
  // The word must not be empty, since back() needs a character. "FLAGS DIR" matches FLAGS, but
  // "FLAGSX" does not and stays an ordinary kludge.
  if (word.back() == ':' || line.size() == word.size()) return true;
  return line[word.size()] == ' ';
}

std::string_view AfterWord(std::string_view line, std::string_view word) {
  // Only for a line that StartsWithWord has accepted: removing more than the line holds is
  // undefined.
  line.remove_prefix(word.size());
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  return line;
}

// Reads decimal digits at text[*at]; false when there are none.
bool ReadNumber(std::string_view text, size_t* at, uint16_t* value) {
  uint32_t v = 0;
  size_t start = *at;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') {
    // Stops at 65535 instead of wrapping: 99999 reaches 9999, then 99999, and becomes 65535. The
    // digits after that are still consumed, so *at ends behind the whole number.
    v = std::min<uint32_t>(v * 10 + static_cast<uint32_t>(text[*at] - '0'), 0xFFFF);
    ++*at;
  }
  *value = static_cast<uint16_t>(v);
  return *at > start;
}

}  // namespace

std::string LineOfData(std::string_view data) {
  size_t end = 0;
  while (end < data.size() && end < kMaxControlLength && data[end] != kTextCR &&
         data[end] != kTextLF && data[end] != 0) {
    ++end;
  }
  return std::string(data.substr(0, end));
}

ControlLines ControlLinesOf(const std::vector<Subfield>& subfields) {
  ControlLines lines;
  // Kept apart because a PATH subfield may be stored before a SEEN-BY one; it is appended after
  // the loop.
  std::string paths;
  auto line = [](std::string* to, std::string_view start, const std::string& data) {
    to->append(start).append(LineOfData(data)).push_back(kTextCR);
  };
  for (const Subfield& s : subfields) {
    switch (s.LoID) {
      case kMsgId:
        line(&lines.before, "\x01MSGID: ", s.Data);
        break;
      case kReplyId:
        line(&lines.before, "\x01REPLY: ", s.Data);
        break;
      case kPid:
        line(&lines.before, "\x01PID: ", s.Data);
        break;
      case kFtsKludge:
        line(&lines.before, "\x01", s.Data);
        break;
      case kFlags:
        line(&lines.before,
             "\x01"
             "FLAGS ",
             s.Data);
        break;
      case kTzUtc:
        line(&lines.before, "\x01TZUTC: ", s.Data);
        break;
      case kSeenBy:
        line(&lines.after, "SEEN-BY: ", s.Data);
        break;
      case kPath:
        line(&paths, "\x01PATH: ", s.Data);
        break;
      // Names, addresses and the subject are header fields and give no line.
      default:
        break;
    }
  }
  lines.after += paths;
  return lines;
}

WrittenParts SplitWrittenText(std::string_view written) {
  WrittenParts parts;
  size_t at = 0;
  while (at < written.size()) {
    size_t end = at;
    while (end < written.size() && written[end] != kTextCR && written[end] != kTextLF) ++end;
    const std::string_view line = written.substr(at, end - at);
    // For a last line without an end this is one past the size, which simply ends the loop.
    size_t next = end + 1;
    if (end < written.size() && written[end] == kTextCR && next < written.size() &&
        written[next] == kTextLF) {
      ++next;
    }
    at = next;
    // An empty line is text: its CR is kept, so blank lines survive.
    if (line.empty() || line.front() != kCtrlA) {
      parts.text.append(line).push_back(kTextCR);
      continue;
    }
    const std::string_view control = line.substr(1);
    if (control.empty()) continue;
    bool address = false;
    for (std::string_view word : kAddressKludges) address |= StartsWithWord(control, word);
    if (address) continue;
    // Starts as a whole kludge; a match in the table replaces both the id and the data.
    Subfield s;
    s.LoID = kFtsKludge;
    s.Data = std::string(control.substr(0, kMaxControlLength));
    for (const ControlKind& kind : kControlKinds) {
      if (!StartsWithWord(control, kind.word)) continue;
      s.LoID = kind.id;
      s.Data = std::string(AfterWord(control, kind.word).substr(0, kind.max_length));
      break;
    }
    // The first MSGID that is not empty counts, though a later one still becomes a subfield.
    if (s.LoID == kMsgId && parts.msgid.empty()) parts.msgid = s.Data;
    if (s.LoID == kReplyId && parts.reply.empty()) parts.reply = s.Data;
    parts.controls.push_back(std::move(s));
  }
  return parts;
}

msgbase::NetAddress ParseAddress(std::string_view text, uint16_t default_zone) {
  msgbase::NetAddress a;
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  // What the first number means depends on the character after it: a zone before ":", otherwise
  // the net. With default zone 7, "250/10" becomes 7:250/10.
  uint16_t first = 0;
  ReadNumber(text, &at, &first);
  if (at < text.size() && text[at] == ':') {
    a.zone = first;
    ++at;
    ReadNumber(text, &at, &a.net);
  } else {
    a.zone = default_zone;
    a.net = first;
  }
  if (at < text.size() && text[at] == '/') {
    ++at;
    ReadNumber(text, &at, &a.node);
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    ReadNumber(text, &at, &a.point);
  }
  return a;
}

}  // namespace jam
