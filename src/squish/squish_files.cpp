// The record codecs of a Squish base.
#include "squish/squish_files.h"

#include <algorithm>
#include <cstring>

#include "msgbase/coding.h"
#include "platform/text.h"

namespace squish {

namespace {

using msgbase::DecodeFixed16;
using msgbase::DecodeFixed32;
using msgbase::EncodeFixed16;
using msgbase::EncodeFixed32;

// A NUL-padded text field of `width` bytes: the text up to its first NUL.
std::string DecodeText(const uint8_t* field, size_t width) {
  return msgbase::DecodeCString(field, width, width);
}

// The text cut to the field, the rest NULs.
void EncodeText(uint8_t* field, size_t width, std::string_view text) {
  // A text as long as the field or longer fills it completely and leaves no NUL: 36 letters in a
  // 36-byte name give n = 36 and nothing to pad.
  const size_t n = std::min(text.size(), width);
  std::memcpy(field, text.data(), n);
  // The padding also clears whatever the caller's buffer held, so no old bytes end up in the
  // record.
  std::memset(field + n, 0, width - n);
}

msgbase::NetAddress DecodeAddress(const uint8_t* p) {
  return {DecodeFixed16(p), DecodeFixed16(p + 2), DecodeFixed16(p + 4), DecodeFixed16(p + 6)};
}

void EncodeAddress(uint8_t* p, const msgbase::NetAddress& a) {
  EncodeFixed16(p, a.zone);
  EncodeFixed16(p + 2, a.net);
  EncodeFixed16(p + 4, a.node);
  EncodeFixed16(p + 6, a.point);
}

Stamp DecodeStamp(const uint8_t* p) { return {DecodeFixed16(p), DecodeFixed16(p + 2)}; }

void EncodeStamp(uint8_t* p, const Stamp& s) {
  EncodeFixed16(p, s.Date);
  EncodeFixed16(p + 2, s.Time);
}

}  // namespace

BaseHeader BaseHeader::Fresh(std::string_view base_name) {
  BaseHeader h;
  // One byte less than the field, so the last byte keeps the zero it was initialised with and the
  // name always ends in a NUL.
  const size_t n = std::min(base_name.size(), kBaseNameLength - 1);
  std::memcpy(h.BaseName.data(), base_name.data(), n);
  return h;
}

bool BaseHeader::Acceptable() const {
  // The sum is taken in 64 bits because Uid may be 0xFFFFFFFF, where a 32-bit sum would wrap to 0
  // and refuse every base that has messages. With Uid 1, a count of 2 passes and 3 does not.
  if (NumMsg != HighMsg || HighMsg > static_cast<uint64_t>(Uid) + 1) return false;
  if (NumMsg > kMaxMessages || EndFrame == 0) return false;
  // Only the range is tested here, not whether a frame really starts at the offset. Offset 0 (no
  // frame) passes, and so does an offset equal to EndFrame.
  for (uint32_t offset : {BeginFrame, LastFrame, FreeFrame, LastFreeFrame}) {
    if (offset > EndFrame) return false;
  }
  return true;
}

// The caller must supply all 256 bytes. Nothing is judged here; Acceptable() is a separate step.
BaseHeader BaseHeader::DecodeFrom(const uint8_t* r) {
  BaseHeader h;
  h.Len = DecodeFixed16(r);
  h.Reserved1 = DecodeFixed16(r + 2);
  h.NumMsg = DecodeFixed32(r + 4);
  h.HighMsg = DecodeFixed32(r + 8);
  h.SkipMsg = DecodeFixed32(r + 12);
  h.HighWater = DecodeFixed32(r + 16);
  h.Uid = DecodeFixed32(r + 20);
  // Copied as raw bytes and not as text, so anything after the name's NUL survives being read and
  // written back.
  std::memcpy(h.BaseName.data(), r + 24, kBaseNameLength);
  h.BeginFrame = DecodeFixed32(r + 104);
  h.LastFrame = DecodeFixed32(r + 108);
  h.FreeFrame = DecodeFixed32(r + 112);
  h.LastFreeFrame = DecodeFixed32(r + 116);
  h.EndFrame = DecodeFixed32(r + 120);
  h.MaxMsg = DecodeFixed32(r + 124);
  h.KeepDays = DecodeFixed16(r + 128);
  h.SzSqhdr = DecodeFixed16(r + 130);
  std::memcpy(h.Reserved2.data(), r + 132, kReservedLength);
  return h;
}

// The fields follow each other without a gap from 0 to 255 (24 + 80 = 104, 132 + 124 = 256), so
// the buffer needs no clearing first. A changed offset here must be changed in DecodeFrom as well.
void BaseHeader::EncodeTo(uint8_t* r) const {
  EncodeFixed16(r, Len);
  EncodeFixed16(r + 2, Reserved1);
  EncodeFixed32(r + 4, NumMsg);
  EncodeFixed32(r + 8, HighMsg);
  EncodeFixed32(r + 12, SkipMsg);
  EncodeFixed32(r + 16, HighWater);
  EncodeFixed32(r + 20, Uid);
  std::memcpy(r + 24, BaseName.data(), kBaseNameLength);
  EncodeFixed32(r + 104, BeginFrame);
  EncodeFixed32(r + 108, LastFrame);
  EncodeFixed32(r + 112, FreeFrame);
  EncodeFixed32(r + 116, LastFreeFrame);
  EncodeFixed32(r + 120, EndFrame);
  EncodeFixed32(r + 124, MaxMsg);
  EncodeFixed16(r + 128, KeepDays);
  EncodeFixed16(r + 130, SzSqhdr);
  std::memcpy(r + 132, Reserved2.data(), kReservedLength);
}

// Id and FrameType are returned as found, so a caller that needs a valid frame has to compare them
// itself.
FrameHeader FrameHeader::DecodeFrom(const uint8_t* r) {
  FrameHeader f;
  f.Id = DecodeFixed32(r);
  f.NextFrame = DecodeFixed32(r + 4);
  f.PrevFrame = DecodeFixed32(r + 8);
  f.FrameLength = DecodeFixed32(r + 12);
  f.MsgLength = DecodeFixed32(r + 16);
  f.ControlLength = DecodeFixed32(r + 20);
  f.FrameType = DecodeFixed16(r + 24);
  f.Reserved = DecodeFixed16(r + 26);
  return f;
}

void FrameHeader::EncodeTo(uint8_t* r) const {
  EncodeFixed32(r, Id);
  EncodeFixed32(r + 4, NextFrame);
  EncodeFixed32(r + 8, PrevFrame);
  EncodeFixed32(r + 12, FrameLength);
  EncodeFixed32(r + 16, MsgLength);
  EncodeFixed32(r + 20, ControlLength);
  EncodeFixed16(r + 24, FrameType);
  EncodeFixed16(r + 26, Reserved);
}

std::string Xmsg::FtsDateText() const { return DecodeText(FtsDate.data(), kFtsDateLength); }

// Replaces the whole field: a shorter text leaves NULs behind it, not the tail of the previous
// date.
void Xmsg::SetFtsDateText(std::string_view text) {
  EncodeText(FtsDate.data(), kFtsDateLength, text);
}

// From, To and Subject keep only the text before the first NUL, so bytes after it come back as
// zeros when the record is encoded again. FtsDate is copied whole and keeps them.
Xmsg Xmsg::DecodeFrom(const uint8_t* r) {
  Xmsg x;
  x.Attr = DecodeFixed32(r);
  x.From = DecodeText(r + 4, kNameLength);
  x.To = DecodeText(r + 40, kNameLength);
  x.Subject = DecodeText(r + 76, kSubjectLength);
  x.Orig = DecodeAddress(r + 148);
  x.Dest = DecodeAddress(r + 156);
  x.DateWritten = DecodeStamp(r + 164);
  x.DateArrived = DecodeStamp(r + 168);
  // The cast restores the sign: bytes C4 FF read as 0xFFC4, which is -60 minutes.
  x.UtcOffset = static_cast<int16_t>(DecodeFixed16(r + 172));
  x.ReplyTo = DecodeFixed32(r + 174);
  // Nine UMSGIDs of four bytes each: the last is at 178 + 4 * 8 = 210 and ends where Umsgid
  // begins, at 214.
  for (size_t i = 0; i < kReplyCount; ++i) x.Replies[i] = DecodeFixed32(r + 178 + 4 * i);
  x.Umsgid = DecodeFixed32(r + 214);
  std::memcpy(x.FtsDate.data(), r + 218, kFtsDateLength);
  return x;
}

void Xmsg::EncodeTo(uint8_t* r) const {
  EncodeFixed32(r, Attr);
  EncodeText(r + 4, kNameLength, From);
  EncodeText(r + 40, kNameLength, To);
  EncodeText(r + 76, kSubjectLength, Subject);
  EncodeAddress(r + 148, Orig);
  EncodeAddress(r + 156, Dest);
  EncodeStamp(r + 164, DateWritten);
  EncodeStamp(r + 168, DateArrived);
  EncodeFixed16(r + 172, static_cast<uint16_t>(UtcOffset));
  EncodeFixed32(r + 174, ReplyTo);
  for (size_t i = 0; i < kReplyCount; ++i) EncodeFixed32(r + 178 + 4 * i, Replies[i]);
  EncodeFixed32(r + 214, Umsgid);
  std::memcpy(r + 218, FtsDate.data(), kFtsDateLength);
}

IndexRecord IndexRecord::DecodeFrom(const uint8_t* r) {
  return {DecodeFixed32(r), DecodeFixed32(r + 4), DecodeFixed32(r + 8)};
}

void IndexRecord::EncodeTo(uint8_t* r) const {
  EncodeFixed32(r, Offset);
  EncodeFixed32(r + 4, Umsgid);
  EncodeFixed32(r + 8, Hash);
}

LastReadEntry LastReadEntry::DecodeFrom(const uint8_t* r) { return {DecodeFixed32(r)}; }

void LastReadEntry::EncodeTo(uint8_t* r) const { EncodeFixed32(r, Umsgid); }

// For "All" the steps are 0x61, then 0x610 + 0x6C = 0x67C, then 0x67C0 + 0x6C = 0x682C. An empty
// name gives 0.
uint32_t NameHash(std::string_view name) {
  uint32_t h = 0;
  for (char ch : name) {
    // Going through uint8_t makes bytes above 127 add 128 to 255; a signed char would add a
    // negative number and change the hash.
    const uint8_t c = static_cast<uint8_t>(platform::LowerAscii(ch));
    h = (h << 4) + c;
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) {
      // The top four bits move down to bits 4-7: 0x50000001 becomes 0x50000051. They also stay set
      // at the top until the next character's shift pushes them out, so changing OR to XOR would
      // give hashes that no longer match those in existing index files.
      h |= g >> 24;
      h |= g;
    }
  }
  // Clears bit 31, which IndexRecord uses for its received mark.
  return h & 0x7FFFFFFFu;
}

}  // namespace squish
