// The JAM base object reading: opening, numbers and seeks over the three
// deleted forms, header fields, the text as a *.MSG holds it, what another
// writer left half done, and the search by receiver through the index CRCs.
#include "jam/jam_message_base.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/host_files.h"
#include "fixtures/jam_files.h"
#include "fixtures/jam_test.h"
#include "platform/dos_error.h"
#include "platform/fault_file_system.h"
#include "platform/linux_file_system.h"

namespace jam {
namespace {

using msgbase::NameMatch;

using fixtures::JamDeleted;
using fixtures::JamMsg;
using namespace std::string_literals;

// The header offset index record i names.
uint32_t HeaderOffset(const fixtures::JamFiles& files, size_t i) {
  uint32_t v = 0;
  // The offset is the second half of the 8-byte record, low byte first, so the loop starts at its
  // top byte: bytes 00 04 00 00 give 0x400, which is 1024. A record the index does not hold makes
  // at() throw.
  for (int k = 3; k >= 0; --k) v = (v << 8) | files.jdx.at(8 * i + 4 + static_cast<size_t>(k));
  return v;
}

// The text follows from the subject and already ends in CR, so reading it back adds no closing CR.
JamMsg To(const std::string& to, const std::string& subject = "Hello") {
  JamMsg m;
  m.to = to;
  m.subject = subject;
  m.text = subject + " text\r";
  return m;
}

// A test writes a base's files, opens them with Open, or with OpenOn where the reads are to be
// counted, and then compares whole walks and texts instead of single steps.
class JamReadTest : public fixtures::JamTest {
 protected:
  std::unique_ptr<JamMessageBase> Open(const std::string& name = "general") {
    return OpenOn(fs_, name);
  }
  std::unique_ptr<JamMessageBase> OpenOn(platform::FileSystem& fs,
                                         const std::string& name = "general") {
    auto base = std::make_unique<JamMessageBase>(fs);
    base->SetMsgPath(BasePath(name));
    // EXPECT and not ASSERT: an ASSERT returns without a value, which a function returning a
    // pointer cannot do. After a failed open the object is still handed back and the test runs on.
    EXPECT_EQ(base->OpenBase(), 0);
    return base;
  }
  // The numbers a walk forward (or back from the end) meets.
  static std::vector<int32_t> Forward(JamMessageBase& base, int32_t from = 1) {
    std::vector<int32_t> seen;
    // SeekFirst may stop at from itself, so the start is included. The limit of 1000 ends a walk
    // whose SeekNext does not advance; a base walked here must show fewer messages than that.
    for (base.SeekFirst(from); base.SeekFound() && seen.size() < 1000; base.SeekNext())
      seen.push_back(base.GetMsgNum());
    return seen;
  }
  static std::vector<int32_t> Backward(JamMessageBase& base, int32_t from) {
    std::vector<int32_t> seen;
    // The first step is already a SeekPrior, so from itself is not reported: a walk set to 107 has
    // 106 as its first candidate.
    base.SetMsgLoc(from);
    for (base.SeekPrior(); base.SeekFound() && seen.size() < 1000; base.SeekPrior())
      seen.push_back(base.GetMsgNum());
    return seen;
  }
  // The whole text through GetChar.
  static std::string Text(JamMessageBase& base) {
    base.StartText();
    std::string text;
    // The end shows only once a GetChar has run past the last character, so EndOfText is asked
    // after each read and the character of that last read is dropped.
    for (char c = base.GetChar(); !base.EndOfText(); c = base.GetChar()) text += c;
    return text;
  }
  static std::vector<std::string> Lines(JamMessageBase& base, int width = 79) {
    std::vector<std::string> lines;
    // Here the end is asked before each read, so a text closed by CR yields one more, empty line,
    // which the expectations below include.
    base.StartText();
    while (!base.EndOfText() && lines.size() < 100000) lines.push_back(base.GetString(width));
    return lines;
  }

  // Declared before fs_, which is built from it: members are initialised in the order of their
  // declaration and destroyed in reverse.
  platform::FakeClock clock_;
  platform::LinuxFileSystem fs_{"", clock_};
};

TEST_F(JamReadTest, OpenNeedsTheThreeFilesAndABaseHeader) {
  JamMessageBase base(fs_);
  EXPECT_EQ(base.OpenBase(), platform::kDosPathNotFound);  // no path set
  EXPECT_EQ(base.CreateBase(0, 0), platform::kDosPathNotFound);
  base.SetMsgPath(BasePath());
  EXPECT_EQ(base.OpenBase(), platform::kDosFileNotFound);
  EXPECT_FALSE(dir_.Exists("general.jhr"));  // opening creates nothing

  WriteBase({To("All")});
  // The header and index files are still there, so this shows that a missing text file alone is
  // enough to refuse the base.
  dir_.Remove("general.jdt");
  EXPECT_EQ(base.OpenBase(), platform::kDosFileNotFound);
  fixtures::WriteJamBase(dir_.path(), "general", {To("All")});

  std::string jhr = File("general.jhr");
  // Only the third byte changes and the size stays, so the signature is what gets refused. The
  // next case is the reverse: a good signature, but only 1000 of the base header's 1024 bytes.
  dir_.Write("general.jhr", "JAX" + jhr.substr(3));
  EXPECT_EQ(base.OpenBase(), kNotAJamBase);
  dir_.Write("general.jhr", jhr.substr(0, 1000));
  EXPECT_EQ(base.OpenBase(), kNotAJamBase);
  dir_.Write("general.jhr", jhr);
  // The same object opens after the refusals above, so a failed OpenBase must leave nothing behind
  // that blocks the next one.
  EXPECT_EQ(base.OpenBase(), 0);
  EXPECT_EQ(base.CountMsgs(), 1);
  EXPECT_EQ(base.CloseBase(), 0);
}

TEST_F(JamReadTest, FilesFoundInAnyCaseThroughADosPath) {
  fixtures::JamBaseOptions options;
  options.upper_case_names = true;
  dir_.MakeDir("dos/ZUP/JAM");
  fixtures::WriteJamBase(dir_.Path("dos/ZUP/JAM"), "GENERAL", {To("All")}, options);
  Keep("dos/ZUP/JAM/GENERAL");
  dir_.MakeDir("start/dosdevices");
  // The link named c: makes the drive letter lead to the dos directory, so a path under C: is
  // looked for below dos/ZUP/JAM.
  ASSERT_EQ(symlink(dir_.Path("dos").c_str(), dir_.Path("start/dosdevices/c:").c_str()), 0);
  platform::LinuxFileSystem dos_fs(dir_.Path("start"), clock_);
  // The spellings differ in case, in trailing blanks and in the kind of slash. The files have
  // uppercase names, so on a Linux disk that tells case apart the lowercase spelling needs a
  // search that ignores it.
  for (const char* location :
       {"C:\\ZUP\\JAM\\GENERAL", "c:\\zup\\jam\\general  ", "C:/Zup/Jam/General"}) {
    JamMessageBase base(dos_fs);
    base.SetMsgPath(location);
    ASSERT_EQ(base.OpenBase(), 0) << location;
    base.SeekFirst(1);
    ASSERT_TRUE(base.SeekFound());
    base.ReadHeader();
    EXPECT_EQ(base.GetTo(), "All");
  }
}

TEST_F(JamReadTest, NumbersFollowBaseMsgNumAndSeeksPassOverTheThreeDeletedForms) {
  std::vector<JamMsg> msgs(8, To("All"));
  msgs[1].deleted = JamDeleted::kAttribute;   // 101
  msgs[3].deleted = JamDeleted::kNoHeader;    // 103
  msgs[4].deleted = JamDeleted::kCrcCleared;  // 104
  msgs[7].deleted = JamDeleted::kAttribute;   // 107, the last
  fixtures::JamBaseOptions options;
  // Record i gets the number 100 + i, so the eight records are 100 to 107.
  options.base_msg_num = 100;
  WriteBase(msgs, options);
  auto base = Open();

  EXPECT_EQ(Forward(*base), (std::vector<int32_t>{100, 102, 105, 106}));
  // A start on a deleted number moves on to the next message: from 101 to 102, and below from 103
  // over 104 as well to 105.
  EXPECT_EQ(Forward(*base, 101), (std::vector<int32_t>{102, 105, 106}));
  EXPECT_EQ(Forward(*base, 103), (std::vector<int32_t>{105, 106}));
  EXPECT_EQ(Forward(*base, 107), (std::vector<int32_t>{}));
  EXPECT_EQ(Forward(*base, 5000), (std::vector<int32_t>{}));
  EXPECT_EQ(Backward(*base, 107), (std::vector<int32_t>{106, 105, 102, 100}));
  EXPECT_EQ(Backward(*base, 104), (std::vector<int32_t>{102, 100}));
  // The highest number is the last record's although that one is deleted (100 + 8 - 1), while the
  // count leaves out the four deleted ones. High - low + 1, here 8, is therefore not the number of
  // messages.
  EXPECT_EQ(base->GetHighMsgNum(), 107);
  EXPECT_EQ(base->CountMsgs(), 4);
  const msgbase::AreaNumbers numbers = base->ScanNumbers();
  EXPECT_EQ(numbers.low, 100);
  EXPECT_EQ(numbers.high, 107);
  EXPECT_EQ(numbers.count, 4);
  EXPECT_EQ(numbers.code, 0);

  // A deleted message named by its number shows nothing of itself.
  for (int32_t n : {101, 103, 104, 107, 99, 108}) {
    // 99 and 108 lie just outside the records and must answer exactly as the deleted numbers do.
    base->SetMsgLoc(n);
    base->ReadHeader();
    EXPECT_TRUE(base->IsDeleted()) << n;
    EXPECT_FALSE(base->HeaderLoaded()) << n;
    EXPECT_EQ(base->GetTo(), "") << n;
    EXPECT_EQ(base->GetSubj(), "") << n;
    EXPECT_EQ(Text(*base), "") << n;
  }
  base->SetMsgLoc(105);
  base->ReadHeader();
  EXPECT_FALSE(base->IsDeleted());
  EXPECT_TRUE(base->HeaderLoaded());
  EXPECT_EQ(base->GetMsgNum(), 105);
  EXPECT_EQ(base->GetMsgLoc(), 105);
}

TEST_F(JamReadTest, AnEmptyBaseHasNothingToSeek) {
  WriteBase({});
  auto base = Open();
  EXPECT_TRUE(Forward(*base).empty());
  // 0 means that there is no message; SeekToAny returns the same value when it finds nothing.
  EXPECT_EQ(base->GetHighMsgNum(), 0);
  EXPECT_EQ(base->CountMsgs(), 0);
  base->SeekFirstTo("All", "");
  EXPECT_FALSE(base->SeekToFound());
}

TEST_F(JamReadTest, HeaderFieldsFromTheSubfields) {
  JamMsg m;
  m.from = "Remote Guy";
  m.to = "John Doe";
  // Longer than the 100 characters GetSubj gives back, so the cut shows.
  m.subject = std::string(120, 's');
  m.orig = "2:250/10.3@fidonet";
  m.dest = "1:2/3";
  m.attributes = kAttrLocal | kAttrPrivate | kAttrRead | kAttrSent | kAttrCrash | kAttrKillSent |
                 kAttrFileAttach | kAttrFileRequest | kAttrReceiptRequest | kAttrTypeNet;
  m.date_written = 617484965;  // 26 Jul 1989 19:36:05
  m.reply_to = 7;
  m.reply_next = 9;
  // Only the low 16 bits come back through GetCost: 0x12345 reads as 0x2345.
  m.cost = 0x12345;
  JamMsg bare;
  bare.use_raw_subfields = true;
  // The s suffix takes the length from the literal, so the bytes after the NUL are stored; a plain
  // C string would end before them.
  bare.to = "Nul\0ended"s;  // the index CRC is over all its bytes
  bare.raw_subfields = {{3, bare.to}, {1, "250/10"}};
  bare.attributes = kAttrLocal | kAttrTypeEcho;
  WriteBase({m, bare});
  auto base = Open();
  // This serves the second message, whose address "250/10" names no zone and comes back in zone 2.
  // The first message's addresses carry their own zones and keep them.
  base->SetDefaultZone(2);
  base->SeekFirst(1);
  base->ReadHeader();
  EXPECT_EQ(base->GetFrom(), "Remote Guy");
  EXPECT_EQ(base->GetTo(), "John Doe");
  EXPECT_EQ(base->GetSubj(), std::string(100, 's'));
  EXPECT_EQ(base->GetOrig(), (msgbase::NetAddress{2, 250, 10, 3}));
  EXPECT_EQ(base->GetDest(), (msgbase::NetAddress{1, 2, 3, 0}));
  // The stored seconds are shown as they stand, with no time zone shift. GetTime drops the
  // seconds, while date_time keeps them.
  EXPECT_EQ(base->GetDate(), "07-26-89");
  EXPECT_EQ(base->GetTime(), "19:36");
  const msgbase::HeaderTexts texts = base->GetHeaderTexts();
  EXPECT_EQ(texts.from, "Remote Guy");
  EXPECT_EQ(texts.to, "John Doe");
  EXPECT_EQ(texts.date_time, "26 Jul 89  19:36:05");
  EXPECT_EQ(base->GetReplyTo(), 7);
  EXPECT_EQ(base->GetNextReply(), 9);
  EXPECT_EQ(base->GetCost(), 0x2345);
  EXPECT_EQ(base->GetBoard(), 0);
  EXPECT_TRUE(base->IsLocal() && base->IsPriv() && base->IsRcvd() && base->IsSent() &&
              base->IsCrash() && base->IsKillSent() && base->IsFAttach() && base->IsFileReq() &&
              base->IsReqRct());
  EXPECT_FALSE(base->IsReqAud() || base->IsRetRct() || base->IsDeleted());
  EXPECT_FALSE(base->IsExportPending());  // sent already

  base->SeekNext();
  base->ReadHeader();
  EXPECT_EQ(base->GetFrom(), "");
  // The name ends at its NUL for the reader, although the stored subfield goes on.
  EXPECT_EQ(base->GetTo(), "Nul");
  EXPECT_EQ(base->GetDest(), (msgbase::NetAddress{2, 250, 10, 0}));
  EXPECT_EQ(base->GetOrig(), (msgbase::NetAddress{}));
  EXPECT_TRUE(base->IsExportPending());  // local echomail not sent
}

TEST_F(JamReadTest, TheTextIsWhatAMsgFileHolds) {
  JamMsg m;
  m.msgid = "2:250/10 1234abcd";
  m.reply = "1:1/1 99";
  m.pid = "GoldED+ 1.1.5";
  m.kludges = {"CHRS: IBMPC 2"};
  m.tzutc = "0100";
  m.seen_by = {"250/10 20", "251/1"};
  m.path = {"250/10"};
  // The NUL in the text is left out and the rest kept, so this reads "there you"; in a subfield a
  // NUL ends the data instead.
  m.text = "Hello\r\nthere\0 you\r--- tear\r * Origin: x (2:250/10)"s;  // no closing CR
  JamMsg plain = To("All");
  // An empty text gets no closing CR, so the SEEN-BY line follows the kludge line directly, with
  // no blank line between them.
  plain.text = "";
  plain.kludges = {"CHRS: IBMPC 2"};
  plain.seen_by = {"1/1"};
  WriteBase({m, plain});
  auto base = Open();
  base->SeekFirst(1);
  base->ReadHeader();
  // The literal is split after \x01 where the next letter is a hex digit: "\x01C" would be read as
  // the single escape 0x1C.
  const std::string kludges =
      "\x01MSGID: 2:250/10 1234abcd\r\x01REPLY: 1:1/1 99\r\x01PID: GoldED+ 1.1.5\r"
      "\x01"
      "CHRS: IBMPC 2\r\x01TZUTC: 0100\r";
  EXPECT_EQ(Text(*base), kludges +
                             "Hello\r\nthere you\r--- tear\r * Origin: x (2:250/10)\r"
                             "SEEN-BY: 250/10 20\rSEEN-BY: 251/1\r\x01PATH: 250/10\r");
  // What the text copier keeps (the Ctrl-A lines dropped) is what the caller sees.
  std::vector<std::string> shown;
  for (const std::string& line : Lines(*base)) {
    if (line.empty() || line[0] != '\x01') shown.push_back(line);
  }
  // CR LF counts as one line end, so no empty line follows "Hello". The empty string at the end is
  // what comes after the last CR.
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Hello", "there you", "--- tear", " * Origin: x (2:250/10)",
                                      "SEEN-BY: 250/10 20", "SEEN-BY: 251/1", ""}));
  base->SeekNext();
  base->ReadHeader();
  EXPECT_EQ(Text(*base),
            "\x01"
            "CHRS: IBMPC 2\rSEEN-BY: 1/1\r");
}

TEST_F(JamReadTest, LongTextsReadThroughTheWindowAndWrapAcrossIt) {
  // Lines of 70 characters, a blank in the middle, across several 64 KiB windows.
  std::string text;
  std::vector<std::string> want;
  // A line is 34 characters, a blank and 35 more, 71 bytes with its CR, so 2770 lines pass the
  // 196,608 bytes of three 64 KiB blocks. The number in front makes each line unique, so a lost or
  // repeated piece cannot go unnoticed.
  for (int i = 0; text.size() < 3 * kBlockBytes; ++i) {
    std::string first = std::to_string(i);
    first.resize(34, '-');
    want.push_back(first + " " + std::string(35, static_cast<char>('A' + i % 26)));
    text += want.back() + "\r";
  }
  JamMsg m = To("All");
  m.text = text;
  WriteBase({To("x"), m});
  auto base = Open();
  base->SeekFirst(2);
  base->ReadHeader();
  EXPECT_EQ(Text(*base), text);
  // Width 50: each line breaks after its blank, the position moving back
  // over window boundaries too.
  const std::vector<std::string> lines = Lines(*base, 50);
  // Of 70 characters only 50 fit, so the break falls after the blank at 35 and the other 35 form
  // the second piece. The one extra line is the empty one after the last CR. ASSERT, because the
  // loop indexes the pieces.
  ASSERT_EQ(lines.size(), 2 * want.size() + 1);
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(lines[2 * i] + lines[2 * i + 1], want[i]) << i;
  }
  EXPECT_EQ(lines.back(), "");
}

TEST_F(JamReadTest, WhatAnotherWriterLeftHalfDoneIsNoMessage) {
  std::vector<JamMsg> msgs = {To("John Doe", "one"), To("John Doe", "two"),
                              To("John Doe", "three")};
  fixtures::JamFiles files = fixtures::JamBaseBytes(msgs);
  // Record 1's header loses its signature; record 2 points past the .jhr's
  // end, as a record another writer appended before its header.
  const uint32_t second = HeaderOffset(files, 1);
  files.jhr[second] = 'X';
  fixtures::PutLong(files.jdx, 8 * 2 + 4, static_cast<uint32_t>(files.jhr.size() + 10));
  files.jdx.push_back(0x55);  // and a partial record after it
  fixtures::WriteJamFiles(dir_.path(), "general", files);
  // Three records of 8 bytes and the stray byte make 25. Only record 0 still leads to a whole
  // header, hence 1 message against the 3 that the base header states.
  Keep("general",
       {".jdx ends inside a record (25 bytes)",
        "record 1: no signature at " + std::to_string(second),
        "record 2: header at " + std::to_string(files.jhr.size() + 10) + " outside the .jhr",
        "ActiveMsgs 3, messages not deleted 1"});
  auto base = Open();
  EXPECT_EQ(Forward(*base), (std::vector<int32_t>{1}));
  // Unlike a message deleted by its attribute, records at the end that lead to no header do not
  // raise the highest number.
  EXPECT_EQ(base->GetHighMsgNum(), 1);
  // The index still holds the CRCs of John Doe in records 1 and 2, so a CRC match alone is no
  // find: the header has to be readable as well.
  EXPECT_EQ(base->SeekToAny(2, {"John Doe"}, NameMatch::kExact), 0);
  base->SetMsgLoc(3);
  base->ReadHeader();
  EXPECT_TRUE(base->IsDeleted());
}

TEST_F(JamReadTest, SubfieldsOrTextPastTheEndsAreNotRead) {
  std::vector<JamMsg> msgs = {To("All", "whole"), To("All", "cut")};
  // Position 1024 + 64 below is the text length in the first message header, right behind the base
  // header. It becomes 5000 for a text of 11 bytes, "whole text" and its CR.
  fixtures::JamFiles files = fixtures::JamBaseBytes(msgs);
  // The first message's text runs past the .jdt; the last header's
  // subfields past the .jhr (its bytes cut short).
  fixtures::PutLong(files.jhr, 1024 + 64, 5000);
  files.jhr.resize(files.jhr.size() - 3);
  fixtures::WriteJamFiles(dir_.path(), "general", files);
  Keep("general", {"record 0: text past the .jdt", "record 1: subfields past the .jhr",
                   "ActiveMsgs 2, messages not deleted 1"});
  auto base = Open();
  // The two kinds of damage end differently: a text out of range leaves a message with its fields
  // and an empty text, while cut subfields make it no message at all.
  EXPECT_EQ(Forward(*base), (std::vector<int32_t>{1}));
  base->SeekFirst(1);
  base->ReadHeader();
  EXPECT_EQ(base->GetSubj(), "whole");
  EXPECT_EQ(Text(*base), "");
  EXPECT_EQ(base->GetHighMsgNum(), 1);
}

TEST_F(JamReadTest, SeekToAnyComparesTheIndexCrcsAndReadsOnlyMatchingHeaders) {
  std::vector<JamMsg> msgs;
  // John Doe stands in records 17, 5017, 10017 and 15017, which are the messages 18, 5018, 10018
  // and 15018. The lines below give the last three an uppercase name, the received mark and a
  // deletion.
  for (int i = 0; i < 20000; ++i) msgs.push_back(To(i % 5000 == 17 ? "John Doe" : "All"));
  msgs[5017].to = "JOHN DOE";
  msgs[10017].attributes |= kAttrRead;
  msgs[15017].deleted = JamDeleted::kAttribute;
  // A CRC that collides: the index says John Doe, the header says otherwise.
  msgs[3].to = "Someone Else";
  fixtures::JamFiles files = fixtures::JamBaseBytes(msgs);
  fixtures::PutLong(files.jdx, 8 * 3, fixtures::JamNameCrc("John Doe"));
  fixtures::WriteJamFiles(dir_.path(), "general", files);
  Keep("general", {"record 3: UserCRC is not the CRC of \"Someone Else\""});

  platform::FaultFileSystem counted(fs_);
  auto base = OpenOn(counted);
  // Cleared after the open, so only the reads of the searches are counted.
  counted.ClearLog();
  std::vector<int32_t> found;
  // Each search starts one past the last find, because a search from the found number would return
  // it again. The empty name in the list matches nothing.
  for (int32_t from = 1;
       base->SeekToAny(from, {"", "John Doe", "Nobody"}, NameMatch::kIgnoreCase) != 0;
       from = base->GetMsgNum() + 1) {
    found.push_back(base->GetMsgNum());
    EXPECT_TRUE(base->GetTo() == "John Doe" || base->GetTo() == "JOHN DOE");
  }
  EXPECT_EQ(found, (std::vector<int32_t>{18, 5018, 10018}));  // received ones too
  int index_reads = 0, header_reads = 0, other = 0;
  for (const std::string& line : counted.log()) {
    // rfind with position 0 tests only the start of the line, so this keeps the log lines that
    // begin with "read ".
    if (line.rfind("read ", 0) != 0) continue;
    if (line.find("general.jdx 65536") != std::string::npos) {
      ++index_reads;
    } else if (line.find("general.jhr") != std::string::npos) {
      ++header_reads;
    } else {
      ++other;
    }
  }
  // 160,000 bytes of index: three blocks, and the end looked at again once
  // per search that reaches it.
  EXPECT_LE(index_reads, 4);
  // At most one read for each header whose CRC matches (the colliding one and
  // the four named John Doe, one of them deleted); two of them lie in one.
  EXPECT_GE(header_reads, 4);
  EXPECT_LE(header_reads, 5);
  EXPECT_EQ(other, 0);

  // The exact search passes over number 18, spelled "John Doe", so the spelling is judged by the
  // header's text.
  EXPECT_EQ(base->SeekToAny(1, {"JOHN DOE"}, NameMatch::kExact), 5018);
  EXPECT_TRUE(base->HeaderLoaded());
  // Any number of names: more than the scans' three take another loop.
  EXPECT_EQ(base->SeekToAny(19, {"A", "B", "C", "D", "john doe"}, NameMatch::kIgnoreCase), 5018);
  // The start number is part of the search: 5019 itself goes to All and is returned at once.
  EXPECT_EQ(base->SeekToAny(5019, {"All", "x", "y"}, NameMatch::kExact), 5019);
  // No name to look for: nothing is read, nothing moves.
  EXPECT_EQ(base->SeekToAny(1, {"", ""}, NameMatch::kIgnoreCase), 0);
  EXPECT_EQ(base->GetMsgNum(), 5019);
  // Header 3 does hold this name, but its index record carries another name's CRC. A message is
  // found only when index and header agree.
  EXPECT_EQ(base->SeekToAny(1, {"Someone Else"}, NameMatch::kIgnoreCase), 0);

  // The interface's search: received messages are passed over.
  found.clear();
  // 10018 is received and 15018 deleted, so of the four only two remain.
  for (base->SeekFirstTo("john doe", ""); base->SeekToFound(); base->SeekNextTo())
    found.push_back(base->GetMsgNum());
  EXPECT_EQ(found, (std::vector<int32_t>{18, 5018}));
  base->SeekFirstTo("", "");
  EXPECT_FALSE(base->SeekToFound());
}

TEST_F(JamReadTest, TheIndexSearchFindsAMatchInEveryPlaceOfItsEightRecordSteps) {
  // The index is compared eight records at a time, then one by one: a match
  // in each place of the first two steps and of the records after them, for
  // each of three names, alone or beside one in the next record.
  constexpr int kRecords = 19;
  const std::vector<std::string> names = {"Johnny", "John Doe", "Jd"};
  // 19 records make two steps of eight and three single records. Moving the match through all of
  // them catches a step that skips or misnumbers one of its places.
  for (int at = 0; at < kRecords; ++at) {
    for (size_t which = 0; which < names.size(); ++which) {
      for (bool pair : {false, true}) {
        SCOPED_TRACE("record " + std::to_string(at) + ", " + names[which] +
                     (pair ? ", and the next" : ""));
        std::vector<JamMsg> msgs(kRecords, To("All"));
        msgs[static_cast<size_t>(at)].to = names[which];
        std::vector<int32_t> want = {at + 1};
        // The last record has no neighbour, so there the pair case is the same as the single one.
        if (pair && at + 1 < kRecords) {
          // The neighbour gets the next name in the list, the last wrapping round to the first, so
          // the two matches come from different names.
          msgs[static_cast<size_t>(at + 1)].to = names[(which + 1) % names.size()];
          want.push_back(at + 2);
        }
        WriteBase(msgs);
        auto base = Open();
        std::vector<int32_t> found;
        // Going on from n + 1 starts the second search at any place within the first one's step:
        // after a find at 3 it begins with the fourth record.
        for (int32_t n = base->SeekToAny(1, names, NameMatch::kExact); n != 0;
             n = base->SeekToAny(n + 1, names, NameMatch::kExact)) {
          found.push_back(n);
        }
        EXPECT_EQ(found, want);
        // One name alone, or two.
        EXPECT_EQ(base->SeekToAny(1, {names[which]}, NameMatch::kExact), at + 1);
        // The name that matches stands second here, behind one that matches nothing, so more than
        // the first name must be compared.
        EXPECT_EQ(base->SeekToAny(1, {"Nobody", names[which]}, NameMatch::kExact), at + 1);
      }
    }
  }
}

TEST_F(JamReadTest, AScanReadsTheBaseHeaderOnceAndEachIndexBlockOnce) {
  // 20,000 records: three blocks of index.
  std::vector<JamMsg> msgs(20000, To("All"));
  // A block of 65536 bytes holds 8192 records, so these three lie one in each block, as the
  // messages 4, 9001 and 19991.
  for (size_t i : {3u, 9000u, 19990u}) msgs[i].to = "John Doe";
  WriteBase(msgs);
  platform::FaultFileSystem counted(fs_);
  // Cleared before the open this time, so the read of the base header made by OpenBase is counted
  // too.
  counted.ClearLog();
  auto base = OpenOn(counted);
  const msgbase::AreaNumbers numbers = base->ScanNumbers();
  EXPECT_EQ(numbers.low, 1);
  EXPECT_EQ(numbers.high, 20000);
  EXPECT_EQ(numbers.count, 20000);
  std::vector<int32_t> found;
  for (int32_t n = base->SeekToAny(1, {"John Doe"}, NameMatch::kExact); n != 0;
       n = base->SeekToAny(n + 1, {"John Doe"}, NameMatch::kExact)) {
    found.push_back(n);
  }
  EXPECT_EQ(found, (std::vector<int32_t>{4, 9001, 19991}));
  EXPECT_EQ(base->GetHighMsgNum(), 20000);
  int base_header_reads = 0, index_blocks = 0, index_tails = 0, other = 0;
  for (const std::string& line : counted.log()) {
    if (line.rfind("read ", 0) != 0) continue;
    if (line.find("general.jhr 1024") != std::string::npos) {
      ++base_header_reads;
    } else if (line.find("general.jdx 65536") != std::string::npos) {
      ++index_blocks;
    } else if (line.find("general.jdx 64") != std::string::npos) {
      ++index_tails;  // the last eight records, for the highest number
    } else if (line.find("general.jhr") == std::string::npos) {
      // Reads of message headers have other sizes than 1024 and pass uncounted. What lands here is
      // a read of the .jdt, or of the .jdx in an unexpected size.
      ++other;
    }
  }
  // The open, the scan and the searches have to share this one read.
  EXPECT_EQ(base_header_reads, 1);
  // The three blocks, and the last looked at again when the search reaches it.
  EXPECT_EQ(index_blocks, 4);
  // The highest number is asked for twice, by ScanNumbers and by GetHighMsgNum, yet the end of the
  // index is read once.
  EXPECT_EQ(index_tails, 1);
  EXPECT_EQ(other, 0);
}

TEST_F(JamReadTest, AWalkReadsEachFileOnceInBlocks) {
  std::vector<JamMsg> msgs(3000, To("All"));
  WriteBase(msgs);
  platform::FaultFileSystem counted(fs_);
  auto base = OpenOn(counted);
  counted.ClearLog();
  size_t walked = 0;
  for (base->SeekFirst(1); base->SeekFound(); base->SeekNext()) {
    base->ReadHeader();
    ++walked;
  }
  EXPECT_EQ(walked, msgs.size());
  size_t header_bytes = 0, index_reads = 0;
  for (const std::string& line : counted.log()) {
    if (line.rfind("read ", 0) != 0) continue;
    // The last word of a log line is the size asked for, which may be more than the file still
    // held.
    const size_t count = std::stoul(line.substr(line.rfind(' ') + 1));
    if (line.find(".jhr") != std::string::npos) header_bytes += count;
    if (line.find(".jdx") != std::string::npos) ++index_reads;
  }
  const size_t jhr_size = File("general.jhr").size();
  // Two blocks of slack cover requests that reach past the file's end. A fresh block for each of
  // the 3000 headers would go far beyond it.
  EXPECT_LE(header_bytes, jhr_size + 2 * kBlockBytes);
  // The index takes 24,000 bytes and fits in one block; the second read is the look for more
  // records at its end.
  EXPECT_LE(index_reads, 2u);
}

TEST_F(JamReadTest, MessagesAppendedDuringAWalkAreMet) {
  WriteBase({To("All", "one")});
  auto base = Open();
  base->SeekFirst(1);
  ASSERT_TRUE(base->SeekFound());
  // The files are written anew while the object stands on the last message. A record count
  // remembered from OpenBase would end the walk here, so SeekNext has to look at the index's end
  // again.
  fixtures::WriteJamBase(dir_.path(), "general", {To("All", "one"), To("All", "two")});
  base->SeekNext();
  ASSERT_TRUE(base->SeekFound());
  base->ReadHeader();
  EXPECT_EQ(base->GetSubj(), "two");
}

}  // namespace
}  // namespace jam
