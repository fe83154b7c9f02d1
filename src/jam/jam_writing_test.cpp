// The JAM base object writing: a new base, a message of each mail type byte
// for byte against the fixture writer's layout, the lock, last-read records,
// deletion, and a base left as it was by every failing file step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/host_files.h"
#include "fixtures/jam_files.h"
#include "fixtures/jam_test.h"
#include "jam/jam_message_base.h"
#include "msgbase/kinds.h"
#include "platform/dos_error.h"
#include "platform/fault_file_system.h"
#include "platform/linux_file_system.h"

namespace jam {
namespace {

using fixtures::Bytes;
using fixtures::JamMsg;
using platform::FsOp;

// Builds a little-endian value from the top byte down, so the byte at `at` ends up lowest: 2A 00
// 00 00 reads as 42. at() throws past the end, so a file cut short fails the test instead of
// giving a stray value.
uint32_t Long(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(b.at(at + static_cast<size_t>(i)));
  return v;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A reply as the poster writes it: the mail type, the addresses for
// netmail, the header setters, control lines through WriteLine, the text.
struct Reply {
  int mail_type = msgbase::kMailEcho;
  // When false, WriteReply skips SetMailType altogether and mail_type above has no effect.
  bool set_mail_type = true;
  bool addresses = false;
  // The lines differ in how they end: MSGID brings its own CR LF, REPLY has none, and the last
  // entry holds two lines after an empty one. The two that begin with \x01 are expected as header
  // subfields and not in the stored text.
  std::vector<std::string> lines = {"\x01MSGID: 2:250/10 0C0D1E2F\r\n",
                                    "\x01REPLY: 1:1/1 99",
                                    " *** Quoting Remote Guy to John Doe on 07-26-89 ***",
                                    "RG> quoted",
                                    "typed",
                                    "\r\n--- VELTOR v2.20\r\n * Origin: Here (2:250/10)"};
};

// The mail type goes in before StartNewMessage, the other setters after it. The code of WriteMsg
// is handed back unchecked, because the fault tests call this expecting it to fail at times.
uint16_t WriteReply(JamMessageBase& base, const Reply& r) {
  if (r.set_mail_type) base.SetMailType(r.mail_type);
  base.StartNewMessage();
  if (r.addresses) {
    base.SetDest({1, 1, 1, 5});
    base.SetOrig({2, 250, 10, 3});
  }
  base.SetFrom("John Doe");
  base.SetTo("Remote Guy");
  base.SetSubj("Re: Hello");
  base.SetPriv(true);
  base.SetDate("11-03-93");
  base.SetTime("14:05:00");
  base.SetLocal(true);
  base.SetExportPending(true);
  base.SetReplyTo(0);
  for (const std::string& line : r.lines) base.WriteLine(line);
  return base.WriteMsg();
}

// Every file of a folder and its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  // Keyed by file name, so comparing two snapshots shows a file added or removed as well as a
  // changed byte, whatever order the folder is listed in.
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

class JamWriteTest : public fixtures::JamTest {
 protected:
  // The file system is a parameter so that a test can put a FaultFileSystem between the base and
  // the disk. The check is an EXPECT because a gtest ASSERT cannot be used in a function that
  // returns a value.
  std::unique_ptr<JamMessageBase> OpenOn(platform::FileSystem& fs) {
    auto base = std::make_unique<JamMessageBase>(fs);
    base->SetMsgPath(BasePath());
    EXPECT_EQ(base->OpenBase(), 0);
    return base;
  }
  // Two messages, a tosser's mark among the reserved bytes, and a .jlr of
  // one other user.
  void WriteStartBase(bool with_last_read = true) {
    fixtures::JamBaseOptions options;
    // Two messages from 100 on are 100 and 101, so the next one written must be 102: BaseMsgNum
    // 100 plus 16 / 8 index records.
    options.base_msg_num = 100;
    // One mark near the start of the reserved bytes and one on the last byte of the 1024-byte
    // header: a writer that put back less than it had read would lose one of them.
    options.reserved = {{24, {0x2A, 0, 0, 0}}, {1023, {0x99}}};
    options.with_last_read = with_last_read;
    JamMsg m;
    m.to = "John Doe";
    WriteBase({m, JamMsg{}}, options);
    if (with_last_read) {
      dir_.Write("general.jlr",
                 Text(fixtures::JamLastReadBytes({{fixtures::JamNameCrc("Other"), 3, 101, 101}})));
    }
  }

  // Declared before fs_, whose constructor is given it: members are built in the order of their
  // declaration.
  platform::FakeClock clock_;  // 3 Nov 1993 14:05:00
  platform::LinuxFileSystem fs_{"", clock_};
};

TEST_F(JamWriteTest, CreateBaseMakesAnEmptyBaseInLowerCaseAndNeverEmptiesOne) {
  JamMessageBase base(fs_);
  base.SetMsgPath(dir_.Path("GENERAL"));
  ASSERT_EQ(base.CreateBase(100, 100), 0);
  Keep("general");
  for (const char* name : {"general.jhr", "general.jdt", "general.jdx", "general.jlr"})
    EXPECT_TRUE(std::filesystem::is_regular_file(dir_.Path(name))) << name;
  // The whole expected header, so a stray byte in the reserved part shows too. ModCounter at 8 and
  // ActiveMsgs at 12 stay zero; the 1 at offset 20 is BaseMsgNum, which gives the first message of
  // a new base number 1.
  Bytes golden(1024, 0);
  golden[0] = 'J';
  golden[1] = 'A';
  golden[2] = 'M';
  fixtures::PutLong(golden, 4, JamStamp(clock_.Now()));
  fixtures::PutLong(golden, 16, 0xFFFFFFFF);
  fixtures::PutLong(golden, 20, 1);
  EXPECT_EQ(File("general.jhr"), Text(golden));
  EXPECT_EQ(File("general.jdt") + File("general.jdx") + File("general.jlr"), "");
  ASSERT_EQ(base.OpenBase(), 0);
  EXPECT_EQ(base.GetHighMsgNum(), 0);
  base.CloseBase();

  // A second creation finds the files there and changes nothing.
  fixtures::WriteJamBase(dir_.path(), "general", {JamMsg{}});
  const auto before = Snapshot(dir_.path());
  // CreateBase stops at its first file, the .jdt, with nothing yet on its list of files made, so
  // its clean-up has nothing to delete and the existing base stays whole.
  EXPECT_EQ(base.CreateBase(100, 100), platform::kDosFileExists);
  EXPECT_EQ(Snapshot(dir_.path()), before);

  // A creation that fails half way leaves nothing behind.
  platform::FaultFileSystem faults(fs_);
  // The .jhr is made last, so at this failure all four files exist. Its name is listed before its
  // bytes are written, which is why the clean-up removes it along with the other three.
  faults.Fail(FsOp::kWrite, platform::kDosDiskFull).Matching(".jhr");
  JamMessageBase other(faults);
  other.SetMsgPath(dir_.Path("other"));
  EXPECT_EQ(other.CreateBase(100, 100), platform::kDosDiskFull);
  EXPECT_EQ(Snapshot(dir_.path()), before);
}

TEST_F(JamWriteTest, EachMailTypeByteForByte) {
  // The last case names echomail but never passes it on, so it shows what a base stores when
  // SetMailType was not called: the local type.
  const struct {
    const char* what;
    Reply reply;
    uint32_t type;
  } cases[] = {
      {"echomail", {msgbase::kMailEcho, true, false, Reply{}.lines}, kAttrTypeEcho},
      {"netmail", {msgbase::kMailNet, true, true, Reply{}.lines}, kAttrTypeNet},
      {"local", {msgbase::kMailLocal, true, false, Reply{}.lines}, kAttrTypeLocal},
      {"no mail type set", {msgbase::kMailEcho, false, false, Reply{}.lines}, kAttrTypeLocal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteStartBase();
    // Taken before the write, since the three files only grow at their ends: the old sizes are the
    // offsets at which the new text, header and index record must begin.
    const std::string jhr = File("general.jhr"), jdt = File("general.jdt"),
                      jdx = File("general.jdx");
    auto base = OpenOn(fs_);
    ASSERT_EQ(WriteReply(*base, c.reply), 0);
    EXPECT_EQ(base->GetMsgNum(), 102);

    // The text: the lines without the control lines, each ended by CR.
    const std::string text =
        "\r *** Quoting Remote Guy to John Doe on 07-26-89 ***\rRG> quoted\rtyped\r"
        "\r--- VELTOR v2.20\r * Origin: Here (2:250/10)\r";
    EXPECT_EQ(File("general.jdt"), jdt + text);

    // The header as the fixture writer lays it out, DateProcessed apart.
    JamMsg want;
    want.from = "John Doe";
    want.to = "Remote Guy";
    want.subject = "Re: Hello";
    want.text = text;
    // SetExportPending(true) adds no bit of its own here. Read back further down, the message
    // counts as pending for echomail and netmail but not for local mail.
    want.attributes = kAttrLocal | kAttrPrivate | c.type;
    want.msgid = "2:250/10 0C0D1E2F";
    want.reply = "1:1/1 99";
    if (c.reply.addresses) {
      want.orig = "2:250/10.3";
      want.dest = "1:1/1.5";
    }
    want.date_written = JamStamp({1993, 11, 3, 14, 5, 0, 0});
    Bytes header = fixtures::JamHeaderBytes(want, 102, static_cast<uint32_t>(jdt.size()));
    // WriteMsg stamps DateProcessed from the file system's clock, so the field at offset 44 is
    // filled in from that same clock.
    fixtures::PutLong(header, 44, JamStamp(clock_.Now()));
    EXPECT_EQ(File("general.jhr").substr(jhr.size()), Text(header));

    Bytes index = {};
    // An index record is 8 bytes: the CRC of the receiver's name, then the offset of the header,
    // which is the old size of the .jhr because the header was appended there.
    index.resize(8);
    fixtures::PutLong(index, 0, fixtures::JamNameCrc("Remote Guy"));
    fixtures::PutLong(index, 4, static_cast<uint32_t>(jhr.size()));
    EXPECT_EQ(File("general.jdx"), jdx + Text(index));

    // The base header: ActiveMsgs and ModCounter raised, the rest as it was.
    std::string base_header = jhr.substr(0, 1024);
    const std::string now = File("general.jhr").substr(0, 1024);
    // The four checks together cover all 1024 bytes: 0 to 7 unchanged, the two counters at 8 and
    // 12 up by one, and 16 to the end unchanged, the reserved marks included.
    EXPECT_EQ(Long(now, 12), Long(base_header, 12) + 1);
    EXPECT_EQ(Long(now, 8), Long(base_header, 8) + 1);
    EXPECT_EQ(now.substr(16), base_header.substr(16));
    EXPECT_EQ(now.substr(0, 8), base_header.substr(0, 8));

    // Read back, it is what a *.MSG of the reply holds.
    base->SeekFirst(102);
    ASSERT_EQ(base->GetMsgNum(), 102);
    base->ReadHeader();
    EXPECT_EQ(base->GetFrom(), "John Doe");
    EXPECT_EQ(base->GetTo(), "Remote Guy");
    EXPECT_EQ(base->GetDate(), "11-03-93");
    EXPECT_EQ(base->GetTime(), "14:05");
    EXPECT_TRUE(base->IsExportPending() == (c.type != kAttrTypeLocal));
    if (c.reply.addresses) {
      EXPECT_EQ(base->GetOrig(), (msgbase::NetAddress{2, 250, 10, 3}));
      EXPECT_EQ(base->GetDest(), (msgbase::NetAddress{1, 1, 1, 5}));
    }
    base->StartText();
    std::string read;
    // EndOfText is asked after GetChar and before the character is kept, so what GetChar returns
    // at the end of the text is not added.
    for (char ch = base->GetChar(); !base->EndOfText(); ch = base->GetChar()) read += ch;
    // The control lines kept as subfields come back ahead of the text, each with its \x01 and a
    // CR, and without the LF that MSGID was written with.
    EXPECT_EQ(read, "\x01MSGID: 2:250/10 0C0D1E2F\r\x01REPLY: 1:1/1 99\r" + text);
    base->CloseBase();
  }
}

TEST_F(JamWriteTest, LongNamesAndTextsAreCutAtTheirLimits) {
  WriteStartBase();
  auto base = OpenOn(fs_);
  base->StartNewMessage();
  base->SetFrom(std::string(150, 'f'));
  base->SetTo(std::string(150, 't'));
  base->SetSubj(std::string(150, 's'));
  // 2000 lines of 70 characters and a CR make 142000 bytes, enough to run past kMaxWrittenText.
  for (int i = 0; i < 2000; ++i) base->WriteLine(std::string(70, 'x'));
  ASSERT_EQ(base->WriteMsg(), 0);
  // No seek is needed: a successful WriteMsg leaves the new message as the current one.
  base->ReadHeader();
  EXPECT_EQ(base->GetFrom(), std::string(100, 'f'));
  EXPECT_EQ(base->GetTo(), std::string(100, 't'));
  EXPECT_EQ(base->GetSubj(), std::string(100, 's'));
  EXPECT_EQ(base->Header().TxtLen, kMaxWrittenText + 1);  // the cut line gets its CR
}

TEST_F(JamWriteTest, APartialIndexRecordIsWrittenOver) {
  WriteStartBase();
  // The index is now 19 bytes. 19 / 8 gives 2 whole records, so the new record goes to offset 16,
  // covers the three stray bytes and ends the file at 24.
  fixtures::AppendBytes(dir_.Path("general.jdx"), {0x01, 0x02, 0x03});
  auto base = OpenOn(fs_);
  ASSERT_EQ(WriteReply(*base, Reply{}), 0);
  EXPECT_EQ(base->GetMsgNum(), 102);
  EXPECT_EQ(File("general.jdx").size(), 24u);
}

TEST_F(JamWriteTest, ALockHeldPastTheRetriesLeavesTheBaseAlone) {
  WriteStartBase();
  const auto before = Snapshot(dir_.path());
  JamMessageBase holder(fs_);
  holder.SetMsgPath(BasePath());
  ASSERT_TRUE(holder.LockBase());

  // No fault is armed: the wrapper serves for its log of calls and its list of held locks. The
  // holder works on fs_ directly, so its own lock appears in neither.
  platform::FaultFileSystem faults(fs_);
  auto base = OpenOn(faults);
  base->SetUserName("John Doe");
  EXPECT_EQ(WriteReply(*base, Reply{}), kLockFailed);
  base->SetLastRead(5, 101);
  int refused = 0;
  for (const std::string& line : faults.log()) {
    if (line.rfind("lock ", 0) == 0 && line.find("general.jhr 0+1 -> 33") != std::string::npos)
      ++refused;
  }
  // One full round of tries for WriteMsg and one for SetLastRead. The pauses fall between tries,
  // so a round has one pause fewer than it has tries, and the fake clock must have moved on by at
  // least that much.
  EXPECT_EQ(refused, 2 * msgbase::kRetryCount);
  EXPECT_GE(clock_.MonotonicMs(), 2 * (msgbase::kRetryCount - 1) * msgbase::kRetryPauseMs);
  EXPECT_EQ(Snapshot(dir_.path()), before);
  EXPECT_TRUE(faults.HeldLocks().empty());

  // Let go, the same write goes through at once.
  ASSERT_TRUE(holder.UnlockBase());
  EXPECT_EQ(WriteReply(*base, Reply{}), 0);
  EXPECT_TRUE(faults.HeldLocks().empty());
}

TEST_F(JamWriteTest, LastReadRecordsKeyedByTheNamesCrc) {
  WriteStartBase(/*with_last_read=*/false);
  // The base is never opened in this test: last-read calls need just the path and the user name.
  JamMessageBase base(fs_);
  base.SetMsgPath(BasePath());
  // No name: nothing matches, nothing is stored.
  base.SetLastRead(5, 101);
  EXPECT_EQ(base.GetLastRead(5), 0);
  EXPECT_FALSE(dir_.Exists("general.jlr"));

  base.SetUserName("John Doe");
  EXPECT_EQ(base.GetLastRead(5), 0);  // no .jlr: as a tosser makes bases
  base.SetLastRead(5, 101);
  const uint32_t crc = fixtures::JamNameCrc("John Doe");
  EXPECT_EQ(File("general.jlr"), Text(fixtures::JamLastReadBytes({{crc, 5, 101, 101}})));
  EXPECT_EQ(base.GetLastRead(5), 101);

  // Another user's record is appended; a deleted record and one of another
  // name are passed over; the caller's record is found by name, not number.
  base.SetUserName("Test User");
  base.SetLastRead(9, 100);
  std::string jlr = File("general.jlr");
  Bytes deleted = fixtures::JamLastReadBytes({{crc, 0xFFFFFFFF, 7, 7}});
  deleted[0] = deleted[1] = deleted[2] = deleted[3] = 0xFF;
  // The deleted record goes first, so the search has to step over it to reach the caller's, and
  // the update has to land on the second record rather than the first.
  dir_.Write("general.jlr", Text(deleted) + jlr);
  base.SetUserName("JOHN DOE");
  // The name in capitals still finds the record stored for "John Doe", and 1234 has no effect
  // because GetLastRead ignores its argument.
  EXPECT_EQ(base.GetLastRead(1234), 101);
  base.SetLastRead(6, 90);  // lower: HighReadMsg stays, the number is the one given
  EXPECT_EQ(
      File("general.jlr"),
      Text(deleted) + Text(fixtures::JamLastReadBytes(
                          {{crc, 6, 90, 101}, {fixtures::JamNameCrc("Test User"), 9, 100, 100}})));
  EXPECT_EQ(base.GetLastRead(6), 90);
  base.SetUserName("");
  EXPECT_EQ(base.GetLastRead(6), 0);
}

TEST_F(JamWriteTest, DeletingTwiceCountsOnceAndRewriteHeaderKeepsTheSubfields) {
  WriteStartBase();
  auto base = OpenOn(fs_);
  base->SeekFirst(100);
  base->ReadHeader();
  base->SetRcvd(true);
  base->RewriteHeader();
  std::string jhr = File("general.jhr");
  EXPECT_EQ(Long(jhr, 8), 8u);  // ModCounter 7, raised
  base->ReadHeader();
  EXPECT_TRUE(base->IsRcvd());
  // The receiver's name lives in a subfield behind the fixed header. RewriteHeader writes the
  // fixed part alone, so the name must survive.
  EXPECT_EQ(base->GetTo(), "John Doe");

  ASSERT_EQ(base->DeleteMsg(), 0);
  EXPECT_TRUE(base->IsDeleted());
  EXPECT_EQ(base->DeleteMsg(), 0);  // deleted already: counted once
  jhr = File("general.jhr");
  // ActiveMsgs goes from 2 to 1 and stays there on the second deletion. ModCounter still rises for
  // each stored change: 8 after the rewrite, 9 and 10 after the two deletions.
  EXPECT_EQ(Long(jhr, 12), 1u);
  EXPECT_EQ(Long(jhr, 8), 10u);
  base->SetMsgLoc(100);
  base->ReadHeader();
  base->RewriteHeader();  // a deleted message's empty work area is never written
  EXPECT_EQ(File("general.jhr"), jhr);

  // After another writer's change, what was read before is not written back.
  base->SetMsgLoc(101);
  base->ReadHeader();
  base->SetSent(true);
  auto other = OpenOn(fs_);
  // This write raises ModCounter from 10 to 11 while `base` still remembers 10, so its
  // RewriteHeader gives up before writing. It returns nothing, so the file has to be compared.
  ASSERT_EQ(WriteReply(*other, Reply{}), 0);
  jhr = File("general.jhr");
  base->RewriteHeader();
  EXPECT_EQ(File("general.jhr"), jhr);
  base->SeekFirst(1);  // the base header read again
  base->SetMsgLoc(101);
  base->ReadHeader();
  // Set again because ReadHeader has just replaced the work area, and the earlier mark with it.
  base->SetSent(true);
  base->RewriteHeader();
  base->ReadHeader();
  EXPECT_TRUE(base->IsSent());
  base->SeekFirst(1);
  // Message 100 is deleted, so a search from 1 must pass over it and stop at 101.
  EXPECT_EQ(base->GetMsgNum(), 101);
}

// --- every failing file step of a write

struct Step {
  FsOp op;
  uint16_t code;
  // Above zero, the failing write first puts this many bytes in the file, so the undo has a
  // half-written piece to remove.
  size_t partial = 0;
};
const Step kSteps[] = {
    {FsOp::kOpen, platform::kDosAccessDenied},
    {FsOp::kCreateNew, platform::kDosDiskFull},
    {FsOp::kRead, 31},
    {FsOp::kWrite, platform::kDosDiskFull},
    {FsOp::kWrite, platform::kDosDiskFull, 5},
    {FsOp::kSeek, 31},
    {FsOp::kLock, platform::kDosLockViolation},
    {FsOp::kUnlock, 31},
    {FsOp::kCommit, 31},
    {FsOp::kClose, 31},
    {FsOp::kTruncate, 31},
    {FsOp::kExists, 1},
    {FsOp::kDelete, platform::kDosAccessDenied},
};

// The k-th call of the step fails (a lock: every attempt from the k-th on,
// so that it is held past the retries).
void Arm(platform::FaultFileSystem& faults, const Step& step, int k) {
  // After(k) lets k calls through, so k = 0 fails the very first. A lock is retried, so one
  // refusal would be absorbed; -1 keeps refusing until the retries run out.
  auto& rule = faults.Fail(step.op, step.code).After(k).Times(step.op == FsOp::kLock ? -1 : 1);
  if (step.partial > 0) rule.Partial(step.partial);
}

std::string StepName(const Step& step, int k) {
  return std::string(platform::FsOpName(step.op)) + (step.partial > 0 ? " cut short" : "") + " #" +
         std::to_string(k);
}

class JamFaultTest : public JamWriteTest {
 protected:
  // No lock is left: neither in the wrapper's books nor on the file.
  void ExpectNoLockLeft(platform::FaultFileSystem& faults) {
    EXPECT_EQ(faults.HeldLocks(), std::vector<std::string>{});
    // A second object on the plain file system takes the lock for real, which shows that the file
    // itself is free even if the wrapper's list were wrong.
    JamMessageBase probe(fs_);
    probe.SetMsgPath(BasePath());
    EXPECT_TRUE(probe.LockBase());
    probe.UnlockBase();
  }
};

TEST_F(JamFaultTest, EveryFailingStepOfWriteMsgLeavesTheBaseAsItWas) {
  int failed = 0, stored = 0;
  for (const Step& step : kSteps) {
    // No upper bound is needed: k moves the fault one call further on each pass, until it lies
    // beyond the last such call and a pass runs without it. A step the write never uses ends after
    // one pass.
    for (int k = 0;; ++k) {
      SCOPED_TRACE(StepName(step, k));
      WriteStartBase();
      const auto before = Snapshot(dir_.path());
      platform::FaultFileSystem faults(fs_);
      auto base = OpenOn(faults);
      // Armed after OpenOn, so that k counts the calls of the write and not those of opening the
      // base.
      Arm(faults, step, k);
      const uint16_t rc = WriteReply(*base, Reply{});
      // Read before the probe and CloseBase, so that calls made after the write have no say in
      // whether the loop goes on.
      const bool fault_given = faults.failures() > 0;
      ExpectNoLockLeft(faults);
      base->CloseBase();
      EXPECT_EQ(Faults(), std::vector<std::string>{});
      if (rc != 0) {
        ++failed;
        EXPECT_EQ(Snapshot(dir_.path()), before);
        EXPECT_EQ(base->GetMsgNum(), 0);
      } else {
        // A fault can be met and the message still be stored, as when closing the text or index
        // file fails: WriteMsg does not look at those results. The message must then be there in
        // full, with 3 active messages and 3 index records of 8 bytes.
        ++stored;
        EXPECT_EQ(Long(File("general.jhr"), 12), 3u);
        EXPECT_EQ(File("general.jdx").size(), 24u);
      }
      if (!fault_given) break;
    }
  }
  // Floors for both outcomes: without them the test would also pass if the armed faults never
  // fired or no write ever succeeded.
  EXPECT_GE(failed, 15);
  EXPECT_GE(stored, 5);
}

TEST_F(JamFaultTest, EveryFailingStepOfSetLastReadLeavesTheRecordsAsTheyWere) {
  const uint32_t mine = fixtures::JamNameCrc("John Doe");
  const Bytes other = fixtures::JamLastReadBytes({{fixtures::JamNameCrc("Other"), 3, 101, 101}});
  // The three ways StoreLastRead can go: make the file, append a record, or overwrite one in
  // place. In the last, user 4 becomes 5 and the pointer goes from 90 to 150, while HighReadMsg
  // keeps 200, the larger of 200 and 150.
  const struct {
    const char* what;
    bool with_last_read;
    Bytes jlr;   // before
    Bytes want;  // after a write of 150 for user 5
  } starts[] = {
      {"no .jlr", false, {}, fixtures::JamLastReadBytes({{mine, 5, 150, 150}})},
      {"another user's record", true, other,
       [&] {
         Bytes b = other;
         const Bytes r = fixtures::JamLastReadBytes({{mine, 5, 150, 150}});
         b.insert(b.end(), r.begin(), r.end());
         return b;
       }()},
      {"the caller's record", true, fixtures::JamLastReadBytes({{mine, 4, 90, 200}}),
       fixtures::JamLastReadBytes({{mine, 5, 150, 200}})},
  };
  int kept = 0, stored = 0;
  for (const auto& start : starts) {
    for (const Step& step : kSteps) {
      for (int k = 0;; ++k) {
        SCOPED_TRACE(std::string(start.what) + ": " + StepName(step, k));
        WriteStartBase(start.with_last_read);
        if (start.with_last_read) dir_.Write("general.jlr", Text(start.jlr));
        const auto before = Snapshot(dir_.path());
        platform::FaultFileSystem faults(fs_);
        JamMessageBase base(faults);
        base.SetMsgPath(BasePath());
        base.SetUserName("John Doe");
        Arm(faults, step, k);
        base.SetLastRead(5, 150);
        const bool fault_given = faults.failures() > 0;
        ExpectNoLockLeft(faults);
        EXPECT_EQ(Faults(), std::vector<std::string>{});
        auto after = Snapshot(dir_.path());
        // SetLastRead returns nothing, so the files alone tell how it went. Just two outcomes are
        // allowed: all as before, with a newly made .jlr gone again, or exactly the wanted .jlr
        // and no other file changed.
        if (after == before) {
          ++kept;
        } else {
          ++stored;
          auto want = before;
          want["general.jlr"] = Text(start.want);
          EXPECT_EQ(after, want);
        }
        if (!fault_given) break;
      }
    }
  }
  EXPECT_GE(kept, 20);
  EXPECT_GE(stored, 3);
}

}  // namespace
}  // namespace jam
