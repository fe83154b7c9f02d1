// The Hudson base object: the bytes it writes, the messages it finds, the
// bases of other programs it reads, and a base left whole by every failing
// file step of a write.
#include "hudson/hudson_message_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/bbs_dir.h"
#include "fixtures/hudson_check.h"
#include "fixtures/hudson_files.h"
#include "platform/dos_error.h"
#include "platform/fault_file_system.h"
#include "platform/linux_file_system.h"

namespace hudson {
namespace {

using fixtures::HudsonMsg;
namespace fs = std::filesystem;

// The line end inside stored texts. Tests compare it with the last byte of a text file and strip
// it from expected texts before joining lines.
constexpr char kCR = 13;

// Reads a 16-bit value with its low byte first: the bytes 45 23 (hex) give 0x2345. Each char goes
// through uint8_t because a signed char of 0x80 or more would otherwise spread its sign bits over
// the high byte. The at() calls throw when the file is too short, so a missing field fails the
// test instead of reading stray memory.
uint16_t Word(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(offset)) |
                               (static_cast<uint8_t>(bytes.at(offset + 1)) << 8));
}

// A string[N] field's characters.
std::string PString(const std::string& bytes, size_t offset) {
  // The byte at the offset is the length and the characters follow it; whatever lies behind them
  // in the field is not returned. The header fields checked below abut this way: the time at 27
  // takes 1 + 5 bytes, so the date starts at 33, and with its 1 + 8 bytes the addressee starts at
  // 42.
  return bytes.substr(offset + 1, static_cast<uint8_t>(bytes.at(offset)));
}

std::string Problems(const std::string& dir, bool allow_partial = false) {
  fixtures::HudsonCheckOptions options;
  options.allow_partial_last_record = allow_partial;
  std::string all;
  for (const std::string& p : fixtures::CheckHudsonBase(fixtures::ReadHudsonBase(dir), options))
    all += p + "\n";
  return all;
}

// What a reply poster sets for a new message.
struct Post {
  // The kinds are those of SetMailType, so a default Post is echomail.
  int mail_type = 1;
  bool export_pending = false;
  // While this is false, Write does not call SetExportPending at all and the object's own default
  // for the mail type decides. That differs from calling it with false, which would switch off the
  // export of netmail.
  bool set_export = false;  // call SetExportPending(export_pending) at all
  std::string to = "John Doe";
  // Ends with a CR already, so the stored text is these six characters and nothing is added to
  // close it.
  std::string text = "Hello\r";
};

// Fixture for the tests: a directory of its own, a real file system, and helpers that build a base
// object, write a message and read it back. The test framework makes a new fixture for each test,
// so no base is carried from one test to the next. Tests that loop over cases make a further
// directory per case for the same reason.
class HudsonBaseTest : public ::testing::Test {
 protected:
  // The location SetMsgPath takes for a board of the test's base.
  std::string Location(int board = 1) const {
    // Pads the board to the three digits SetMsgPath expects: 1 becomes "001" and 17 becomes "017".
    // A number of four digits would make the subtraction wrap around and the string constructor
    // throw.
    std::string digits = std::to_string(board);
    return std::string(3 - digits.size(), '0') + digits + dir_.path() + "/";
  }
  // The object has its path set but is not opened. Last-read pointers and message counts are used
  // in that state below; writing needs OpenBase first.
  std::unique_ptr<HudsonMessageBase> Base(int board = 1) { return BaseOn(fs_, board); }
  // The object keeps a reference to the file system, so the one passed in must outlive the
  // returned pointer.
  std::unique_ptr<HudsonMessageBase> BaseOn(platform::FileSystem& fs, int board = 1) {
    auto base = std::make_unique<HudsonMessageBase>(fs);
    base->SetMsgPath(Location(board));
    return base;
  }
  // Fills and stores one message on a base the caller has opened, and returns WriteMsg's code
  // without closing. The mail type is set before StartNewMessage, and the export choice after it,
  // so that it concerns the new message. Being static and taking the object, it also serves bases
  // that run on a fault file system.
  static uint16_t Write(HudsonMessageBase& base, const Post& post) {
    base.SetMailType(post.mail_type);
    base.StartNewMessage();
    base.SetFrom("Sysop");
    base.SetTo(post.to);
    base.SetSubj("Greetings");
    base.SetDate("07-26-89");
    base.SetTime("19:36:12");
    base.SetLocal(true);
    if (post.set_export) base.SetExportPending(post.export_pending);
    base.WriteText(post.text);
    return base.WriteMsg();
  }
  // Opens board `board`, writes one message, closes.
  uint16_t WriteOne(const Post& post, int board = 1) {
    // Works through an object of its own, so beside another open object it plays the part of a
    // second node. A failed open is returned at once; otherwise the result is that of the write.
    auto base = Base(board);
    uint16_t open = base->OpenBase();
    if (open != 0) return open;
    uint16_t rc = Write(*base, post);
    base->CloseBase();
    return rc;
  }
  std::string File(const std::string& name) const { return dir_.Read(name); }
  // Every line of the current message, through GetString.
  static std::vector<std::string> Lines(HudsonMessageBase& base, int width = 79) {
    // ReadHeader must have been called for the message. StartText goes back to the beginning, so a
    // message can be listed repeatedly. The limit of 1000 lines ends the loop if EndOfText should
    // never turn true.
    std::vector<std::string> lines;
    base.StartText();
    while (!base.EndOfText() && lines.size() < 1000) lines.push_back(base.GetString(width));
    return lines;
  }

  fixtures::BbsDir dir_;
  platform::LinuxFileSystem fs_;
};

TEST_F(HudsonBaseTest, OpenBaseCreatesAnEmptyBaseInLowerCaseNames) {
  auto base = Base();
  ASSERT_EQ(base->OpenBase(), 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename());
  // A directory listing comes in no fixed order, so it is sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"msghdr.bbs", "msgidx.bbs", "msginfo.bbs",
                                             "msgtoidx.bbs", "msgtxt.bbs"}));
  std::string info = File("msginfo.bbs");
  // Three words and one word for each of 200 boards: 6 + 2 * 200 = 406 bytes. After LowestNumber
  // the remaining 404 are zero in an empty base.
  ASSERT_EQ(info.size(), 406u);
  EXPECT_EQ(Word(info, 0), 1);  // LowestNumber
  EXPECT_EQ(info.substr(2), std::string(404, '\0'));
  for (const char* name : {"msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"})
    EXPECT_EQ(File(name), "") << name;
  EXPECT_EQ(Problems(dir_.path()), "");

  // The first message: number 1, text block 0, header record 0.
  ASSERT_EQ(Write(*base, Post{}), 0);
  EXPECT_EQ(base->GetMsgNum(), 1);
  // Locations count records from 0 while message numbers start at 1, so the first message has
  // number 1 at location 0.
  EXPECT_EQ(base->GetMsgLoc(), 0);
  EXPECT_EQ(Word(File("msghdr.bbs"), 8), 0);  // StartBlock
  EXPECT_EQ(base->CloseBase(), 0);
  EXPECT_EQ(Problems(dir_.path()), "");
}

TEST_F(HudsonBaseTest, EchomailWaitingForExportByteForByte) {
  Post post;
  post.set_export = true;
  post.export_pending = true;
  // Board 17 makes the board byte and the per-board counter differ from the message number, so a
  // mix-up of the fields would show.
  ASSERT_EQ(WriteOne(post, 17), 0);

  const std::string hdr = File("msghdr.bbs");
  // One header record is 187 bytes. The subject is its last field: it starts at 114 and takes 1 +
  // 72 bytes, which ends at 187.
  ASSERT_EQ(hdr.size(), 187u);
  EXPECT_EQ(Word(hdr, 0), 1);   // Number
  EXPECT_EQ(Word(hdr, 6), 0);   // TimesRead
  EXPECT_EQ(Word(hdr, 8), 0);   // StartBlock
  EXPECT_EQ(Word(hdr, 10), 1);  // BlockCount
  EXPECT_EQ(static_cast<uint8_t>(hdr[24]), kAttrEchoExportPending | kAttrLocal);
  EXPECT_EQ(hdr[26], 17);  // Board
  // Write sets "19:36:12", but the field holds five characters, so the seconds are dropped.
  EXPECT_EQ(PString(hdr, 27), "19:36");
  EXPECT_EQ(PString(hdr, 33), "07-26-89");
  EXPECT_EQ(PString(hdr, 42), "John Doe");
  EXPECT_EQ(PString(hdr, 78), "Sysop");
  EXPECT_EQ(PString(hdr, 114), "Greetings");

  const std::string txt = File("msgtxt.bbs");
  // A block is one length byte and 255 characters, written at its full 256 bytes even for a short
  // text.
  ASSERT_EQ(txt.size(), 256u);
  // The length byte 6 counts the five letters and the CR.
  EXPECT_EQ(txt.substr(0, 7), std::string("\x06Hello\r"));
  // An index record is three bytes: the number, low byte first, then the board (0x11 is 17). The
  // explicit length is needed because the literal contains a NUL, at which a plain string would
  // end.
  EXPECT_EQ(File("msgidx.bbs"), std::string("\x01\x00\x11", 3));
  EXPECT_EQ(PString(File("msgtoidx.bbs"), 0), "John Doe");
  EXPECT_EQ(File("echomail.bbs"), std::string("\0\0", 2));  // header record 0
  EXPECT_FALSE(dir_.Exists("netmail.bbs"));

  const std::string info = File("msginfo.bbs");
  EXPECT_EQ(Word(info, 2), 1);           // HighestNumber
  EXPECT_EQ(Word(info, 4), 1);           // ActiveCount
  // Board b has its counter at 6 + 2 * (b - 1), so board 17 is at byte 38. The next check looks at
  // board 16 beside it and would catch a count that is off by one board.
  EXPECT_EQ(Word(info, 6 + 2 * 16), 1);  // BoardActive of board 17
  EXPECT_EQ(Word(info, 6 + 2 * 15), 0);

  // Without export pending: bit 5 clear, the list untouched.
  ASSERT_EQ(WriteOne(Post{}, 17), 0);
  // The attribute byte of the second header lies at 187 + 24 = 211.
  EXPECT_EQ(static_cast<uint8_t>(File("msghdr.bbs")[187 + 24]), kAttrLocal);
  EXPECT_EQ(File("echomail.bbs"), std::string("\0\0", 2));
  // A second pending one is listed after the first.
  ASSERT_EQ(WriteOne(post, 17), 0);
  // The third message is header record 2. The second one, record 1, was not pending and so has no
  // entry between the two.
  EXPECT_EQ(File("echomail.bbs"), std::string("\0\0\2\0", 4));
  EXPECT_EQ(Problems(dir_.path()), "");
}

// Netmail waits for export only when the writer says so: neither the mail
// type nor a new message marks it by itself.
TEST_F(HudsonBaseTest, NetmailIsListedForExportOnlyWhenAsked) {
  auto base = Base(3);
  ASSERT_EQ(base->OpenBase(), 0);
  base->SetMailType(2);
  base->StartNewMessage();
  base->SetDest({2, 250, 10, 4});
  base->SetOrig({1, 234, 56, 0});
  base->SetTo("Jane Roe");
  base->WriteLine("Quiet");
  ASSERT_EQ(base->WriteMsg(), 0);

  std::string hdr = File("msghdr.bbs");
  EXPECT_EQ(static_cast<uint8_t>(hdr[24]), kAttrNetmail);
  EXPECT_EQ(Word(hdr, 12), 250);  // DestNet
  EXPECT_EQ(Word(hdr, 14), 10);   // DestNode
  EXPECT_EQ(Word(hdr, 16), 234);  // OrigNet
  EXPECT_EQ(Word(hdr, 18), 56);   // OrigNode
  EXPECT_EQ(hdr[20], 2);          // DestZone
  EXPECT_EQ(hdr[21], 1);          // OrigZone
  EXPECT_EQ(File("msgtxt.bbs").substr(0, 15), std::string("\x0e\x01TOPT 4\rQuiet\r"));
  EXPECT_FALSE(dir_.Exists("netmail.bbs"));
  EXPECT_FALSE(dir_.Exists("echomail.bbs"));

  // Asked for: the pending bit and an entry.
  base->StartNewMessage();
  base->SetExportPending(true);
  base->WriteLine("Ping");
  ASSERT_EQ(base->WriteMsg(), 0);
  hdr = File("msghdr.bbs");
  EXPECT_EQ(static_cast<uint8_t>(hdr[187 + 24]), kAttrNetmail | kAttrNetExportPending);
  EXPECT_EQ(File("netmail.bbs"), std::string("\1\0", 2));

  // The mail type set after StartNewMessage marks nothing either.
  base->SetMailType(0);
  base->StartNewMessage();
  base->SetMailType(2);
  base->WriteLine("Later");
  ASSERT_EQ(base->WriteMsg(), 0);
  EXPECT_EQ(static_cast<uint8_t>(File("msghdr.bbs")[2 * 187 + 24]), kAttrNetmail);
  EXPECT_EQ(File("netmail.bbs"), std::string("\1\0", 2));
  base->CloseBase();
  EXPECT_EQ(Problems(dir_.path()), "");
}

// Each case asks for or declines export under one mail type and checks the stored attribute byte
// and which export list exists. Local mail that asks for export must end up with neither a pending
// bit nor a list.
TEST_F(HudsonBaseTest, AttributesByMailType) {
  // Bits a caller set by hand that belong to another mail type are cleared.
  struct Case {
    int mail_type;
    bool export_pending;
    uint8_t want;
    // Only null or not null matters here: the test asks whether the list exists and does not
    // compare its bytes. As C strings these literals would read as empty anyway, since their first
    // byte is a NUL.
    const char* echomail;
    const char* netmail;
  } cases[] = {
      {0, true, kAttrLocal, nullptr, nullptr},
      {1, false, kAttrLocal, nullptr, nullptr},
      {1, true, kAttrLocal | kAttrEchoExportPending, "\0\0", nullptr},
      {2, false, kAttrLocal | kAttrNetmail, nullptr, nullptr},
      {2, true, kAttrLocal | kAttrNetmail | kAttrNetExportPending, nullptr, "\0\0"},
  };
  for (const Case& c : cases) {
    fixtures::BbsDir dir;
    HudsonMessageBase base(fs_);
    base.SetMsgPath("001" + dir.path());
    ASSERT_EQ(base.OpenBase(), 0);
    base.SetMailType(c.mail_type);
    base.StartNewMessage();
    base.SetLocal(true);
    base.SetExportPending(c.export_pending);
    // No text has been written; the message is still stored.
    ASSERT_EQ(base.WriteMsg(), 0);
    base.CloseBase();
    EXPECT_EQ(static_cast<uint8_t>(dir.Read("msghdr.bbs")[24]), c.want) << c.mail_type;
    EXPECT_EQ(dir.Exists("echomail.bbs"), c.echomail != nullptr) << c.mail_type;
    EXPECT_EQ(dir.Exists("netmail.bbs"), c.netmail != nullptr) << c.mail_type;
  }
}

// SetMailType is left out on purpose of the check: a new object must already be set to echomail,
// or no pending bit and no ECHOMAIL.BBS entry would appear. SetLocal is left out too, so the
// pending bit stands alone in the byte.
TEST_F(HudsonBaseTest, AFreshObjectWritesEchomail) {
  auto base = Base();
  ASSERT_EQ(base->OpenBase(), 0);
  base->StartNewMessage();
  base->SetExportPending(true);
  base->WriteLine("x");
  ASSERT_EQ(base->WriteMsg(), 0);
  EXPECT_EQ(static_cast<uint8_t>(File("msghdr.bbs")[24]), kAttrEchoExportPending);
  EXPECT_EQ(File("echomail.bbs"), std::string("\0\0", 2));
}

// A stored text ends with a CR, which is added only where neither a CR nor a CR and LF ends it.
// 255 characters fill a block, so the added CR opens a second one; 254 characters and the CR fill
// one block exactly. An LF without a CR before it does not close the text, so "abc\n" gets a CR
// after the LF.
TEST_F(HudsonBaseTest, TextsInBlocksEndingWithOneCR) {
  struct Case {
    std::string text;
    std::vector<std::string> blocks;  // the used bytes of each block
  } cases[] = {
      {std::string(255, 'a'), {std::string(255, 'a'), "\r"}},
      {std::string(254, 'a'), {std::string(254, 'a') + "\r"}},
      {std::string(254, 'a') + "\r", {std::string(254, 'a') + "\r"}},
      {std::string(300, 'b') + "\r", {std::string(255, 'b'), std::string(45, 'b') + "\r"}},
      {"abc\r", {"abc\r"}},
      {"abc\r\n", {"abc\r\n"}},
      {"abc\n", {"abc\n\r"}},
      {"abc", {"abc\r"}},
      {"", {""}},  // no text: one empty block
  };
  for (const Case& c : cases) {
    fixtures::BbsDir dir;
    HudsonMessageBase base(fs_);
    base.SetMsgPath("001" + dir.path());
    ASSERT_EQ(base.OpenBase(), 0);
    base.StartNewMessage();
    base.WriteText(c.text);
    ASSERT_EQ(base.WriteMsg(), 0);
    base.CloseBase();
    const std::string txt = dir.Read("msgtxt.bbs");
    // Blocks are written whole, so the file size alone gives their number. The loop then compares
    // just the bytes that each length byte counts, and the header's BlockCount has to agree.
    ASSERT_EQ(txt.size(), 256 * c.blocks.size()) << c.text.size();
    for (size_t b = 0; b < c.blocks.size(); ++b) {
      const std::string block = txt.substr(256 * b, 256);
      EXPECT_EQ(block.substr(1, static_cast<uint8_t>(block[0])), c.blocks[b])
          << c.text.size() << " block " << b;
    }
    EXPECT_EQ(Word(dir.Read("msghdr.bbs"), 10), c.blocks.size());
  }
}

TEST_F(HudsonBaseTest, ATextBeyondTheBufferIsCutAndClosed) {
  auto base = Base();
  ASSERT_EQ(base->OpenBase(), 0);
  base->StartNewMessage();
  // 130 * 255 = 33,150 characters fit, and this text has 33,200. What does not fit is dropped
  // without an error, and the closing CR takes the last place in the buffer.
  base->WriteText(std::string(kTextBufferBlocks * 255 + 50, 'z'));
  ASSERT_EQ(base->WriteMsg(), 0);
  const std::string txt = File("msgtxt.bbs");
  ASSERT_EQ(txt.size(), 256 * kTextBufferBlocks);
  EXPECT_EQ(txt.back(), kCR);
  // The last block starts at byte 256 * 129 = 33,024. Its length of 255 shows that it was filled
  // to the end.
  EXPECT_EQ(static_cast<uint8_t>(txt[256 * (kTextBufferBlocks - 1)]), 255);
}

TEST_F(HudsonBaseTest, ReadingLinesAcrossBlocks) {
  // Words that run over the block boundary at 255.
  std::string text;
  while (text.size() < 600) text += "word" + std::to_string(text.size()) + " ";
  // The first line has at least 600 characters without a CR, so it spans more than two blocks and
  // GetString has to wrap it several times at 79.
  text += "\rlast line\r";
  Post post;
  post.text = text;
  ASSERT_EQ(WriteOne(post), 0);
  auto base = Base();
  ASSERT_EQ(base->OpenBase(), 0);
  base->SeekFirst(1);
  ASSERT_TRUE(base->SeekFound());
  base->ReadHeader();
  base->StartText();
  // The block is the high word and the position the low word: 1 * 65536 + 1.
  EXPECT_EQ(base->GetTextPos(), 65537);  // block 1, position 1
  std::string joined;
  std::vector<std::string> lines = Lines(*base);
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 79u);
    joined += line;
  }
  // Every character comes back once, in order, without the CRs; the last CR
  // leaves one empty line.
  std::string want = text;
  want.erase(std::remove(want.begin(), want.end(), kCR), want.end());
  // A wrapped line keeps the blank it was broken at. If GetString dropped or repeated one at a
  // break or a block boundary, the joined lines would differ from the text.
  EXPECT_EQ(joined, want);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "last line");
  // Reading "last line" consumes its CR, but EndOfText is still false at that moment. The loop
  // therefore calls GetString once more and gets an empty line.
  EXPECT_EQ(lines.back(), "");

  // GetChar gives every byte, then NULs at the end.
  base->StartText();
  std::string chars;
  // EndOfText turns true only when GetChar finds nothing more, not with the last character. So it
  // is tested after each read and before the character is added; the NUL of the last read stays
  // out.
  for (char c = base->GetChar(); !base->EndOfText(); c = base->GetChar()) chars += c;
  EXPECT_EQ(chars, text);
  EXPECT_EQ(base->GetChar(), 0);
}

// In a Hudson text only CR ends a line: LF and the soft line end 0x8D are
// skipped, whether alone, after a CR or after a soft line end.
TEST_F(HudsonBaseTest, OnlyACarriageReturnEndsALine) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\r", {"one", "two", ""}},
      {"a soft \x8d\nbreak\r", {"a soft break", ""}},
      {"a lone\n line feed\r", {"a lone line feed", ""}},
      {"\nstarts with one\r", {"starts with one", ""}},
  };
  for (const Case& c : cases) {
    fixtures::BbsDir dir;
    std::vector<HudsonMsg> msgs(1);
    msgs[0].text = c.text;
    fixtures::WriteHudsonBase(dir.path(), msgs, true);
    HudsonMessageBase base(fs_);
    base.SetMsgPath("001" + dir.path());
    ASSERT_EQ(base.OpenBase(), 0);
    base.SetMsgLoc(0);
    base.ReadHeader();
    EXPECT_EQ(Lines(base), c.lines) << c.text;
  }
}

TEST_F(HudsonBaseTest, TheSeekExamples) {
  std::vector<HudsonMsg> msgs(3);
  msgs[0].board = 1;
  msgs[0].number = 3;
  msgs[1].board = 2;
  msgs[1].number = 5;
  msgs[2].board = 1;
  msgs[2].number = 7;
  fixtures::WriteHudsonBase(dir_.path(), msgs);
  auto base = Base(1);
  ASSERT_EQ(base->OpenBase(), 0);

  // Board 1 holds the numbers 3 and 7. Record 0 is below 4 and record 1 belongs to board 2, so the
  // search ends at record 2.
  base->SeekFirst(4);
  ASSERT_TRUE(base->SeekFound());
  base->ReadHeader();
  EXPECT_EQ(base->GetMsgNum(), 7);
  EXPECT_EQ(base->GetMsgLoc(), 2);
  base->SeekNext();
  EXPECT_FALSE(base->SeekFound());

  base->SeekFirst(1);
  ASSERT_TRUE(base->SeekFound());
  base->ReadHeader();
  EXPECT_EQ(base->GetMsgNum(), 3);
  base->SeekNext();
  base->ReadHeader();
  EXPECT_EQ(base->GetMsgNum(), 7);
  base->SeekPrior();
  ASSERT_TRUE(base->SeekFound());
  base->ReadHeader();
  EXPECT_EQ(base->GetMsgNum(), 3);
  base->SeekPrior();
  EXPECT_FALSE(base->SeekFound());

  // Numbers from 0 (a base whose LowestNumber is 0) and beyond any message.
  base->SeekFirst(0);
  ASSERT_TRUE(base->SeekFound());
  EXPECT_EQ(base->GetMsgLoc(), 0);
  base->SeekFirst(8);
  EXPECT_FALSE(base->SeekFound());
  // The low 16 bits of 65,539 are 3, a number that exists. Cutting the argument to 16 bits before
  // comparing would find that message.
  base->SeekFirst(65536 + 3);
  EXPECT_FALSE(base->SeekFound());
}

// Board 2 gets the 234 records divisible by 3, and the 34 divisible by 21 are deleted, which
// leaves 200 to find. The 700 records are read as chunks of 250, 250 and 200, so both directions
// cross two boundaries.
TEST_F(HudsonBaseTest, SeeksWalkTheIndexInChunksAndSkipDeletedMessages) {
  // 700 messages over the chunks of 250: every third on board 2, every
  // seventh of those deleted.
  std::vector<HudsonMsg> msgs(700);
  std::vector<int> want;
  for (int i = 0; i < 700; ++i) {
    msgs[i].board = i % 3 == 0 ? 2 : 1;
    msgs[i].deleted = i % 3 == 0 && i % 7 == 0;
    // The numbers count from 1 in record order, so record i carries number i + 1.
    if (msgs[i].board == 2 && !msgs[i].deleted) want.push_back(i + 1);
  }
  fixtures::WriteHudsonBase(dir_.path(), msgs);
  auto base = Base(2);
  ASSERT_EQ(base->OpenBase(), 0);
  std::vector<int> forward;
  for (base->SeekFirst(1); base->SeekFound(); base->SeekNext()) {
    base->ReadHeader();
    forward.push_back(base->GetMsgNum());
    EXPECT_EQ(base->GetMsgLoc(), base->GetMsgNum() - 1);
  }
  EXPECT_EQ(forward, want);
  // Back from the last one, over the chunk boundaries.
  base->SeekFirst(want.back());
  std::vector<int> backward;
  for (; base->SeekFound(); base->SeekPrior()) {
    base->ReadHeader();
    backward.push_back(base->GetMsgNum());
  }
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, want);
}

// A base of many messages for the seeks: three boards, numbers that jump
// here and there, a run of deleted messages longer than two chunks and
// others deleted on their own.
struct SeekBase {
  std::vector<HudsonMsg> msgs;
  std::vector<int> numbers;  // of each record

  explicit SeekBase(int count) : msgs(static_cast<size_t>(count)) {
    int number = 0;
    for (int i = 0; i < count; ++i) {
      HudsonMsg& m = msgs[static_cast<size_t>(i)];
      // The rise is 5 at records 0, 97, 194 and so on, and 1 elsewhere. The first number is thus
      // 5, and the numbers grow strictly while running ahead of the record positions, so a search
      // cannot compute a record from a number.
      number += i % 97 == 0 ? 5 : 1;
      m.number = static_cast<uint16_t>(number);
      // 7 leaves 1 when divided by 3, so this is 1 + i % 3: the boards take turns.
      m.board = static_cast<uint8_t>(1 + (i * 7) % 3);
      // The run from 1200 to 1899 is 700 records, more than two chunks of 250, so a chunk inside
      // it holds deleted records alone. Every thirteenth record is deleted as well, among live
      // ones.
      m.deleted = (i >= 1200 && i < 1900) || i % 13 == 0;
      numbers.push_back(number);
    }
  }
  // Record of the first message of `board` numbered `number` or above, as a
  // walk from the first record finds it; -1 when there is none.
  int First(int board, int number) const {
    for (size_t i = 0; i < msgs.size(); ++i) {
      if (!msgs[i].deleted && msgs[i].board == board && numbers[i] >= number) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  // The next (step 1) or previous (step -1) message of its board; -1 for none.
  int Step(int record, int step) const {
    for (int i = record + step; i >= 0 && i < static_cast<int>(msgs.size()); i += step) {
      const HudsonMsg& m = msgs[static_cast<size_t>(i)];
      if (!m.deleted && m.board == msgs[static_cast<size_t>(record)].board) return i;
    }
    return -1;
  }
};

TEST_F(HudsonBaseTest, SeekFirstFindsWhatAWalkFromTheFirstRecordFinds) {
  const SeekBase b(3000);
  fixtures::WriteHudsonBase(dir_.path(), b.msgs);
  for (int board = 1; board <= 3; ++board) {
    auto base = Base(board);
    ASSERT_EQ(base->OpenBase(), 0);
    // Every number, a few beyond the last, and the ones below the first.
    for (int number = -1; number <= b.numbers.back() + 2; number += board == 2 ? 1 : 7) {
      const int want = b.First(board, number);
      base->SeekFirst(number);
      ASSERT_EQ(base->SeekFound(), want >= 0) << board << " " << number;
      if (want < 0) {
        // Stands past the last record, as after walking them all.
        EXPECT_EQ(base->GetMsgLoc(), 3000) << number;
        continue;
      }
      ASSERT_EQ(base->GetMsgLoc(), want) << board << " " << number;
      base->ReadHeader();
      EXPECT_EQ(base->GetMsgNum(), b.numbers[static_cast<size_t>(want)]);
      // The seeks on from there, both ways.
      const int next = b.Step(want, 1);
      const int prior = b.Step(want, -1);
      base->SeekNext();
      ASSERT_EQ(base->SeekFound(), next >= 0) << board << " " << number;
      if (next >= 0) {
        EXPECT_EQ(base->GetMsgLoc(), next);
      }
      // SeekNext has moved the position on, so it is set back before the step the other way is
      // tried.
      base->SeekFirst(number);
      base->SeekPrior();
      ASSERT_EQ(base->SeekFound(), prior >= 0) << board << " " << number;
      if (prior >= 0) {
        EXPECT_EQ(base->GetMsgLoc(), prior);
      }
    }
    base->CloseBase();
  }
}

// Counts the reads of MSGIDX.BBS that one SeekFirst makes, taken from the log of the fault file
// system. No fault is set; the wrapper only records.
TEST_F(HudsonBaseTest, SeekFirstReadsAFewChunksOfALargeIndex) {
  const SeekBase b(20000);
  fixtures::WriteHudsonBase(dir_.path(), b.msgs);
  platform::FaultFileSystem faults(fs_);
  HudsonMessageBase base(faults);
  base.SetMsgPath("002" + dir_.path());
  ASSERT_EQ(base.OpenBase(), 0);
  // The records lie near the end, in the middle, just behind the long deleted run and in the
  // second chunk. Record 1950 is itself deleted and not on board 2, so First gives 1951 for its
  // number.
  for (int record : {19990, 10000, 1950, 400}) {
    const int number = b.numbers[static_cast<size_t>(record)];
    // Cleared right before the seek, so the reads of OpenBase and of earlier rounds are not
    // counted.
    faults.ClearLog();
    base.SeekFirst(number);
    ASSERT_TRUE(base.SeekFound());
    EXPECT_EQ(base.GetMsgLoc(), b.First(2, number));
    size_t index_reads = 0;
    for (const std::string& entry : faults.log()) {
      // rfind with position 0 tests whether the entry starts with "read ".
      if (entry.rfind("read ", 0) == 0 && entry.find("msgidx.bbs") != std::string::npos) {
        ++index_reads;
      }
    }
    // A walk from the first record reads 80 chunks for the last messages.
    EXPECT_GE(index_reads, 1u) << record;
    // 20,000 records are 80 chunks, and halving 80 takes about seven steps. So 12 leaves some room
    // and still fails a search that walks the chunks in turn.
    EXPECT_LE(index_reads, 12u) << record;
  }
  base.CloseBase();
}

// Numbers that do not grow with the record order (a base renumbered by
// another program): a seek whose probed start finds nothing walks the whole
// index.
TEST_F(HudsonBaseTest, SeekFirstFindsAMessageBeforeLowerNumbers) {
  std::vector<HudsonMsg> msgs(600);
  msgs[0].number = 1000;
  for (int i = 1; i < 600; ++i) msgs[i].number = static_cast<uint16_t>(i);
  fixtures::WriteHudsonBase(dir_.path(), msgs);
  auto base = Base();
  ASSERT_EQ(base->OpenBase(), 0);
  for (int number : {1000, 700}) {
    base->SeekFirst(number);
    ASSERT_TRUE(base->SeekFound()) << number;
    EXPECT_EQ(base->GetMsgLoc(), 0) << number;
    base->ReadHeader();
    EXPECT_EQ(base->GetMsgNum(), 1000) << number;
  }
  base->SeekFirst(1001);
  EXPECT_FALSE(base->SeekFound());
}

// The addressee index is read 100 records at a time, so the 260 messages take three chunks and the
// hits lie in the first and second. The third chunk holds a match only in a deleted message.
TEST_F(HudsonBaseTest, SeekingByAddresseeInChunks) {
  std::vector<HudsonMsg> msgs(260);
  for (int i = 0; i < 260; ++i) msgs[i].to = "Somebody";
  msgs[5].to = "JOHN DOE";
  msgs[150].to = "john doe";
  msgs[151].to = "john doe";
  msgs[151].received_marker = true;  // "* Received *": not found
  msgs[152].to = "Jane Roe";
  msgs[153].to = "Jane Roe";
  msgs[153].attributes = kAttrReceived;  // received, addressee kept: skipped
  msgs[259].to = "John Doe";
  msgs[259].deleted = true;  // "* Deleted *"
  msgs[7].to = "";
  fixtures::WriteHudsonBase(dir_.path(), msgs);
  auto base = Base();
  ASSERT_EQ(base->OpenBase(), 0);
  std::vector<int> found;
  // The names differ from the stored ones in case and in blanks around them, and must match all
  // the same. Both names are looked for in one walk, which gives the hits in record order.
  for (base->SeekFirstTo("  John Doe ", "jane roe"); base->SeekToFound(); base->SeekNextTo())
    found.push_back(base->GetMsgLoc());
  EXPECT_EQ(found, (std::vector<int>{5, 150, 152}));
  // An empty name looks for nothing.
  base->SeekFirstTo("", "");
  EXPECT_FALSE(base->SeekToFound());
}

TEST_F(HudsonBaseTest, RewriteHeaderMarksTheIndexEntries) {
  ASSERT_EQ(WriteOne(Post{}), 0);
  ASSERT_EQ(WriteOne(Post{}), 0);
  auto base = Base();
  ASSERT_EQ(base->OpenBase(), 0);
  // SetMsgLoc only names the record. ReadHeader loads it, and RewriteHeader then writes back the
  // header in memory with the changed bit.
  base->SetMsgLoc(1);
  base->ReadHeader();
  base->SetRcvd(true);
  base->RewriteHeader();
  // An addressee record is 1 + 35 bytes, so the second one starts at 36.
  EXPECT_EQ(PString(File("msgtoidx.bbs"), 36), "* Received *");
  EXPECT_TRUE(static_cast<uint8_t>(File("msghdr.bbs")[187 + 24]) & kAttrReceived);
  base->SeekFirstTo("John Doe", "");
  EXPECT_TRUE(base->SeekToFound());
  // Both messages were addressed to this name. Only record 0 is found because the other's index
  // entry no longer holds the name.
  EXPECT_EQ(base->GetMsgLoc(), 0);
  base->SeekNextTo();
  EXPECT_FALSE(base->SeekToFound());
  EXPECT_EQ(Problems(dir_.path()), "");
}

// Deletes record 1, one of two messages on board 4, and then deletes it again. The second call
// must succeed yet leave MSGINFO.BBS byte for byte as it was; otherwise the counts would fall
// below the messages present.
TEST_F(HudsonBaseTest, DeletingTwiceCountsOnce) {
  Post post;
  ASSERT_EQ(WriteOne(post, 4), 0);
  ASSERT_EQ(WriteOne(post, 4), 0);
  ASSERT_EQ(WriteOne(post, 5), 0);
  auto base = Base(4);
  ASSERT_EQ(base->OpenBase(), 0);
  base->SetMsgLoc(1);
  base->ReadHeader();
  ASSERT_EQ(base->DeleteMsg(), 0);
  const std::string once = File("msginfo.bbs");
  EXPECT_EQ(Word(once, 2), 3);          // HighestNumber stays
  EXPECT_EQ(Word(once, 4), 2);          // ActiveCount
  EXPECT_EQ(Word(once, 6 + 2 * 3), 1);  // board 4
  EXPECT_EQ(Word(once, 6 + 2 * 4), 1);  // board 5
  ASSERT_EQ(base->DeleteMsg(), 0);
  EXPECT_EQ(File("msginfo.bbs"), once);
  EXPECT_EQ(base->GetActiveCount(), 2);

  // The entry of record 1 starts at byte 3. Its number becomes 65,535 while its board stays 4.
  EXPECT_EQ(File("msgidx.bbs").substr(3, 3), std::string("\xff\xff\x04", 3));
  EXPECT_EQ(PString(File("msgtoidx.bbs"), 36), "* Deleted *");
  EXPECT_TRUE(static_cast<uint8_t>(File("msghdr.bbs")[187 + 24]) & kAttrDeleted);
  base->SeekFirst(1);
  // SeekFirst stands on record 0. The next record is deleted and the one after it is on board 5,
  // so nothing is left for board 4.
  base->SeekNext();
  EXPECT_FALSE(base->SeekFound());
  base->CloseBase();
  EXPECT_EQ(Problems(dir_.path()), "");
  // Counts over all boards: one message is left on board 4 and one on board 5. The object has not
  // been opened.
  EXPECT_EQ(Base(4)->CountMsgs(), 2);
}

// A writer killed half way through an append leaves part of a message; the
// next writer, under the lock, cuts it off and stores its own message after
// the last whole one.
TEST_F(HudsonBaseTest, AnAppendLeftHalfWayIsCutOffByTheNextWriter) {
  const fixtures::HudsonFiles sound = fixtures::HudsonBaseBytes(std::vector<HudsonMsg>(2));
  // The third message of a base of three, as far as a killed writer got.
  std::vector<HudsonMsg> three(3);
  const fixtures::HudsonFiles whole = fixtures::HudsonBaseBytes(three);
  struct Case {
    const char* what;
    size_t txt, hdr, toidx, idx;  // bytes of the third message written
    bool export_entry;
  } cases[] = {
      {"text blocks only", 256, 0, 0, 0, false},
      {"a block cut short", 100, 0, 0, 0, false},
      {"the header cut short", 256, 90, 0, 0, false},
      {"header, no addressee", 256, 187, 0, 0, false},
      {"addressee, no index", 256, 187, 36, 0, false},
      {"the index cut short", 256, 187, 36, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::BbsDir dir;
    fixtures::HudsonFiles files = sound;
    auto add = [](fixtures::Bytes& to, const fixtures::Bytes& from, size_t at, size_t n) {
      to.insert(to.end(), from.begin() + static_cast<long>(at),
                from.begin() + static_cast<long>(at + n));
    };
    add(files.txt, whole.txt, sound.txt.size(), c.txt);
    add(files.hdr, whole.hdr, sound.hdr.size(), c.hdr);
    add(files.toidx, whole.toidx, sound.toidx.size(), c.toidx);
    add(files.idx, whole.idx, sound.idx.size(), c.idx);
    fixtures::WriteHudsonFiles(dir.path(), files);
    fixtures::WriteHudsonExportList(
        dir.path(), "ECHOMAIL.BBS",
        c.export_entry ? std::vector<uint16_t>{0, 2} : std::vector<uint16_t>{0});
    HudsonMessageBase base(fs_);
    base.SetMsgPath("001" + dir.path());
    ASSERT_EQ(base.OpenBase(), 0);
    base.StartNewMessage();
    base.SetTo("Next Writer");
    base.WriteLine("Stored after the cut");
    ASSERT_EQ(base.WriteMsg(), 0);
    EXPECT_EQ(base.GetMsgNum(), 3);
    base.CloseBase();
    EXPECT_EQ(Problems(dir.path()), "");
    EXPECT_EQ(fixtures::ReadFile(fixtures::FindNoCase(dir.path(), "msghdr.bbs")).size(), 3u * 187);
    EXPECT_EQ(fixtures::ReadFile(fixtures::FindNoCase(dir.path(), "echomail.bbs")).size(), 2u);
  }
}

// The files of a folder: name, size and a hash of the bytes of each.
std::vector<std::string> Snapshot(const fixtures::BbsDir& dir) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string bytes = dir.Read(e.path().filename().string());
    files.push_back(e.path().filename().string() + " " + std::to_string(bytes.size()) + " " +
                    std::to_string(std::hash<std::string>{}(bytes)));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// What a reader does with a base changes none of its files and takes no lock,
// whatever another writer is appending this moment (or a killed one left):
// the records that do not make a whole message are the end of the data.
TEST_F(HudsonBaseTest, ReadingABaseTakesNoLockAndChangesNothing) {
  const fixtures::HudsonFiles three = fixtures::HudsonBaseBytes(std::vector<HudsonMsg>(3));
  const fixtures::HudsonFiles two = fixtures::HudsonBaseBytes(std::vector<HudsonMsg>(2));
  struct Case {
    const char* what;
    size_t hdr, toidx, idx;  // bytes of the third message there
    int messages;            // seen by the seeks
  } cases[] = {
      {"the third whole, not counted yet", 187, 36, 3, 3},
      {"the header cut short", 90, 0, 0, 2},
      {"header, no addressee", 187, 0, 0, 2},
      {"addressee, no index", 187, 36, 0, 2},
      {"the index cut short", 187, 36, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::BbsDir dir;
    fixtures::HudsonFiles files = three;
    files.info = two.info;
    files.hdr.resize(2 * 187 + c.hdr);
    files.toidx.resize(2 * 36 + c.toidx);
    files.idx.resize(2 * 3 + c.idx);
    fixtures::WriteHudsonFiles(dir.path(), files, true);
    fixtures::WriteHudsonLastRead(dir.path(), {{4}});
    const auto before = Snapshot(dir);

    platform::FaultFileSystem faults(fs_);
    HudsonMessageBase base(faults);
    base.SetMsgPath("001" + dir.path());
    ASSERT_EQ(base.OpenBase(), 0);
    int seen = 0;
    for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
      base.ReadHeader();
      Lines(base);
      ++seen;
    }
    EXPECT_EQ(seen, c.messages);
    EXPECT_EQ(base.GetLastRead(0), 4);
    base.CountMsgs();
    std::array<uint16_t, kBoardCount> highs{};
    base.GetBoardHighNums(&highs);
    EXPECT_EQ(base.CloseBase(), 0);

    EXPECT_EQ(Snapshot(dir), before);
    for (const std::string& entry : faults.log()) {
      for (const char* op : {"lock ", "write ", "truncate ", "create", "delete "}) {
        EXPECT_NE(entry.rfind(op, 0), 0u) << entry;
      }
    }
  }
}

// A whole message another program appended before it raised the counters is
// already there for every reader: the next writer counts it and stores its
// own after it, under the next number.
TEST_F(HudsonBaseTest, AWholeMessageBeyondTheCountersIsCountedNotCut) {
  std::vector<HudsonMsg> msgs(3);
  msgs[2].board = 7;
  msgs[2].text = "appended by another program\r";
  fixtures::HudsonFiles files = fixtures::HudsonBaseBytes(msgs);
  files.info = fixtures::HudsonBaseBytes(std::vector<HudsonMsg>(2)).info;
  fixtures::WriteHudsonFiles(dir_.path(), files, true);
  fixtures::WriteHudsonExportList(dir_.path(), "echomail.bbs", {0, 2});

  auto base = Base(1);
  ASSERT_EQ(base->OpenBase(), 0);
  Post post;
  post.set_export = true;
  post.export_pending = true;
  ASSERT_EQ(Write(*base, post), 0);
  EXPECT_EQ(base->GetMsgNum(), 4);
  EXPECT_EQ(base->GetMsgLoc(), 3);
  base->CloseBase();
  EXPECT_EQ(Problems(dir_.path()), "");
  EXPECT_EQ(File("msghdr.bbs").size(), 4u * 187);
  EXPECT_EQ(File("msgidx.bbs").substr(6), std::string("\x03\x00\x07\x04\x00\x01", 6));
  const std::string info = File("msginfo.bbs");
  EXPECT_EQ(Word(info, 2), 4);          // HighestNumber
  EXPECT_EQ(Word(info, 4), 4);          // ActiveCount
  EXPECT_EQ(Word(info, 6), 3);          // board 1
  EXPECT_EQ(Word(info, 6 + 2 * 6), 1);  // board 7
  EXPECT_EQ(File("echomail.bbs"), std::string("\0\0\2\0\3\0", 6));
  base = Base(7);
  ASSERT_EQ(base->OpenBase(), 0);
  base->SeekFirst(3);
  ASSERT_TRUE(base->SeekFound());
  base->ReadHeader();
  EXPECT_EQ(Lines(*base), (std::vector<std::string>{"appended by another program", ""}));
}

// Export entries for header records the base does not hold (a save killed
// after it cut its records back, before it cut its entry) go before the
// record is given out again: the new message is listed once, in its own list.
TEST_F(HudsonBaseTest, AStaleExportEntryIsCutBeforeItsRecordIsReused) {
  fixtures::WriteHudsonBase(dir_.path(), std::vector<HudsonMsg>(2), true);
  fixtures::WriteHudsonExportList(dir_.path(), "echomail.bbs", {0, 1, 2});
  fixtures::WriteHudsonExportList(dir_.path(), "netmail.bbs", {1, 2, 3});
  Post post;
  post.set_export = true;
  post.export_pending = true;
  ASSERT_EQ(WriteOne(post), 0);
  EXPECT_EQ(File("echomail.bbs"), std::string("\0\0\1\0\2\0", 6));
  EXPECT_EQ(File("netmail.bbs"), std::string("\1\0", 2));
  EXPECT_EQ(Problems(dir_.path()), "");
}

// A clock whose pauses pass at once and can act at a chosen one.
class ActingClock : public platform::FakeClock {
 public:
  void SleepMs(int ms) override {
    FakeClock::SleepMs(ms);
    if (++sleeps == at && action) action();
  }
  int sleeps = 0;
  int at = 0;
  std::function<void()> action;
};

// A base with a file missing is refused at once, without a pause and without
// the lock; only another node's creation under way (the files it has made so
// far, all empty, MSGINFO.BBS not yet among them) is waited for.
TEST_F(HudsonBaseTest, AMissingFileIsAnAnswerAtOnce) {
  struct Case {
    const char* what;
    std::vector<const char*> files;  // of an empty base
    bool with_messages;
  } cases[] = {
      {"only MSGINFO.BBS", {"msginfo.bbs"}, false},
      {"an empty base without MSGHDR.BBS",
       {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msgtxt.bbs"},
       false},
      {"an empty base without MSGTXT.BBS",
       {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs"},
       false},
      {"a base of messages without MSGHDR.BBS", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::BbsDir dir;
    if (c.with_messages) {
      fixtures::WriteHudsonBase(dir.path(), std::vector<HudsonMsg>(3), true);
      fs::remove(dir.Path("msghdr.bbs"));
    } else {
      const fixtures::HudsonFiles empty = fixtures::HudsonBaseBytes({});
      for (const char* name : c.files) {
        fixtures::WriteFile(dir.path(), name,
                            std::string(name) == "msginfo.bbs" ? empty.info : fixtures::Bytes{});
      }
    }
    const auto before = Snapshot(dir);
    ActingClock clock;
    platform::LinuxFileSystem real("", clock);
    platform::FaultFileSystem faults(real);
    HudsonMessageBase base(faults);
    base.SetMsgPath("001" + dir.path());
    EXPECT_EQ(base.OpenBase(), kInconsistentBase);
    EXPECT_EQ(clock.MonotonicMs(), 0);
    for (const std::string& entry : faults.log()) EXPECT_NE(entry.rfind("lock ", 0), 0u) << entry;
    EXPECT_EQ(Snapshot(dir), before);
  }

  // Another node has made the first two files of a new base; it makes the
  // rest during the third pause.
  fixtures::BbsDir dir;
  fixtures::WriteFile(dir.path(), "msgidx.bbs", fixtures::Bytes{});
  fixtures::WriteFile(dir.path(), "msgtoidx.bbs", fixtures::Bytes{});
  ActingClock clock;
  clock.at = 3;
  clock.action = [&] { fixtures::WriteHudsonBase(dir.path(), {}, true); };
  platform::LinuxFileSystem real("", clock);
  HudsonMessageBase base(real);
  base.SetMsgPath("001" + dir.path());
  EXPECT_EQ(base.OpenBase(), 0);
  EXPECT_EQ(clock.sleeps, 3);
}

// Each case changes or removes one file of a sound base of three messages. CheckBaseFiles must
// report 2, OpenBase must refuse, and a write on the unopened object must fail, all without
// creating a file that was missing.
TEST_F(HudsonBaseTest, InconsistentBasesAreRefusedAndLeftAlone) {
  const fixtures::HudsonFiles sound = fixtures::HudsonBaseBytes(std::vector<HudsonMsg>(3));
  struct Case {
    const char* what;
    std::function<void(fixtures::HudsonFiles&)> change;
    const char* missing;  // a file not written at all
  } cases[] = {
      {"MSGHDR.BBS missing", [](fixtures::HudsonFiles&) {}, "MSGHDR.BBS"},
      {"MSGINFO.BBS missing", [](fixtures::HudsonFiles&) {}, "MSGINFO.BBS"},
      {"MSGINFO.BBS of 405 bytes", [](fixtures::HudsonFiles& f) { f.info.resize(405); }, nullptr},
      {"MSGINFO.BBS of 407 bytes", [](fixtures::HudsonFiles& f) { f.info.resize(407); }, nullptr},
      // One index record short is what a writer ended before its last step
      // leaves (it is mended under the lock); two are not.
      {"MSGIDX.BBS two records short", [](fixtures::HudsonFiles& f) { f.idx.resize(3); }, nullptr},
      {"MSGTOIDX.BBS a record long",
       [](fixtures::HudsonFiles& f) { f.toidx.resize(f.toidx.size() + 36); }, nullptr},
  };
  for (const Case& c : cases) {
    fixtures::BbsDir dir;
    fixtures::HudsonFiles files = sound;
    c.change(files);
    fixtures::WriteHudsonFiles(dir.path(), files);
    if (c.missing) fs::remove(dir.Path(c.missing));
    std::vector<std::string> before;
    for (const auto& e : fs::directory_iterator(dir.path())) before.push_back(e.path().filename());
    HudsonMessageBase base(fs_);
    base.SetMsgPath("001" + dir.path());
    EXPECT_EQ(base.CheckBaseFiles(), 2) << c.what;
    EXPECT_EQ(base.OpenBase(), kInconsistentBase) << c.what;
    base.StartNewMessage();
    EXPECT_NE(base.WriteMsg(), 0) << c.what;
    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(dir.path())) after.push_back(e.path().filename());
    EXPECT_EQ(after.size(), before.size()) << c.what;  // nothing created
  }
  // The fixture's own directory has been unused so far, so it shows the two other results: 1 with
  // no file there, and 0 for a base of five files without messages.
  HudsonMessageBase base(fs_);
  base.SetMsgPath(Location());
  EXPECT_EQ(base.CheckBaseFiles(), 1);
  fixtures::WriteHudsonBase(dir_.path(), {});
  EXPECT_EQ(base.CheckBaseFiles(), 0);
}

// A reader opens the base as it is: records a writer is still appending (a
// partial last record, counts that do not agree) are no records to its reads,
// and nothing is made where there is no base.
TEST_F(HudsonBaseTest, OpenForReadingTakesTheBaseAsItIs) {
  fixtures::HudsonFiles files = fixtures::HudsonBaseBytes(std::vector<HudsonMsg>(3));
  files.hdr.resize(2 * MsgHeader::kEncodedLength + 100);
  fixtures::WriteHudsonFiles(dir_.path(), files);
  auto base = Base();
  EXPECT_EQ(base->OpenBase(), kInconsistentBase);
  ASSERT_EQ(base->OpenForReading(), 0);
  base->SetMsgLoc(1);
  base->ReadHeader();
  EXPECT_TRUE(base->HeaderLoaded());
  EXPECT_EQ(base->GetMsgNum(), 2);
  base->SetMsgLoc(2);  // cut inside its header
  base->ReadHeader();
  EXPECT_FALSE(base->HeaderLoaded());
  EXPECT_EQ(base->GetMsgNum(), 2);  // the header before it stays
  EXPECT_EQ(base->CloseBase(), 0);

  fixtures::BbsDir empty;
  HudsonMessageBase none(fs_);
  none.SetMsgPath("001" + empty.path());
  EXPECT_EQ(none.OpenForReading(), platform::kDosFileNotFound);
  EXPECT_TRUE(fs::is_empty(empty.path()));
}

TEST_F(HudsonBaseTest, BasesOfOtherProgramsReadCleanly) {
  // Upper-case names, LowestNumber 0, texts closed by a NUL, leftovers after
  // strings and in blocks.
  std::vector<HudsonMsg> msgs(2);
  msgs[0].text = "First line\rSecond\r";
  // Appended on its own because a NUL inside the literal would end it there.
  msgs[0].text += '\0';
  // 254 characters and the CR fill the first block, which pushes the NUL into a second one. That
  // block must not show up as text.
  msgs[1].text = std::string(254, 'x') + "\r";
  msgs[1].text += '\0';  // the NUL alone in the second block
  fixtures::HudsonBaseOptions options;
  options.lowest_number = 0;
  // Fills the unused bytes behind strings and texts. A reader that went beyond a length byte would
  // return Q's.
  options.fill = 'Q';
  fixtures::WriteHudsonBase(dir_.path(), msgs, options);

  auto base = Base();
  ASSERT_EQ(base->OpenBase(), 0);
  EXPECT_EQ(base->GetLowMsgNum(), 0);
  base->SeekFirst(base->GetLowMsgNum());
  ASSERT_TRUE(base->SeekFound());
  base->ReadHeader();
  EXPECT_EQ(base->GetTo(), "All");
  // The empty last line comes from the closing CR, as in any text. The NUL behind it adds neither
  // a character nor a line.
  EXPECT_EQ(Lines(*base), (std::vector<std::string>{"First line", "Second", ""}));
  base->SeekNext();
  base->ReadHeader();
  EXPECT_EQ(Lines(*base, 255), (std::vector<std::string>{std::string(254, 'x'), ""}));
  base->StartText();
  std::string chars;
  for (char c = base->GetChar(); !base->EndOfText(); c = base->GetChar()) chars += c;
  EXPECT_EQ(chars, std::string(254, 'x') + "\r");

  // A message written into it goes into the files as they are named.
  ASSERT_EQ(Write(*base, Post{}), 0);
  EXPECT_EQ(base->GetMsgNum(), 3);
  base->CloseBase();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // The list would hold ten names if the writer had made lower-case files beside the upper-case
  // ones.
  EXPECT_EQ(names, (std::vector<std::string>{"MSGHDR.BBS", "MSGIDX.BBS", "MSGINFO.BBS",
                                             "MSGTOIDX.BBS", "MSGTXT.BBS"}));
  EXPECT_EQ(Problems(dir_.path()), "");
}

TEST_F(HudsonBaseTest, AMessageHalfAppendedByAnotherNodeEndsTheFiles) {
  std::vector<HudsonMsg> msgs(2);
  msgs[0].text = "one\r";
  msgs[1].text = "two\r";
  fixtures::WriteHudsonBase(dir_.path(), msgs, true);
  // A third message under way: part of its header, addressee and index
  // records, none of its text.
  fixtures::AppendBytes(dir_.Path("msghdr.bbs"), fixtures::Bytes(100, 3));
  fixtures::AppendBytes(dir_.Path("msgtoidx.bbs"), fixtures::Bytes(20, 3));
  fixtures::AppendBytes(dir_.Path("msgidx.bbs"), fixtures::Bytes(2, 3));

  auto base = Base();
  ASSERT_EQ(base->OpenBase(), 0);
  // The file has 8 bytes, and 8 / 3 counts two whole records.
  EXPECT_EQ(base->IndexRecordCount(), 2);
  std::vector<int> numbers;
  for (base->SeekFirst(1); base->SeekFound(); base->SeekNext()) {
    base->ReadHeader();
    numbers.push_back(base->GetMsgNum());
  }
  EXPECT_EQ(numbers, (std::vector<int>{1, 2}));
  base->SeekFirstTo("All", "");
  int found = 0;
  for (; base->SeekToFound(); base->SeekNextTo()) ++found;
  EXPECT_EQ(found, 2);
  // The record past the end is not there: the header stays as it was.
  base->SetMsgLoc(2);
  base->ReadHeader();
  // The header in memory is the one read last in the loop above, that of number 2.
  EXPECT_EQ(base->GetMsgNum(), 2);
  std::array<uint16_t, kBoardCount> highs{};
  base->GetBoardHighNums(&highs);
  EXPECT_EQ(highs[0], 2);

  // The next writer appends over the half record (here the other node has
  // given up).
  ASSERT_EQ(Write(*base, Post{}), 0);
  // The new message takes record 2, the place where the half record began.
  EXPECT_EQ(base->GetMsgLoc(), 2);
  base->CloseBase();
  EXPECT_EQ(Problems(dir_.path()), "");
}

TEST_F(HudsonBaseTest, TextBlocksBeyondTheEndShowWhatThereIs) {
  std::vector<HudsonMsg> msgs(1);
  // 514 characters in three blocks of 255, 255 and 4.
  msgs[0].text = std::string(255, 'a') + std::string(255, 'b') + "end\r";
  fixtures::WriteHudsonBase(dir_.path(), msgs, true);
  // Another node's text cut after its first block.
  fs::resize_file(dir_.Path("msgtxt.bbs"), 256 + 100);
  auto base = Base();
  ASSERT_EQ(base->OpenBase(), 0);
  base->SetMsgLoc(0);
  base->ReadHeader();
  EXPECT_EQ(Lines(*base, 255), (std::vector<std::string>{std::string(255, 'a')}));
  // A text read before it leaves nothing behind.
  std::vector<HudsonMsg> two(2);
  // 701 characters take blocks 0 to 2, so the second text begins at block 3, just behind the cut
  // made below.
  two[0].text = std::string(700, 'c') + "\r";
  two[1].text = "d\r";
  fixtures::BbsDir other;
  fixtures::WriteHudsonBase(other.path(), two, true);
  fs::resize_file(other.Path("msgtxt.bbs"), 256 * 3);  // the second text's block gone
  HudsonMessageBase reader(fs_);
  reader.SetMsgPath("001" + other.path());
  ASSERT_EQ(reader.OpenBase(), 0);
  reader.SetMsgLoc(0);
  reader.ReadHeader();
  // 255, 255 and 190 characters, and the empty line after the CR.
  EXPECT_EQ(Lines(reader, 255).size(), 4u);
  reader.SetMsgLoc(1);
  reader.ReadHeader();
  // The reader's buffer still held the first text. If its blocks were not emptied when nothing can
  // be read, c's would appear here.
  EXPECT_EQ(Lines(reader, 255), (std::vector<std::string>{""}));
}

TEST_F(HudsonBaseTest, ALongDirectoryIsKeptWhole) {
  std::string deep = "a-directory-name-of-some-length/and-another-one-below-it";
  fs::create_directories(dir_.Path(deep));
  HudsonMessageBase base(fs_);
  base.SetMsgPath("002" + dir_.Path(deep));
  EXPECT_GT(base.Directory().size(), 50u);
  // The path is given without a separator at its end, and one is added. It is a backslash, yet the
  // files land in the nested directory, since the file system takes both kinds of separator.
  EXPECT_EQ(base.Directory(), dir_.Path(deep) + "\\");
  EXPECT_EQ(base.Board(), 2);
  ASSERT_EQ(base.OpenBase(), 0);
  EXPECT_TRUE(fs::exists(dir_.Path(deep + "/msginfo.bbs")));
}

// The last-read file is used without OpenBase and is created by the first SetLastRead. Records are
// found by user number from 0, 400 bytes each: one word for each of 200 boards.
TEST_F(HudsonBaseTest, LastReadRecords) {
  auto base = Base(5);
  EXPECT_EQ(base->GetLastRead(3), 0);  // no file
  base->SetLastRead(3, 0x12345);       // low 16 bits
  std::string file = File("lastread.bbs");
  // User 3 needs records 0 to 3, which is 4 * 400 bytes. The records of the users before are
  // filled with zeros.
  ASSERT_EQ(file.size(), 1600u);
  // User 3, board 5: 3 * 400 + 2 * 4 = byte 1208.
  EXPECT_EQ(Word(file, 3 * 400 + 2 * 4), 0x2345);
  EXPECT_EQ(file.substr(0, 1200), std::string(1200, '\0'));
  EXPECT_EQ(base->GetLastRead(3), 0x2345);
  EXPECT_EQ(base->GetLastRead(4), 0);  // beyond the end
  EXPECT_EQ(Base(6)->GetLastRead(3), 0);

  LastReadRecord record;
  base->ReadLastReadRecord(3, &record);
  EXPECT_EQ(record.BoardLastRead[4], 0x2345);
  // The record still holds user 3's values. A user beyond the end must overwrite them with zeros
  // and not leave them standing.
  base->ReadLastReadRecord(9, &record);
  EXPECT_EQ(record.BoardLastRead[4], 0);

  // A mixed-case file of another program is the one used.
  fixtures::BbsDir other;
  fixtures::WriteHudsonLastRead(other.path(), {{1, 2, 3}, {4, 5, 6}});
  HudsonMessageBase b3(fs_);
  b3.SetMsgPath("003" + other.path());
  EXPECT_EQ(b3.GetLastRead(1), 6);
  b3.SetLastRead(1, 60);
  b3.SetLastRead(2, 7);
  // User 2 was not in the file, so it grew from two records to three.
  EXPECT_EQ(other.Read("LastRead.Bbs").size(), 1200u);
  EXPECT_FALSE(other.Exists("lastread.bbs"));
  EXPECT_EQ(b3.GetLastRead(1), 60);
  EXPECT_EQ(b3.GetLastRead(2), 7);
  // The word for user 1 on board 1 keeps its 4: setting board 3 leaves the rest of the record
  // alone.
  EXPECT_EQ(Word(other.Read("LastRead.Bbs"), 400), 4);
  // Not a board: nothing read or written.
  HudsonMessageBase none(fs_);
  // A location without three digits gives board 0. With no board there is no word to use, so
  // setting does nothing and getting returns 0.
  none.SetMsgPath("xyz" + other.path());
  EXPECT_EQ(none.Board(), 0);
  none.SetLastRead(0, 9);
  EXPECT_EQ(none.GetLastRead(0), 0);
}

// Two nodes extending LastRead.Bbs at once: while one writes the record of a
// user beyond the end, another stores a nearer user's pointer. Each writes
// only its own record (within a record, only its board's word), so neither
// is lost.
TEST_F(HudsonBaseTest, ExtendingLastReadNeverWritesAnotherUsersRecord) {
  fixtures::WriteHudsonLastRead(dir_.path(), {{1, 2}});
  platform::FaultFileSystem node(fs_);
  node.When(platform::FsOp::kWrite, [&] { Base(2)->SetLastRead(2, 22); })
      .Matching("lastread")
      .Times(1);
  HudsonMessageBase base(node);
  base.SetMsgPath(Location(3));
  base.SetLastRead(4, 44);
  const std::string file = dir_.Read("LastRead.Bbs");
  ASSERT_EQ(file.size(), 2000u);
  EXPECT_EQ(Word(file, 2), 2);                               // user 0, board 2
  EXPECT_EQ(Word(file, 2 * 400 + 2), 22);                    // user 2, board 2
  EXPECT_EQ(Word(file, 4 * 400 + 4), 44);                    // user 4, board 3
  EXPECT_EQ(file.substr(400, 400), std::string(400, '\0'));  // user 1: the gap
  // A record there already: only the board's word is written.
  node.ClearLog();
  base.SetLastRead(2, 33);
  EXPECT_EQ(Word(dir_.Read("LastRead.Bbs"), 2 * 400 + 2), 22);
  EXPECT_EQ(Word(dir_.Read("LastRead.Bbs"), 2 * 400 + 4), 33);
  for (const std::string& entry : node.log()) {
    if (entry.rfind("write ", 0) == 0) {
      EXPECT_EQ(entry.substr(entry.rfind(' ')), " 2") << entry;
    }
  }
}

TEST_F(HudsonBaseTest, CountsAndHighNumbersByBoard) {
  std::vector<HudsonMsg> msgs(5);
  msgs[0].board = 1;
  msgs[1].board = 9;
  msgs[2].board = 1;
  msgs[3].board = 9;
  msgs[3].deleted = true;
  msgs[4].board = 200;
  fixtures::WriteHudsonBase(dir_.path(), msgs);
  auto base = Base();
  EXPECT_EQ(base->IndexRecordCount(), 5);
  EXPECT_EQ(base->CountMsgs(), 4);
  std::array<uint16_t, kBoardCount> highs{};
  base->GetBoardHighNums(&highs);
  EXPECT_EQ(highs[0], 3);
  // Number 4 is on board 9 too but deleted, so the board's highest is 2. GetHighMsgNum below still
  // gives 5, as it is the counter of the whole base.
  EXPECT_EQ(highs[8], 2);
  EXPECT_EQ(highs[199], 5);
  EXPECT_EQ(highs[1], 0);
  ASSERT_EQ(base->OpenBase(), 0);
  EXPECT_EQ(base->GetHighMsgNum(), 5);
  EXPECT_EQ(base->GetActiveCount(), 4);
  HudsonMessageBase unset(fs_);
  EXPECT_EQ(unset.IndexRecordCount(), 0);
  EXPECT_EQ(unset.CountMsgs(), 0);
}

TEST_F(HudsonBaseTest, HeaderFieldsAsStored) {
  auto base = Base();
  ASSERT_EQ(base->OpenBase(), 0);
  base->StartNewMessage();
  EXPECT_EQ(base->GetTo(), "* Blank *");
  EXPECT_EQ(base->GetDate(), "00-00-00");
  EXPECT_EQ(base->GetTime(), "00:00");
  base->SetDate("7/4/93");  // padded to 8, separators placed
  base->SetTime("9:05");    // padded to 5
  base->SetFrom(std::string(40, 'f'));
  base->SetSubj(std::string(80, 's'));
  base->SetReplyTo(0x10002);
  base->SetCost(12);
  base->SetCrash(true);
  base->SetFileReq(true);
  base->SetPriv(true);
  // "7/4/93" is filled with zeros in front to "007/4/93", and then the third and sixth characters
  // are replaced by dashes, which gives "00-/4-93".
  EXPECT_EQ(base->GetDate(), "00-/4-93");
  EXPECT_EQ(base->GetTime(), "09:05");
  // Longer values are cut to what the header fields hold: 35 characters for a name and 72 for a
  // subject.
  EXPECT_EQ(base->GetFrom().size(), 35u);
  EXPECT_EQ(base->GetSubj().size(), 72u);
  EXPECT_EQ(base->GetReplyTo(), 2);
  ASSERT_EQ(base->WriteMsg(), 0);
  base->SetMsgLoc(0);
  // Clears the header in memory, so that the values checked next can only have come from the file.
  base->StartNewMessage();
  base->ReadHeader();
  EXPECT_TRUE(base->IsCrash());
  EXPECT_TRUE(base->IsFileReq());
  EXPECT_TRUE(base->IsPriv());
  EXPECT_FALSE(base->IsSent());
  EXPECT_EQ(base->GetCost(), 12);
  EXPECT_EQ(base->GetBoard(), 1);
  // The network attributes have a byte of their own at 25. The private flag, set as well, is not
  // among them.
  EXPECT_EQ(static_cast<uint8_t>(File("msghdr.bbs")[25]), kNetCrash | kNetFileRequest);
}

// Every file step of a write, failed in turn: the base stays sound, the lock
// is given back, the caller hears of it, and nothing is counted.
TEST_F(HudsonBaseTest, AFailedStepOfWriteMsgLeavesTheBaseAsItWas) {
  struct Case {
    const char* what;
    platform::FsOp op;
    uint16_t code;
    const char* file;
    int after = 0;
    // Bytes that still reach the file before the write fails. 300 of the text's 512 leave one
    // whole block and 44 bytes of the next, which the roll-back has to cut off too.
    size_t partial = 0;
    bool list_exists = true;  // ECHOMAIL.BBS there before the write
  } cases[] = {
      {"text write", platform::FsOp::kWrite, platform::kDosDiskFull, "msgtxt"},
      {"text write cut short", platform::FsOp::kWrite, platform::kDosDiskFull, "msgtxt", 0, 300},
      {"header write", platform::FsOp::kWrite, platform::kDosDiskFull, "msghdr"},
      {"header write cut short", platform::FsOp::kWrite, platform::kDosDiskFull, "msghdr", 0, 90},
      {"addressee write", platform::FsOp::kWrite, platform::kDosDiskFull, "msgtoidx"},
      {"index write", platform::FsOp::kWrite, platform::kDosDiskFull, "msgidx", 0, 2},
      {"export list write", platform::FsOp::kWrite, platform::kDosDiskFull, "echomail"},
      {"counters write", platform::FsOp::kWrite, platform::kDosDiskFull, "msginfo"},
      {"counters write cut short", platform::FsOp::kWrite, 31, "msginfo", 0, 10},
      {"text commit", platform::FsOp::kCommit, 31, "msgtxt"},
      {"header commit", platform::FsOp::kCommit, 31, "msghdr"},
      {"addressee commit", platform::FsOp::kCommit, 31, "msgtoidx"},
      {"index commit", platform::FsOp::kCommit, 31, "msgidx"},
      {"export list commit", platform::FsOp::kCommit, 31, "echomail"},
      {"counters commit", platform::FsOp::kCommit, 31, "msginfo"},
      {"export list open", platform::FsOp::kOpen, platform::kDosAccessDenied, "echomail"},
      {"export list creation", platform::FsOp::kCreateNew, platform::kDosDiskFull, "echomail", 0, 0,
       false},
      {"export list close", platform::FsOp::kClose, 31, "echomail"},
      {"positioning", platform::FsOp::kSeek, 31, "msghdr"},
      {"lock held past the retries", platform::FsOp::kLock, platform::kDosLockViolation, "msginfo"},
      {"counters read under the lock", platform::FsOp::kRead, 31, "msginfo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::BbsDir dir;
    std::vector<HudsonMsg> msgs(2);
    msgs[1].board = 2;
    fixtures::WriteHudsonBase(dir.path(), msgs, true);
    if (c.list_exists) fixtures::WriteHudsonExportList(dir.path(), "echomail.bbs", {1});
    const std::string info_before = dir.Read("msginfo.bbs");

    // Declared before the file systems and the base that use it, so it is destroyed after them.
    platform::FakeClock clock;  // the lock's pauses pass at once
    platform::LinuxFileSystem real("", clock);
    platform::FaultFileSystem faults(real);
    HudsonMessageBase base(faults);
    base.SetMsgPath("001" + dir.path());
    ASSERT_EQ(base.OpenBase(), 0);
    // Set after OpenBase, so that the fault meets a step of the write and not the opening.
    faults.Fail(c.op, c.code).Matching(c.file).After(c.after).Partial(c.partial);
    Post post;
    post.set_export = true;
    post.export_pending = true;
    // 401 characters need two blocks, so a write cut short can end inside the second.
    post.text = std::string(400, 't') + "\r";
    EXPECT_NE(Write(base, post), 0);
    // Shows that the planned fault was really met and that the write did not fail for some other
    // reason.
    EXPECT_GT(faults.failures(), 0);
    EXPECT_EQ(base.GetHighMsgNum(), 2);
    EXPECT_TRUE(faults.HeldLocks().empty());
    // Closing comes before the checks on disk, and it must succeed even though the write before it
    // failed.
    EXPECT_EQ(base.CloseBase(), 0);
    EXPECT_EQ(Problems(dir.path()), "");
    EXPECT_EQ(dir.Read("msginfo.bbs"), info_before);
    EXPECT_EQ(dir.Read("msgidx.bbs").size(), 6u);
    EXPECT_EQ(dir.Read("msgtxt.bbs").size(), 2 * 256u);
    EXPECT_EQ(dir.Read("echomail.bbs"), c.list_exists ? std::string("\1\0", 2) : "");

    // The base takes the next message as if nothing had happened.
    faults.ClearFaults();
    ASSERT_EQ(base.OpenBase(), 0);
    ASSERT_EQ(Write(base, post), 0);
    EXPECT_EQ(base.GetMsgNum(), 3);
    base.CloseBase();
    EXPECT_EQ(Problems(dir.path()), "");
    // The next message becomes header record 2, the place that the cut-off one had. Its entry
    // stands behind the old one, or first where the list did not exist.
    EXPECT_EQ(dir.Read("echomail.bbs").substr(c.list_exists ? 2 : 0), std::string("\2\0", 2));
  }
}

TEST_F(HudsonBaseTest, AFullBaseTakesNoMessage) {
  struct Case {
    const char* what;
    std::function<void(const fixtures::BbsDir&)> fill;
  } cases[] = {
      {"65,281 text blocks",
       [](const fixtures::BbsDir& d) {
         fs::resize_file(d.Path("msgtxt.bbs"), 256ull * (kTextBlockLimit + 1));
       }},
      {"HighestNumber 65,534",
       [](const fixtures::BbsDir& d) {
         // 0xFFFE is 65,534. The next number would be 65,535, which is what index entries of
         // deleted messages hold, so it cannot be given to a message.
         std::string info = d.Read("msginfo.bbs");
         info[2] = static_cast<char>(0xFE);
         info[3] = static_cast<char>(0xFF);
         d.Write("msginfo.bbs", info);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::BbsDir dir;
    fixtures::WriteHudsonBase(dir.path(), std::vector<HudsonMsg>(1), true);
    c.fill(dir);
    const std::string info = dir.Read("msginfo.bbs");
    HudsonMessageBase base(fs_);
    base.SetMsgPath("001" + dir.path());
    ASSERT_EQ(base.OpenBase(), 0);
    EXPECT_EQ(Write(base, Post{}), kBaseFull);
    base.CloseBase();
    EXPECT_EQ(dir.Read("msginfo.bbs"), info);
    EXPECT_EQ(dir.Read("msghdr.bbs").size(), 187u);
  }
  // 65,280 blocks still take one more message.
  fixtures::WriteHudsonBase(dir_.path(), std::vector<HudsonMsg>(1), true);
  // Exactly at the limit, not above it, so the write is accepted. Block numbers count from 0, so
  // the new text starts at block 65,280, which still fits the 16-bit StartBlock.
  fs::resize_file(dir_.Path("msgtxt.bbs"), 256ull * kTextBlockLimit);
  auto base = Base();
  ASSERT_EQ(base->OpenBase(), 0);
  EXPECT_EQ(Write(*base, Post{}), 0);
  EXPECT_EQ(base->Header().StartBlock, kTextBlockLimit);
}

TEST_F(HudsonBaseTest, AFailedDeleteLeavesTheMessageAndItsCounts) {
  struct Case {
    const char* what;
    platform::FsOp op;
    const char* file;
  } cases[] = {
      {"header write", platform::FsOp::kWrite, "msghdr"},
      {"addressee write", platform::FsOp::kWrite, "msgtoidx"},
      {"index write", platform::FsOp::kWrite, "msgidx"},
      {"counters write", platform::FsOp::kWrite, "msginfo"},
      {"lock", platform::FsOp::kLock, "msginfo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::BbsDir dir;
    fixtures::WriteHudsonBase(dir.path(), std::vector<HudsonMsg>(2), true);
    const std::string before[] = {dir.Read("msghdr.bbs"), dir.Read("msgtoidx.bbs"),
                                  dir.Read("msgidx.bbs"), dir.Read("msginfo.bbs")};
    platform::FakeClock clock;
    platform::LinuxFileSystem real("", clock);
    platform::FaultFileSystem faults(real);
    HudsonMessageBase base(faults);
    base.SetMsgPath("001" + dir.path());
    ASSERT_EQ(base.OpenBase(), 0);
    base.SetMsgLoc(1);
    base.ReadHeader();
    // The restoring write after a failed one goes through.
    const uint16_t code =
        c.op == platform::FsOp::kLock ? platform::kDosLockViolation : platform::kDosDiskFull;
    // A failing write happens once, which lets the old record be written back. The lock has to
    // fail without end, because a single refusal would be overcome by a retry.
    faults.Fail(c.op, code).Matching(c.file).Times(c.op == platform::FsOp::kLock ? -1 : 1);
    EXPECT_NE(base.DeleteMsg(), 0);
    EXPECT_TRUE(faults.HeldLocks().empty());
    // The count in memory must go back as well, not only the one in the file.
    EXPECT_EQ(base.GetActiveCount(), 2);
    base.CloseBase();
    const std::string after[] = {dir.Read("msghdr.bbs"), dir.Read("msgtoidx.bbs"),
                                 dir.Read("msgidx.bbs"), dir.Read("msginfo.bbs")};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], before[i]) << i;
  }
}

TEST_F(HudsonBaseTest, TheLockCoversBytes406And407AndIsRetried) {
  platform::FakeClock clock;
  platform::LinuxFileSystem real("", clock);
  platform::FaultFileSystem faults(real);
  HudsonMessageBase base(faults);
  base.SetMsgPath("001" + dir_.path());
  ASSERT_EQ(base.OpenBase(), 0);
  // Three refusals and then success, so the fourth attempt gets the lock.
  faults.Fail(platform::FsOp::kLock, platform::kDosLockViolation).Times(3);
  faults.ClearLog();
  ASSERT_EQ(Write(base, Post{}), 0);
  std::vector<std::string> locks;
  for (const std::string& line : faults.log())
    if (line.rfind("lock ", 0) == 0 || line.rfind("unlock ", 0) == 0) locks.push_back(line);
  const std::string info = base.Directory() + "msginfo.bbs";
  // Each entry names the start and the length of the region, 406 and 2 bytes, and behind the arrow
  // the code of a failed call. One unlock follows the one lock that succeeded.
  EXPECT_EQ(locks, (std::vector<std::string>{
                       "lock " + info + " 406+2 -> 33", "lock " + info + " 406+2 -> 33",
                       "lock " + info + " 406+2 -> 33", "lock " + info + " 406+2",
                       "unlock " + info + " 406+2"}));
  // The fake clock moves only by the pauses: one after each refusal and none after the success.
  EXPECT_EQ(clock.MonotonicMs(), 3 * msgbase::kRetryPauseMs);
  // The counters are read under the lock: another node's message counts.
  ASSERT_EQ(WriteOne(Post{}), 0);
  ASSERT_EQ(Write(base, Post{}), 0);
  EXPECT_EQ(base.GetMsgNum(), 3);
  base.CloseBase();
  EXPECT_EQ(Problems(dir_.path()), "");
}

TEST_F(HudsonBaseTest, ARefusedUnlockTakesTheMessageBackAndStillFreesTheBase) {
  platform::FaultFileSystem faults(fs_);
  HudsonMessageBase base(faults);
  base.SetMsgPath("001" + dir_.path());
  ASSERT_EQ(base.OpenBase(), 0);
  faults.Fail(platform::FsOp::kUnlock, 31).Times(1);
  // The records had been appended by the time the unlock was refused. The caller is told of a
  // failure, so the message must not stay in the base.
  EXPECT_EQ(Write(base, Post{}), kLockFailed);
  EXPECT_EQ(Problems(dir_.path()), "");
  EXPECT_EQ(File("msghdr.bbs"), "");
  // The lock went with the file: another open file of the base gets it.
  platform::DosFile other;
  ASSERT_EQ(other.Open(fs_, dir_.Path("msginfo.bbs"), platform::Access::kReadWrite), 0);
  EXPECT_EQ(other.LockRegion(kBaseLockStart, kBaseLockLength), 0);
  // This file holds the region itself by now, so it has to be closed before the base can lock for
  // the next write.
  other.Close();
  ASSERT_EQ(Write(base, Post{}), 0);
  EXPECT_EQ(base.GetMsgNum(), 1);
  base.CloseBase();
  EXPECT_EQ(Problems(dir_.path()), "");
}

// With the lock taken by the caller, WriteMsg neither releases it nor writes MSGINFO.BBS. The
// numbers go on from the counters in memory, and UnlockBase stores them.
TEST_F(HudsonBaseTest, ACallerHoldingTheLockKeepsItOverWrites) {
  auto base = Base();
  ASSERT_EQ(base->OpenBase(), 0);
  ASSERT_TRUE(base->LockBase());
  ASSERT_EQ(Write(*base, Post{}), 0);
  ASSERT_EQ(Write(*base, Post{}), 0);
  EXPECT_EQ(base->GetMsgNum(), 2);
  EXPECT_EQ(Word(File("msginfo.bbs"), 2), 0);  // counters reach the file at the unlock
  ASSERT_TRUE(base->UnlockBase());
  EXPECT_EQ(Word(File("msginfo.bbs"), 2), 2);
  EXPECT_EQ(Problems(dir_.path()), "");
}

TEST_F(HudsonBaseTest, AFailedCreationLeavesNoHalfBase) {
  platform::FaultFileSystem faults(fs_);
  // Fails the creation of a single file, so any files made before it have to be removed again. The
  // second fault lets the files be created and fails the first write to MSGINFO.BBS.
  faults.Fail(platform::FsOp::kCreateNew, platform::kDosDiskFull).Matching("msghdr");
  HudsonMessageBase base(faults);
  base.SetMsgPath("001" + dir_.path());
  EXPECT_EQ(base.OpenBase(), platform::kDosDiskFull);
  EXPECT_TRUE(fs::is_empty(dir_.path()));
  faults.ClearFaults();
  faults.Fail(platform::FsOp::kWrite, platform::kDosDiskFull).Matching("msginfo");
  EXPECT_EQ(base.OpenBase(), platform::kDosDiskFull);
  EXPECT_TRUE(fs::is_empty(dir_.path()));
  faults.ClearFaults();
  // The same object is used after two failed creations, so these must not leave it in a state that
  // prevents a new attempt.
  EXPECT_EQ(base.OpenBase(), 0);
  EXPECT_EQ(Problems(dir_.path()), "");
  // CreateBase never empties a base that is there.
  ASSERT_EQ(Write(base, Post{}), 0);
  // 80 is the DOS code for a file that already exists. The message written just before is still
  // counted after the refused call.
  EXPECT_EQ(base.CreateBase(100, 100), 80);
  EXPECT_EQ(base.CloseBase(), 0);
  EXPECT_EQ(Word(File("msginfo.bbs"), 2), 1);
}

}  // namespace
}  // namespace hudson
