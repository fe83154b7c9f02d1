// The files of a Hudson message base, one codec per record.
//
// One directory holds the messages of up to 200 boards in five shared files:
// MSGINFO.BBS (one 406-byte counters record), MSGIDX.BBS (number and board of
// every message, 3 bytes), MSGTOIDX.BBS (addressee, 36 bytes), MSGHDR.BBS
// (header, 187 bytes) and MSGTXT.BBS (256-byte text blocks). Record i of the
// index, addressee and header files describe the same message. Beside them lie
// LastRead.Bbs (400 bytes per user) and the export lists ECHOMAIL.BBS and
// NETMAIL.BBS (one word per waiting message).
//
// The host BBS and mail programs share these files, so every layout here is
// fixed byte for byte: words are 16-bit little-endian; a string[N] field is a
// length byte and N character bytes (CP437), only `length` of them counting.
// Decoders never read past a field, whatever its length byte says; encoders
// write every byte of the record, zeros after each string's characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hudson {

// File names as the base spells them; names are matched without regard to case.
inline constexpr std::string_view kInfoFileName = "MSGINFO.BBS";
inline constexpr std::string_view kIndexFileName = "MSGIDX.BBS";
inline constexpr std::string_view kToIndexFileName = "MSGTOIDX.BBS";
inline constexpr std::string_view kHeaderFileName = "MSGHDR.BBS";
inline constexpr std::string_view kTextFileName = "MSGTXT.BBS";
// Written in mixed case by this system.
inline constexpr std::string_view kLastReadFileName = "LastRead.Bbs";
inline constexpr std::string_view kEchoMailFileName = "ECHOMAIL.BBS";
inline constexpr std::string_view kNetMailFileName = "NETMAIL.BBS";
// The spellings two operations of the message base object open.
inline constexpr std::string_view kInfoFileMixedName = "MsgInfo.Bbs";
inline constexpr std::string_view kIndexFileMixedName = "MsgIdx.Bbs";

constexpr int kBoardCount = 200;  // boards 1..200

// Writers that change the counters hold a region lock just past the counters
// record (it need not exist in the file): the base's lock byte 406, and 407,
// the byte other programs that share Hudson bases lock, so that every writer
// waits for every other.
constexpr uint32_t kBaseLockStart = 406;
constexpr uint32_t kBaseLockLength = 2;

// MSGIDX.BBS number of a deleted message (-1 as a signed word).
constexpr uint16_t kDeletedNumber = 0xFFFF;
// MSGTOIDX.BBS addressee of a deleted message, and of one whose header was
// rewritten with the received bit set.
inline constexpr std::string_view kDeletedToName = "* Deleted *";
inline constexpr std::string_view kReceivedToName = "* Received *";
// Names and subject of a freshly started header.
inline constexpr std::string_view kBlankText = "* Blank *";

// Text bytes in one MSGTXT.BBS block; block numbers are words.
constexpr size_t kBlockTextLength = 255;

// A name beginning with "@" is anonymous.
inline bool IsAnonymousName(std::string_view name) { return !name.empty() && name[0] == '@'; }

// MsgHeader::Attributes bits.
enum Attribute : uint8_t {
  kAttrDeleted = 0x01,
  kAttrNetExportPending = 0x02,  // netmail waiting for export
  kAttrNetmail = 0x04,
  kAttrPrivate = 0x08,
  kAttrReceived = 0x10,
  kAttrEchoExportPending = 0x20,  // echomail waiting for export
  kAttrLocal = 0x40,              // written on this system
  kAttrUnused = 0x80,
};

// MsgHeader::NetAttributes bits.
enum NetAttribute : uint8_t {
  kNetKillSent = 0x01,
  kNetSent = 0x02,
  kNetFileAttached = 0x04,
  kNetCrash = 0x08,
  kNetReturnReceiptRequest = 0x10,
  kNetAuditRequest = 0x20,
  kNetIsReturnReceipt = 0x40,
  kNetFileRequest = 0x80,
};

// MSGINFO.BBS: the base's one counters record.
struct MsgInfo {
  static constexpr size_t kEncodedLength = 406;

  uint16_t LowestNumber = 0;   // 0
  uint16_t HighestNumber = 0;  // 2: highest number given out so far
  uint16_t ActiveCount = 0;    // 4: messages not deleted
  // 6: messages not deleted per board; board b at index b - 1 (offset 6 + 2(b-1)).
  std::array<uint16_t, kBoardCount> BoardActive{};

  // The counters of a newly created base: LowestNumber 1, everything else 0.
  static MsgInfo Fresh();
  static MsgInfo DecodeFrom(const uint8_t* record);
  void EncodeTo(uint8_t* record) const;
};

// MSGIDX.BBS: one record per message.
struct MsgIndex {
  static constexpr size_t kEncodedLength = 3;

  uint16_t Number = 0;  // 0: kDeletedNumber for a deleted message
  uint8_t Board = 0;    // 2

  bool IsDeleted() const { return Number == kDeletedNumber; }
  static MsgIndex DecodeFrom(const uint8_t* record);
  void EncodeTo(uint8_t* record) const;
};

// MSGTOIDX.BBS: one record per message.
struct MsgToIndex {
  static constexpr size_t kEncodedLength = 36;

  std::string ToName;  // string[35] at 0

  static MsgToIndex DecodeFrom(const uint8_t* record);
  void EncodeTo(uint8_t* record) const;
};

// MSGHDR.BBS: one record per message.
struct MsgHeader {
  static constexpr size_t kEncodedLength = 187;

  uint16_t Number = 0;        // 0
  uint16_t ReplyTo = 0;       // 2: 0 = none
  uint16_t NextReply = 0;     // 4: 0 = none
  uint16_t TimesRead = 0;     // 6
  uint16_t StartBlock = 0;    // 8: first block in MSGTXT.BBS
  uint16_t BlockCount = 0;    // 10: consecutive blocks
  uint16_t DestNet = 0;       // 12
  uint16_t DestNode = 0;      // 14
  uint16_t OrigNet = 0;       // 16
  uint16_t OrigNode = 0;      // 18
  uint8_t DestZone = 0;       // 20
  uint8_t OrigZone = 0;       // 21
  uint16_t Cost = 0;          // 22
  uint8_t Attributes = 0;     // 24: Attribute bits
  uint8_t NetAttributes = 0;  // 25: NetAttribute bits
  uint8_t Board = 0;          // 26
  std::string Time;           // string[5] at 27: "HH:MM"
  std::string Date;           // string[8] at 33: "MM-DD-YY"
  std::string ToName;         // string[35] at 42
  std::string FromName;       // string[35] at 78
  std::string Subject;        // string[72] at 114

  // A freshly started header: numbers and bits 0, Time "00:00", Date
  // "00-00-00", names and subject kBlankText.
  static MsgHeader Fresh();
  bool Has(Attribute bit) const { return (Attributes & bit) != 0; }
  bool Has(NetAttribute bit) const { return (NetAttributes & bit) != 0; }
  static MsgHeader DecodeFrom(const uint8_t* record);
  void EncodeTo(uint8_t* record) const;
};

// MSGTXT.BBS: one text block.
struct MsgTextBlock {
  static constexpr size_t kEncodedLength = 256;

  std::string Text;  // Length byte at 0, at most 255 text bytes from 1

  static MsgTextBlock DecodeFrom(const uint8_t* record);
  // Text beyond 255 bytes is cut.
  void EncodeTo(uint8_t* record) const;
};

// The blocks a writer stores for a text: every block but the last filled to
// 255 bytes; an empty text still takes one block, of length 0.
std::vector<MsgTextBlock> SplitIntoBlocks(std::string_view text);
// The text of `count` consecutive encoded blocks: the used bytes of each, joined.
std::string JoinBlocks(const uint8_t* blocks, size_t count);

// LastRead.Bbs: record n belongs to the user whose UserNumber is n. A file too
// short for a user holds no record for him: his pointers read as 0.
struct LastReadRecord {
  static constexpr size_t kEncodedLength = 400;

  // The last message read on board b at index b - 1 (offset 2(b-1)).
  std::array<uint16_t, kBoardCount> BoardLastRead{};

  static LastReadRecord DecodeFrom(const uint8_t* record);
  void EncodeTo(uint8_t* record) const;
};

// ECHOMAIL.BBS / NETMAIL.BBS: one entry per message waiting for export.
struct ExportEntry {
  static constexpr size_t kEncodedLength = 2;

  uint16_t HeaderRecord = 0;  // 0: record number in MSGHDR.BBS

  static ExportEntry DecodeFrom(const uint8_t* record);
  void EncodeTo(uint8_t* record) const;
};

}  // namespace hudson
