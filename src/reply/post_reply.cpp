/*
 * Turns a saved reply into a message of the area being read. post_reply makes the base and hands
 * it to post_reply_into, which opens it, sets mail type, addresses and header fields, then writes
 * control lines, body and tail lines in stored order, and finally writes the message, closes the
 * base and logs the outcome. The area's kind decides which of these steps apply. An echomail reply
 * also draws a serial from next_msgid_serial, which advances a counter file shared by the nodes
 * and turns to the clock and node when that file fails.
 */
#include "reply/post_reply.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "bases/kinds.h"
#include "doorio/colours.h"
#include "msgbase/coding.h"
#include "msgbase/file_routines.h"
#include "msgbase/kinds.h"
#include "msgbase/text_routines.h"
#include "platform/dos_error.h"
#include "platform/version.h"

namespace reply {

namespace {

constexpr int kLocal = msgbase::kKindLocal;
constexpr int kEcho = msgbase::kKindEchomail;
constexpr int kNetmail = msgbase::kKindNetmail;
constexpr int kEchoNoType = msgbase::kKindEchoNoType;

// Logged, with the code, when the reply could not be stored.
constexpr std::string_view kSaveError = "Error saving message : Code - ";

// Leading decimal digits of text from position pos, as an unsigned 16-bit
// number (wrapping like the stored field would).
uint16_t leading_number(std::string_view text, size_t pos) {
  // Masking after each digit gives the number modulo 65536 however long the run is: 65537 reads as
  // 1. The sum before the mask is at most 65535 * 10 + 9, so 32 bits hold it.
  uint32_t value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value = (value * 10 + static_cast<uint32_t>(text[pos] - '0')) & 0xFFFFu;
    ++pos;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

// Year and seconds are left out, so the stamp repeats within a minute and comes round each
// January; next_msgid_serial makes up for both with the stored last serial.
std::string msgid_stamp(platform::Clock& clock) {
  platform::LocalTime now = clock.Now();
  return doorio::two_digits(now.month) + doorio::two_digits(now.day) +
         doorio::two_digits(now.hour) + doorio::two_digits(now.minute);
}

namespace {

std::string SerialText(uint32_t serial) {
  // Room for eight digits and the closing null; the zero padding keeps the width fixed.
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(serial));
  return text;
}

// The serial when VELTOR.SER cannot be used: the clock and the node.
uint32_t SerialWithoutFile(platform::Clock& clock, int node) {
  // The time part of the last one this process gave out.
  static uint32_t last_time_part = 0;
  // While false, the zero above is no earlier serial and is not compared with.
  static bool given = false;
  uint32_t time_part = static_cast<uint32_t>((clock.EpochSeconds() / 8) & 0xFFFFFF);
  // A time part at or just below the last one becomes one more than it, so two calls within 8
  // seconds differ. The distance test recognises a counter that came round: with 0xFFFFFF last and
  // 2 now, the gap 0xFFFFFD is not below 0x800000, so 2 is kept as the later time.
  if (given && time_part <= last_time_part && last_time_part - time_part < 0x800000) {
    time_part = (last_time_part + 1) & 0xFFFFFF;
  }
  last_time_part = time_part;
  given = true;
  return 0x80000000u | (static_cast<uint32_t>(node & 0x7F) << 24) | time_part;
}

}  // namespace

std::string next_msgid_serial(platform::FileSystem& fs, const std::string& area_dir, int node,
                              std::string* why) {
  const std::string stamp = msgid_stamp(fs.clock());
  // Reading the decimal digits as hexadecimal keeps them visible: 12211405 becomes 0x12211405 and
  // prints as the same text.
  const uint32_t from_time = static_cast<uint32_t>(std::stoul(stamp, nullptr, 16));
  uint32_t serial = from_time;
  std::string failed;
  const std::string where = " in " + doorio::door_add_backslash(area_dir);
  msgbase::FileVar f(fs);
  msgbase::AssignChecked(f, doorio::door_add_backslash(area_dir) + "VELTOR.SER");
  // The create fails when the file exists, so of several nodes that find no counter one makes it
  // and the others go on to open it below.
  bool open = msgbase::CreateNewChecked(f, 1);
  if (!open && msgbase::LastFileError(f) != platform::kDosFileExists) {
    failed = "VELTOR.SER could not be created" + where + ": " +
             platform::DosErrorText(msgbase::LastFileError(f));
  } else if (!open) {
    f.access = platform::Access::kReadWrite;
    open = msgbase::ResetRetry(f, 1);
    if (!open) {
      failed = "VELTOR.SER could not be opened" + where + ": " +
               platform::DosErrorText(msgbase::LastFileError(f));
    }
  }
  // The lock spans read and write; without it two nodes could read the same last serial and both
  // issue the next one.
  if (open && msgbase::LockRangeRetry(f, 0, 4) != 0) {
    failed = "VELTOR.SER" + where + " stays locked by another program";
  } else if (open) {
    uint8_t last[4] = {0, 0, 0, 0};
    size_t got = 0;
    msgbase::SeekRecord(f, 0);
    // A file just created gives fewer than four bytes without an error; the stamp is then the
    // first serial.
    if (!msgbase::ReadBlockRetry(f, last, 4, &got)) {
      failed = "VELTOR.SER could not be read" + where + ": " +
               platform::DosErrorText(msgbase::LastFileError(f));
    } else if (got == 4) {
      const uint32_t previous = msgbase::DecodeFixed32(last);
      // With 12211405 stored and an equal stamp the result is 12211406; a larger stamp is taken as
      // it is. The highest value is left out because adding one would wrap to 0.
      if (previous != UINT32_MAX && previous + 1 > serial) serial = previous + 1;
    }
    // After a failed read nothing is written, so a counter that may be higher is not replaced by
    // the stamp.
    if (failed.empty()) {
      uint8_t next[4];
      msgbase::EncodeFixed32(next, serial);
      if (!msgbase::SeekRecord(f, 0) || !msgbase::WriteBlockRetry(f, next, 4)) {
        failed = "VELTOR.SER could not be written" + where + ": " +
                 platform::DosErrorText(msgbase::LastFileError(f));
      }
    }
    msgbase::UnlockRegion(f, 0, 4);
  }
  msgbase::CloseFile(f);
  // A serial VELTOR.SER did not keep could be given again by the next reply:
  // one from the clock and the node serves instead.
  if (!failed.empty()) serial = SerialWithoutFile(fs.clock(), node);
  if (why != nullptr) *why = failed;
  return SerialText(serial);
}

msgbase::NetAddress parse_area_address(std::string_view text) {
  msgbase::NetAddress a;
  a.zone = leading_number(text, 0);
  // A missing separator ends the parse with the remaining parts at 0: in 250/10 there is no colon,
  // so 250 is the zone and nothing else is read.
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return a;
  a.net = leading_number(text, colon + 1);
  size_t slash = text.find('/', colon + 1);
  if (slash == std::string_view::npos) return a;
  a.node = leading_number(text, slash + 1);
  size_t dot = text.find('.', slash + 1);
  if (dot != std::string_view::npos) a.point = leading_number(text, dot + 1);
  return a;
}

bool post_reply_into(const ReplyPieces& r, const ReplyText& text, std::string_view location,
                     msgbase::MessageBase& base) {
  doorio::DoorKit& kit = r.kit;
  const data::AreaRecord& area = r.area;
  const int kind = area.Kind;

  base.SetMsgPath(location);
  uint16_t error = base.OpenBase();
  if (error == 0) {
    // Kinds 0 and 4 have no mail type of their own: the base keeps the one it
    // starts with.
    switch (kind) {
      case kLocal:
        base.SetMailType(msgbase::kMailLocal);
        break;
      case kEcho:
        base.SetMailType(msgbase::kMailEcho);
        break;
      case kNetmail:
        base.SetMailType(msgbase::kMailNet);
        break;
      default:
        break;
    }
    base.StartNewMessage();
    if (kind == kNetmail) {
      // Back to the writer of the answered message, from the area's address.
      base.SetDest(r.kept.answered_origin);
      base.SetOrig(parse_area_address(area.Address));
    }
    // The answered message's MSGID names what this one answers, so that
    // readers thread it: on a REPLY line after the MSGID line (echomail) or
    // after the address lines (netmail).
    const std::string& answered = r.kept.answered_msgid;
    const std::string reply_line = "\x01REPLY: " + answered;
    // One clock reading serves both date and time, so midnight cannot fall between them.
    const uint32_t now = msgbase::PackedNow(kit.clock());
    base.SetFrom(r.caller.user.FullName);
    base.SetTo(r.kept.sender);
    base.SetSubj(r.kept.subject);
    base.SetPriv(true);
    base.SetDate(msgbase::DateText(now));
    base.SetTime(msgbase::TimeText(now));
    base.SetLocal(true);
    // Netmail waits for export too, or the tosser never sends it.
    if (kind == kEcho || kind == kEchoNoType || kind == kNetmail) base.SetExportPending(true);
    base.SetReplyTo(0);
    if (kind == kEcho) {
      std::string why;
      const std::string serial = next_msgid_serial(kit.fs(), r.setup.config.area_dir,
                                                   doorio::door_text_to_int(kit.state.node), &why);
      // An unusable counter does not stop the reply: it goes out with the fallback serial.
      if (!why.empty()) kit.door_log(why + ": the MSGID serial comes from the clock and the node");
      const std::string msgid_line = "\x01MSGID: " + area.Address + " " + serial;
      // The control lines end with CR LF, then an empty line.
      if (answered.empty()) {
        // WriteLine adds a CR of its own, and that CR after the CR LF makes the empty line. The CR
        // LF therefore goes on whichever control line comes last.
        base.WriteLine(msgid_line + "\r\n");
      } else {
        base.WriteLine(msgid_line);
        base.WriteLine(reply_line + "\r\n");
      }
    } else if (kind == kNetmail && !answered.empty()) {
      base.WriteLine(reply_line);
    }
    // Lines count from 1 and next_line is one past the last: three lines mean next_line 4.
    for (int i = 1; i < text.next_line; ++i) base.WriteLine(text.line(i));
    if (kind == kEcho || kind == kEchoNoType) {
      base.WriteLine("\r\n--- VELTOR v" + std::string(platform::kVeltorVersion) +
                     "\r\n * Origin: " + area.Origin + " (" + area.Address + ")");
    }
    error = base.WriteMsg();
    // Asked for while the base is still open, since the note is made after the close.
    const int32_t number = base.GetMsgNum();
    base.CloseBase();
    if (error == 0 && kit.state.security_level > 200) {
      const char* note = kind == kLocal     ? "Wrote Local Msg#"
                         : kind == kEcho    ? "Wrote Echo Msg#"
                         : kind == kNetmail ? "Wrote Netmail Msg#"
                                            : nullptr;
      if (note != nullptr) {
        std::string line = note + doorio::door_long_to_text(number);
        kit.door_log(line);
        doorio::print_line(kit, doorio::kLabelColour, line);
      }
    }
    if (error != 0) {
      kit.door_log(std::string(kSaveError) + doorio::door_long_to_text(error));
      // The base explains its failure in words here, after CloseBase, so it has to keep the note
      // past the close.
      const std::string note = base.WriteFailureNote();
      if (!note.empty()) kit.door_log(note);
    }
    return error == 0;
  }
  // The number is dropped; a failed open still ends with these two calls, so the base is closed on
  // both paths.
  base.GetMsgNum();
  base.CloseBase();
  kit.door_log(std::string(kSaveError) + doorio::door_long_to_text(error));
  return false;
}

bool post_reply(const ReplyPieces& r, const ReplyText& text, const msgbase::BaseId& id) {
  std::unique_ptr<msgbase::MessageBase> base =
      bases::CreateMessageBase(session::base_context(r.kit, r.setup), id);
  if (!base) {
    r.kit.door_log("Invalid message base type");
    return false;
  }
  return post_reply_into(r, text, id.location, *base);
}

}  // namespace reply
