// The JAM record codecs byte for byte, the CRC's check values and the stamps.
#include "jam/jam_files.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "fixtures/jam_files.h"

namespace jam {
namespace {

using Bytes = std::vector<uint8_t>;

// The sizes stand here as plain numbers because Encoded takes its buffer size from the same
// constants. A constant changed by mistake stops the build here, before any codec runs with it.
static_assert(BaseHeader::kEncodedLength == 1024);
static_assert(MsgHeader::kEncodedLength == 76);
static_assert(Subfield::kHeaderLength == 8);
static_assert(IndexRecord::kEncodedLength == 8);
static_assert(LastReadRecord::kEncodedLength == 16);

// `length` zero bytes with runs laid over them.
Bytes Golden(size_t length, std::initializer_list<std::pair<size_t, Bytes>> runs) {
  Bytes b(length, 0);
  // Runs are laid in the order given, so a later one would win where two overlap. The bytes
  // between runs stay zero, which means a golden record also states which fields must be zero.
  for (const auto& [offset, bytes] : runs) {
    // The checked at() throws when a run goes past the record's length, so a mistyped offset fails
    // the test instead of writing outside the buffer.
    for (size_t i = 0; i < bytes.size(); ++i) b.at(offset + i) = bytes[i];
  }
  return b;
}

// Encodes over a buffer of 0xEE, so a byte the encoder leaves alone shows.
template <typename Record>
Bytes Encoded(const Record& r) {
  Bytes b(Record::kEncodedLength, 0xEE);
  r.EncodeTo(b.data());
  return b;
}

// "All" and "ALL" must share a CRC because letters are lower-cased first. The empty text gives
// 0xFFFFFFFF, the untouched start value, since no final complement is applied; that is also the
// value of kNoValue.
TEST(JamCrc, CheckValuesAndCase) {
  const struct {
    const char* text;
    uint32_t crc;
  } cases[] = {{"123456789", 0x340BC6D9}, {"Test User", 0x0C977467}, {"Sysop", 0x754FADB6},
               {"All", 0xC4E78E22},       {"ALL", 0xC4E78E22},       {"", 0xFFFFFFFF}};
  for (const auto& c : cases) {
    EXPECT_EQ(JamCrc(c.text), c.crc) << c.text;
    EXPECT_EQ(fixtures::JamNameCrc(c.text), c.crc) << c.text;  // the fixtures agree
  }
  // Only A-Z fold: a CP437 capital stays itself.
  EXPECT_NE(JamCrc("\x8E"), JamCrc("\x84"));
}

// The reserved area is marked at its first byte, 24, and its last, 24 + 1000 - 1 = 1023. A copy
// that starts late or stops one byte short therefore shows when the header is encoded again.
TEST(BaseHeader, GoldenBytesWithReservedKept) {
  const Bytes golden = Golden(1024, {{0, {'J', 'A', 'M', 0}},
                                     {4, {0x78, 0x56, 0x34, 0x12}},
                                     {8, {0x05, 0x00, 0x00, 0x00}},
                                     {12, {0x03, 0x00, 0x00, 0x00}},
                                     {16, {0xFF, 0xFF, 0xFF, 0xFF}},
                                     {20, {0x64, 0x00, 0x00, 0x00}},
                                     {24, {0x2A, 0x00, 0x00, 0x00}},  // a tosser's mark
                                     {1023, {0x99}}});
  EXPECT_TRUE(HasSignature(golden.data()));
  const BaseHeader h = BaseHeader::DecodeFrom(golden.data());
  // The four date bytes all differ, so any wrong byte order gives another number: 78 56 34 12 in
  // the file is 0x12345678.
  EXPECT_EQ(h.DateCreated, 0x12345678u);
  EXPECT_EQ(h.ModCounter, 5u);
  EXPECT_EQ(h.ActiveMsgs, 3u);
  EXPECT_EQ(h.PasswordCRC, kNoValue);
  EXPECT_EQ(h.BaseMsgNum, 100u);
  EXPECT_EQ(Encoded(h), golden);

  // A fresh base differs from zero in four places only: the signature, the date passed in (16 is
  // 0x10), the password field holding no value, and a first message number of 1.
  const Bytes fresh = Golden(1024, {{0, {'J', 'A', 'M', 0}},
                                    {4, {0x10, 0x00, 0x00, 0x00}},
                                    {16, {0xFF, 0xFF, 0xFF, 0xFF}},
                                    {20, {0x01, 0x00, 0x00, 0x00}}});
  EXPECT_EQ(Encoded(BaseHeader::Fresh(16)), fresh);
  Bytes bad = golden;
  // The signature's NUL counts as much as its letters: "JAM" followed by a blank must be refused.
  bad[3] = ' ';
  EXPECT_FALSE(HasSignature(bad.data()));
}

TEST(MsgHeader, GoldenBytes) {
  // Neighbouring u32 fields hold different values, so a decoder reading at a wrong offset is
  // caught by the checks below. DateWritten's bytes 65 B4 CE 24 are 0x24CEB465, which is
  // 617526373.
  const Bytes golden = Golden(76, {{0, {'J', 'A', 'M', 0}},
                                   {4, {0x01, 0x00}},
                                   {8, {0x20, 0x00, 0x00, 0x00}},     // SubfieldLen
                                   {12, {0x02, 0x00, 0x00, 0x00}},    // TimesRead
                                   {16, {0x11, 0x22, 0x33, 0x44}},    // MSGIDcrc
                                   {20, {0xFF, 0xFF, 0xFF, 0xFF}},    // REPLYcrc
                                   {24, {0x07, 0x00, 0x00, 0x00}},    // ReplyTo
                                   {28, {0x08, 0x00, 0x00, 0x00}},    // Reply1st
                                   {32, {0x09, 0x00, 0x00, 0x00}},    // ReplyNext
                                   {36, {0x65, 0xB4, 0xCE, 0x24}},    // DateWritten
                                   {40, {0x01, 0x00, 0x00, 0x00}},    // DateReceived
                                   {44, {0x02, 0x00, 0x00, 0x00}},    // DateProcessed
                                   {48, {0xE9, 0x03, 0x00, 0x00}},    // MessageNumber 1001
                                   {52, {0x05, 0x00, 0x00, 0x01}},    // local, private, echo
                                   {56, {0x00, 0x00, 0x00, 0x00}},    // Attribute2
                                   {60, {0x00, 0x10, 0x00, 0x00}},    // TxtOffset
                                   {64, {0x2C, 0x01, 0x00, 0x00}},    // TxtLen
                                   {68, {0xFF, 0xFF, 0xFF, 0xFF}},    // PasswordCRC
                                   {72, {0x03, 0x00, 0x00, 0x00}}});  // Cost
  const MsgHeader h = MsgHeader::DecodeFrom(golden.data());
  EXPECT_EQ(h.Revision, 1);
  EXPECT_EQ(h.SubfieldLen, 32u);
  EXPECT_EQ(h.TimesRead, 2u);
  EXPECT_EQ(h.MSGIDcrc, 0x44332211u);
  EXPECT_EQ(h.REPLYcrc, kNoValue);
  EXPECT_EQ(h.ReplyTo, 7u);
  EXPECT_EQ(h.Reply1st, 8u);
  EXPECT_EQ(h.ReplyNext, 9u);
  EXPECT_EQ(h.DateWritten, 617526373u);
  EXPECT_EQ(h.MessageNumber, 1001u);
  // The attribute bytes 05 00 00 01 make 0x01000005, that is 0x1 (local), 0x4 (private) and
  // 0x1000000 (echo); the deleted bit, 0x80000000, is clear.
  EXPECT_TRUE(h.Has(kAttrLocal));
  EXPECT_TRUE(h.Has(kAttrPrivate));
  EXPECT_TRUE(h.Has(kAttrTypeEcho));
  EXPECT_FALSE(h.Has(kAttrDeleted));
  EXPECT_EQ(h.TxtOffset, 4096u);
  EXPECT_EQ(h.TxtLen, 300u);
  EXPECT_EQ(h.Cost, 3u);
  // Encoding the decoded header again also covers fields without a check of their own, such as
  // DateReceived and Attribute2: a value dropped on the way would differ from the golden bytes.
  EXPECT_EQ(Encoded(h), golden);
}

// Each expected row is LoID, HiID and DatLen, low byte first, then the data. LoID 2000 is 0x07D0,
// so it starts D0 07. The kTrace row has no data and is still a full eight-byte header with length
// 0.
TEST(Subfield, EachKindGolden) {
  const struct {
    SubfieldId id;
    std::string data;
    Bytes bytes;
  } cases[] = {
      {kOrigAddress, "2:250/10", {0, 0, 0, 0, 8, 0, 0, 0, '2', ':', '2', '5', '0', '/', '1', '0'}},
      {kDestAddress, "1:1/1.2", {1, 0, 0, 0, 7, 0, 0, 0, '1', ':', '1', '/', '1', '.', '2'}},
      {kSenderName, "Sysop", {2, 0, 0, 0, 5, 0, 0, 0, 'S', 'y', 's', 'o', 'p'}},
      {kReceiverName, "All", {3, 0, 0, 0, 3, 0, 0, 0, 'A', 'l', 'l'}},
      {kMsgId, "1:2/3 1", {4, 0, 0, 0, 7, 0, 0, 0, '1', ':', '2', '/', '3', ' ', '1'}},
      {kReplyId, "9", {5, 0, 0, 0, 1, 0, 0, 0, '9'}},
      {kSubjectText, "Hi", {6, 0, 0, 0, 2, 0, 0, 0, 'H', 'i'}},
      {kPid, "X 1", {7, 0, 0, 0, 3, 0, 0, 0, 'X', ' ', '1'}},
      {kTrace, "", {8, 0, 0, 0, 0, 0, 0, 0}},
      {kFtsKludge, "CHRS: IBMPC 2", {0xD0, 0x07, 0,   0,   13,  0,   0,   0,   'C', 'H', 'R',
                                     'S',  ':',  ' ', 'I', 'B', 'M', 'P', 'C', ' ', '2'}},
      {kSeenBy, "1/2", {0xD1, 0x07, 0, 0, 3, 0, 0, 0, '1', '/', '2'}},
      {kPath, "1/2", {0xD2, 0x07, 0, 0, 3, 0, 0, 0, '1', '/', '2'}},
      {kFlags, "DIR", {0xD3, 0x07, 0, 0, 3, 0, 0, 0, 'D', 'I', 'R'}},
      {kTzUtc, "0100", {0xD4, 0x07, 0, 0, 4, 0, 0, 0, '0', '1', '0', '0'}},
  };
  std::vector<Subfield> all;
  Bytes joined;
  for (const auto& c : cases) {
    Subfield s{c.id, 0, c.data};
    Bytes out;
    s.AppendTo(&out);
    EXPECT_EQ(out, c.bytes) << c.id;
    EXPECT_EQ(s.EncodedLength(), c.bytes.size());
    all.push_back(s);
    joined.insert(joined.end(), c.bytes.begin(), c.bytes.end());
  }
  // The list must encode to exactly the single encodings end to end, with no padding or separator
  // between them, because the decoder finds the next header only by adding up lengths.
  EXPECT_EQ(EncodeSubfields(all), joined);
  const std::vector<Subfield> back = DecodeSubfields(joined.data(), joined.size());
  // The loop below indexes back by the size of all, so a short list has to end the test here.
  ASSERT_EQ(back.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(back[i].LoID, all[i].LoID);
    EXPECT_EQ(back[i].Data, all[i].Data);
  }
}

TEST(Subfield, ASubfieldRunningPastTheBytesEndsTheList) {
  // The first subfield is whole: eight header bytes and "A". The second claims nine bytes of data
  // where only the three of "Bob" are left, so it is dropped and the first is kept.
  Bytes b = {2, 0, 0, 0, 1, 0, 0, 0, 'A', 3, 0, 0, 0, 9, 0, 0, 0, 'B', 'o', 'b'};
  std::vector<Subfield> got = DecodeSubfields(b.data(), b.size());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Data, "A");
  // A length that would wrap a 32-bit sum, and a header cut short.
  b = {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'A', 'B'};
  // In 32 bits 8 + 0xFFFFFFFF wraps to 7, which would seem to fit in these ten bytes. The length
  // has to be compared with what remains after the header, here 2.
  EXPECT_TRUE(DecodeSubfields(b.data(), b.size()).empty());
  // Five bytes cannot hold the eight-byte header, so its length field must not be read at all.
  EXPECT_TRUE(DecodeSubfields(b.data(), 5).empty());
}

TEST(IndexAndLastRead, GoldenBytesAndDeletedForms) {
  // The CRC of "All", 0xC4E78E22, is stored low byte first. The offset 00 04 00 00 is 1024, the
  // first position after the base header.
  const Bytes index = {0x22, 0x8E, 0xE7, 0xC4, 0x00, 0x04, 0x00, 0x00};
  const IndexRecord r = IndexRecord::DecodeFrom(index.data());
  EXPECT_EQ(r.UserCRC, JamCrc("All"));
  EXPECT_EQ(r.HdrOffset, 1024u);
  EXPECT_EQ(Encoded(r), index);
  EXPECT_FALSE(r.IsDeleted());
  EXPECT_TRUE((IndexRecord{kNoValue, kNoValue}).IsEmpty());
  EXPECT_TRUE((IndexRecord{kNoValue, kNoValue}).IsDeleted());
  // With only the CRC cleared, the header offset is still there: the entry counts as deleted but
  // not as empty, which needs both fields at kNoValue.
  EXPECT_TRUE((IndexRecord{kNoValue, 1024}).IsDeleted());
  EXPECT_FALSE((IndexRecord{kNoValue, 1024}).IsEmpty());
  EXPECT_TRUE((IndexRecord{5, kNoValue}).IsDeleted());

  const Bytes last_read = {0x67, 0x74, 0x97, 0x0C, 0x05, 0x00, 0x00, 0x00,
                           0x0A, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00};
  const LastReadRecord l = LastReadRecord::DecodeFrom(last_read.data());
  EXPECT_EQ(l.UserCRC, JamCrc("Test User"));
  EXPECT_EQ(l.UserID, 5u);
  EXPECT_EQ(l.LastReadMsg, 10u);
  EXPECT_EQ(l.HighReadMsg, 12u);
  EXPECT_EQ(Encoded(l), last_read);
  EXPECT_FALSE(l.IsDeleted());
  EXPECT_TRUE((LastReadRecord{kNoValue, kNoValue, 3, 3}).IsDeleted());
  // Here both fields are needed for a deleted record, unlike the index, where either is enough. A
  // record whose CRC happens to be kNoValue but which has a user number is still live.
  EXPECT_FALSE((LastReadRecord{kNoValue, 4, 3, 3}).IsDeleted());
}

// The dates sit on awkward spots: the epoch itself, the leap day of 2000, the first second beyond
// a signed 32-bit count (2147483648), and 1 March 2100, which follows 28 February because 2100 is
// no leap year.
TEST(JamStamp, LocalSecondsSince1970BothWays) {
  const struct {
    platform::LocalTime t;
    uint32_t stamp;
  } cases[] = {
      {{1970, 1, 1, 0, 0, 0, 0}, 0},           {{1989, 7, 26, 19, 36, 5, 0}, 617484965},
      {{2000, 2, 29, 12, 0, 0, 0}, 951825600}, {{2038, 1, 19, 3, 14, 8, 0}, 2147483648u},
      {{2100, 3, 1, 0, 0, 0, 0}, 4107542400u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JamStamp(c.t), c.stamp) << c.stamp;
    const platform::LocalTime back = StampTime(c.stamp);
    EXPECT_EQ(back.year, c.t.year);
    EXPECT_EQ(back.month, c.t.month);
    EXPECT_EQ(back.day, c.t.day);
    EXPECT_EQ(back.hour, c.t.hour);
    EXPECT_EQ(back.minute, c.t.minute);
    EXPECT_EQ(back.second, c.t.second);
  }
  // Before 1970 and after 2106 the stamp stops at its ends.
  EXPECT_EQ(JamStamp({1969, 12, 31, 23, 59, 59, 0}), 0u);
  EXPECT_EQ(JamStamp({2200, 1, 1, 0, 0, 0, 0}), 0xFFFFFFFFu);
  // The largest stamp, 4294967295 seconds, falls in February 2106, so it must be taken as
  // unsigned; read as signed it would be a moment in 1969.
  EXPECT_EQ(StampTime(0xFFFFFFFF).year, 2106);
}

}  // namespace
}  // namespace jam
