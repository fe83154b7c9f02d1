// The files of a JAM message base, one codec per record.
//
// A base is four files named by its path and name plus an extension: .jhr
// (the base header, then one message header per message), .jdt (the texts),
// .jdx (one index record per message number) and .jlr (last-read records).
// Message i of the index is numbered BaseMsgNum + i. Every integer is a
// little-endian u32 or u16; records are read and written byte by byte, never
// cast. Decoders never read past the bytes they are given.
//
// The mail tools that share a base on Linux (tossers, editors) rely on every
// byte here, the base header's reserved bytes included: tools keep their own
// marks there, so a header is always read whole, changed and written back
// whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace jam {

// Extensions as this program creates them; existing files are found in any case.
inline constexpr std::string_view kHeaderExtension = ".jhr";
inline constexpr std::string_view kTextExtension = ".jdt";
inline constexpr std::string_view kIndexExtension = ".jdx";
inline constexpr std::string_view kLastReadExtension = ".jlr";

// "JAM" and a NUL: the first bytes of the base header and of every message header.
inline constexpr std::array<uint8_t, 4> kSignature = {'J', 'A', 'M', 0};
// A field holding no value (no CRC, no password, no header).
constexpr uint32_t kNoValue = 0xFFFFFFFF;
// Every writer of the base (message or last-read record) holds a write lock
// on this byte of the .jhr.
constexpr uint32_t kLockStart = 0;
constexpr uint32_t kLockLength = 1;

// The longest texts the format allows in a subfield.
constexpr size_t kMaxNameLength = 100;  // sender, receiver, subject
constexpr size_t kMaxPidLength = 40;
constexpr size_t kMaxControlLength = 255;  // any other control line

// The JAM CRC-32: reflected polynomial 0xEDB88320, start 0xFFFFFFFF, no final
// complement, over the text with A-Z lower-cased (only those). The CRC of a
// receiver or user name is its index and last-read key; the CRCs of MSGID and
// REPLY texts go into the header. "123456789" gives 0x340BC6D9.
uint32_t JamCrc(std::string_view text);

// Message header Attribute bits.
enum Attribute : uint32_t {
  kAttrLocal = 0x1,
  kAttrInTransit = 0x2,
  kAttrPrivate = 0x4,
  kAttrRead = 0x8,
  kAttrSent = 0x10,
  kAttrKillSent = 0x20,
  kAttrArchiveSent = 0x40,
  kAttrHold = 0x80,
  kAttrCrash = 0x100,
  kAttrImmediate = 0x200,
  kAttrDirect = 0x400,
  kAttrGate = 0x800,
  kAttrFileRequest = 0x1000,
  kAttrFileAttach = 0x2000,
  kAttrTruncFile = 0x4000,
  kAttrKillFile = 0x8000,
  kAttrReceiptRequest = 0x10000,
  kAttrConfirmRequest = 0x20000,
  kAttrOrphan = 0x40000,
  kAttrFpu = 0x400000,
  kAttrTypeLocal = 0x800000,
  kAttrTypeEcho = 0x1000000,
  kAttrTypeNet = 0x2000000,
  kAttrNoDisplay = 0x20000000,
  kAttrLocked = 0x40000000,
  kAttrDeleted = 0x80000000,
};
constexpr uint32_t kAttrTypeMask = kAttrTypeLocal | kAttrTypeEcho | kAttrTypeNet;

// Subfield LoIDs.
enum SubfieldId : uint16_t {
  kOrigAddress = 0,  // zone:net/node[.point]
  kDestAddress = 1,
  kSenderName = 2,
  kReceiverName = 3,
  kMsgId = 4,  // the text after "MSGID: "
  kReplyId = 5,
  kSubjectText = 6,
  kPid = 7,
  kTrace = 8,
  kFtsKludge = 2000,  // any other control line, without its Ctrl-A
  kSeenBy = 2001,     // the text after "SEEN-BY: "
  kPath = 2002,       // the text after "PATH: "
  kFlags = 2003,      // the text after "FLAGS "
  kTzUtc = 2004,      // the text after "TZUTC: "
};

// True when the four bytes at p are the signature.
bool HasSignature(const uint8_t* p);

// The first 1,024 bytes of the .jhr.
struct BaseHeader {
  static constexpr size_t kEncodedLength = 1024;
  static constexpr size_t kReservedOffset = 24;
  static constexpr size_t kReservedLength = 1000;

  // 0: the signature (checked by HasSignature, written by EncodeTo)
  uint32_t DateCreated = 0;                         // 4: seconds since 1970, local time
  uint32_t ModCounter = 0;                          // 8: raised by every change of the base (wraps)
  uint32_t ActiveMsgs = 0;                          // 12: messages not deleted
  uint32_t PasswordCRC = kNoValue;                  // 16
  uint32_t BaseMsgNum = 1;                          // 20: the number of index record 0
  std::array<uint8_t, kReservedLength> Reserved{};  // 24: kept as read

  // The header of a new empty base.
  static BaseHeader Fresh(uint32_t date_created);
  static BaseHeader DecodeFrom(const uint8_t* record);
  void EncodeTo(uint8_t* record) const;
};

// The fixed part of a message header; SubfieldLen bytes of subfields follow it.
struct MsgHeader {
  static constexpr size_t kEncodedLength = 76;

  // 0: the signature
  uint16_t Revision = 1;            // 4
  uint16_t ReservedWord = 0;        // 6
  uint32_t SubfieldLen = 0;         // 8: bytes of subfields after the fixed part
  uint32_t TimesRead = 0;           // 12
  uint32_t MSGIDcrc = kNoValue;     // 16
  uint32_t REPLYcrc = kNoValue;     // 20
  uint32_t ReplyTo = 0;             // 24
  uint32_t Reply1st = 0;            // 28
  uint32_t ReplyNext = 0;           // 32
  uint32_t DateWritten = 0;         // 36: seconds since 1970, local time
  uint32_t DateReceived = 0;        // 40
  uint32_t DateProcessed = 0;       // 44
  uint32_t MessageNumber = 0;       // 48
  uint32_t Attribute = 0;           // 52: Attribute bits
  uint32_t Attribute2 = 0;          // 56: reserved
  uint32_t TxtOffset = 0;           // 60: in the .jdt
  uint32_t TxtLen = 0;              // 64
  uint32_t PasswordCRC = kNoValue;  // 68
  uint32_t Cost = 0;                // 72

  bool Has(uint32_t bits) const { return (Attribute & bits) != 0; }
  static MsgHeader DecodeFrom(const uint8_t* record);
  void EncodeTo(uint8_t* record) const;
};

// One subfield: u16 LoID, u16 HiID, u32 DatLen, then DatLen bytes, no terminator.
struct Subfield {
  static constexpr size_t kHeaderLength = 8;

  uint16_t LoID = 0;
  uint16_t HiID = 0;
  std::string Data;

  size_t EncodedLength() const { return kHeaderLength + Data.size(); }
  // Appends the encoded subfield.
  void AppendTo(std::vector<uint8_t>* out) const;
};

// The subfields of `size` bytes, in their order. A subfield whose data would
// run past the end is not taken, and ends the list.
std::vector<Subfield> DecodeSubfields(const uint8_t* bytes, size_t size);
// The bytes of the subfields, in their order.
std::vector<uint8_t> EncodeSubfields(const std::vector<Subfield>& subfields);

// A .jdx record; record i is message BaseMsgNum + i.
struct IndexRecord {
  static constexpr size_t kEncodedLength = 8;

  uint32_t UserCRC = kNoValue;    // 0: JamCrc of the receiver name
  uint32_t HdrOffset = kNoValue;  // 4: the message header in the .jhr

  // No message at all: both fields kNoValue.
  bool IsEmpty() const { return UserCRC == kNoValue && HdrOffset == kNoValue; }
  // A deleted entry, in either form other tools leave: no header, or the
  // receiver CRC alone set to kNoValue (an editor's mark).
  bool IsDeleted() const { return UserCRC == kNoValue || HdrOffset == kNoValue; }
  static IndexRecord DecodeFrom(const uint8_t* record);
  void EncodeTo(uint8_t* record) const;
};

// A .jlr record; the records are in no order.
struct LastReadRecord {
  static constexpr size_t kEncodedLength = 16;

  uint32_t UserCRC = 0;      // 0: JamCrc of the user's name
  uint32_t UserID = 0;       // 4: the user's number
  uint32_t LastReadMsg = 0;  // 8
  uint32_t HighReadMsg = 0;  // 12

  // A deleted record: both CRC and ID kNoValue.
  bool IsDeleted() const { return UserCRC == kNoValue && UserID == kNoValue; }
  static LastReadRecord DecodeFrom(const uint8_t* record);
  void EncodeTo(uint8_t* record) const;
};

// Seconds since 1970 of a local date and time (the stamps keep local time, so
// no time zone enters), clamped to what a u32 holds.
uint32_t JamStamp(const platform::LocalTime& t);
// The local date and time of a stamp.
platform::LocalTime StampTime(uint32_t stamp);

}  // namespace jam
