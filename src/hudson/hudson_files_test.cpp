// The record codecs read and write the base files byte for byte, and never
// read past a field, whatever its length byte says.
#include "hudson/hudson_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fixtures/hudson_files.h"

namespace hudson {
namespace {

using fixtures::Bytes;

// Literal sizes on purpose: the assertions beside the codecs are built from the constants, so only
// these notice when a constant and its layout change together.
static_assert(MsgInfo::kEncodedLength == 406);
static_assert(MsgIndex::kEncodedLength == 3);
static_assert(MsgToIndex::kEncodedLength == 36);
static_assert(MsgHeader::kEncodedLength == 187);
static_assert(MsgTextBlock::kEncodedLength == 256);
static_assert(LastReadRecord::kEncodedLength == 400);
static_assert(ExportEntry::kEncodedLength == 2);

// A record of `length` zero bytes with runs of bytes laid over it at offsets.
Bytes Golden(size_t length, std::initializer_list<std::pair<size_t, Bytes>> runs) {
  Bytes b(length, 0);
  for (const auto& [offset, bytes] : runs) {
    // Uses at(), so a run that would reach past the record throws instead of writing outside the
    // buffer.
    for (size_t i = 0; i < bytes.size(); ++i) b.at(offset + i) = bytes[i];
  }
  return b;
}

// Builds a string field as stored: Chars(5, "19:36") is the byte 5 followed by five characters.
// The vector is first filled with the length, then the text is copied over all but byte 0.
Bytes Chars(uint8_t length, const std::string& text) {
  Bytes b(text.size() + 1, length);
  std::copy(text.begin(), text.end(), b.begin() + 1);
  return b;
}

// Encodes over a buffer of 0xEE, so a byte the encoder leaves alone shows.
template <typename Record>
Bytes Encoded(const Record& r) {
  Bytes b(Record::kEncodedLength, 0xEE);
  r.EncodeTo(b.data());
  return b;
}

// The first and last boards pin both ends of the array: board 1 lies at offset 6 and board 200 at
// 6 + 2 * 199 = 404. Values such as 0x1234, stored as 34 12, show a swapped byte order.
TEST(MsgInfo, GoldenBytes) {
  const Bytes golden = Golden(406, {{0, {0x01, 0x00}},
                                    {2, {0x34, 0x12}},
                                    {4, {0x05, 0x00}},
                                    {6, {0x02, 0x00}},      // board 1
                                    {8, {0x03, 0x00}},      // board 2
                                    {404, {0xCD, 0xAB}}});  // board 200
  const MsgInfo info = MsgInfo::DecodeFrom(golden.data());
  EXPECT_EQ(info.LowestNumber, 1);
  EXPECT_EQ(info.HighestNumber, 0x1234);
  EXPECT_EQ(info.ActiveCount, 5);
  EXPECT_EQ(info.BoardActive[0], 2);
  EXPECT_EQ(info.BoardActive[1], 3);
  EXPECT_EQ(info.BoardActive[199], 0xABCD);
  EXPECT_EQ(Encoded(info), golden);
}

TEST(MsgIndex, GoldenBytesAndTheDeletedNumber) {
  const Bytes live = {0x2A, 0x01, 200};
  const MsgIndex a = MsgIndex::DecodeFrom(live.data());
  // 0x2A + 0x01 * 256 = 42 + 256 = 298, low byte first.
  EXPECT_EQ(a.Number, 298);
  EXPECT_EQ(a.Board, 200);
  EXPECT_FALSE(a.IsDeleted());
  EXPECT_EQ(Encoded(a), live);

  const Bytes deleted = {0xFF, 0xFF, 7};
  const MsgIndex d = MsgIndex::DecodeFrom(deleted.data());
  EXPECT_TRUE(d.IsDeleted());
  // Deleting replaces only the number in the index, so the board must still decode.
  EXPECT_EQ(d.Board, 7);
}

TEST(MsgToIndex, GoldenBytes) {
  // Twelve bytes are used and the other 24 stay zero, so the comparison after encoding over 0xEE
  // also proves that the tail is cleared.
  const Bytes golden = Golden(36, {{0, Chars(11, "* Deleted *")}});
  EXPECT_EQ(MsgToIndex::DecodeFrom(golden.data()).ToName, kDeletedToName);
  EXPECT_EQ(Encoded(MsgToIndex{std::string(kDeletedToName)}), golden);
}

TEST(MsgHeader, GoldenBytes) {
  // In the numeric part up to offset 23 each byte is its offset plus one, so two swapped fields or
  // reversed bytes cannot give the expected values. The flag bytes combine two bits each: 0x48 is
  // 0x08 | 0x40 and 0x81 is 0x01 | 0x80.
  const Bytes golden = Golden(187, {{0, {0x01, 0x02}},
                                    {2, {0x03, 0x04}},
                                    {4, {0x05, 0x06}},
                                    {6, {0x07, 0x08}},
                                    {8, {0x09, 0x0A}},
                                    {10, {0x0B, 0x0C}},
                                    {12, {0x0D, 0x0E}},
                                    {14, {0x0F, 0x10}},
                                    {16, {0x11, 0x12}},
                                    {18, {0x13, 0x14}},
                                    {20, {0x15}},
                                    {21, {0x16}},
                                    {22, {0x17, 0x18}},
                                    {24, {0x48}},  // private, local
                                    {25, {0x81}},  // kill/sent, file request
                                    {26, {200}},
                                    {27, Chars(5, "19:36")},
                                    {33, Chars(8, "07-26-89")},
                                    {42, Chars(5, "@Anon")},
                                    {78, Chars(8, "John Doe")},
                                    {114, Chars(7, "Subject")}});
  const MsgHeader h = MsgHeader::DecodeFrom(golden.data());
  EXPECT_EQ(h.Number, 0x0201);
  EXPECT_EQ(h.ReplyTo, 0x0403);
  EXPECT_EQ(h.NextReply, 0x0605);
  EXPECT_EQ(h.TimesRead, 0x0807);
  EXPECT_EQ(h.StartBlock, 0x0A09);
  EXPECT_EQ(h.BlockCount, 0x0C0B);
  EXPECT_EQ(h.DestNet, 0x0E0D);
  EXPECT_EQ(h.DestNode, 0x100F);
  EXPECT_EQ(h.OrigNet, 0x1211);
  EXPECT_EQ(h.OrigNode, 0x1413);
  EXPECT_EQ(h.DestZone, 0x15);
  EXPECT_EQ(h.OrigZone, 0x16);
  EXPECT_EQ(h.Cost, 0x1817);
  EXPECT_TRUE(h.Has(kAttrPrivate));
  EXPECT_TRUE(h.Has(kAttrLocal));
  EXPECT_FALSE(h.Has(kAttrDeleted));
  EXPECT_TRUE(h.Has(kNetKillSent));
  EXPECT_TRUE(h.Has(kNetFileRequest));
  EXPECT_FALSE(h.Has(kNetSent));
  EXPECT_EQ(h.Board, 200);
  EXPECT_EQ(h.Time, "19:36");
  EXPECT_EQ(h.Date, "07-26-89");
  EXPECT_EQ(h.ToName, "@Anon");
  EXPECT_TRUE(IsAnonymousName(h.ToName));
  EXPECT_FALSE(IsAnonymousName(h.FromName));
  EXPECT_EQ(h.FromName, "John Doe");
  EXPECT_EQ(h.Subject, "Subject");
  // Encoding the decoded header must give back the same 187 bytes, which catches an offset that is
  // wrong in one direction only.
  EXPECT_EQ(Encoded(h), golden);

  // Texts longer than their fields are cut to the capacity.
  MsgHeader longer = h;
  longer.ToName = std::string(40, 'n');
  longer.Subject = std::string(80, 's');
  const MsgHeader back = MsgHeader::DecodeFrom(Encoded(longer).data());
  EXPECT_EQ(back.ToName, std::string(35, 'n'));
  // The neighbour is checked because a 40-character ToName written whole would fill offsets 43 to
  // 82 and run over FromName, which starts at 78.
  EXPECT_EQ(back.FromName, "John Doe");
  EXPECT_EQ(back.Subject, std::string(72, 's'));
}

TEST(SmallRecords, LastReadAndExportEntryGoldenBytes) {
  // Offset 398 is 2 * 199, the word of board 200; board 2 is left zero to show that the first word
  // does not spill over.
  const Bytes golden = Golden(400, {{0, {0x0A, 0x00}}, {398, {0x34, 0x12}}});
  const LastReadRecord l = LastReadRecord::DecodeFrom(golden.data());
  EXPECT_EQ(l.BoardLastRead[0], 10);
  EXPECT_EQ(l.BoardLastRead[1], 0);
  EXPECT_EQ(l.BoardLastRead[199], 0x1234);
  EXPECT_EQ(Encoded(l), golden);

  const Bytes entry = {0x34, 0x12};
  EXPECT_EQ(ExportEntry::DecodeFrom(entry.data()).HeaderRecord, 0x1234);
  EXPECT_EQ(Encoded(ExportEntry{0x1234}), entry);
}

// Runs each string field with a length byte larger than its capacity and expects exactly the
// capacity back. A Subject length of 255 taken at its word would reach offset 369 of a 187-byte
// record.
TEST(StringFields, LengthBytesBeyondTheFieldStayInside) {
  struct Case {
    const char* field;
    size_t record_length;
    size_t offset;
    size_t capacity;
    std::function<std::string(const uint8_t*)> decode;
  };
  const Case cases[] = {
      {"Time", 187, 27, 5, [](const uint8_t* r) { return MsgHeader::DecodeFrom(r).Time; }},
      {"Date", 187, 33, 8, [](const uint8_t* r) { return MsgHeader::DecodeFrom(r).Date; }},
      {"ToName", 187, 42, 35, [](const uint8_t* r) { return MsgHeader::DecodeFrom(r).ToName; }},
      {"FromName", 187, 78, 35, [](const uint8_t* r) { return MsgHeader::DecodeFrom(r).FromName; }},
      {"Subject", 187, 114, 72, [](const uint8_t* r) { return MsgHeader::DecodeFrom(r).Subject; }},
      {"MSGTOIDX ToName", 36, 0, 35,
       [](const uint8_t* r) { return MsgToIndex::DecodeFrom(r).ToName; }},
  };
  for (const Case& c : cases) {
    // Names the field in a failure message, since the cases share the same assertion.
    SCOPED_TRACE(c.field);
    // Every byte outside the field is 'o', every character inside it 'i'.
    Bytes r(c.record_length, 'o');
    for (size_t i = 1; i <= c.capacity; ++i) r[c.offset + i] = 'i';
    // Capacity + 1 is the smallest length that is too long and 255 the largest a byte can hold.
    // The other string fields are tested along the way: their length bytes are 'o', which is 111
    // and above the largest capacity, 72.
    for (uint8_t length : {uint8_t(c.capacity + 1), uint8_t{255}}) {
      r[c.offset] = length;
      EXPECT_EQ(c.decode(r.data()), std::string(c.capacity, 'i'));
    }
  }
}

// The lengths sit on the edges of the split: nothing, one byte, a block exactly full, one byte
// more, and several blocks.
TEST(TextBlocks, SplitFillsEveryBlockButTheLast) {
  struct Case {
    size_t text_length;
    std::vector<size_t> block_lengths;
  };
  const Case cases[] = {
      {0, {0}},  // no text still takes one block
      {1, {1}},
      {255, {255}},
      {256, {255, 1}},  // 255 characters and the closing CR
      {600, {255, 255, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text_length);
    std::string text;
    // The alphabet repeats every 26 characters, which does not divide 255, so blocks start on
    // different letters: the second begins with 'v', as 255 % 26 is 21. A repeated or swapped
    // block therefore breaks the comparison.
    for (size_t i = 0; i < c.text_length; ++i) text += static_cast<char>('a' + i % 26);
    const std::vector<MsgTextBlock> blocks = SplitIntoBlocks(text);
    ASSERT_EQ(blocks.size(), c.block_lengths.size());
    // Collects the encoded blocks back to back, as they lie in the text file, so that JoinBlocks
    // is tested on its real 256-byte stride.
    Bytes file;
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i].Text.size(), c.block_lengths[i]);
      const Bytes b = Encoded(blocks[i]);
      EXPECT_EQ(b[0], c.block_lengths[i]);
      file.insert(file.end(), b.begin(), b.end());
    }
    EXPECT_EQ(JoinBlocks(file.data(), blocks.size()), text);
  }
}

TEST(FixtureBase, DecodesThroughTheCodecsWithLeftoversAfterEveryText) {
  // 301 bytes with the CR, so this message needs two blocks (255 and 46) and the base three in
  // all.
  const std::string long_text = std::string(300, 'x') + "\r";
  fixtures::HudsonBaseOptions options;
  options.fill = 'Z';  // leftovers after every string and block
  std::vector<fixtures::HudsonMsg> msgs(2);
  msgs[0].board = 3;
  msgs[0].to = "@Someone";
  msgs[0].from = "Me";
  msgs[0].subject = "Re: things";
  msgs[0].text = "Hi\r";
  msgs[0].attributes = kAttrLocal | kAttrEchoExportPending;
  msgs[0].net_attributes = kNetCrash;
  msgs[1].board = 200;
  msgs[1].number = 9;
  msgs[1].text = long_text;
  msgs[1].deleted = true;
  const fixtures::HudsonFiles f = fixtures::HudsonBaseBytes(msgs, options);
  ASSERT_EQ(f.idx.size(), 2 * MsgIndex::kEncodedLength);
  ASSERT_EQ(f.toidx.size(), 2 * MsgToIndex::kEncodedLength);
  ASSERT_EQ(f.hdr.size(), 2 * MsgHeader::kEncodedLength);
  ASSERT_EQ(f.txt.size(), 3 * MsgTextBlock::kEncodedLength);

  const MsgInfo info = MsgInfo::DecodeFrom(f.info.data());
  EXPECT_EQ(info.LowestNumber, 1);
  // The deleted message still counts for the highest number, since that records numbers given out,
  // but not for the active counts: one message is left and board 200 has none.
  EXPECT_EQ(info.HighestNumber, 9);
  EXPECT_EQ(info.ActiveCount, 1);
  EXPECT_EQ(info.BoardActive[2], 1);
  EXPECT_EQ(info.BoardActive[199], 0);

  const MsgIndex i0 = MsgIndex::DecodeFrom(f.idx.data());
  const MsgIndex i1 = MsgIndex::DecodeFrom(f.idx.data() + 3);
  EXPECT_EQ(i0.Number, 1);
  EXPECT_EQ(i0.Board, 3);
  EXPECT_TRUE(i1.IsDeleted());
  EXPECT_EQ(i1.Board, 200);
  EXPECT_EQ(MsgToIndex::DecodeFrom(f.toidx.data()).ToName, "@Someone");
  EXPECT_EQ(MsgToIndex::DecodeFrom(f.toidx.data() + 36).ToName, kDeletedToName);

  const MsgHeader h0 = MsgHeader::DecodeFrom(f.hdr.data());
  EXPECT_EQ(h0.Number, 1);
  EXPECT_EQ(h0.Board, 3);
  EXPECT_EQ(h0.ToName, "@Someone");
  EXPECT_EQ(h0.FromName, "Me");
  EXPECT_EQ(h0.Subject, "Re: things");
  EXPECT_EQ(h0.Date, "07-26-89");
  EXPECT_EQ(h0.Time, "19:36");
  EXPECT_EQ(h0.Attributes, kAttrLocal | kAttrEchoExportPending);
  EXPECT_EQ(h0.NetAttributes, kNetCrash);
  // With 'Z' after the used bytes, an exact match shows that the length byte alone bounds the
  // text.
  EXPECT_EQ(JoinBlocks(f.txt.data() + 256 * h0.StartBlock, h0.BlockCount), "Hi\r");

  const MsgHeader h1 = MsgHeader::DecodeFrom(f.hdr.data() + 187);
  // The header keeps number 9 although the index record of the same message holds the deleted
  // marker.
  EXPECT_EQ(h1.Number, 9);
  EXPECT_TRUE(h1.Has(kAttrDeleted));
  EXPECT_EQ(h1.StartBlock, 1);
  EXPECT_EQ(h1.BlockCount, 2);
  EXPECT_EQ(JoinBlocks(f.txt.data() + 256 * h1.StartBlock, h1.BlockCount), long_text);
}

}  // namespace
}  // namespace hudson
