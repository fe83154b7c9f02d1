/*
 * Translates each record of a Hudson base between its fixed byte layout and a struct. The numeric
 * fields go through the 16-bit helpers and the string fields through the Pascal string helpers, at
 * offsets counted from the start of the record. A DecodeFrom expects at least kEncodedLength
 * readable bytes and an EncodeTo as many writable ones, since neither is told the buffer size. The
 * codecs do no file access and hold no state, so callers choose the record and do the locking.
 */
#include "hudson/hudson_files.h"

#include <algorithm>
#include <cstring>

#include "msgbase/coding.h"

namespace hudson {

using msgbase::DecodeFixed16;
using msgbase::DecodePString;
using msgbase::EncodeFixed16;
using msgbase::EncodePString;

// Ties each declared record length to the sum of its fields, so a changed board count or capacity
// stops the build before it can shift records in existing files.
static_assert(MsgInfo::kEncodedLength == 6 + 2 * kBoardCount);
static_assert(kBaseLockStart == MsgInfo::kEncodedLength);
static_assert(MsgToIndex::kEncodedLength == 35 + 1);
static_assert(MsgHeader::kEncodedLength == 114 + 72 + 1);
static_assert(MsgTextBlock::kEncodedLength == 1 + kBlockTextLength);
static_assert(LastReadRecord::kEncodedLength == 2 * kBoardCount);

namespace {

// Header string fields: offset and capacity.
constexpr size_t kTimeOffset = 27, kTimeCapacity = 5;
// Each string takes its capacity plus one length byte, so the fields touch without gaps: 27 + 6 =
// 33, 33 + 9 = 42, 42 + 36 = 78, 78 + 36 = 114, and 114 + 73 = 187, the record length.
constexpr size_t kDateOffset = 33, kDateCapacity = 8;
constexpr size_t kToNameOffset = 42, kNameCapacity = 35;
constexpr size_t kFromNameOffset = 78;
constexpr size_t kSubjectOffset = 114, kSubjectCapacity = 72;

template <size_t N>
void DecodeWords(const uint8_t* p, std::array<uint16_t, N>& words) {
  // N comes from the array type, so the caller's buffer must hold 2 * N bytes from p; for 200
  // boards that is 400.
  for (size_t i = 0; i < N; ++i) words[i] = DecodeFixed16(p + 2 * i);
}

template <size_t N>
void EncodeWords(uint8_t* p, const std::array<uint16_t, N>& words) {
  for (size_t i = 0; i < N; ++i) EncodeFixed16(p + 2 * i, words[i]);
}

}  // namespace

MsgInfo MsgInfo::Fresh() {
  MsgInfo info;
  // The other counters stay 0 from their initializers, so the first message written gets number 1.
  info.LowestNumber = 1;
  return info;
}

MsgInfo MsgInfo::DecodeFrom(const uint8_t* r) {
  MsgInfo info;
  info.LowestNumber = DecodeFixed16(r + 0);
  info.HighestNumber = DecodeFixed16(r + 2);
  info.ActiveCount = DecodeFixed16(r + 4);
  DecodeWords(r + 6, info.BoardActive);
  return info;
}

void MsgInfo::EncodeTo(uint8_t* r) const {
  EncodeFixed16(r + 0, LowestNumber);
  EncodeFixed16(r + 2, HighestNumber);
  EncodeFixed16(r + 4, ActiveCount);
  // The three words and 200 board words cover bytes 0 to 405, so no clearing is needed beforehand.
  EncodeWords(r + 6, BoardActive);
}

MsgIndex MsgIndex::DecodeFrom(const uint8_t* r) {
  MsgIndex idx;
  idx.Number = DecodeFixed16(r + 0);
  idx.Board = r[2];
  return idx;
}

void MsgIndex::EncodeTo(uint8_t* r) const {
  EncodeFixed16(r + 0, Number);
  r[2] = Board;
}

MsgToIndex MsgToIndex::DecodeFrom(const uint8_t* r) {
  MsgToIndex to;
  to.ToName = DecodePString(r, kNameCapacity);
  return to;
}

void MsgToIndex::EncodeTo(uint8_t* r) const {
  // Cleared first so that the bytes behind a short name are zero whatever the caller's buffer
  // held.
  std::memset(r, 0, kEncodedLength);
  EncodePString(r, kNameCapacity, ToName);
}

MsgHeader MsgHeader::Fresh() {
  MsgHeader h;
  h.Time = "00:00";
  h.Date = "00-00-00";
  h.ToName = kBlankText;
  h.FromName = kBlankText;
  h.Subject = kBlankText;
  return h;
}

MsgHeader MsgHeader::DecodeFrom(const uint8_t* r) {
  MsgHeader h;
  h.Number = DecodeFixed16(r + 0);
  h.ReplyTo = DecodeFixed16(r + 2);
  h.NextReply = DecodeFixed16(r + 4);
  h.TimesRead = DecodeFixed16(r + 6);
  h.StartBlock = DecodeFixed16(r + 8);
  h.BlockCount = DecodeFixed16(r + 10);
  h.DestNet = DecodeFixed16(r + 12);
  h.DestNode = DecodeFixed16(r + 14);
  h.OrigNet = DecodeFixed16(r + 16);
  h.OrigNode = DecodeFixed16(r + 18);
  h.DestZone = r[20];
  h.OrigZone = r[21];
  h.Cost = DecodeFixed16(r + 22);
  h.Attributes = r[24];
  h.NetAttributes = r[25];
  h.Board = r[26];
  h.Time = DecodePString(r + kTimeOffset, kTimeCapacity);
  h.Date = DecodePString(r + kDateOffset, kDateCapacity);
  h.ToName = DecodePString(r + kToNameOffset, kNameCapacity);
  h.FromName = DecodePString(r + kFromNameOffset, kNameCapacity);
  h.Subject = DecodePString(r + kSubjectOffset, kSubjectCapacity);
  return h;
}

void MsgHeader::EncodeTo(uint8_t* r) const {
  // Must come before the fields: it zeroes the unused tail of the five strings, and run later it
  // would wipe what was encoded.
  std::memset(r, 0, kEncodedLength);
  EncodeFixed16(r + 0, Number);
  EncodeFixed16(r + 2, ReplyTo);
  EncodeFixed16(r + 4, NextReply);
  EncodeFixed16(r + 6, TimesRead);
  EncodeFixed16(r + 8, StartBlock);
  EncodeFixed16(r + 10, BlockCount);
  EncodeFixed16(r + 12, DestNet);
  EncodeFixed16(r + 14, DestNode);
  EncodeFixed16(r + 16, OrigNet);
  EncodeFixed16(r + 18, OrigNode);
  r[20] = DestZone;
  r[21] = OrigZone;
  EncodeFixed16(r + 22, Cost);
  r[24] = Attributes;
  r[25] = NetAttributes;
  r[26] = Board;
  EncodePString(r + kTimeOffset, kTimeCapacity, Time);
  EncodePString(r + kDateOffset, kDateCapacity, Date);
  EncodePString(r + kToNameOffset, kNameCapacity, ToName);
  EncodePString(r + kFromNameOffset, kNameCapacity, FromName);
  EncodePString(r + kSubjectOffset, kSubjectCapacity, Subject);
}

MsgTextBlock MsgTextBlock::DecodeFrom(const uint8_t* r) {
  MsgTextBlock b;
  b.Text = DecodePString(r, kBlockTextLength);
  return b;
}

void MsgTextBlock::EncodeTo(uint8_t* r) const {
  std::memset(r, 0, kEncodedLength);
  EncodePString(r, kBlockTextLength, Text);
}

std::vector<MsgTextBlock> SplitIntoBlocks(std::string_view text) {
  std::vector<MsgTextBlock> blocks;
  size_t at = 0;
  do {
    // The remainder decides only the last block: 600 bytes give 255, 255 and 90, while exactly 255
    // give one block and no empty one after it.
    size_t n = std::min(kBlockTextLength, text.size() - at);
    blocks.push_back(MsgTextBlock{std::string(text.substr(at, n))});
    at += n;
  } while (at < text.size());
  return blocks;
}

std::string JoinBlocks(const uint8_t* blocks, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    // Steps by the full 256-byte record but takes only the used bytes, so leftovers behind a short
    // block never enter the text.
    text += DecodePString(blocks + i * MsgTextBlock::kEncodedLength, kBlockTextLength);
  }
  return text;
}

LastReadRecord LastReadRecord::DecodeFrom(const uint8_t* r) {
  LastReadRecord l;
  DecodeWords(r, l.BoardLastRead);
  return l;
}

void LastReadRecord::EncodeTo(uint8_t* r) const { EncodeWords(r, BoardLastRead); }

ExportEntry ExportEntry::DecodeFrom(const uint8_t* r) { return ExportEntry{DecodeFixed16(r)}; }

void ExportEntry::EncodeTo(uint8_t* r) const { EncodeFixed16(r, HeaderRecord); }

}  // namespace hudson
