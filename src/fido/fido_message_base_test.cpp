#include "fido/fido_message_base.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fixtures/bbs_dir.h"
#include "fixtures/fido_files.h"
#include "fixtures/test_support.h"
#include "platform/dos_error.h"
#include "platform/fault_file_system.h"
#include "platform/linux_file_system.h"

namespace fido {
namespace {

using fixtures::Bytes;

class FidoBaseTest : public ::testing::Test {
 protected:
  void SetUp() override { base_.SetMsgPath(dir_); }
  void Touch(const std::string& name) { fixtures::WriteFile(dir_, name, {}); }
  Bytes FileBytes(const std::string& name) { return fixtures::ReadFile(dir_ + "/" + name); }
  std::string Text(const Bytes& b) { return std::string(b.begin() + 190, b.end()); }

  fixtures::BbsDir tmp_;
  const std::string dir_ = tmp_.path();
  platform::FakeClock clock_;  // 3 Nov 1993 14:05:00
  platform::LinuxFileSystem disk_{dir_, clock_};
  platform::FaultFileSystem fs_{disk_};
  FidoMessageBase base_{fs_};
};

TEST_F(FidoBaseTest, WriteMsgStoresExactHeaderStampsKludgesAndOneNul) {
  base_.StartNewMessage();
  base_.SetDest({1, 2, 3, 4});
  base_.SetOrig({1, 5, 6, 0});
  base_.SetFrom("Sysop Person");
  base_.SetTo(std::string(40, 'T'));
  base_.SetSubj("Re: hello");
  base_.SetDate("07-26-89");
  base_.SetTime("19:36:05");
  base_.SetCost(0x1234);
  base_.SetReplyTo(0x10007);
  base_.SetLocal(true);
  base_.SetPriv(true);
  base_.WriteLine("Hello there");
  ASSERT_EQ(base_.WriteMsg(), 0);
  EXPECT_EQ(base_.GetMsgNum(), 2);  // an empty area's first message

  Bytes b = FileBytes("2.msg");
  const std::string text = "\x01TOPT 4\r\x01INTL 1:2/3.4 1:5/6\rHello there\r";
  ASSERT_EQ(b.size(), 190 + text.size() + 1);
  Bytes expect(190, 0);
  auto put = [&](size_t at, std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) expect[at + i] = static_cast<uint8_t>(s[i]);
  };
  put(0, "Sysop Person");
  put(36, std::string(35, 'T'));
  put(72, "Re: hello");
  put(144, "26 Jul 89  19:36:05");
  put(166, std::string("\x03\x00\x06\x00\x34\x12\x05\x00\x02\x00", 10));  // nodes, cost, nets
  put(176, "\xFA\x12\x80\x9C");  // written 26 Jul 1989 19:36:00 (date word, time word)
  put(180, "\x63\x1B\xA0\x70");  // arrived 3 Nov 1993 14:05:00
  put(184, std::string("\x07\x00\x01\x01", 4));  // reply-to low 16 bits; private, local
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 190), expect);
  EXPECT_EQ(Text(b), text + std::string(1, '\0'));
}

TEST_F(FidoBaseTest, AFailedSaveIsReportedAndLeavesTheAreaAsItWas) {
  fixtures::WriteMsgFile(dir_, 2, {"Ann", "Bob", "Hi"}, fixtures::MsgText({"first"}));
  // Each step of storing the new file, failed: the disk filling after the
  // first 100 bytes, the commit, the close, the link to its number.
  struct Case {
    platform::FsOp op;
    uint16_t code;
  };
  const Case cases[] = {
      {platform::FsOp::kWrite, platform::kDosDiskFull},
      {platform::FsOp::kCommit, platform::kDosDiskFull},
      {platform::FsOp::kClose, platform::kDosDiskFull},
      {platform::FsOp::kLink, platform::DosErrorFromErrno(EIO)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::FsOpName(c.op));
    fs_.Fail(c.op, c.code).Matching("veltor-").Partial(100);
    base_.StartNewMessage();
    base_.SetFrom("Cy");
    base_.SetTo("Ann");
    base_.WriteLine(std::string(300, 'x'));
    EXPECT_EQ(base_.WriteMsg(), c.code);
    EXPECT_EQ(base_.WriteFailureNote(), "");
    fs_.ClearFaults();
    // Nothing of the reply is left, under any name; the message there
    // before reads as ever.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      names.insert(e.path().filename().string());
    }
    EXPECT_EQ(names, std::set<std::string>{"2.msg"});
    base_.SeekFirst(1);
    ASSERT_TRUE(base_.SeekFound());
    base_.ReadHeader();
    EXPECT_EQ(base_.LoadError(), 0);
    EXPECT_EQ(base_.GetFrom(), "Ann");
  }
}

// New messages are created only where no file is: a number another writer
// took between the listing and the creation is passed over, and a symbolic
// link planted at the next number is never written through.
TEST_F(FidoBaseTest, ANewMessageNeverReplacesAFileOrFollowsALink) {
  fixtures::WriteMsgFile(dir_, 2, {"Ann", "Bob", "Hi"}, fixtures::MsgText({"first"}));
  const std::string outside = tmp_.Path("outside.txt");
  tmp_.Write("outside.txt", "keep");
  std::filesystem::create_symlink(outside, dir_ + "/3.msg");
  // Another node stores 4 just after this writer listed the area.
  fs_.When(platform::FsOp::kCreateNew,
           [&] {
             fixtures::WriteMsgFile(dir_, 4, {"Node", "Two", "Mine"}, fixtures::MsgText({"other"}));
           })
      .Times(1);
  base_.StartNewMessage();
  base_.SetFrom("Cy");
  base_.WriteLine("reply");
  ASSERT_EQ(base_.WriteMsg(), 0);
  EXPECT_EQ(base_.GetMsgNum(), 5);
  EXPECT_EQ(tmp_.Read("outside.txt"), "keep");
  EXPECT_NE(tmp_.Read("4.msg").find("other"), std::string::npos);
  EXPECT_NE(tmp_.Read("5.msg").find("reply"), std::string::npos);
}

// Message numbers end at 2147483647: after it no number can follow, and the
// save fails (never a negative name nor any other file).
TEST(FidoLastNumberTest, NoNumberFollowsTheHighest) {
  struct Case {
    const char* what;
    int32_t highest;
    bool taken_meanwhile;  // another writer stores highest + 1 first
    uint16_t code;
    int32_t stored;  // the new message's number, 0 for none
  };
  const Case cases[] = {
      {"one below the end", 2147483646, false, 0, 2147483647},
      {"the end taken meanwhile", 2147483646, true, platform::kDosFileExists, 0},
      {"at the end", 2147483647, false, kNoMessageNumberLeft, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::BbsDir tmp;
    platform::FakeClock clock;
    platform::LinuxFileSystem disk(tmp.path(), clock);
    platform::FaultFileSystem fs(disk);
    fixtures::WriteMsgFile(tmp.path(), c.highest, {"Ann", "Bob", "Hi"}, "high\r");
    if (c.taken_meanwhile) {
      fs.When(platform::FsOp::kCreateNew, [&] {
          fixtures::WriteMsgFile(tmp.path(), c.highest + 1, {"Node", "Two", "Mine"}, "other\r");
        }).Times(1);
    }
    FidoMessageBase base(fs);
    base.SetMsgPath(tmp.path());
    base.StartNewMessage();
    base.WriteLine("reply");
    EXPECT_EQ(base.WriteMsg(), c.code);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path())) {
      ++files;
      EXPECT_NE(e.path().filename().string()[0], '-') << e.path();
    }
    EXPECT_EQ(files, c.taken_meanwhile || c.stored != 0 ? 2 : 1);
    if (c.stored != 0) {
      EXPECT_EQ(base.GetMsgNum(), c.stored);
      EXPECT_NE(tmp.Read(std::to_string(c.stored) + ".msg").find("reply"), std::string::npos);
    }
  }
}

// Eight processes saving at once into one area lose nothing: every message is
// there once, whole, under its own number.
TEST_F(FidoBaseTest, ConcurrentWritersKeepEveryMessage) {
  constexpr int kWriters = 8;
  constexpr int kEach = 25;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      platform::LinuxFileSystem fs(dir_);
      FidoMessageBase base(fs);
      base.SetMsgPath(dir_);
      int failed = 0;
      for (int i = 0; i < kEach; ++i) {
        base.StartNewMessage();
        base.SetFrom("Writer " + std::to_string(w));
        base.WriteLine("message " + std::to_string(w) + "/" + std::to_string(i));
        failed += base.WriteMsg() != 0;
      }
      _exit(failed);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<MsgFile> files = ListMsgFiles(fs_, dir_);
  ASSERT_EQ(files.size(), static_cast<size_t>(kWriters * kEach));
  std::set<std::string> bodies;
  for (const MsgFile& f : files) {
    const Bytes b = FileBytes(f.name);
    ASSERT_GT(b.size(), 190u) << f.name;
    EXPECT_EQ(b.back(), 0) << f.name;
    bodies.insert(Text(b));
  }
  EXPECT_EQ(bodies.size(), files.size());
}

TEST_F(FidoBaseTest, AddressLinesFollowTheZoneRules) {
  struct Case {
    msgbase::NetAddress dest, orig;
    std::string text;
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, {1, 5, 6, 0}, "\x01TOPT 4\r\x01INTL 1:2/3.4 1:5/6\r"},
      {{0, 2, 3, 0}, {1, 5, 6, 0}, ""},
      {{2, 2, 3, 0}, {0, 5, 6, 0}, "\x01INTL 2:2/3 0:5/6\r"},
      {{0, 2, 3, 0},
       {1, 5, 6, 7},
       "\x01"
       "FMPT 7\r"},
  };
  for (const Case& c : cases) {
    base_.StartNewMessage();
    base_.SetDest(c.dest);
    base_.SetOrig(c.orig);
    EXPECT_EQ(base_.GetTextPos(), static_cast<int32_t>(190 + c.text.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(base_.Buffer()) + 190, c.text.size()),
              c.text);
  }
  // Text already written without a final CR gets one before an address line.
  base_.StartNewMessage();
  base_.WriteText("abc");
  base_.SetDest({0, 1, 1, 9});
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(base_.Buffer()) + 190, 12),
            "abc\r\x01TOPT 9\r");
}

TEST_F(FidoBaseTest, NewNumbersSeeksAndCounts) {
  Touch("1.MSG");
  Touch("5.MSG");
  base_.StartNewMessage();
  ASSERT_EQ(base_.WriteMsg(), 0);
  EXPECT_EQ(base_.GetMsgNum(), 6);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/6.msg"));

  std::filesystem::remove(dir_ + "/1.MSG");
  std::filesystem::remove(dir_ + "/6.msg");
  Touch("9.MSG");
  Touch("README.MSG");
  FidoMessageBase b(fs_);
  b.SetMsgPath(dir_);
  ASSERT_EQ(b.OpenBase(), 0);
  b.SeekFirst(6);
  EXPECT_EQ(b.GetMsgNum(), 9);
  b.SeekNext();
  EXPECT_FALSE(b.SeekFound());
  b.SetMsgLoc(9);
  b.SeekPrior();
  EXPECT_EQ(b.GetMsgNum(), 5);
  b.SeekPrior();
  EXPECT_EQ(b.GetMsgNum(), 0);
  b.SeekFirst(1);
  EXPECT_EQ(b.GetMsgNum(), 5);
  EXPECT_EQ(b.GetHighMsgNum(), 9);
  EXPECT_EQ(b.CountMsgs(), 2);
}

TEST_F(FidoBaseTest, EmptyAreaAndMissingDirectory) {
  EXPECT_EQ(base_.GetHighMsgNum(), 1);
  EXPECT_EQ(base_.CountMsgs(), 0);
  base_.SeekFirst(1);
  EXPECT_FALSE(base_.SeekFound());
  FidoMessageBase gone(fs_);
  gone.SetMsgPath(dir_ + "/nowhere");
  gone.StartNewMessage();
  EXPECT_NE(gone.WriteMsg(), 0);
  EXPECT_EQ(gone.GetMsgNum(), 2);  // set in any case
}

TEST_F(FidoBaseTest, LoadedMessageAddressesFromHeaderAndKludges) {
  fixtures::MsgHeader h;
  h.orig_net = 250;
  h.orig_node = 10;
  h.dest_net = 1;
  h.dest_node = 1;
  struct Case {
    std::string text;
    msgbase::NetAddress dest, orig;
  };
  const Case cases[] = {
      {"\x01INTL 1:1/1 2:250/10\rHi\r", {1, 1, 1, 0}, {2, 250, 10, 0}},
      {"\r\n\x01INTL 2:1/1 1:250/10\r\n\x01"
       "FMPT 3\r\x01TOPT 4\r",
       {2, 1, 1, 4},
       {1, 250, 10, 3}},
      {"no kludges\r", {1, 1, 1, 0}, {1, 250, 10, 0}},
      // Not numbers: no point, and zone 0 (also for a missing third word).
      {"\x01topt x\r\x01intl ;5:1/1\r", {0, 1, 1, 0}, {0, 250, 10, 0}},
      // Lines of text are no kludges, whatever their first word.
      {"Intl. calls cost more\r\nFMPT 7\rtopt 9\n", {1, 1, 1, 0}, {1, 250, 10, 0}},
      // A kludge after a line ended by LF alone is still one.
      {"text\n\x01"
       "FMPT 5\n",
       {1, 1, 1, 0},
       {1, 250, 10, 5}},
  };
  for (const Case& c : cases) {
    fixtures::WriteMsgFile(dir_, 2, h, c.text);
    base_.SetMsgLoc(2);
    base_.ReadHeader();
    EXPECT_EQ(base_.LoadError(), 0);
    EXPECT_EQ(base_.GetDest(), c.dest) << c.text;
    EXPECT_EQ(base_.GetOrig(), c.orig) << c.text;
  }
  fixtures::WriteMsgFile(dir_, 2, h, "plain\r");
  base_.SetDefaultZone(3);
  base_.ReadHeader();
  EXPECT_EQ(base_.GetOrig().zone, 3);
}

TEST_F(FidoBaseTest, TextReadsToTheNulAndKeepsAnUnendedLastLine) {
  fixtures::MsgHeader h;
  h.from = "Ann";
  h.to = "Bob";
  h.subject = "Subj";
  h.date_time = "Wed 26 Jul 89 19:36";
  fixtures::WriteMsgFile(dir_, 4, h, "one\r\ntwo\x8d\rlast");
  base_.SeekFirst(1);
  ASSERT_EQ(base_.GetMsgNum(), 4);
  base_.ReadHeader();
  EXPECT_EQ(base_.GetFrom(), "Ann");
  EXPECT_EQ(base_.GetTo(), "Bob");
  EXPECT_EQ(base_.GetSubj(), "Subj");
  EXPECT_EQ(base_.GetDate(), "07-26-89");
  EXPECT_EQ(base_.GetTime(), "19:36");
  base_.StartText();
  std::vector<std::string> lines;
  while (!base_.EndOfText()) lines.push_back(base_.GetString(72));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "last"}));

  // A text some Linux tool wrote with LF line ends reads line by line too; the
  // LF of a CR LF pair ends nothing more.
  fixtures::WriteMsgFile(dir_, 4, h, "line one\nline two\n\nafter\r\nend\r");
  base_.ReadHeader();
  base_.StartText();
  lines.clear();
  while (!base_.EndOfText()) lines.push_back(base_.GetString(72));
  EXPECT_EQ(lines, (std::vector<std::string>{"line one", "line two", "", "after", "end", ""}));

  // Bytes after the NUL are not text.
  Bytes b = fixtures::MsgFileBytes(h, "a\r");
  b.push_back('Z');
  fixtures::WriteFile(dir_, "4.msg", b);
  base_.ReadHeader();
  base_.StartText();
  EXPECT_EQ(base_.GetString(72), "a");
  EXPECT_EQ(base_.GetString(72), "");
  EXPECT_TRUE(base_.EndOfText());
}

TEST_F(FidoBaseTest, MissingShortAndUnrecognisedFiles) {
  fixtures::MsgHeader h;
  h.to = "Someone";
  h.date_time = "1989/07/26 19:36";
  h.dest_net = 7;
  fixtures::WriteMsgFile(dir_, 3, h, "x\r");
  base_.SetMsgLoc(3);
  base_.ReadHeader();
  EXPECT_EQ(base_.GetDate(), "09-06-89");
  EXPECT_EQ(base_.GetTime(), "19:76");

  base_.SetMsgLoc(8);  // no such file
  base_.ReadHeader();
  EXPECT_EQ(base_.LoadError(), 200);
  EXPECT_EQ(base_.GetTo(), "");
  EXPECT_EQ(base_.GetDest().net, 0);
  EXPECT_EQ(base_.GetDate(), "09-06-89");  // kept from before
  base_.StartText();
  EXPECT_EQ(base_.GetChar(), 0);
  EXPECT_TRUE(base_.EndOfText());

  // A file shorter than the header: what there is, and no text.
  Bytes b = fixtures::MsgFileBytes(h, "");
  b.resize(40);
  fixtures::WriteFile(dir_, "5.msg", b);
  base_.SetMsgLoc(5);
  base_.ReadHeader();
  EXPECT_EQ(base_.LoadError(), 0);
  EXPECT_EQ(base_.GetTo(), "Some");
  EXPECT_EQ(base_.GetDest().net, 0);
  base_.StartText();
  EXPECT_EQ(base_.GetString(72), "");
  EXPECT_TRUE(base_.EndOfText());
}

// A walk opens the files of its listing by their names on disk, in a
// directory spelled in capitals, and reads each as it is when opened: a file
// cut since, one that was still empty when listed, one gone since.
TEST_F(FidoBaseTest, ListedFilesReadAsTheyAreWhenOpened) {
  const std::string area = dir_ + "/Area";
  std::filesystem::create_directory(area);
  fixtures::MsgHeader h;
  h.to = "First";
  for (int n : {2, 4}) fixtures::WriteMsgFile(area, n, h, "one\rtwo\r");
  fixtures::WriteFile(area, "3.msg", {});  // another program is writing it
  FidoMessageBase base(fs_);
  base.SetMsgPath(dir_ + "\\AREA");
  base.SeekFirst(1);
  ASSERT_EQ(base.GetMsgNum(), 2);

  h.to = "Second";
  Bytes shorter = fixtures::MsgFileBytes(h, "x\r");
  shorter.pop_back();  // no NUL: the text runs to the end of the file
  fixtures::WriteFile(area, "2.msg", shorter);
  const std::string longer(400, 'y');
  fixtures::WriteMsgFile(area, 3, h, longer + "\r");
  std::filesystem::remove(area + "/4.msg");

  base.ReadHeader();
  EXPECT_EQ(base.LoadError(), 0);
  EXPECT_EQ(base.GetTo(), "Second");
  base.StartText();
  EXPECT_EQ(base.GetString(72), "x");
  EXPECT_EQ(base.GetString(72), "");
  EXPECT_TRUE(base.EndOfText());

  base.SeekNext();
  base.ReadHeader();
  EXPECT_EQ(base.GetTo(), "Second");
  base.StartText();
  std::string text;
  while (!base.EndOfText()) text += base.GetString(72);
  EXPECT_EQ(text, longer);

  base.SeekNext();
  ASSERT_EQ(base.GetMsgNum(), 4);
  base.ReadHeader();
  EXPECT_EQ(base.LoadError(), 200);
  EXPECT_EQ(base.GetTo(), "");
}

TEST_F(FidoBaseTest, AttributeBitsOneAtATime) {
  struct Case {
    void (FidoMessageBase::*set)(bool);
    bool (FidoMessageBase::*is)();
    uint16_t bit;
  };
  const Case cases[] = {
      {&FidoMessageBase::SetPriv, &FidoMessageBase::IsPriv, 1u << 0},
      {&FidoMessageBase::SetCrash, &FidoMessageBase::IsCrash, 1u << 1},
      {&FidoMessageBase::SetRcvd, &FidoMessageBase::IsRcvd, 1u << 2},
      {&FidoMessageBase::SetSent, &FidoMessageBase::IsSent, 1u << 3},
      {&FidoMessageBase::SetFAttach, &FidoMessageBase::IsFAttach, 1u << 4},
      {&FidoMessageBase::SetKillSent, &FidoMessageBase::IsKillSent, 1u << 7},
      {&FidoMessageBase::SetLocal, &FidoMessageBase::IsLocal, 1u << 8},
      {&FidoMessageBase::SetFileReq, &FidoMessageBase::IsFileReq, 1u << 11},
      {&FidoMessageBase::SetReqRct, &FidoMessageBase::IsReqRct, 1u << 12},
      {&FidoMessageBase::SetRetRct, &FidoMessageBase::IsRetRct, 1u << 13},
      {&FidoMessageBase::SetReqAud, &FidoMessageBase::IsReqAud, 1u << 14},
  };
  auto word = [&] { return static_cast<uint16_t>(base_.Buffer()[186] | base_.Buffer()[187] << 8); };
  for (const Case& c : cases) {
    base_.StartNewMessage();
    (base_.*c.set)(true);
    EXPECT_EQ(word(), c.bit);
    EXPECT_TRUE((base_.*c.is)());
    // Clearing leaves the other bits as they are.
    fixtures::MsgHeader h;
    h.attribute = 0xFFFF;
    fixtures::WriteMsgFile(dir_, 2, h, "");
    base_.SetMsgLoc(2);
    base_.ReadHeader();
    (base_.*c.set)(false);
    EXPECT_EQ(word(), static_cast<uint16_t>(0xFFFF & ~c.bit));
    EXPECT_FALSE((base_.*c.is)());
  }
}

TEST_F(FidoBaseTest, OverlongTextIsCutAndStillEndsWithOneNul) {
  base_.StartNewMessage();
  base_.WriteText(std::string(40000, 'x'));
  ASSERT_EQ(base_.WriteMsg(), 0);
  Bytes b = FileBytes("2.msg");
  ASSERT_EQ(b.size(), kMsgBufferSize);
  EXPECT_EQ(b.back(), 0);
  EXPECT_EQ(b[b.size() - 2], 'x');
}

TEST_F(FidoBaseTest, DeletedRewrittenAndSearchedMessages) {
  fixtures::MsgHeader h;
  h.to = "JOHN smith";
  fixtures::WriteMsgFile(dir_, 2, h, "first\rsecond\r");
  h.attribute = kAttrReceived;
  fixtures::WriteMsgFile(dir_, 3, h, "");
  h.attribute = 0;
  h.to = "Other";
  fixtures::WriteMsgFile(dir_, 4, h, "");
  h.to = "john SMITH";
  fixtures::WriteMsgFile(dir_, 7, h, "");

  base_.SeekFirstTo("John Smith", "Nobody");
  EXPECT_EQ(base_.GetMsgNum(), 2);
  base_.SeekNextTo();
  EXPECT_EQ(base_.GetMsgNum(), 7);  // 3 was received, 4 is to someone else
  base_.SeekNextTo();
  EXPECT_FALSE(base_.SeekToFound());

  // Rewriting the header keeps the loaded text.
  base_.SetMsgLoc(2);
  base_.ReadHeader();
  base_.SetRcvd(true);
  base_.RewriteHeader();
  Bytes b = FileBytes("2.msg");
  EXPECT_EQ(Text(b), std::string("first\rsecond\r") + '\0');
  EXPECT_EQ(b[186], kAttrReceived);

  EXPECT_FALSE(base_.IsDeleted());
  EXPECT_EQ(base_.DeleteMsg(), 0);
  EXPECT_TRUE(base_.IsDeleted());
  EXPECT_TRUE(base_.SeekFound());
  base_.SeekFirst(1);
  EXPECT_EQ(base_.GetMsgNum(), 3);
}

// The addressee search never takes an empty name for one, nor a file shorter
// than a header for a message.
TEST_F(FidoBaseTest, SearchByAddresseeSkipsEmptyNamesAndShortFiles) {
  fixtures::MsgHeader h;
  h.to = "";
  fixtures::WriteMsgFile(dir_, 2, h, "");
  h.to = "John Smith";
  Bytes cut = fixtures::MsgFileBytes(h, "");
  cut.resize(100);
  fixtures::WriteFile(dir_, "3.msg", cut);
  fixtures::WriteMsgFile(dir_, 4, h, "");
  base_.SeekFirstTo("John Smith", "");
  EXPECT_EQ(base_.GetMsgNum(), 4);
  EXPECT_TRUE(base_.HeaderWhole());
  base_.SetMsgLoc(3);
  base_.ReadHeader();
  EXPECT_FALSE(base_.HeaderWhole());
}

// What a scan asks of an area: one listing gives the header's numbers (the
// leading digits of every *.MSG entry) and tells a missing directory; the
// search passes over a file cut inside its header; the header texts are the
// fields as stored, up to 36 characters of a name.
TEST_F(FidoBaseTest, WhatAScanAndAReaderAskOfAnArea) {
  fixtures::MsgHeader h;
  h.from = std::string(35, 'F');
  h.to = "John Smith";
  h.subject = "Subj";
  Bytes whole = fixtures::MsgFileBytes(h, "");
  whole[35] = 'X';  // no NUL: the field's 36 bytes
  fixtures::WriteFile(dir_, "4.msg", whole);
  Bytes cut = whole;
  cut.resize(100);
  fixtures::WriteFile(dir_, "3.msg", cut);
  Touch("12a.msg");
  base_.OpenBase();
  const msgbase::AreaNumbers numbers = base_.ScanNumbers();
  EXPECT_EQ(numbers.low, 3);
  EXPECT_EQ(numbers.high, 12);
  EXPECT_EQ(numbers.count, 3);
  EXPECT_EQ(numbers.code, 0);
  EXPECT_EQ(base_.SeekToAny(1, {"Nobody", "John Smith"}, msgbase::NameMatch::kExact), 4);
  EXPECT_TRUE(base_.HeaderLoaded());
  const msgbase::HeaderTexts texts = base_.GetHeaderTexts();
  EXPECT_EQ(texts.from, std::string(35, 'F') + "X");
  EXPECT_EQ(base_.GetFrom(), std::string(35, 'F'));
  EXPECT_EQ(texts.to, "John Smith");
  EXPECT_EQ(texts.subject, "Subj");
  EXPECT_EQ(texts.date_time, "26 Jul 89  19:36:05");
  EXPECT_EQ(base_.SeekToAny(5, {"John Smith"}, msgbase::NameMatch::kExact), 0);
  base_.SetMsgLoc(3);
  base_.ReadHeader();
  EXPECT_FALSE(base_.HeaderLoaded());

  FidoMessageBase gone(fs_);
  gone.SetMsgPath(dir_ + "/nowhere");
  gone.OpenBase();
  EXPECT_EQ(gone.ScanNumbers().code, platform::kDosPathNotFound);
}

TEST_F(FidoBaseTest, LastReadThroughTheObject) {
  EXPECT_EQ(base_.GetLastRead(3), 0);
  base_.SetLastRead(3, 120);
  EXPECT_EQ(base_.GetLastRead(3), 120);
  EXPECT_EQ(fixtures::ReadLastReadEntry(dir_, 3), 120);
}

// The door's side of a write that waits for the toss lock, as the base
// object sees it: told, paused on the fake clock, given a log line.
class TossWaiter : public msgbase::LockWaiter {
 public:
  explicit TossWaiter(platform::FakeClock& clock) : clock_(clock) {}
  void Waiting() override { ++told; }
  void Pause(int ms) override { clock_.Advance(ms); }
  void Note(std::string_view text) override { notes.emplace_back(text); }
  int told = 0;
  std::vector<std::string> notes;

 private:
  platform::FakeClock& clock_;
};

// With a toss lock, the new message (its number chosen from a fresh listing
// under the lock) and the LastRead update are written while the shared lock
// is held, and it is let go before they return; a tosser holding it a whole
// minute gets neither written.
TEST_F(FidoBaseTest, WritesHoldTheTossLockAndLetItGoAfter) {
  using platform_test::TosserCouldLock;
  using platform_test::TosserLock;
  fixtures::BbsDir lock_dir;
  const msgbase::TossLockOption option{lock_dir.path() + "/toss.lock"};
  TossWaiter waiter(clock_);
  FidoMessageBase base(msgbase::BaseContext{fs_, &option, &waiter});
  base.SetMsgPath(dir_);
  const std::string held = "share-lock " + option.path;
  const std::string closed = "close-lock " + option.path;
  auto write_message = [&] {
    base.StartNewMessage();
    base.SetTo("Bob");
    base.WriteLine("Hello");
    return base.WriteMsg();
  };
  const std::function<void()> writes[] = {[&] { EXPECT_EQ(write_message(), 0); },
                                          [&] { base.SetLastRead(3, 2); }};
  for (const auto& write : writes) {
    fs_.ClearLog();
    write();
    const std::vector<std::string>& log = fs_.log();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0], "lock-file " + option.path + " flock");
    EXPECT_EQ(log[1], held);
    EXPECT_EQ(log[log.size() - 2], "share-unlock " + option.path);
    EXPECT_EQ(log.back(), closed);
    EXPECT_TRUE(fs_.HeldLocks().empty());
    EXPECT_TRUE(TosserCouldLock(option.path, TosserLock::Kind::kFlock));
  }
  EXPECT_EQ(fixtures::ReadLastReadEntry(dir_, 3), 2);
  EXPECT_EQ(waiter.told, 0);

  TosserLock tosser;
  ASSERT_TRUE(tosser.Start(option.path, TosserLock::Kind::kFlock));
  EXPECT_EQ(write_message(), platform::kDosLockViolation);
  EXPECT_EQ(base.WriteFailureNote(),
            "Fido area " + dir_ + "\\: The toss lock " + option.path +
                " was held by another program (the tosser) for 60 seconds: if no toss runs that "
                "long, look for a tosser that hangs while it holds the lock; the message was not "
                "stored");
  base.SetLastRead(3, 9);
  EXPECT_EQ(fixtures::ReadLastReadEntry(dir_, 3), 2);
  ASSERT_EQ(waiter.notes.size(), 1u);
  EXPECT_NE(waiter.notes[0].find("the last-read pointer is left as it was"), std::string::npos);
  EXPECT_EQ(waiter.told, 2);
  EXPECT_EQ(clock_.MonotonicMs(), 2 * msgbase::kTossWaitMs);
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    names.insert(e.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"2.msg", "lastread"}));
}

TEST(FidoPath, CutTo110AndBackslashAdded) {
  platform::LinuxFileSystem fs;
  FidoMessageBase b(fs);
  b.SetMsgPath("C:\\MSGS");
  EXPECT_EQ(b.Directory(), "C:\\MSGS\\");
  b.SetMsgPath(std::string(120, 'a'));
  EXPECT_EQ(b.Directory(), std::string(110, 'a') + "\\");
}

}  // namespace
}  // namespace fido
