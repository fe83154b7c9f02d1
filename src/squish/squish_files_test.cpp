// The Squish record codecs against bytes laid out by hand, and the name hash
// against its published check values.
#include "squish/squish_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/squish_files.h"

namespace squish {
namespace {

// Bytes from hex pairs ("53 44 ae af").
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  // A single character left at the end is ignored. Spaces may stand between pairs but not inside
  // one.
  for (size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// A record of `size` zero bytes with the given pieces laid over it.
std::vector<uint8_t> Record(size_t size,
                            const std::vector<std::pair<size_t, std::string>>& pieces) {
  // The caller keeps offset plus length within size for each piece. Where pieces overlap, the
  // later one wins.
  std::vector<uint8_t> r(size, 0);
  for (const auto& [offset, hex] : pieces) {
    const std::vector<uint8_t> bytes = Hex(hex);
    std::copy(bytes.begin(), bytes.end(), r.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return r;
}

TEST(SquishFilesTest, BaseHeaderByteForByte) {
  // NumMsg and HighMsg are both 3 because Acceptable() requires them to be equal. The 5a at offset
  // 255 is the last byte of Reserved2, so a copy that stops short would show.
  std::vector<uint8_t> golden = Record(256, {{0, "00 01"},
                                             {2, "aa bb"},
                                             {4, "03 00 00 00"},
                                             {8, "03 00 00 00"},
                                             {12, "01 00 00 00"},
                                             {16, "02 00 00 00"},
                                             {20, "07 00 00 00"},
                                             {104, "00 01 00 00"},
                                             {108, "20 03 00 00"},
                                             {112, "40 02 00 00"},
                                             {116, "40 02 00 00"},
                                             {120, "00 04 00 00"},
                                             {124, "c8 00 00 00"},
                                             {128, "1e 00"},
                                             {130, "1c 00"},
                                             {255, "5a"}});
  // Only the seven letters are written; the zeros that Record left behind them end the name and
  // fill its field.
  for (int i = 0; i < 7; ++i) golden[24 + i] = static_cast<uint8_t>("GENERAL"[i]);
  const BaseHeader h = BaseHeader::DecodeFrom(golden.data());
  EXPECT_EQ(h.Len, 256);
  EXPECT_EQ(h.Reserved1, 0xBBAA);
  EXPECT_EQ(h.NumMsg, 3u);
  EXPECT_EQ(h.HighMsg, 3u);
  EXPECT_EQ(h.SkipMsg, 1u);
  EXPECT_EQ(h.HighWater, 2u);
  EXPECT_EQ(h.Uid, 7u);
  // BaseName is a plain byte array, so building the string relies on a NUL inside the field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.BaseName.data())), "GENERAL");
  EXPECT_EQ(h.BeginFrame, 0x100u);
  EXPECT_EQ(h.LastFrame, 0x320u);
  EXPECT_EQ(h.FreeFrame, 0x240u);
  EXPECT_EQ(h.LastFreeFrame, 0x240u);
  EXPECT_EQ(h.EndFrame, 0x400u);
  EXPECT_EQ(h.MaxMsg, 200u);
  EXPECT_EQ(h.KeepDays, 30);
  EXPECT_EQ(h.SzSqhdr, 28);
  // Holds because 3 is at most 7 + 1 and no frame offset exceeds 0x400.
  EXPECT_TRUE(h.Acceptable());
  // Encoded again, every byte is as it was, the reserved ones too.
  std::vector<uint8_t> again(256, 0xEE);
  // The buffer was filled with EE, so a byte the encoder failed to write would differ from the
  // golden record.
  h.EncodeTo(again.data());
  EXPECT_EQ(again, golden);

  std::vector<uint8_t> fresh(256, 0xEE);
  BaseHeader::Fresh("GENERAL").EncodeTo(fresh.data());
  // Apart from the name, a fresh header has four fields that are not zero: its length of 256, the
  // first UMSGID 1, the end of data at 256 and the frame header size of 28.
  std::vector<uint8_t> empty =
      Record(256, {{0, "00 01"}, {20, "01 00 00 00"}, {120, "00 01 00 00"}, {130, "1c 00"}});
  for (int i = 0; i < 7; ++i) empty[24 + i] = static_cast<uint8_t>("GENERAL"[i]);
  EXPECT_EQ(fresh, empty);
}

TEST(SquishFilesTest, HeadersOtherToolsRefuse) {
  struct Case {
    const char* what;
    // A plain function pointer is enough since no case captures anything.
    void (*change)(BaseHeader&);
    bool acceptable;
  } cases[] = {
      {"fresh", [](BaseHeader&) {}, true},
      {"counts differ", [](BaseHeader& h) { h.NumMsg = 1; }, false},
      {"count one above uid", [](BaseHeader& h) { h.NumMsg = h.HighMsg = 2; }, true},
      {"count two above uid", [](BaseHeader& h) { h.NumMsg = h.HighMsg = 3; }, false},
      {"a million messages",
       [](BaseHeader& h) {
         // The count is exactly kMaxMessages. Uid is raised too, or the header would be refused
         // for having more messages than Uid + 1 and the limit itself would go untested.
         h.NumMsg = h.HighMsg = 1000000;
         h.Uid = 2000000;
       },
       true},
      {"more", [](BaseHeader& h) { h.NumMsg = h.HighMsg = h.Uid = 1000001; }, false},
      {"end_frame 0", [](BaseHeader& h) { h.EndFrame = 0; }, false},
      {"last frame past the end", [](BaseHeader& h) { h.LastFrame = 300; }, false},
      {"free frame past the end", [](BaseHeader& h) { h.LastFreeFrame = 257; }, false},
      {"uid at its largest", [](BaseHeader& h) { h.Uid = 0xFFFFFFFF; }, true},
  };
  for (const Case& c : cases) {
    // Each case changes a new header with Uid 1 and EndFrame 256. That is why a count of 2 is
    // still accepted, and why offsets 257 and 300 lie past the end.
    BaseHeader h = BaseHeader::Fresh("X");
    c.change(h);
    EXPECT_EQ(h.Acceptable(), c.acceptable) << c.what;
  }
}

TEST(SquishFilesTest, FrameHeaderByteForByte) {
  // Seven groups of four bytes, the last holding two 16-bit fields: 01 00 is the frame type and 34
  // 12 the reserved word 0x1234.
  const std::vector<uint8_t> golden =
      Hex("53 44 ae af  00 02 00 00  00 01 00 00  20 01 00 00"
          "10 01 00 00  0c 00 00 00  01 00 34 12");
  // Stops the test here if the bytes were mistyped, because DecodeFrom reads 28 bytes without
  // knowing how many there are.
  ASSERT_EQ(golden.size(), FrameHeader::kEncodedLength);
  const FrameHeader f = FrameHeader::DecodeFrom(golden.data());
  EXPECT_EQ(f.Id, kFrameId);
  EXPECT_EQ(f.NextFrame, 0x200u);
  EXPECT_EQ(f.PrevFrame, 0x100u);
  EXPECT_EQ(f.FrameLength, 0x120u);
  EXPECT_EQ(f.MsgLength, 0x110u);
  EXPECT_EQ(f.ControlLength, 12u);
  EXPECT_EQ(f.FrameType, kFrameFree);
  EXPECT_EQ(f.Reserved, 0x1234);
  std::vector<uint8_t> again(FrameHeader::kEncodedLength, 0xEE);
  f.EncodeTo(again.data());
  EXPECT_EQ(again, golden);
}

TEST(SquishFilesTest, XmsgByteForByte) {
  // The first piece is 0x00020101, which is the private, local and UID-valid bits together.
  std::vector<uint8_t> golden = Record(238, {{0, "01 01 02 00"},
                                             {148, "02 00 fa 00 0a 00 00 00"},
                                             {156, "01 00 02 00 03 00 04 00"},
                                             {164, "fa 12 82 9c"},
                                             {168, "fb 12 00 a0"},
                                             {172, "c4 ff"},
                                             {174, "05 00 00 00"},
                                             {178, "06 00 00 00"},
                                             {210, "0e 00 00 00"},
                                             {214, "2a 00 00 00"}});
  // The 36 letters fill bytes 40 to 75, so the subject at 76 follows with no NUL between them. A
  // decoder that looked only for a NUL would run on into it.
  const std::string from = "Sysop", to = std::string(36, 'T'), subject = "Re: Squish";
  std::copy(from.begin(), from.end(), golden.begin() + 4);
  std::copy(to.begin(), to.end(), golden.begin() + 40);
  std::copy(subject.begin(), subject.end(), golden.begin() + 76);
  // Nineteen characters in a field of 20, which leaves one NUL at the end.
  const std::string fts = "26 Jul 89  19:36:04";
  std::copy(fts.begin(), fts.end(), golden.begin() + 218);

  const Xmsg x = Xmsg::DecodeFrom(golden.data());
  EXPECT_EQ(x.Attr, kAttrPrivate | kAttrLocal | kAttrUidValid);
  EXPECT_EQ(x.From, "Sysop");
  EXPECT_EQ(x.To, to);  // a full field has no NUL
  EXPECT_EQ(x.Subject, "Re: Squish");
  EXPECT_EQ(x.Orig, (msgbase::NetAddress{2, 250, 10, 0}));
  EXPECT_EQ(x.Dest, (msgbase::NetAddress{1, 2, 3, 4}));
  // 26 Jul 1989, 19:36:04; arrived 27 Jul, 20:00:00.
  EXPECT_EQ(x.DateWritten, (Stamp{(9 << 9) | (7 << 5) | 26, (19 << 11) | (36 << 5) | 2}));
  // The date word is 4608 + 224 + 27 = 0x12FB, stored as fb 12, and the time word is 0xA000,
  // stored as 00 a0.
  EXPECT_EQ(x.DateArrived, (Stamp{(9 << 9) | (7 << 5) | 27, 20 << 11}));
  EXPECT_EQ(x.UtcOffset, -60);
  EXPECT_EQ(x.ReplyTo, 5u);
  EXPECT_EQ(x.Replies[0], 6u);
  // The last slot, at offset 210, is checked along with the first so that a wrong step between
  // replies would show.
  EXPECT_EQ(x.Replies[8], 14u);
  EXPECT_EQ(x.Umsgid, 42u);
  EXPECT_EQ(x.FtsDateText(), fts);
  std::vector<uint8_t> again(238, 0xEE);
  x.EncodeTo(again.data());
  EXPECT_EQ(again, golden);

  // Texts too long for their fields are cut to them.
  Xmsg longer = x;
  longer.Subject = std::string(100, 's');
  // The buffer still holds the golden record, and encoding writes over all of it.
  longer.EncodeTo(again.data());
  EXPECT_EQ(Xmsg::DecodeFrom(again.data()).Subject, std::string(72, 's'));
  // Byte 148 comes straight after the subject field (76 + 72) and must hold the low byte of zone
  // 2, not a letter of the long subject.
  EXPECT_EQ(again[148], 0x02);
}

TEST(SquishFilesTest, IndexAndLastReadRecordsByteForByte) {
  // The hash has bit 31 set: 0xCA67FBC2 without it is 0x4A67FBC2, which NameHash() must return.
  const std::vector<uint8_t> golden = Hex("00 01 00 00  2a 00 00 00  c2 fb 67 ca");
  const IndexRecord r = IndexRecord::DecodeFrom(golden.data());
  EXPECT_EQ(r.Offset, 256u);
  EXPECT_EQ(r.Umsgid, 42u);
  EXPECT_EQ(r.Hash, 0xCA67FBC2u);
  EXPECT_EQ(r.NameHash(), 0x4A67FBC2u);  // "Test User", received
  std::vector<uint8_t> again(IndexRecord::kEncodedLength);
  r.EncodeTo(again.data());
  EXPECT_EQ(again, golden);
  // IsBlank() looks only at the offset, but the FF bytes are checked too because the whole record
  // goes into the index.
  IndexRecord::Blank().EncodeTo(again.data());
  EXPECT_EQ(again, Hex("00 00 00 00 ff ff ff ff ff ff ff ff"));

  // Low byte first, 39 30 00 00 is 0x3039, which is 12345.
  const std::vector<uint8_t> entry = Hex("39 30 00 00");
  EXPECT_EQ(LastReadEntry::DecodeFrom(entry.data()).Umsgid, 12345u);
  std::vector<uint8_t> out(4);
  LastReadEntry{12345}.EncodeTo(out.data());
  EXPECT_EQ(out, entry);
}

TEST(SquishFilesTest, TheNameHashesCheckValues) {
  EXPECT_EQ(NameHash("Test User"), 0x4A67FBC2u);
  // Five letters stay below the top four bits, so only shifts and sums count: 0x73, 0x7A9, 0x7B03,
  // 0x7B09F, 0x7B0A60.
  EXPECT_EQ(NameHash("Sysop"), 0x007B0A60u);
  EXPECT_EQ(NameHash("All"), 0x0000682Cu);
  EXPECT_EQ(NameHash("Remote Guy"), 0x46A7EEC9u);
  // The two names differ only in case, so one addressee matches however the name was typed.
  EXPECT_EQ(NameHash("TEST USER"), NameHash("test user"));
  EXPECT_EQ(NameHash(""), 0u);
  // Names long enough to reach the top bits, and bytes above 127, hash as the
  // independent writer of the test bases hashes them.
  const std::vector<std::string> names = {"A Rather Long Name Indeed",
                                          "\x8e\x99ller Stra\xe1"
                                          "e",
                                          std::string(35, 'Z'), std::string("x\0y", 3)};
  // The last name is built with its length, so its NUL is hashed like any other byte and does not
  // end the name.
  for (const std::string& name : names) {
    EXPECT_EQ(NameHash(name), fixtures::SquishHash(name)) << name;
    // Bit 31 must stay clear in the hash, or an unread message would look received in the index.
    EXPECT_EQ(NameHash(name) & 0x80000000u, 0u);
  }
}

}  // namespace
}  // namespace squish
