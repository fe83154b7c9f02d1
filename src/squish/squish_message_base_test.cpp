// Reading a Squish base through the base object: opening, header fields,
// texts, numbers and seeks, what another writer has not finished, the fast
// search, last-read entries, and a large base read in blocks.
#include "squish/squish_message_base.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/squish_folder.h"
#include "msgbase/text_routines.h"
#include "platform/dos_error.h"

namespace squish {
namespace {

using fixtures::SquishBaseOptions;
using fixtures::SquishMsg;

class SquishReadTest : public fixtures::SquishFolderTest {
 protected:
  std::unique_ptr<SquishMessageBase> Open(const std::string& name = "general") {
    auto base = std::make_unique<SquishMessageBase>(fs);
    base->SetMsgPath(Base(name));
    EXPECT_EQ(base->OpenBase(), 0);
    return base;
  }
  // The UMSGIDs a walk from SeekFirst(from) meets.
  static std::vector<int32_t> Walk(SquishMessageBase& base, int32_t from = 1) {
    std::vector<int32_t> seen;
    for (base.SeekFirst(from); base.SeekFound(); base.SeekNext()) seen.push_back(base.GetMsgNum());
    return seen;
  }
  static std::vector<std::string> Lines(SquishMessageBase& base, int width = 79) {
    std::vector<std::string> lines;
    base.StartText();
    while (!base.EndOfText() && lines.size() < 100000) lines.push_back(base.GetString(width));
    return lines;
  }
  // The file operations of one kind on a file, as the log shows them.
  std::vector<std::string> Ops(const std::string& op, const std::string& extension) const {
    std::vector<std::string> out;
    for (const std::string& line : fs.log()) {
      if (line.rfind(op + " ", 0) == 0 && line.find(extension + " ") != std::string::npos) {
        out.push_back(line);
      }
    }
    return out;
  }

  static SquishMsg To(const std::string& to, uint32_t umsgid = 0) {
    SquishMsg m;
    m.to = to;
    m.umsgid = umsgid;
    m.text = "To " + to + "\r";
    return m;
  }
};

TEST_F(SquishReadTest, OpeningFindsTheFilesInAnyCaseAndCreatesNothing) {
  // A DOS location through dosdevices/, the files in capitals.
  dir.MakeDir("dosdevices");
  dir.MakeDir("zup/SQ");
  ASSERT_EQ(symlink(dir.Path("zup").c_str(), dir.Path("dosdevices/c:").c_str()), 0);
  fixtures::WriteSquishFiles(dir.Path("zup/SQ"), "GENERAL",
                             fixtures::SquishBaseBytes({To("Test User")}), true);
  platform::LinuxFileSystem dos(dir.path(), clock);
  SquishMessageBase base(dos);
  base.SetMsgPath("C:\\SQ\\GENERAL");
  ASSERT_EQ(base.OpenBase(), 0);
  base.SeekFirst(1);
  ASSERT_TRUE(base.SeekFound());
  EXPECT_EQ(base.GetTo(), "Test User");
  EXPECT_EQ(base.CountMsgs(), 1);
  base.CloseBase();
  EXPECT_TRUE(
      fixtures::CheckSquishBytes(dir.Read("zup/SQ/GENERAL.SQD"), dir.Read("zup/SQ/GENERAL.SQI"))
          .empty());

  // Nothing there, or one of the two files missing: no base, and none made.
  SquishMessageBase missing(fs);
  missing.SetMsgPath(Base("nothing"));
  EXPECT_EQ(missing.OpenBase(), kMissingBase);
  Write({To("All")}, {}, "half");
  dir.Remove("half.sqi");
  Damaged("half");
  missing.SetMsgPath(Base("half"));
  EXPECT_EQ(missing.OpenBase(), kMissingBase);
  EXPECT_FALSE(dir.Exists("nothing.sqd"));
  EXPECT_FALSE(dir.Exists("half.sqi"));
}

TEST_F(SquishReadTest, AHeaderOtherToolsRefuseIsRefused) {
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
  } cases[] = {{"counts differ", fixtures::sq::kHighMsg, 3},
               {"more messages than UMSGIDs", fixtures::sq::kUid, 0},
               {"end_frame 0", fixtures::sq::kEndFrame, 0},
               {"first frame past the end", fixtures::sq::kBeginFrame, 0x7FFFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::SquishFiles files = fixtures::SquishBaseBytes({To("All"), To("Sysop")});
    fixtures::PutLong(files.sqd, c.offset, c.value);
    fixtures::WriteSquishFiles(dir.path(), c.what, files);
    Damaged(c.what);
    SquishMessageBase base(fs);
    base.SetMsgPath(Base(c.what));
    EXPECT_EQ(base.OpenBase(), kInconsistentBase);
    EXPECT_EQ(base.CountMsgs(), 0);
  }
  // A base header cut short.
  dir.Write("short.sqd", std::string(100, '\0'));
  dir.Write("short.sqi", "");
  Damaged("short");
  SquishMessageBase base(fs);
  base.SetMsgPath(Base("short"));
  EXPECT_NE(base.OpenBase(), 0);
}

TEST_F(SquishReadTest, HeaderFieldsAsStored) {
  SquishMsg m = To(std::string(36, 'T'));  // a full field, no NUL
  m.from = "Remote Guy";
  m.subject = std::string(72, 's');
  m.orig = {2, 250, 10, 0};
  m.dest = {1, 2, 3, 4};
  m.attr = 0x20000 | 0x1 | 0x100;
  m.reply_to = 3;
  m.replies[0] = 9;
  m.umsgid = 12;
  Write({m});
  auto base = Open();
  base->SeekFirst(1);
  ASSERT_TRUE(base->SeekFound());
  base->ReadHeader();
  EXPECT_EQ(base->GetMsgNum(), 12);
  EXPECT_EQ(base->GetMsgLoc(), 12);
  EXPECT_EQ(base->GetFrom(), "Remote Guy");
  EXPECT_EQ(base->GetTo(), std::string(36, 'T'));
  EXPECT_EQ(base->GetSubj(), std::string(72, 's'));
  EXPECT_EQ(base->GetOrig(), (msgbase::NetAddress{2, 250, 10, 0}));
  EXPECT_EQ(base->GetDest(), (msgbase::NetAddress{1, 2, 3, 4}));
  EXPECT_EQ(base->GetDate(), "07-26-89");
  EXPECT_EQ(base->GetTime(), "19:36");
  EXPECT_EQ(base->GetReplyTo(), 3);
  EXPECT_EQ(base->GetNextReply(), 9);
  EXPECT_EQ(base->GetBoard(), 0);
  EXPECT_TRUE(base->IsPriv());
  EXPECT_TRUE(base->IsLocal());
  EXPECT_FALSE(base->IsRcvd());
  EXPECT_FALSE(base->IsDeleted());
  EXPECT_TRUE(base->IsExportPending());  // local, not sent, not scanned

  // Each attribute bit, by itself.
  struct Bit {
    uint32_t bit;
    bool (SquishMessageBase::*is)();
  } bits[] = {{0x1, &SquishMessageBase::IsPriv},      {0x2, &SquishMessageBase::IsCrash},
              {0x4, &SquishMessageBase::IsRcvd},      {0x8, &SquishMessageBase::IsSent},
              {0x10, &SquishMessageBase::IsFAttach},  {0x80, &SquishMessageBase::IsKillSent},
              {0x100, &SquishMessageBase::IsLocal},   {0x800, &SquishMessageBase::IsFileReq},
              {0x1000, &SquishMessageBase::IsReqRct}, {0x2000, &SquishMessageBase::IsRetRct},
              {0x4000, &SquishMessageBase::IsReqAud}};
  std::vector<SquishMsg> msgs;
  for (const Bit& b : bits) {
    SquishMsg one = To("All");
    one.attr = 0x20000 | b.bit;
    msgs.push_back(one);
  }
  Write(msgs, {}, "bits");
  auto bases = Open("bits");
  bases->SeekFirst(1);
  for (const Bit& b : bits) {
    ASSERT_TRUE(bases->SeekFound());
    bases->ReadHeader();
    for (const Bit& other : bits) {
      EXPECT_EQ(((*bases).*other.is)(), other.bit == b.bit) << b.bit << " read as " << other.bit;
    }
    bases->SeekNext();
  }
}

TEST_F(SquishReadTest, DatesWithoutWordsComeFromTheFtsText) {
  struct Case {
    const char* fts;
    const char* date;
    const char* time;
  } cases[] = {{"03 Nov 93  14:05:06", "11-03-93", "14:05"},
               {" 3 Feb 05  09:00:00", "02-03-05", "09:00"},
               {"not a date at all!!", "00-00-80", "00:00"}};
  std::vector<SquishMsg> msgs;
  for (const Case& c : cases) {
    SquishMsg m = To("All");
    m.written_date = m.written_time = 0;
    m.fts_date = c.fts;
    msgs.push_back(m);
  }
  Write(msgs);
  auto base = Open();
  base->SeekFirst(1);
  for (const Case& c : cases) {
    ASSERT_TRUE(base->SeekFound());
    base->ReadHeader();
    EXPECT_EQ(base->GetDate(), c.date) << c.fts;
    EXPECT_EQ(base->GetTime(), c.time) << c.fts;
    base->SeekNext();
  }
}

TEST_F(SquishReadTest, TheTextIsTheControlLinesThenTheText) {
  struct Case {
    const char* what;
    std::string control, text;
    std::string expected;  // what GetChar gives until the end
  } cases[] = {
      {"control and text", "\x01MSGID: 2:250/10 abcd\x01PID: Test", "Hello\rWorld\r",
       "\x01MSGID: 2:250/10 abcd\r\x01PID: Test\rHello\rWorld\r"},
      {"closing NULs", std::string("\x01MSGID: 1:1/1 1\0", 16), std::string("Hi\r\0junk", 8),
       "\x01MSGID: 1:1/1 1\rHi\r"},
      {"control lines with line ends",
       "\x01"
       "A\r\n\x01\x01"
       "B",
       "x",
       "\x01"
       "A\r\x01"
       "B\rx"},
      {"no control", "", "Only text\r", "Only text\r"},
      {"no text",
       "\x01"
       "TOPT 4",
       "", "\x01TOPT 4\r"},
  };
  std::vector<SquishMsg> msgs;
  for (const Case& c : cases) {
    SquishMsg m = To("All");
    m.control = c.control;
    m.text = c.text;
    m.slack = 7;
    msgs.push_back(m);
  }
  Write(msgs);
  auto base = Open();
  base->SeekFirst(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(base->SeekFound());
    base->ReadHeader();
    base->StartText();
    std::string got;
    for (char ch = base->GetChar(); !base->EndOfText(); ch = base->GetChar()) got += ch;
    EXPECT_EQ(got, c.expected);
    base->SeekNext();
  }

  // Lines and wrapping as for any message, across the block the text is read through.
  SquishMsg big = To("All");
  big.control = "\x01MSGID: 2:250/10 1";
  big.text = "aaaa bbbb cccc\r" + std::string(70000, 'x') + "\rlast\r";
  Write({big}, {}, "big");
  auto large = Open("big");
  large->SeekFirst(1);
  large->ReadHeader();
  const std::vector<std::string> lines = Lines(*large, 10);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "\x01MSGID: ");  // wrapped like any line at width 10
  EXPECT_EQ(lines[1], "2:250/10 ");
  EXPECT_EQ(lines[3], "aaaa bbbb ");
  EXPECT_EQ(lines[4], "cccc");
  EXPECT_EQ(lines[lines.size() - 2], "last");
  size_t xs = 0;
  for (const std::string& l : lines) xs += static_cast<size_t>(std::count(l.begin(), l.end(), 'x'));
  EXPECT_EQ(xs, 70000u);
}

TEST_F(SquishReadTest, NumbersAreUmsgidsAndTheCountIsTheHeaders) {
  SquishBaseOptions options;
  options.blank_index_records = 3;  // left by a tool after deletes
  Write({To("A", 3), To("B", 7), To("C", 8), To("D", 20)}, options);
  auto base = Open();
  EXPECT_EQ(Walk(*base), (std::vector<int32_t>{3, 7, 8, 20}));
  EXPECT_EQ(Walk(*base, 8), (std::vector<int32_t>{8, 20}));
  EXPECT_EQ(Walk(*base, 9), (std::vector<int32_t>{20}));
  EXPECT_EQ(Walk(*base, 21), (std::vector<int32_t>{}));
  EXPECT_EQ(base->CountMsgs(), 4);
  EXPECT_EQ(base->GetHighMsgNum(), 20);

  base->SeekFirst(20);
  std::vector<int32_t> back;
  for (; base->SeekFound(); base->SeekPrior()) back.push_back(base->GetMsgNum());
  EXPECT_EQ(back, (std::vector<int32_t>{20, 8, 7, 3}));

  base->SetMsgLoc(8);
  base->ReadHeader();
  EXPECT_EQ(base->GetTo(), "C");
  base->SetMsgLoc(9);
  EXPECT_FALSE(base->SeekFound());
  EXPECT_TRUE(base->IsDeleted());
  base->ReadHeader();
  EXPECT_EQ(base->GetTo(), "");  // no message: an empty header
}

TEST_F(SquishReadTest, WhatAnotherWriterHasNotFinishedIsNoMessage) {
  struct Case {
    const char* what;
    bool past_end, counted;
    bool no_id_last = false;
    bool other_umsgid_middle = false;
    std::vector<int32_t> walk;
  } cases[] = {
      {"an index record past the end, not counted yet", true, false, false, false, {1, 2, 3}},
      {"an index record past the end, counted", true, true, false, false, {1, 2, 3}},
      {"the last frame without its id", false, false, true, false, {1, 2}},
      {"a frame of another UMSGID", false, false, false, true, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SquishMsg> msgs = {To("All"), To("All"), To("All")};
    msgs[2].no_frame_id = c.no_id_last;
    if (c.other_umsgid_middle) msgs[1].xmsg_umsgid_override = 77;
    SquishBaseOptions options;
    options.index_entry_past_end = c.past_end;
    options.count_entry_past_end = c.counted;
    const std::string name = std::string("case") + std::to_string(&c - cases);
    Write(msgs, options, name);
    Damaged(name);
    auto base = Open(name);
    EXPECT_EQ(Walk(*base), c.walk);
    EXPECT_EQ(base->GetHighMsgNum(), c.walk.back());
    EXPECT_EQ(base->SeekToAny(1, {"All"}, msgbase::NameMatch::kIgnoreCase), 1);
    EXPECT_EQ(base->SeekToAny(c.walk.back() + 1, {"All"}, msgbase::NameMatch::kIgnoreCase), 0);
  }
}

TEST_F(SquishReadTest, TheFastSearchComparesHashesAndReadsOnlyTheirFrames) {
  std::vector<SquishMsg> msgs;
  for (int i = 0; i < 300; ++i) msgs.push_back(To(i % 3 == 0 ? "Somebody Else" : "Other One"));
  msgs[40] = To("John Doe");
  msgs[41] = To("john doe");  // any case
  msgs[42] = To("John Dne");  // the same hash, another name
  msgs[43] = To("Sysop");
  msgs[250] = To("JOHN DOE");
  msgs[250].received = true;  // bit 31 of its hash
  msgs[250].attr |= 0x4;
  msgs[251] = To("John Doe ");  // not the name
  Write(msgs);
  auto base = Open();
  fs.ClearLog();
  std::vector<int32_t> found;
  for (int32_t n = base->SeekToAny(1, {"John Doe", ""}, msgbase::NameMatch::kIgnoreCase); n != 0;
       n = base->SeekToAny(n + 1, {"John Doe", ""}, msgbase::NameMatch::kIgnoreCase)) {
    found.push_back(n);
    base->ReadHeader();
    EXPECT_EQ(msgbase::UpperText(base->GetTo()), "JOHN DOE");
  }
  EXPECT_EQ(found, (std::vector<int32_t>{41, 42, 251}));
  // The index in one block; of the data, only around the frames of the four
  // matching hashes (the two near each other share a read).
  EXPECT_EQ(Ops("read", ".sqi"), (std::vector<std::string>{"read " + Base() + ".sqi 3600"}));
  EXPECT_LE(Ops("read", ".sqd").size(), 4u + 4u);  // and the base header, each search

  EXPECT_EQ(base->SeekToAny(1, {"Sysop", "Nobody"}, msgbase::NameMatch::kIgnoreCase), 44);
  // Empty names match nothing: nothing is read and nothing moves.
  fs.ClearLog();
  EXPECT_EQ(base->SeekToAny(1, {"", ""}, msgbase::NameMatch::kIgnoreCase), 0);
  EXPECT_EQ(base->SeekToAny(1, {}, msgbase::NameMatch::kExact), 0);
  EXPECT_TRUE(fs.log().empty());
  EXPECT_EQ(base->GetMsgNum(), 44);
  // The scans compare the name exactly once the hash matches: another case
  // of the name is passed over.
  EXPECT_EQ(base->SeekToAny(1, {"john doe"}, msgbase::NameMatch::kExact), 42);
  EXPECT_EQ(base->SeekToAny(43, {"John Doe"}, msgbase::NameMatch::kExact), 0);
  EXPECT_FALSE(base->SeekFound());

  // The interface's search passes over received messages.
  base->SeekFirstTo("john doe", "SYSOP");
  std::vector<int32_t> to;
  for (; base->SeekToFound(); base->SeekNextTo()) to.push_back(base->GetMsgNum());
  EXPECT_EQ(to, (std::vector<int32_t>{41, 42, 44}));
  base->SeekFirstTo("", "");
  EXPECT_FALSE(base->SeekToFound());
}

TEST_F(SquishReadTest, TheHashSearchFindsAMatchInEveryPlaceOfItsEightRecordSteps) {
  // The index's hashes are compared eight records at a time, then one by
  // one: a match in each place of the first two steps and of the records
  // after them, for each of three names, alone or beside one in the next
  // record, received (bit 31 of its hash) or not.
  constexpr int kRecords = 19;
  const std::vector<std::string> names = {"Johnny", "John Doe", "Jd"};
  for (int at = 0; at < kRecords; ++at) {
    for (size_t which = 0; which < names.size(); ++which) {
      for (bool pair : {false, true}) {
        SCOPED_TRACE("record " + std::to_string(at) + ", " + names[which] +
                     (pair ? ", and the next" : ""));
        std::vector<SquishMsg> msgs(kRecords, To("All"));
        msgs[static_cast<size_t>(at)] = To(names[which]);
        msgs[static_cast<size_t>(at)].received = pair;
        std::vector<int32_t> want = {at + 1};
        if (pair && at + 1 < kRecords) {
          msgs[static_cast<size_t>(at + 1)] = To(names[(which + 1) % names.size()]);
          want.push_back(at + 2);
        }
        Write(msgs);
        auto base = Open();
        std::vector<int32_t> found;
        for (int32_t n = base->SeekToAny(1, names, msgbase::NameMatch::kExact); n != 0;
             n = base->SeekToAny(n + 1, names, msgbase::NameMatch::kExact)) {
          found.push_back(n);
        }
        EXPECT_EQ(found, want);
        // One name alone, two, and more than four (the one found the last).
        EXPECT_EQ(base->SeekToAny(1, {names[which]}, msgbase::NameMatch::kExact), at + 1);
        EXPECT_EQ(base->SeekToAny(1, {"Nobody", names[which]}, msgbase::NameMatch::kExact), at + 1);
        EXPECT_EQ(
            base->SeekToAny(1, {"A", "B", "C", "D", "E", names[which]}, msgbase::NameMatch::kExact),
            at + 1);
      }
    }
  }
}

// What a scan and a reader ask of an area beside the 85: the header's numbers
// (the count the base header's, not the index's with its blank records), the
// area's zone for addresses without one, and whether a header was read whole.
TEST_F(SquishReadTest, WhatAScanAndAReaderAskOfABase) {
  std::vector<SquishMsg> msgs = {To("All", 3), To("Test User", 7), To("Sysop", 12)};
  msgs[1].orig = {0, 250, 10, 0};
  msgs[2].orig = {1, 120, 5, 2};
  msgs[0].fts_date = "";
  msgs[0].written_date = (13 << 9) | (3 << 5) | 11;
  msgs[0].written_time = (14 << 11) | (5 << 5) | 3;
  SquishBaseOptions options;
  options.blank_index_records = 2;
  Write(msgs, options);
  auto base = Open();
  msgbase::AreaNumbers numbers = base->ScanNumbers();
  EXPECT_EQ(numbers.low, 3);
  EXPECT_EQ(numbers.high, 12);
  EXPECT_EQ(numbers.count, 3);
  EXPECT_EQ(numbers.code, 0);

  base->SetDefaultZone(2);
  base->SetMsgLoc(7);
  ASSERT_TRUE(base->HeaderLoaded());
  EXPECT_EQ(msgbase::AddrToText(base->GetOrig()), "2:250/10");
  base->SetMsgLoc(12);
  EXPECT_EQ(msgbase::AddrToText(base->GetOrig()), "1:120/5.2");  // its own zone stays
  // The date as a *.MSG shows it: the FTS text, or one made of the date words.
  msgbase::HeaderTexts texts = base->GetHeaderTexts();
  EXPECT_EQ(texts.from, "Sysop");
  EXPECT_EQ(texts.to, "Sysop");
  EXPECT_EQ(texts.date_time, "26 Jul 89  19:36:04");
  base->SetMsgLoc(3);
  EXPECT_EQ(base->GetHeaderTexts().date_time, "11 Mar 93  14:05:06");
  base->SetMsgLoc(8);  // no such UMSGID
  EXPECT_FALSE(base->HeaderLoaded());

  // The header a writer has not finished is not loaded.
  Write({To("All"), To("Test User")}, {}, "half");
  {
    std::string sqd = dir.Read("half.sqd");
    const size_t second = fixtures::GetLong(sqd, fixtures::sq::kLastFrame);
    sqd.resize(second + fixtures::sq::kFrameHeader + 10);
    dir.Write("half.sqd", sqd);
  }
  Damaged("half");
  auto half = Open("half");
  half->SetMsgLoc(2);
  EXPECT_FALSE(half->HeaderLoaded());
  half->SetMsgLoc(1);
  EXPECT_TRUE(half->HeaderLoaded());

  // An empty base, and one that is not open.
  Write({}, {}, "empty");
  auto empty = Open("empty");
  numbers = empty->ScanNumbers();
  EXPECT_EQ(numbers.low, 0);
  EXPECT_EQ(numbers.high, 0);
  EXPECT_EQ(numbers.count, 0);
  EXPECT_EQ(numbers.code, 0);
  SquishMessageBase closed(fs);
  closed.SetMsgPath(Base("nothing"));
  EXPECT_EQ(closed.ScanNumbers().code, platform::kDosPathNotFound);
}

TEST_F(SquishReadTest, ALargeBaseIsReadInBlocks) {
  // 20,000 messages: the walk and the search read the index in blocks of 64
  // KiB and the data in order in blocks of 64 KiB, never more at once.
  std::vector<SquishMsg> msgs(20000, To("Somebody"));
  msgs[19999] = To("Test User");
  Write(msgs);
  auto base = Open();
  fs.ClearLog();
  int count = 0;
  int32_t last = 0;
  for (base->SeekFirst(1); base->SeekFound(); base->SeekNext()) {
    base->ReadHeader();
    ++count;
    last = base->GetMsgNum();
  }
  EXPECT_EQ(count, 20000);
  EXPECT_EQ(last, 20000);
  const size_t data_size = dir.Read("general.sqd").size();
  size_t index_bytes = 0, index_reads = 0, block_reads = 0, header_reads = 0;
  for (const std::string& line : Ops("read", ".sqi")) {
    const size_t n = std::stoul(line.substr(line.rfind(' ') + 1));
    EXPECT_LE(n, 65536u);
    index_bytes += n;
    ++index_reads;
  }
  for (const std::string& line : Ops("read", ".sqd")) {
    const size_t n = std::stoul(line.substr(line.rfind(' ') + 1));
    EXPECT_LE(n, 65536u);
    ++(n == BaseHeader::kEncodedLength ? header_reads : block_reads);
  }
  // Each record once, give or take the one a block starts before; each byte
  // of the data about once; the base header again before each index block.
  EXPECT_LE(index_bytes, 20000u * 12 + 4 * 12 + 12);
  EXPECT_LE(block_reads, data_size / 65000 + 2);
  EXPECT_LE(header_reads, index_reads + 2);

  fs.ClearLog();
  EXPECT_EQ(base->SeekToAny(1, {"Test User"}, msgbase::NameMatch::kIgnoreCase), 20000);
  size_t frame_reads = 0;
  for (const std::string& line : Ops("read", ".sqd")) {
    frame_reads += line.find(" 256") == std::string::npos ? 1 : 0;
  }
  EXPECT_LE(frame_reads, 1u);  // the one frame
}

TEST_F(SquishReadTest, SeeksFindTheirPlaceWhicheverIndexBlockIsHeld) {
  // UMSGIDs 2, 5, 8, ... over four index blocks; each lookup from each place
  // the walk may stand (no block held, the first, one in the middle, the
  // last) finds the first message at or above the number asked.
  constexpr int kCount = 3 * static_cast<int>(kIndexBlockRecords) + 100;
  std::vector<SquishMsg> msgs;
  for (int i = 0; i < kCount; ++i) msgs.push_back(To("All", static_cast<uint32_t>(3 * i + 2)));
  Write(msgs);
  const int32_t block = static_cast<int32_t>(kIndexBlockRecords);
  const int32_t last = 3 * (kCount - 1) + 2;
  auto first_at_or_above = [&](int32_t n) {
    return n <= 2 ? 2 : n > last ? 0 : n + (2 - n % 3 + 3) % 3;
  };
  const int32_t places[] = {0, 2, 3 * (block + block / 2) + 2, last};
  const int32_t asked[] = {1,
                           2,
                           3,
                           3 * block - 1,
                           3 * block,
                           3 * block + 1,
                           3 * block + 2,
                           3 * block + 5,
                           6 * block + 4,
                           3 * (2 * block + 7),
                           last - 1,
                           last,
                           last + 1};
  for (int32_t place : places) {
    for (int32_t n : asked) {
      SCOPED_TRACE("standing on " + std::to_string(place) + ", asked " + std::to_string(n));
      auto base = Open();
      if (place != 0) {
        base->SetMsgLoc(place);
        ASSERT_EQ(base->GetMsgNum(), place);
      }
      base->SeekFirst(n);
      EXPECT_EQ(base->GetMsgNum(), first_at_or_above(n));
      if (place != 0) base->SetMsgLoc(place);
      base->SetMsgLoc(n);
      EXPECT_EQ(base->GetMsgNum(), first_at_or_above(n) == n ? n : 0);
      if (place != 0) base->SetMsgLoc(place);
      EXPECT_EQ(base->SeekToAny(n, {"All"}, msgbase::NameMatch::kIgnoreCase), first_at_or_above(n));
    }
  }
}

TEST_F(SquishReadTest, AScanReadsTheIndexOnceAndOnlyTheFramesItNeeds) {
  // A scan's numbers, then the search for the caller's mail through the
  // whole base: the index once (and the last few records on their own),
  // never a record again for the next search; of the data, the base header
  // and a little around each frame looked at, never a block.
  std::vector<SquishMsg> msgs(20000, To("Somebody"));
  for (int at : {3, 7000, 7001, 12345, 19990}) msgs[static_cast<size_t>(at)] = To("Test User");
  Write(msgs);
  auto base = Open();
  fs.ClearLog();
  const msgbase::AreaNumbers numbers = base->ScanNumbers();
  EXPECT_EQ(numbers.low, 1);
  EXPECT_EQ(numbers.high, 20000);
  std::vector<int32_t> found;
  for (int32_t n = base->SeekToAny(1, {"Test User"}, msgbase::NameMatch::kIgnoreCase); n != 0;
       n = base->SeekToAny(n + 1, {"Test User"}, msgbase::NameMatch::kIgnoreCase)) {
    found.push_back(n);
  }
  EXPECT_EQ(found, (std::vector<int32_t>{4, 7001, 7002, 12346, 19991}));
  size_t index_bytes = 0;
  for (const std::string& line : Ops("read", ".sqi")) {
    index_bytes += std::stoul(line.substr(line.rfind(' ') + 1));
  }
  EXPECT_LE(index_bytes, 20000u * 12 + 4 * 12 + 16 * 12);
  for (const std::string& line : Ops("read", ".sqd")) {
    EXPECT_LE(std::stoul(line.substr(line.rfind(' ') + 1)), BlockReader::kSmallRead) << line;
  }

  // The last records naming no message that can be read (the data cut
  // short after message 19,970): the walk back goes on past the few read
  // on their own.
  std::string sqd = dir.Read("general.sqd");
  std::string sqi = dir.Read("general.sqi");
  sqd.resize(fixtures::GetLong(sqi, 19970 * 12));
  dir.Write("general.sqd", sqd);
  Damaged();
  auto cut = Open();
  EXPECT_EQ(cut->ScanNumbers().high, 19970);
}

TEST_F(SquishReadTest, LastReadEntriesOfAShortOrMissingFileReadZero) {
  Write({To("All")});
  auto base = Open();
  EXPECT_EQ(base->GetLastRead(0), 0);
  fixtures::WriteSquishLastRead(dir.path(), "GENERAL.SQL", {5, 0x7FFFFFFF, 0xFFFFFFFF});
  dir.Write("GENERAL.SQL", dir.Read("GENERAL.SQL") + std::string("\x09\x00", 2));
  EXPECT_EQ(base->GetLastRead(0), 5);
  EXPECT_EQ(base->GetLastRead(1), 0x7FFFFFFF);
  EXPECT_EQ(base->GetLastRead(2), 0x7FFFFFFF);  // beyond the numbers: all read
  EXPECT_EQ(base->GetLastRead(3), 0);           // cut short
  EXPECT_EQ(base->GetLastRead(4), 0);
  EXPECT_EQ(base->GetLastRead(-1), 0);
  EXPECT_EQ(base->GetLastRead(0x7FFFFFFF), 0);
}

TEST_F(SquishReadTest, MailWrittenDuringAWalkIsMetByIt) {
  Write({To("All"), To("All")});
  auto base = Open();
  base->SeekFirst(1);
  base->SeekNext();
  ASSERT_EQ(base->GetMsgNum(), 2);
  Write({To("All"), To("All"), To("Sysop")});  // another writer, meanwhile
  base->SeekNext();
  EXPECT_EQ(base->GetMsgNum(), 3);
  base->ReadHeader();
  EXPECT_EQ(base->GetTo(), "Sysop");
  base->SeekNext();
  EXPECT_FALSE(base->SeekFound());
}

TEST_F(SquishReadTest, AWalkGoesOnWhenAnotherToolDeletesBehindIt) {
  // The walk stands on the last record of an index block when message 1 is
  // deleted: every record after it moves up by one.
  std::vector<SquishMsg> msgs(6000, To("All"));
  Write(msgs);
  auto base = Open();
  base->SeekFirst(1);
  while (base->SeekFound() && base->GetMsgNum() < static_cast<int32_t>(kIndexBlockRecords)) {
    base->SeekNext();
  }
  ASSERT_EQ(base->GetMsgNum(), static_cast<int32_t>(kIndexBlockRecords));
  fixtures::SquishBaseOptions options;
  options.uid = 6001;
  std::vector<SquishMsg> rest(5999, To("All"));
  rest[0].umsgid = 2;
  Write(rest, options);
  base->SeekNext();
  EXPECT_EQ(base->GetMsgNum(), static_cast<int32_t>(kIndexBlockRecords) + 1);
  base->SeekPrior();
  EXPECT_EQ(base->GetMsgNum(), static_cast<int32_t>(kIndexBlockRecords));
}

}  // namespace
}  // namespace squish
