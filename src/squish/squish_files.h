// The files of a Squish message base, one codec per record.
//
// A base is three files named by the base's path and name: NAME.SQD holds a
// 256-byte base header and then frames (a 28-byte frame header, and for a
// message its 238-byte XMSG header, its control information and its text),
// NAME.SQI one 12-byte index record per message in number order, and NAME.SQL
// one 32-bit last-read entry per user. Messages are chained through their
// frame headers (begin_frame .. last_frame), deleted frames through the free
// chain (free_frame .. last_free_frame).
//
// A message has a number (its position in the index, which shifts when an
// earlier one is deleted) and a UMSGID that never changes; last-read entries
// and this program's message numbers are UMSGIDs.
//
// Tossers and editors share these files, so every layout is fixed byte for
// byte: all integers are little-endian; name and subject fields are
// NUL-padded. Decoders never read past a record; encoders write every byte.
// Fields the program does not use (reserved bytes, the base name) are kept
// as they were read, so a header read, changed and encoded again differs
// only in what was changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/net_address.h"

namespace squish {

// The extensions of the three files; names are matched without regard to case,
// new files are created in lower case.
inline constexpr std::string_view kDataExtension = ".sqd";
inline constexpr std::string_view kIndexExtension = ".sqi";
inline constexpr std::string_view kLastReadExtension = ".sql";

// Writers hold a write lock on this byte of NAME.SQD around every change.
constexpr uint32_t kLockOffset = 0;
constexpr uint32_t kLockLength = 1;

// The frame header's id: bytes 53 44 AE AF.
constexpr uint32_t kFrameId = 0xAFAE4453;
// A frame offset of 0: no frame.
constexpr uint32_t kNoFrame = 0;

// FrameHeader::FrameType.
enum FrameType : uint16_t {
  kFrameMessage = 0,
  kFrameFree = 1,
  kFrameBeingUpdated = 3,
};

// Xmsg::Attr bits.
enum Attribute : uint32_t {
  kAttrPrivate = 0x1,
  kAttrCrash = 0x2,
  kAttrRead = 0x4,  // received
  kAttrSent = 0x8,
  kAttrFileAttached = 0x10,
  kAttrInTransit = 0x20,
  kAttrOrphan = 0x40,
  kAttrKillSent = 0x80,
  kAttrLocal = 0x100,
  kAttrHold = 0x200,
  kAttrDirect = 0x400,
  kAttrFileRequest = 0x800,
  kAttrReceiptRequest = 0x1000,
  kAttrIsReceipt = 0x2000,
  kAttrAuditRequest = 0x4000,
  kAttrUpdateRequest = 0x8000,
  kAttrScanned = 0x10000,   // a tosser has exported it
  kAttrUidValid = 0x20000,  // Xmsg::Umsgid holds the message's UMSGID
};

// Tools refuse a base of more messages than this.
constexpr uint32_t kMaxMessages = 1000000;

// The first 256 bytes of NAME.SQD.
struct BaseHeader {
  static constexpr size_t kEncodedLength = 256;
  static constexpr size_t kBaseNameLength = 80;
  static constexpr size_t kReservedLength = 124;

  uint16_t Len = kEncodedLength;  // 0
  uint16_t Reserved1 = 0;         // 2
  uint32_t NumMsg = 0;            // 4: messages in the base
  uint32_t HighMsg = 0;           // 8: the same count
  uint32_t SkipMsg = 0;           // 12: messages at the start a purge keeps
  uint32_t HighWater = 0;         // 16: the number (position) a tosser exported up to
  uint32_t Uid = 1;               // 20: the UMSGID the next message gets
  std::array<uint8_t, kBaseNameLength> BaseName{};   // 24
  uint32_t BeginFrame = kNoFrame;                    // 104: first message frame
  uint32_t LastFrame = kNoFrame;                     // 108: last message frame
  uint32_t FreeFrame = kNoFrame;                     // 112: first free frame
  uint32_t LastFreeFrame = kNoFrame;                 // 116: last free frame
  uint32_t EndFrame = kEncodedLength;                // 120: end of the data: where a new frame goes
  uint32_t MaxMsg = 0;                               // 124: messages a purge keeps (0: no limit)
  uint16_t KeepDays = 0;                             // 128: days a purge keeps (0: no limit)
  uint16_t SzSqhdr = 28;                             // 130: size of a frame header
  std::array<uint8_t, kReservedLength> Reserved2{};  // 132

  // The header of a new, empty base with the given name (cut to 79 bytes).
  static BaseHeader Fresh(std::string_view base_name);
  // The rule other tools apply before they use a base: NumMsg = HighMsg <=
  // Uid + 1, NumMsg at most kMaxMessages, every frame offset at most
  // EndFrame, EndFrame not 0.
  bool Acceptable() const;
  static BaseHeader DecodeFrom(const uint8_t* record);
  void EncodeTo(uint8_t* record) const;
};

// The 28 bytes at the start of every frame.
struct FrameHeader {
  static constexpr size_t kEncodedLength = 28;

  uint32_t Id = kFrameId;              // 0
  uint32_t NextFrame = kNoFrame;       // 4
  uint32_t PrevFrame = kNoFrame;       // 8
  uint32_t FrameLength = 0;            // 12: room after this header
  uint32_t MsgLength = 0;              // 16: 238 + control length + text length
  uint32_t ControlLength = 0;          // 20
  uint16_t FrameType = kFrameMessage;  // 24
  uint16_t Reserved = 0;               // 26

  static FrameHeader DecodeFrom(const uint8_t* record);
  void EncodeTo(uint8_t* record) const;
};

// A date and time as DOS keeps them; in the platform's packed form (date word
// in the high 16 bits) and stored as the date word, then the time word.
struct Stamp {
  uint16_t Date = 0;  // day + 32 * month + 512 * (year - 1980)
  uint16_t Time = 0;  // seconds / 2 + 32 * minutes + 2048 * hours
  uint32_t Packed() const { return (static_cast<uint32_t>(Date) << 16) | Time; }
  static Stamp FromPacked(uint32_t packed) {
    return {static_cast<uint16_t>(packed >> 16), static_cast<uint16_t>(packed)};
  }
  bool operator==(const Stamp&) const = default;
};

// The message header after a message's frame header.
struct Xmsg {
  static constexpr size_t kEncodedLength = 238;
  static constexpr size_t kNameLength = 36;
  static constexpr size_t kSubjectLength = 72;
  static constexpr size_t kFtsDateLength = 20;
  static constexpr size_t kReplyCount = 9;

  uint32_t Attr = 0;                            // 0: Attribute bits
  std::string From;                             // 4: 36 bytes, NUL-padded
  std::string To;                               // 40: 36 bytes
  std::string Subject;                          // 76: 72 bytes
  msgbase::NetAddress Orig;                     // 148: zone, net, node, point
  msgbase::NetAddress Dest;                     // 156
  Stamp DateWritten;                            // 164
  Stamp DateArrived;                            // 168
  int16_t UtcOffset = 0;                        // 172: minutes
  uint32_t ReplyTo = 0;                         // 174: UMSGID of the message this one answers
  std::array<uint32_t, kReplyCount> Replies{};  // 178: UMSGIDs of replies
  uint32_t Umsgid = 0;                          // 214: valid with kAttrUidValid
  // 218: the FTS-0001 date text ("26 Jul 89  19:36:05"), NUL-padded; kept
  // as its 20 bytes.
  std::array<uint8_t, kFtsDateLength> FtsDate{};

  bool Has(Attribute bit) const { return (Attr & bit) != 0; }
  // The FTS date text up to its first NUL.
  std::string FtsDateText() const;
  void SetFtsDateText(std::string_view text);
  // Names and subject longer than their fields are cut (a field may be full,
  // without a NUL); decoding stops at the first NUL.
  static Xmsg DecodeFrom(const uint8_t* record);
  void EncodeTo(uint8_t* record) const;
};

// One record of NAME.SQI.
struct IndexRecord {
  static constexpr size_t kEncodedLength = 12;
  // Bit 31 of Hash: the message has been received. The other 31 bits are the
  // hash of the addressee's name.
  static constexpr uint32_t kReceivedBit = 0x80000000u;

  uint32_t Offset = kNoFrame;  // 0: the message's frame in NAME.SQD
  uint32_t Umsgid = 0;         // 4
  uint32_t Hash = 0;           // 8

  // What tools leave at the end of the index after a delete.
  static IndexRecord Blank() { return {kNoFrame, 0xFFFFFFFFu, 0xFFFFFFFFu}; }
  bool IsBlank() const { return Offset == kNoFrame; }
  uint32_t NameHash() const { return Hash & ~kReceivedBit; }
  static IndexRecord DecodeFrom(const uint8_t* record);
  void EncodeTo(uint8_t* record) const;
};

// One entry of NAME.SQL: entry n (at 4n) belongs to the user numbered n and
// holds the UMSGID of the last message he read (0: none).
struct LastReadEntry {
  static constexpr size_t kEncodedLength = 4;

  uint32_t Umsgid = 0;

  static LastReadEntry DecodeFrom(const uint8_t* record);
  void EncodeTo(uint8_t* record) const;
};

// The hash of an addressee's name that NAME.SQI keeps: over the bytes of the
// name with A-Z lower-cased, h = (h << 4) + c; the top four bits, when set,
// are folded in with OR (not XOR); the top bit of the result is left out.
uint32_t NameHash(std::string_view name);

}  // namespace squish
