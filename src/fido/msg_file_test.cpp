#include "fido/msg_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/bbs_dir.h"
#include "fixtures/fido_files.h"
#include "platform/fault_file_system.h"
#include "platform/linux_file_system.h"

namespace fido {
namespace {

class MsgDirTest : public ::testing::Test {
 protected:
  void Touch(const std::string& name) { fixtures::WriteFile(dir_, name, {}); }
  fixtures::BbsDir tmp_;
  const std::string dir_ = tmp_.path();
  platform::LinuxFileSystem fs_{dir_};
};

TEST(DateTimeRead, EveryStoredFormAndThePlaceholder) {
  struct Case {
    std::string field;
    bool recognised;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {"26 Jul 89  19:36:05", true, "07-26-89", "19:36"},  // two blanks
      {"26 Jul 89 19:36", true, "07-26-89", "19:36"},      // one blank
      {"Wed 26 Jul 89 19:36", true, "07-26-89", "19:36"},  // weekday first
      {"26-07-1989 19:36", true, "07-26-89", "19:36"},     // numbers
      {"26 xyz 89  19:36:05", true, "00-26-89", "19:36"},  // month unknown
      {"26 dec 99  23:59:59", true, "12-26-99", "23:59"},  // month in lower case
      {" 6 Jul 89  09:5", true, "07-06-89", "09:50"},      // blanks become zeros
      {"", true, "00-00-00", "00000"},
      {"1989/07/26 19:36", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string date = "keep", time = "keep";
    EXPECT_EQ(ReadDateTime(c.field, &date, &time), c.recognised) << c.field;
    if (c.recognised) {
      EXPECT_EQ(date, c.date) << c.field;
      EXPECT_EQ(time, c.time) << c.field;
    } else {
      EXPECT_EQ(date, "keep");
      EXPECT_EQ(time, "keep");
    }
  }
  // The field ends at its first NUL.
  std::string date, time;
  ASSERT_TRUE(ReadDateTime(std::string("26 Jul 89 19:36\0junk", 20), &date, &time));
  EXPECT_EQ(date, "07-26-89");
}

TEST(DateTimeWrite, DatePartTimePartAndStamp) {
  EXPECT_EQ(WrittenDatePart("07-26-89") + WrittenTimePart("19:36:05"), "26 Jul 89  19:36:05");
  EXPECT_EQ(WrittenDatePart("07-26-89") + WrittenTimePart("19:36"), "26 Jul 89  19:36:00");
  EXPECT_EQ(WrittenDatePart("13-01-90"), "01 ??? 90  ");
  EXPECT_EQ(WrittenDatePart("00-01-90"), "01 ??? 90  ");

  EXPECT_EQ(PackedStamp("07-26-89", "19:36"), 0x12FA9C80u);
  // Two-digit years: below 80 are this century.
  EXPECT_EQ(PackedStamp("01-01-79", "00:00") >> 16, ((2079u - 1980u) * 512u + 32u + 1u));
  EXPECT_EQ(PackedStamp("01-01-80", "00:00") >> 16, 32u + 1u);
  // The placeholder time packs without overflow.
  EXPECT_EQ(PackedStamp("09-06-89", "19:76") & 0xFFFFu, (19u * 2048u + 76u * 32u) & 0xFFFFu);
}

static_assert(MsgHeader::kEncodedLength == 190);

// A record of `length` zero bytes with runs of bytes laid over it at offsets.
fixtures::Bytes Golden(size_t length,
                       std::initializer_list<std::pair<size_t, std::string_view>> runs) {
  fixtures::Bytes b(length, 0);
  for (const auto& [offset, bytes] : runs) {
    for (size_t i = 0; i < bytes.size(); ++i) b.at(offset + i) = static_cast<uint8_t>(bytes[i]);
  }
  return b;
}

// Encodes over a buffer of 0xEE, so a byte the encoder leaves alone shows.
fixtures::Bytes Encoded(const MsgHeader& h) {
  fixtures::Bytes b(MsgHeader::kEncodedLength, 0xEE);
  h.EncodeTo(b.data());
  return b;
}

TEST(MsgHeaderCodec, GoldenBytes) {
  using namespace std::string_view_literals;
  const fixtures::Bytes golden = Golden(190, {{0, "John Doe"},
                                              {36, "Jane Roe"},
                                              {72, "Re: hello"},
                                              {144, "26 Jul 89  19:36:05"},
                                              {164, "\x03\x00"sv},          // TimesRead
                                              {166, "\x02\x01"sv},          // DestNode
                                              {168, "\x04\x03"sv},          // OrigNode
                                              {170, "\x06\x05"sv},          // Cost
                                              {172, "\x08\x07"sv},          // OrigNet
                                              {174, "\x0A\x09"sv},          // DestNet
                                              {176, "\xFA\x12\x80\x9C"sv},  // DateWritten
                                              {180, "\x21\x00\x00\x00"sv},  // DateArrived
                                              {184, "\x0C\x0B"sv},          // ReplyTo
                                              {186, "\x05\x01"sv},          // Attribute
                                              {188, "\x0E\x0D"sv}});        // NextReply
  const MsgHeader h = MsgHeader::DecodeFrom(golden.data());
  EXPECT_EQ(h.FromName, "John Doe");
  EXPECT_EQ(h.ToName, "Jane Roe");
  EXPECT_EQ(h.Subject, "Re: hello");
  EXPECT_EQ(h.DateTimeText(), "26 Jul 89  19:36:05");
  EXPECT_EQ(h.TimesRead, 3);
  EXPECT_EQ(h.DestNode, 0x0102);
  EXPECT_EQ(h.OrigNode, 0x0304);
  EXPECT_EQ(h.Cost, 0x0506);
  EXPECT_EQ(h.OrigNet, 0x0708);
  EXPECT_EQ(h.DestNet, 0x090A);
  EXPECT_EQ(h.DateWritten, PackedStamp("07-26-89", "19:36"));
  EXPECT_EQ(h.DateArrived, 0x00210000u);  // 1 Jan 1980, 00:00:00
  EXPECT_EQ(h.ReplyTo, 0x0B0C);
  EXPECT_TRUE(h.Has(kAttrPrivate));
  EXPECT_TRUE(h.Has(kAttrReceived));
  EXPECT_TRUE(h.Has(kAttrLocal));
  EXPECT_FALSE(h.Has(kAttrCrash));
  EXPECT_EQ(h.NextReply, 0x0D0E);
  EXPECT_EQ(Encoded(h), golden);

  // A text that fills its field has no NUL; one longer than its field is cut.
  MsgHeader longer = h;
  longer.FromName = std::string(40, 'f');
  longer.Subject = std::string(80, 's');
  const fixtures::Bytes bytes = Encoded(longer);
  EXPECT_EQ(bytes[35], 'f');
  EXPECT_EQ(bytes[36], 'J');
  const MsgHeader back = MsgHeader::DecodeFrom(bytes.data());
  EXPECT_EQ(back.FromName, std::string(36, 'f'));
  EXPECT_EQ(back.ToName, "Jane Roe");
  EXPECT_EQ(back.Subject, std::string(72, 's'));
  EXPECT_EQ(back.DateTimeText(), "26 Jul 89  19:36:05");

  // Reading a header into one that held longer texts leaves nothing of them.
  MsgHeader reused = back;
  reused.Reread(golden.data());
  EXPECT_EQ(Encoded(reused), golden);
  EXPECT_EQ(reused.FromName, "John Doe");
}

TEST(HeaderTexts, FieldsCutAtTheirFirstNulOrWidth) {
  fixtures::MsgHeader h;
  h.from = std::string(40, 'F');  // the writer fills 35 and keeps the NUL
  h.to = "Jo";
  h.subject = "Hello";
  fixtures::Bytes b = fixtures::MsgFileBytes(h, "");
  b[0 + 35] = 'X';  // a sender field without any NUL: all 36 bytes
  MsgHeaderTexts t = DecodeHeaderTexts(b.data());
  EXPECT_EQ(t.from, std::string(35, 'F') + "X");
  EXPECT_EQ(t.to, "Jo");
  EXPECT_EQ(t.subject, "Hello");
  EXPECT_EQ(t.date_time, "26 Jul 89  19:36:05");
}

TEST(MsgNumber, ValidNamesOnly) {
  int32_t n = -1;
  EXPECT_TRUE(ParseMsgNumber("12.MSG", &n));
  EXPECT_EQ(n, 12);
  EXPECT_TRUE(ParseMsgNumber("0007.msg", &n));
  EXPECT_EQ(n, 7);
  for (const char* bad : {"README.MSG", "12a.MSG", ".MSG", "-3.MSG", "99999999999.MSG"}) {
    EXPECT_FALSE(ParseMsgNumber(bad, &n)) << bad;
  }
}

TEST_F(MsgDirTest, CollectCountsEveryEntryButNumbersOnlyNumberedFiles) {
  Touch("5.MSG");
  Touch("9.msg");
  Touch("README.MSG");
  Touch("notes.txt");
  MsgNumbers m = collect_msg_numbers(fs_, dir_);
  EXPECT_EQ(m.low, 0);
  EXPECT_EQ(m.high, 9);
  EXPECT_EQ(m.count, 3);
  std::vector<MsgFile> files = ListMsgFiles(fs_, dir_);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].number, 5);
  EXPECT_EQ(files[1].name, "9.msg");
  EXPECT_EQ(HighestMsgNumber(files), 9);

  // A directory named like a message counts for the header only.
  std::filesystem::create_directory(dir_ + "/12.MSG");
  m = collect_msg_numbers(fs_, dir_);
  EXPECT_EQ(m.high, 12);
  EXPECT_EQ(m.count, 4);
  EXPECT_EQ(ListMsgFiles(fs_, dir_).size(), 2u);
}

// Number 0 means "no message": a 0.msg is counted in the area header like
// any entry, but it is no message of the area.
TEST_F(MsgDirTest, ZeroIsNoMessageNumber) {
  Touch("0.msg");
  Touch("4.msg");
  EXPECT_EQ(collect_msg_numbers(fs_, dir_).count, 2);
  std::vector<MsgFile> files = ListMsgFiles(fs_, dir_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].number, 4);
}

TEST_F(MsgDirTest, CollectLowAndEmptyDirectory) {
  MsgNumbers m = collect_msg_numbers(fs_, dir_);
  EXPECT_EQ(m.low, 0);
  EXPECT_EQ(m.high, 0);
  EXPECT_EQ(m.count, 0);
  EXPECT_EQ(HighestMsgNumber(ListMsgFiles(fs_, dir_)), 1);
  Touch("3.MSG");
  Touch("40.MSG");
  m = collect_msg_numbers(fs_, dir_);
  EXPECT_EQ(m.low, 3);
  EXPECT_EQ(m.high, 40);
  EXPECT_EQ(m.count, 2);
  // A missing directory has no messages.
  EXPECT_EQ(collect_msg_numbers(fs_, dir_ + "/nowhere").count, 0);
}

TEST_F(MsgDirTest, LastReadReadsShortFilesAsZeroAndExtendsOnWrite) {
  EXPECT_EQ(ReadLastRead(fs_, dir_, 0), 0);  // missing
  fixtures::WriteLastReadFile(dir_, {11, 22, 33});
  EXPECT_EQ(ReadLastRead(fs_, dir_, 1), 22);
  EXPECT_EQ(ReadLastRead(fs_, dir_, 3), 0);  // 6 bytes hold entries 0 to 2
  WriteLastRead(fs_, dir_, 3, 120);
  fixtures::Bytes b = fixtures::ReadFile(dir_ + "/lastread");
  ASSERT_EQ(b.size(), 8u);
  EXPECT_EQ(b[6], 120);
  EXPECT_EQ(b[7], 0);
  EXPECT_EQ(ReadLastRead(fs_, dir_, 3), 120);
  EXPECT_EQ(ReadLastRead(fs_, dir_, 2), 33);
  // Only the low 16 bits are kept.
  WriteLastRead(fs_, dir_, 1, 0x12345);
  EXPECT_EQ(ReadLastRead(fs_, dir_, 1), 0x2345);
}

// A LastRead file the door makes is made new, never through a symbolic link
// planted at its name; one that is there (a link the sysop made included) is
// updated as it is.
TEST_F(MsgDirTest, LastReadIsNeverCreatedThroughAPlantedLink) {
  const std::string outside = tmp_.Path("outside");
  std::filesystem::create_symlink(outside, dir_ + "/lastread");
  WriteLastRead(fs_, dir_, 1, 7);
  EXPECT_FALSE(std::filesystem::exists(outside));
  fixtures::WriteFile(tmp_.path(), "outside", {0, 0, 0, 0});
  WriteLastRead(fs_, dir_, 1, 7);
  EXPECT_EQ(fixtures::ReadFile(outside), (fixtures::Bytes{0, 0, 7, 0}));
}

TEST_F(MsgDirTest, LastReadHalfEntryStillReadsZeroAfterALaterUserWrites) {
  // Seven bytes: entries 0 to 2, and one byte of entry 3 (a write cut short).
  fixtures::WriteFile(dir_, "lastread", {0xDC, 0x25, 0, 0, 0, 0, 0x40});
  EXPECT_EQ(ReadLastRead(fs_, dir_, 3), 0);
  WriteLastRead(fs_, dir_, 28, 0x25);
  EXPECT_EQ(ReadLastRead(fs_, dir_, 28), 0x25);
  EXPECT_EQ(ReadLastRead(fs_, dir_, 3), 0);  // was 64: the stray byte became his pointer
  EXPECT_EQ(ReadLastRead(fs_, dir_, 0), 0x25DC);
  // The half entry of the user written is simply overwritten.
  fixtures::WriteFile(dir_, "lastread", {1, 0, 0x40});
  WriteLastRead(fs_, dir_, 1, 9);
  EXPECT_EQ(ReadLastRead(fs_, dir_, 1), 9);
  EXPECT_EQ(ReadLastRead(fs_, dir_, 0), 1);
}

// Two nodes extending the file at once: while one writes the entry of a user
// beyond the end, another stores a nearer user's entry. Each writes only its
// own entry, so neither is lost.
TEST_F(MsgDirTest, ExtendingLastReadNeverWritesAnotherUsersEntry) {
  fixtures::WriteLastReadFile(dir_, {11, 22});
  platform::FaultFileSystem node(fs_);
  node.When(platform::FsOp::kWrite, [&] { WriteLastRead(fs_, dir_, 5, 55); })
      .Matching("lastread")
      .Times(1);
  WriteLastRead(node, dir_, 10, 100);
  EXPECT_EQ(ReadLastRead(fs_, dir_, 5), 55);
  EXPECT_EQ(ReadLastRead(fs_, dir_, 10), 100);
  EXPECT_EQ(ReadLastRead(fs_, dir_, 1), 22);
  EXPECT_EQ(ReadLastRead(fs_, dir_, 7), 0);  // the gap between reads as zero
  for (const std::string& entry : node.log()) {
    if (entry.rfind("write ", 0) == 0) {
      EXPECT_EQ(entry.substr(entry.rfind(' ')), " 2") << entry;
    }
  }
}

TEST_F(MsgDirTest, LastReadCreatedWithZerosUpToTheEntry) {
  WriteLastRead(fs_, dir_, 9000, 77);
  fixtures::Bytes b = fixtures::ReadFile(dir_ + "/lastread");
  ASSERT_EQ(b.size(), 18002u);
  size_t nonzero = 0;
  for (size_t i = 0; i < 18000; ++i) nonzero += b[i] != 0;
  EXPECT_EQ(nonzero, 0u);
  EXPECT_EQ(fixtures::ReadLastReadEntry(dir_, 9000), 77);
  // A negative user number has no entry: nothing is read or written.
  WriteLastRead(fs_, dir_, -1, 5);
  EXPECT_EQ(ReadLastRead(fs_, dir_, -1), 0);
  EXPECT_EQ(fixtures::ReadFile(dir_ + "/lastread").size(), 18002u);
}

}  // namespace
}  // namespace fido
