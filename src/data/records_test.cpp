// The record codecs read what the host's files hold, byte for byte, and never
// read past a field or a record.
#include <gtest/gtest.h>

#include "data/area_record.h"
#include "data/config.h"
#include "data/file_board.h"
#include "data/message_board.h"
#include "data/user_record.h"
#include "fixtures/host_files.h"

namespace {

using fixtures::Bytes;

// The first byte is the exponent, biased so that 0x81 stands for 2^0, and the last byte carries
// the sign in its top bit above the highest seven fraction bits, with a leading 1 implied. For
// 0x8B and 0x1A that gives 2^10 * (1 + 26/128) = 1232; setting 0x40 in the byte below adds
// 64/32768 * 1024 = 2, hence 1234.
TEST(Real48, DecodesAndEncodesTheHostsReals) {
  struct Case {
    Bytes bytes;
    double value;
  };
  const Case cases[] = {
      {{0x00, 0, 0, 0, 0, 0}, 0.0},       {{0x81, 0, 0, 0, 0, 0}, 1.0},
      {{0x80, 0, 0, 0, 0, 0}, 0.5},       {{0x82, 0, 0, 0, 0, 0}, 2.0},
      {{0x82, 0, 0, 0, 0, 0xF0}, -3.75},  // sign bit + fraction .875 at 2^1
      {{0x8B, 0, 0, 0, 0, 0x1A}, 1232.0}, {{0x8B, 0, 0, 0, 0x40, 0x1A}, 1234.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The comparison is exact on purpose: the case values are short binary fractions, so neither
    // the 48-bit form nor a double rounds them.
    EXPECT_EQ(data::DecodeReal48(c.bytes.data()), c.value);
    // Filled with 9 so that a byte the encoder fails to write shows up, even where the expected
    // byte is 0.
    uint8_t out[6] = {9, 9, 9, 9, 9, 9};
    data::EncodeReal48(out, c.value);
    EXPECT_EQ(Bytes(out, out + 6), c.bytes);
    // The fixtures have an encoder of their own. Holding it to the same literal bytes keeps a
    // mistake shared by both encoders from passing unnoticed.
    Bytes fixture(6, 0);
    fixtures::PutReal48(fixture, 0, c.value);
    EXPECT_EQ(fixture, c.bytes);
  }
  // An exponent byte of 0 is 0 whatever the mantissa holds.
  const uint8_t zero[6] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(data::DecodeReal48(zero), 0.0);
}

TEST(UserRecord, DecodesEveryFieldAtItsOffset) {
  data::UserRecord u;
  u.Handle = "Hacker";
  u.FullName = "John Doe";
  u.FromText1 = "North";
  // The top bit is set and the two bytes differ, so a signed read or a swapped byte order would
  // fail.
  u.LastCallDate = 0xBB63;
  u.FromText2 = "South";
  u.UploadK = 0.5;
  u.DownloadK = 2048;
  // The negative counters and the 65535 below pin the signedness of their fields: 65535 read as
  // signed would come back as -1, and -2 read as unsigned as 65534.
  u.UserNumber = -2;
  u.PrivatePosts = 65535;
  u.PublicPosts = 7;
  u.FeedbackPosts = 3;
  u.Calls = -1;
  u.Uploads = 12;
  u.Downloads = 300;
  u.FileLevel = 20;
  u.CallsToday = 4;
  u.FlagLetters = 0;
  u.Colours = {1, 2, 3, 4, 5, 6, 7, 8, 9, 158};
  // The letters are patched in as raw bytes at 509 instead of going through FlagLetters, which
  // pins the byte order: the fourth byte holds bits 24 to 31, so 04h there is bit 26.
  Bytes r = fixtures::UserLstRecord(u, {{509, {0x02, 0x00, 0x00, 0x04}}});
  ASSERT_EQ(r.size(), data::kUserRecordLength);

  const data::UserRecord d = data::UserRecord::DecodeFrom(r.data());
  EXPECT_EQ(d.Handle, "Hacker");
  EXPECT_EQ(d.FullName, "John Doe");
  EXPECT_EQ(d.FromText1, "North");
  EXPECT_EQ(d.LastCallDate, 0xBB63);
  EXPECT_EQ(d.FromText2, "South");
  EXPECT_EQ(d.UploadK, 0.5);
  EXPECT_EQ(d.DownloadK, 2048);
  EXPECT_EQ(d.UserNumber, -2);
  EXPECT_EQ(d.PrivatePosts, 65535);
  EXPECT_EQ(d.PublicPosts, 7);
  EXPECT_EQ(d.FeedbackPosts, 3);
  EXPECT_EQ(d.Calls, -1);
  EXPECT_EQ(d.Uploads, 12);
  EXPECT_EQ(d.Downloads, 300);
  EXPECT_EQ(d.FileLevel, 20);
  EXPECT_EQ(d.CallsToday, 4);
  EXPECT_EQ(d.Colours, u.Colours);
  // Bytes 02h 00h 00h 04h: bit 1 (A) and bit 26 (Z).
  for (char c = '@'; c <= 'Z'; ++c) EXPECT_EQ(d.HasFlag(c), c == 'A' || c == 'Z') << c;

  // Encoding into a copy gives back the same bytes.
  Bytes again = r;
  // The target starts as a copy of the whole record, so the comparison also catches a write to
  // bytes that belong to no field.
  d.EncodeInto(again.data());
  EXPECT_EQ(again, r);
}

// The filler matters too: 'x' is 120, so length bytes this test does not set are also larger than
// a 36-character field.
TEST(UserRecord, LengthBytesLargerThanTheirFieldsStayInside) {
  Bytes r(data::kUserRecordLength, 'x');
  r[0] = 200;    // Handle, string[36]
  // One more than the field holds, the smallest length that has to be cut.
  r[37] = 37;    // FullName, string[36]
  r[74] = 255;   // FromText1, room up to 198
  r[232] = 255;  // FromText2, room up to 452
  const data::UserRecord d = data::UserRecord::DecodeFrom(r.data());
  EXPECT_EQ(d.Handle.size(), 36u);
  EXPECT_EQ(d.FullName.size(), 36u);
  // The text starts one byte after its length byte, at 75, and must stop before the date at 198:
  // 198 - 75 = 123, the value of kFromText1Capacity. FromText2 follows the same rule with 452 -
  // 233 = 219.
  EXPECT_EQ(d.FromText1.size(), 198u - 75u);
  EXPECT_EQ(d.FromText2.size(), 452u - 233u);
}

TEST(AreaRecord, DecodesTheFixtureAndEncodesOnlyWhatItOwns) {
  data::AreaRecord a;
  // The literal is split because a hex escape takes in as many hex digits as follow it; written in
  // one piece, the 5 would become part of the escape.
  a.Name =
      "\x03"
      "5Local";
  a.Kind = 2;
  a.BaseType = 1;
  a.Origin = "The origin";
  a.HostText1 = "one";
  a.Address = "2:280/1.5@fidonet";
  // Above 127, as is WriteLevel below, so a byte field read as signed would come back negative.
  a.Board = 200;
  a.Path = "C:\\MSGS\\LOCAL\\";
  a.ReadFlag = 'B';
  a.ReadLevel = 10;
  a.WriteFlag = 'Z';
  a.WriteLevel = 250;
  a.HostText2 = "sixteen chars!!!";
  a.Group = 7;
  a.HostText3 = "three";
  a.HostText4 = "four";
  const Bytes r = fixtures::VeltorDatRecord(a);
  // Stops the test here on a wrong size, since the decoder gets a bare pointer and cannot tell
  // where the buffer ends.
  ASSERT_EQ(r.size(), data::AreaRecord::kEncodedLength);
  const data::AreaRecord d = data::AreaRecord::DecodeFrom(r.data());
  EXPECT_EQ(d.Name, a.Name);
  EXPECT_EQ(d.Kind, 2);
  EXPECT_EQ(d.BaseType, 1);
  EXPECT_EQ(d.Origin, a.Origin);
  EXPECT_EQ(d.HostText1, "one");
  EXPECT_EQ(d.Address, a.Address);
  EXPECT_EQ(d.Board, 200);
  EXPECT_EQ(d.Path, a.Path);
  EXPECT_EQ(d.ReadFlag, 'B');
  EXPECT_EQ(d.ReadLevel, 10);
  EXPECT_EQ(d.WriteFlag, 'Z');
  EXPECT_EQ(d.WriteLevel, 250);
  EXPECT_EQ(d.HostText2, a.HostText2);
  EXPECT_EQ(d.Group, 7);
  EXPECT_EQ(d.HostText3, "three");
  EXPECT_EQ(d.HostText4, "four");
  // These two read one field straight from the raw record, so they have to agree with the offsets
  // DecodeFrom uses.
  EXPECT_EQ(data::AreaRecord::BoardIn(r.data()), 200);
  EXPECT_EQ(data::AreaRecord::PathIn(r.data()), a.Path);

  // Over a buffer of 0xEE: a shorter name leaves the bytes after it alone.
  Bytes buffer(652, 0xEE);
  data::AreaRecord shortname;
  shortname.Name = "ab";
  shortname.EncodeInto(buffer.data());
  // The length 2 goes to byte 0 and the text to bytes 1 and 2, which makes byte 3 the first that
  // must keep its 0xEE.
  EXPECT_EQ(buffer[0], 2);
  EXPECT_EQ(buffer[3], 0xEE);
  // Fields left at their defaults are still written: this byte held 0xEE before the call.
  EXPECT_EQ(buffer[65], 0);
}

TEST(HostBoards, DecodeTheirFieldsAndClampSizelessTexts) {
  fixtures::Board b;
  b.name = "Board";
  b.kind = 3;
  b.base_type = 2;
  b.board = 9;
  b.path = "D:\\HUD";
  b.origin = "origin";
  b.read_flag = 'C';
  b.write_flag = 'D';
  b.read_level = 5;
  b.write_level = 6;
  b.text251 = "t1";
  b.own_address = 1;
  b.text319 = "t3";
  b.text390 = "t4";
  b.group = 4;
  b.zone = 1;
  b.net = 2;
  b.node = 3;
  b.point = 4;
  b.suffix = "@x";
  b.raw = {{209, {250}}};  // a length byte running far past the room before 251
  const Bytes r = fixtures::MboardsRecord(b);
  const data::MessageBoard d = data::MessageBoard::DecodeFrom(r.data());
  EXPECT_EQ(d.Name, "Board");
  EXPECT_EQ(d.Kind, 3);
  EXPECT_EQ(d.BaseType, 2);
  EXPECT_EQ(d.Board, 9);
  EXPECT_EQ(d.Path, "D:\\HUD");
  EXPECT_EQ(d.Origin, "origin");
  EXPECT_EQ(d.ReadFlag, 'C');
  EXPECT_EQ(d.WriteFlag, 'D');
  EXPECT_EQ(d.ReadLevel, 5);
  EXPECT_EQ(d.WriteLevel, 6);
  // The length byte at 209 claims 250, but the text runs from 210 and the next field starts at
  // 251, which leaves 41 characters.
  EXPECT_EQ(d.HostText2.size(), 41u);
  EXPECT_EQ(d.HostText1, "t1");
  EXPECT_EQ(d.OwnAddress, 1);
  EXPECT_EQ(d.HostText3, "t3");
  EXPECT_EQ(d.HostText4, "t4");
  EXPECT_EQ(d.Group, 4);
  EXPECT_EQ(data::AddressText(d.Zone, d.Net, d.Node, d.Point, d.AddressSuffix), "1:2/3.4@x");
  // A point of 0 is left out together with its dot, and an empty suffix adds nothing.
  EXPECT_EQ(data::AddressText(2, 500, 7, 0, ""), "2:500/7");

  fixtures::Status s;
  s.zone = 65535;
  s.net = 1;
  s.node = 2;
  s.suffix = ".org";
  // The longest text a one-byte length can state, so here nothing may be cut.
  s.origin = std::string(255, 'o');
  const Bytes sr = fixtures::StatusRecordBytes(s);
  const data::StatusRecord ds = data::StatusRecord::DecodeFrom(sr.data());
  EXPECT_EQ(ds.Zone, 65535);
  EXPECT_EQ(ds.Net, 1);
  EXPECT_EQ(ds.Node, 2);
  EXPECT_EQ(ds.Point, 0);
  EXPECT_EQ(ds.AddressSuffix, ".org");
  EXPECT_EQ(ds.Origin, s.origin);

  fixtures::FileArea fa{
      "\x03"
      "1Files",
      "@UPLOADS",
      "C:\\FILES",
      20,
      'Q',
      {}};
  // The record bytes are a temporary that is gone after this statement. The decoded board is read
  // below, so it must hold its own copies of the texts.
  const data::FileBoard fb = data::FileBoard::DecodeFrom(fixtures::FboardsRecord(fa).data());
  EXPECT_EQ(fb.AreaName, fa.area_name);
  EXPECT_EQ(fb.ListName, "@UPLOADS");
  EXPECT_EQ(fb.FileDir, "C:\\FILES");
  EXPECT_EQ(fb.AreaLevel, 20);
  EXPECT_EQ(fb.AreaFlag, 'Q');
  EXPECT_TRUE(fb.Skipped());

  fixtures::FileEntry fe{"FILE.ZIP", "A file", "11/03/93", 1, {{134, {200}}}};
  const data::FileListEntry e = data::FileListEntry::DecodeFrom(fixtures::DirRecord(fe).data());
  EXPECT_EQ(e.FileName, "FILE.ZIP");
  EXPECT_EQ(e.Description, "A file");
  // Only the first eight characters are known: the patched length byte of 200 is cut to the ten
  // the field holds, and the last two are whatever the record has there.
  EXPECT_EQ(e.UploadDate.substr(0, 8), "11/03/93");
  EXPECT_EQ(e.UploadDate.size(), 10u);  // never into ListFlags
  EXPECT_EQ(e.ListFlags, 1);
}

TEST(Config, ReadsTheDirectoriesAndTheHudsonCount) {
  struct Case {
    const char* text;
    const char* work;
    const char* user;
    const char* area;
    bool number;
    int16_t count;
    size_t bases;
  };
  // Lines one to three are the work, user and area directories, each given a backslash unless it
  // already ends in a slash of either kind; an empty line becomes a lone backslash. Line four is
  // the count: leading blanks and text after a blank are accepted, a blank or absent line is 0,
  // while "2x" and 99999, too large for int16_t, are no numbers. The bases are the lines that
  // really follow, so a count of 3 with one line gives one base. A 1Ah byte ends the text.
  const Case cases[] = {
      {"C:\\BBS\r\nC:\\BBS\\USERS\\\r\nD:\\DATA\r\n", "C:\\BBS\\", "C:\\BBS\\USERS\\", "D:\\DATA\\",
       true, 0, 0},
      {"\r\n/bbs/users/\r\nx\r\n 2\r\nC:\\H1\r\nC:\\H2\r\n", "\\", "/bbs/users/", "x\\", true, 2,
       2},
      {"a\nb\nc\n3 bases\nh1", "a\\", "b\\", "c\\", true, 3, 1},
      {"a\r\nb\r\nc", "a\\", "b\\", "c\\", true, 0, 0},
      {"a\rb\r\nc\r", "a\\", "b\\", "c\\", true, 0, 0},  // lone CRs end lines
      {"a\r\nb\r\nc\r\nx\r\n", "a\\", "b\\", "c\\", false, 0, 0},
      {"a\r\nb\r\nc\r\n2x\r\n", "a\\", "b\\", "c\\", false, 0, 0},
      {"a\r\nb\r\nc\r\n99999\r\n", "a\\", "b\\", "c\\", false, 0, 0},
      {"a\r\nb\r\nc\r\n-1\r\n", "a\\", "b\\", "c\\", true, -1, 0},
      {"a\r\nb\r\nc\r\n   \r\n", "a\\", "b\\", "c\\", true, 0, 0},
      {"a\r\nb\x1A\r\nc\r\nx\r\n", "a\\", "b\\", "\\", true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const data::ConfigText cfg = data::ParseConfig(c.text);
    EXPECT_EQ(cfg.paths.work_dir, c.work);
    EXPECT_EQ(cfg.paths.user_dir, c.user);
    EXPECT_EQ(cfg.paths.area_dir, c.area);
    EXPECT_EQ(cfg.count_is_number, c.number);
    // The count is compared only when line four was a number; its value after a bad line is left
    // open.
    if (c.number) {
      EXPECT_EQ(cfg.hudson_base_count, c.count);
    }
    EXPECT_EQ(cfg.hudson_bases.size(), c.bases);
  }
  // A line longer than 255 characters keeps its first 255.
  const data::ConfigText longline = data::ParseConfig(std::string(300, 'd') + "\r\nb\r\nc\r\n");
  // The backslash is added after the cut, so the result is 256 characters long.
  EXPECT_EQ(longline.paths.work_dir, std::string(255, 'd') + "\\");
}

}  // namespace
