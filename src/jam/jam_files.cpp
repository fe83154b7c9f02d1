/*
 * Converts the records of a JAM base between their byte layout and structs, and computes the name
 * checksum and time stamps that go with them. Nothing here touches a file: callers pass buffers
 * and do the reading, writing and locking. Each DecodeFrom and its EncodeTo share one set of fixed
 * offsets, so a change to one needs the same change in the other. The fixed-size decoders take no
 * length and do not look at the signature, so a caller must supply a full record and call
 * HasSignature itself. Subfields vary in length and are the one part decoded against a size.
 */
#include "jam/jam_files.h"

#include <algorithm>
#include <cstring>

#include "msgbase/coding.h"
#include "platform/text.h"

namespace jam {

namespace {

using msgbase::DecodeFixed16;
using msgbase::DecodeFixed32;
using msgbase::EncodeFixed16;
using msgbase::EncodeFixed32;

// The table of the reflected polynomial, made once.
struct CrcTable {
  uint32_t entry[256];
  CrcTable() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Eight steps, one per bit, low bit first. For n = 128 seven shifts bring c to 1, and the
      // eighth yields 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entry[n] = c;
    }
  }
};

void PutSignature(uint8_t* p) { std::memcpy(p, kSignature.data(), kSignature.size()); }

}  // namespace

// Letters are lowered first, so "John Doe" and "JOHN DOE" give the same value. The usual final
// inversion of CRC-32 is left out, so results differ from a standard routine's, and empty text
// gives 0xFFFFFFFF.
uint32_t JamCrc(std::string_view text) {
  static const CrcTable table;
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : text) {
    const uint8_t c = static_cast<uint8_t>(platform::LowerAscii(ch));
    crc = table.entry[(crc ^ c) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

bool HasSignature(const uint8_t* p) {
  return std::memcmp(p, kSignature.data(), kSignature.size()) == 0;
}

// Every field but the date keeps its default from the class.
BaseHeader BaseHeader::Fresh(uint32_t date_created) {
  BaseHeader h;
  h.DateCreated = date_created;
  return h;
}

BaseHeader BaseHeader::DecodeFrom(const uint8_t* record) {
  BaseHeader h;
  h.DateCreated = DecodeFixed32(record + 4);
  h.ModCounter = DecodeFixed32(record + 8);
  h.ActiveMsgs = DecodeFixed32(record + 12);
  h.PasswordCRC = DecodeFixed32(record + 16);
  h.BaseMsgNum = DecodeFixed32(record + 20);
  // The reserved bytes are carried along so that decoding a header and writing it back leaves them
  // as they were.
  std::memcpy(h.Reserved.data(), record + kReservedOffset, kReservedLength);
  return h;
}

void BaseHeader::EncodeTo(uint8_t* record) const {
  // The signature is not a field of the struct; it is written anew on every encode.
  PutSignature(record);
  EncodeFixed32(record + 4, DateCreated);
  EncodeFixed32(record + 8, ModCounter);
  EncodeFixed32(record + 12, ActiveMsgs);
  EncodeFixed32(record + 16, PasswordCRC);
  EncodeFixed32(record + 20, BaseMsgNum);
  std::memcpy(record + kReservedOffset, Reserved.data(), kReservedLength);
}

// Covers the fixed part only, whose last field ends at byte 76. The subfields are decoded
// separately, with SubfieldLen giving their size.
MsgHeader MsgHeader::DecodeFrom(const uint8_t* r) {
  MsgHeader h;
  h.Revision = DecodeFixed16(r + 4);
  h.ReservedWord = DecodeFixed16(r + 6);
  h.SubfieldLen = DecodeFixed32(r + 8);
  h.TimesRead = DecodeFixed32(r + 12);
  h.MSGIDcrc = DecodeFixed32(r + 16);
  h.REPLYcrc = DecodeFixed32(r + 20);
  h.ReplyTo = DecodeFixed32(r + 24);
  h.Reply1st = DecodeFixed32(r + 28);
  h.ReplyNext = DecodeFixed32(r + 32);
  h.DateWritten = DecodeFixed32(r + 36);
  h.DateReceived = DecodeFixed32(r + 40);
  h.DateProcessed = DecodeFixed32(r + 44);
  h.MessageNumber = DecodeFixed32(r + 48);
  h.Attribute = DecodeFixed32(r + 52);
  h.Attribute2 = DecodeFixed32(r + 56);
  h.TxtOffset = DecodeFixed32(r + 60);
  h.TxtLen = DecodeFixed32(r + 64);
  h.PasswordCRC = DecodeFixed32(r + 68);
  h.Cost = DecodeFixed32(r + 72);
  return h;
}

// Fields fill every byte from 4 to 75, so the buffer need not be cleared beforehand.
void MsgHeader::EncodeTo(uint8_t* r) const {
  PutSignature(r);
  EncodeFixed16(r + 4, Revision);
  EncodeFixed16(r + 6, ReservedWord);
  EncodeFixed32(r + 8, SubfieldLen);
  EncodeFixed32(r + 12, TimesRead);
  EncodeFixed32(r + 16, MSGIDcrc);
  EncodeFixed32(r + 20, REPLYcrc);
  EncodeFixed32(r + 24, ReplyTo);
  EncodeFixed32(r + 28, Reply1st);
  EncodeFixed32(r + 32, ReplyNext);
  EncodeFixed32(r + 36, DateWritten);
  EncodeFixed32(r + 40, DateReceived);
  EncodeFixed32(r + 44, DateProcessed);
  EncodeFixed32(r + 48, MessageNumber);
  EncodeFixed32(r + 52, Attribute);
  EncodeFixed32(r + 56, Attribute2);
  EncodeFixed32(r + 60, TxtOffset);
  EncodeFixed32(r + 64, TxtLen);
  EncodeFixed32(r + 68, PasswordCRC);
  EncodeFixed32(r + 72, Cost);
}

void Subfield::AppendTo(std::vector<uint8_t>* out) const {
  // Kept as an offset, not a pointer, because growing the vector can move its storage.
  const size_t at = out->size();
  out->resize(at + kHeaderLength);
  EncodeFixed16(out->data() + at, LoID);
  EncodeFixed16(out->data() + at + 2, HiID);
  // The stored length counts the data alone, without the subfield's own header: "All" is stored as
  // 3.
  EncodeFixed32(out->data() + at + 4, static_cast<uint32_t>(Data.size()));
  out->insert(out->end(), Data.begin(), Data.end());
}

// Stops at the first subfield that does not fit and returns those before it, so a damaged tail
// costs only itself and what follows. Leftover bytes too few for a header are ignored.
std::vector<Subfield> DecodeSubfields(const uint8_t* bytes, size_t size) {
  std::vector<Subfield> out;
  size_t at = 0;
  while (size - at >= Subfield::kHeaderLength) {
    const uint32_t length = DecodeFixed32(bytes + at + 4);
    // Comparing with what remains, instead of adding to at, avoids overflow on a huge length. It
    // also keeps at from passing size, so the loop's subtraction cannot wrap. With 20 bytes and an
    // 8-byte header, a length of 12 fits exactly and 13 ends the loop.
    if (length > size - at - Subfield::kHeaderLength) break;
    Subfield s;
    s.LoID = DecodeFixed16(bytes + at);
    s.HiID = DecodeFixed16(bytes + at + 2);
    const uint8_t* data = bytes + at + Subfield::kHeaderLength;
    s.Data.assign(reinterpret_cast<const char*>(data), length);
    out.push_back(std::move(s));
    at += Subfield::kHeaderLength + length;
  }
  return out;
}

// Keeps the order given, with no padding between subfields, as DecodeSubfields expects.
std::vector<uint8_t> EncodeSubfields(const std::vector<Subfield>& subfields) {
  std::vector<uint8_t> out;
  for (const Subfield& s : subfields) s.AppendTo(&out);
  return out;
}

// Eight bytes per message, the checksum first; the braces rely on the members being declared in
// that order.
IndexRecord IndexRecord::DecodeFrom(const uint8_t* record) {
  return IndexRecord{DecodeFixed32(record), DecodeFixed32(record + 4)};
}

void IndexRecord::EncodeTo(uint8_t* record) const {
  EncodeFixed32(record, UserCRC);
  EncodeFixed32(record + 4, HdrOffset);
}

LastReadRecord LastReadRecord::DecodeFrom(const uint8_t* record) {
  return LastReadRecord{DecodeFixed32(record), DecodeFixed32(record + 4), DecodeFixed32(record + 8),
                        DecodeFixed32(record + 12)};
}

// Fills 16 bytes, the size of one user's record in the .jlr.
void LastReadRecord::EncodeTo(uint8_t* record) const {
  EncodeFixed32(record, UserCRC);
  EncodeFixed32(record + 4, UserID);
  EncodeFixed32(record + 8, LastReadMsg);
  EncodeFixed32(record + 12, HighReadMsg);
}

// Counts seconds from the clock fields as they stand, with no time zone applied. Day 1 at 01:02:03
// gives 86400 + 3723 = 90123. The sum is 64-bit so that times outside the 32-bit range are clamped
// to its ends instead of wrapping.
uint32_t JamStamp(const platform::LocalTime& t) {
  const int64_t days = platform::DaysFromCivil(t.year, t.month, t.day);
  const int64_t seconds = days * 86400 + int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second;
  return static_cast<uint32_t>(std::clamp<int64_t>(seconds, 0, 0xFFFFFFFF));
}

// Undoes JamStamp for any time that was not clamped: 90123 splits into day 1 and a rest of 3723,
// which gives 1 hour, 62 % 60 = 2 minutes and 3 seconds.
platform::LocalTime StampTime(uint32_t stamp) {
  const int64_t rest = stamp % 86400;
  platform::LocalTime t;
  platform::CivilFromDays(stamp / 86400, &t.year, &t.month, &t.day);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

}  // namespace jam
