// Changing a Squish base through the base object: replies byte for byte,
// frames taken from the free chain, a new base, refusals, header rewrites
// and deletes, last-read entries, and every failing file step of a write
// taken back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/squish_folder.h"
#include "platform/dos_error.h"
#include "squish/squish_message_base.h"

namespace squish {
namespace {

using fixtures::GetLong;
using fixtures::GetText;
using fixtures::GetWord;
using fixtures::SquishBaseOptions;
using fixtures::SquishMsg;
namespace sq = fixtures::sq;

// What the reply poster sets for a new message.
struct Post {
  // The tests use 1 for echomail and 2 for netmail. With 2, the addresses set below are stored as
  // control lines of their own.
  int mail_type = 1;  // echomail
  msgbase::NetAddress dest, orig;
  // When false, SetDest and SetOrig are not called, so an echomail message has just its MSGID line
  // to give it an origin.
  bool addresses = false;
  std::string to = "Remote Guy";
  std::vector<std::string> lines = {"Hello there", "> quoted"};
  bool msgid = true;
  bool tear = true;
};

// Makes one message through the same calls, in the same order, for the tests here: mail type,
// StartNewMessage, header fields, lines, then WriteMsg. It returns WriteMsg's code, where 0 means
// stored, so callers assert on it before they look at the files.
uint16_t Reply(SquishMessageBase& base, const Post& post) {
  base.SetMailType(post.mail_type);
  base.StartNewMessage();
  if (post.addresses) {
    base.SetDest(post.dest);
    base.SetOrig(post.orig);
  }
  base.SetFrom("John Doe");
  base.SetTo(post.to);
  base.SetSubj("Re: Squish");
  base.SetPriv(true);
  base.SetDate("11-03-93");
  base.SetTime("14:05:06");
  base.SetLocal(true);
  base.SetExportPending(true);
  base.SetReplyTo(0);
  // The string brings its own CR LF and WriteLine ends the line once more, so an empty line
  // follows the MSGID line. That is the lone CR with which the stored text begins in the byte for
  // byte test.
  if (post.msgid) base.WriteLine("\x01MSGID: 2:250/10 2E5F1A00\r\n");
  for (const std::string& line : post.lines) base.WriteLine(line);
  // One call writes three lines: the leading CR LF makes the empty line before the tear line, and
  // WriteLine adds the end of the origin line.
  if (post.tear) base.WriteLine("\r\n--- VELTOR v2.20\r\n * Origin: Test BBS (2:250/10)");
  return base.WriteMsg();
}

// The recipient's name goes into both the header and the text, so messages can be told apart by
// GetTo and their index hashes differ.
SquishMsg To(const std::string& to) {
  SquishMsg m;
  m.to = to;
  m.text = "Text for " + to + "\r";
  return m;
}

// Shared helpers for the tests. Sqd and Sqi read the files from the disk anew at each call, so a
// copy kept from before a write can be compared with one taken after it.
class SquishWriteTest : public fixtures::SquishFolderTest {
 protected:
  std::unique_ptr<SquishMessageBase> Open(const std::string& name = "general") {
    auto base = std::make_unique<SquishMessageBase>(fs);
    base->SetMsgPath(Base(name));
    // A failure here is recorded but does not end the test, and the object is returned even so.
    EXPECT_EQ(base->OpenBase(), 0);
    return base;
  }
  std::string Sqd(const std::string& name = "general") { return dir.Read(name + ".sqd"); }
  std::string Sqi(const std::string& name = "general") { return dir.Read(name + ".sqi"); }
  // Reads the current message's text from its start, so the caller has to place the base on a
  // message first. Text that ends with CR gives one more, empty, string at the end, which the
  // expected lists include.
  static std::vector<std::string> Lines(SquishMessageBase& base) {
    std::vector<std::string> lines;
    base.StartText();
    while (!base.EndOfText()) lines.push_back(base.GetString(79));
    return lines;
  }
};

TEST_F(SquishWriteTest, AnEchomailReplyByteForByte) {
  Write({To("All"), To("Sysop")});
  const std::string before = Sqd();
  const uint32_t old_last = GetLong(before, sq::kLastFrame);
  // The base has no free frame, so the new frame must start exactly where the data ended.
  const uint32_t at = GetLong(before, sq::kEndFrame);
  const std::string index_before = Sqi();
  auto base = Open();
  ASSERT_EQ(Reply(*base, Post{}), 0);
  EXPECT_EQ(base->GetMsgNum(), 3);

  // Control information is stored without line ends: the CR LF written after the MSGID line is
  // gone and one NUL closes the whole block.
  const std::string control = std::string("\x01MSGID: 2:250/10 2E5F1A00") + '\0';
  const std::string text =
      "\rHello there\r> quoted\r\r--- VELTOR v2.20\r * Origin: Test BBS (2:250/10)\r";
  const std::string d = Sqd();
  // Frame length counts what follows the 28-byte frame header: 238 bytes of XMSG, 26 of control
  // information (25 characters and the NUL) and 71 of text, 335 in all. The file therefore grows
  // by 363 bytes.
  const uint32_t length = static_cast<uint32_t>(238 + control.size() + text.size());
  ASSERT_EQ(d.size(), at + 28 + length);
  // The comparison stops at the old last frame because that frame does change: its next link now
  // leads to the new one.
  EXPECT_EQ(d.substr(sq::kBaseHeader, old_last - sq::kBaseHeader),
            before.substr(sq::kBaseHeader, old_last - sq::kBaseHeader));  // earlier frames kept
  // The base header: counts, next UMSGID, the chain's end, the end of the data.
  EXPECT_EQ(GetLong(d, sq::kNumMsg), 3u);
  EXPECT_EQ(GetLong(d, sq::kHighMsg), 3u);
  // The base's two messages hold UMSGIDs 1 and 2, the reply takes 3, and the header keeps the next
  // one to give out.
  EXPECT_EQ(GetLong(d, sq::kUid), 4u);
  EXPECT_EQ(GetLong(d, sq::kBeginFrame), 256u);
  EXPECT_EQ(GetLong(d, sq::kLastFrame), at);
  EXPECT_EQ(GetLong(d, sq::kEndFrame), at + 28 + length);
  EXPECT_EQ(d.substr(24, 80), before.substr(24, 80));  // the base name as it was
  // Linked after the last frame.
  EXPECT_EQ(GetLong(d, old_last + sq::kNext), at);
  // The frame header.
  EXPECT_EQ(d.substr(at, 4), "\x53\x44\xae\xaf");
  EXPECT_EQ(GetLong(d, at + sq::kNext), 0u);
  EXPECT_EQ(GetLong(d, at + sq::kPrev), old_last);
  EXPECT_EQ(GetLong(d, at + sq::kFrameLength), length);
  // Both lengths are equal because the frame was made to measure at the end of the file. In a
  // reused free frame the frame length may be larger than the message.
  EXPECT_EQ(GetLong(d, at + sq::kMsgLength), length);
  EXPECT_EQ(GetLong(d, at + sq::kControlLength), control.size());
  EXPECT_EQ(GetWord(d, at + sq::kFrameType), 0);
  // The XMSG: local, private, UMSGID valid.
  EXPECT_EQ(GetLong(d, at + sq::kAttr), 0x20101u);
  EXPECT_EQ(GetText(d, at + sq::kFrom, 36), "John Doe");
  EXPECT_EQ(GetText(d, at + sq::kTo, 36), "Remote Guy");
  EXPECT_EQ(GetText(d, at + sq::kSubject, 72), "Re: Squish");
  // From the MSGID line: 2:250/10; no destination.
  EXPECT_EQ(GetWord(d, at + sq::kOrig), 2);
  EXPECT_EQ(GetWord(d, at + sq::kOrig + 2), 250);
  EXPECT_EQ(GetWord(d, at + sq::kOrig + 4), 10);
  EXPECT_EQ(GetWord(d, at + sq::kOrig + 6), 0);
  EXPECT_EQ(d.substr(at + sq::kDest, 8), std::string(8, '\0'));
  // Written 3 Nov 1993 14:05:06; arrived now (the clock: 14:05:00).
  EXPECT_EQ(GetWord(d, at + sq::kWritten), (13 << 9) | (11 << 5) | 3);
  // A DOS time counts seconds in steps of two, so 14:05:06 stores 6 / 2 = 3 in its low five bits.
  EXPECT_EQ(GetWord(d, at + sq::kWritten + 2), (14 << 11) | (5 << 5) | 3);
  EXPECT_EQ(GetWord(d, at + sq::kArrived), (13 << 9) | (11 << 5) | 3);
  EXPECT_EQ(GetWord(d, at + sq::kArrived + 2), (14 << 11) | (5 << 5));
  EXPECT_EQ(GetLong(d, at + sq::kReplyTo), 0u);
  EXPECT_EQ(GetLong(d, at + sq::kUmsgid), 3u);
  // The date is 19 characters and a NUL, which fills the 20-byte field exactly.
  EXPECT_EQ(d.substr(at + sq::kFtsDate, 20), std::string("03 Nov 93  14:05:06") + '\0');
  EXPECT_EQ(d.substr(at + 28 + 238, control.size()), control);
  EXPECT_EQ(d.substr(at + 28 + 238 + control.size()), text);
  // Its index record at the end of the index.
  const std::string i = Sqi();
  // Three records of 12 bytes each: frame offset, UMSGID and hash of the recipient's name.
  ASSERT_EQ(i.size(), 36u);
  EXPECT_EQ(i.substr(0, 24), index_before);
  EXPECT_EQ(GetLong(i, 24), at);
  EXPECT_EQ(GetLong(i, 28), 3u);
  EXPECT_EQ(GetLong(i, 32), fixtures::SquishHash("Remote Guy"));

  // Read back, it is what a Fido message of it holds: the MSGID line, the
  // empty line after it, the text, tear and origin lines.
  base->SeekFirst(3);
  base->ReadHeader();
  EXPECT_EQ(Lines(*base), (std::vector<std::string>{
                              "\x01MSGID: 2:250/10 2E5F1A00", "", "Hello there", "> quoted", "",
                              "--- VELTOR v2.20", " * Origin: Test BBS (2:250/10)", ""}));
  // The pending state has no bit of its own among the attributes checked above, which are just
  // local, private and UMSGID valid.
  EXPECT_TRUE(base->IsExportPending());
  EXPECT_EQ(base->GetDate(), "11-03-93");
  // The seconds are stored but GetTime gives hours and minutes alone.
  EXPECT_EQ(base->GetTime(), "14:05");
}

TEST_F(SquishWriteTest, NetmailAddressLinesGoIntoTheControlInformation) {
  // INTL names the destination first, then the origin, and depends on the destination's zone
  // alone: 0:2/3 gives no INTL line, while an origin of zone 0 still gives "INTL 2:2/3 0:5/6".
  // TOPT carries a destination point and FMPT an origin point, each written before INTL and left
  // out when the point is 0. INTL repeats the points, as in 1:2/3.4.
  struct Case {
    const char* what;
    msgbase::NetAddress dest, orig;
    std::string control;
  } cases[] = {
      {"points and zones", {1, 2, 3, 4}, {1, 5, 6, 0}, "\x01TOPT 4\x01INTL 1:2/3.4 1:5/6"},
      {"an origin point",
       {2, 250, 10, 0},
       {2, 250, 20, 7},
       "\x01"
       "FMPT 7\x01INTL 2:250/10 2:250/20.7"},
      {"no destination zone", {0, 2, 3, 0}, {2, 5, 6, 0}, ""},
      {"no origin zone", {2, 2, 3, 0}, {0, 5, 6, 0}, "\x01INTL 2:2/3 0:5/6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case's place in the array makes the name, so each case gets a base of its own.
    const std::string name = std::string("net") + std::to_string(&c - cases);
    Write({To("All")}, {}, name);
    auto base = Open(name);
    Post post;
    post.mail_type = 2;
    post.addresses = true;
    post.dest = c.dest;
    post.orig = c.orig;
    // Without the MSGID, tear and origin lines, what is found in the control information can have
    // come from the addresses alone.
    post.msgid = post.tear = false;
    ASSERT_EQ(Reply(*base, post), 0);
    const std::string d = Sqd(name);
    const uint32_t at = GetLong(d, sq::kLastFrame);
    const uint32_t clen = GetLong(d, at + sq::kControlLength);
    // With no control lines the length is 0, and not even the closing NUL is stored.
    EXPECT_EQ(d.substr(at + 28 + 238, clen), c.control.empty() ? "" : c.control + '\0');
    EXPECT_EQ(d.substr(at + 28 + 238 + clen), "Hello there\r> quoted\r");
    EXPECT_EQ(GetWord(d, at + sq::kDest), c.dest.zone);
    EXPECT_EQ(GetWord(d, at + sq::kDest + 6), c.dest.point);
    EXPECT_EQ(GetWord(d, at + sq::kOrig + 2), c.orig.net);
    EXPECT_EQ(GetWord(d, at + sq::kOrig + 6), c.orig.point);
    // After WriteMsg the object stands on the message it wrote, so no seek is needed before the
    // header is read back.
    base->ReadHeader();
    EXPECT_EQ(base->GetDest(), c.dest);
    EXPECT_EQ(base->GetOrig(), c.orig);
  }
}

TEST_F(SquishWriteTest, WrittenCharactersBecomeControlInformationAndText) {
  // Lines beginning with \x01 move to the control information wherever they stand and lose their
  // line ends; the rest stays text in its old order. In the REPLY case, "MSGID...\r\n" goes, the
  // single CR stays, "REPLY...\r\n" goes, and "\rHi\r" stays, which leaves "\r\rHi\r".
  struct Case {
    const char* what;
    std::string written, control, text;
  } cases[] = {
      {"nothing", "", "", ""},
      {"a last line without CR", "one\rtwo", "", "one\rtwo\r"},
      {"CR LF is one line end", "one\r\ntwo\r\n", "", "one\rtwo\r"},
      {"LF alone stays", "a\nb\r", "", "a\nb\r"},
      {"control lines anywhere",
       "\x01"
       "A\rx\r\n\x01"
       "B\r",
       std::string("\x01"
                   "A\x01"
                   "B") +
           '\0',
       "x\r"},
      {"empty lines stay", "\r\r", "", "\r\r"},
      {"a REPLY line after the MSGID line, as the poster writes them",
       "\x01MSGID: 2:250/10 2E5F1A00\r\n\r\x01REPLY: 1:2/3 12AB34CD\r\n\rHi\r",
       std::string("\x01MSGID: 2:250/10 2E5F1A00\x01REPLY: 1:2/3 12AB34CD") + '\0', "\r\rHi\r"},
  };
  for (const Case& c : cases) {
    const SplitMessage m = SplitWritten(c.written);
    EXPECT_EQ(m.control, c.control) << c.what;
    EXPECT_EQ(m.text, c.text) << c.what;
  }
  // Through the object: the REPLY line is stored with the control
  // information and read back as a control line.
  Write({To("All")}, {}, "threads");
  auto threads = Open("threads");
  Post answer;
  answer.tear = false;
  // Like the MSGID line, this one carries CR LF and gets another line end from WriteLine, so a
  // second empty line is left in the text.
  answer.lines = {"\x01REPLY: 1:2/3 12AB34CD\r\n", "Hi"};
  ASSERT_EQ(Reply(*threads, answer), 0);
  threads->SetMsgLoc(2);
  // On reading, the control lines come first and together, then the text. The empty line written
  // between MSGID and REPLY therefore shows up after both.
  EXPECT_EQ(Lines(*threads),
            (std::vector<std::string>{"\x01MSGID: 2:250/10 2E5F1A00", "\x01REPLY: 1:2/3 12AB34CD",
                                      "", "", "Hi", ""}));
  const std::string t = Sqd("threads");
  const uint32_t reply_at = GetLong(t, sq::kLastFrame);
  EXPECT_EQ(t.substr(reply_at + 28 + 238, GetLong(t, reply_at + sq::kControlLength)),
            std::string("\x01MSGID: 2:250/10 2E5F1A00\x01REPLY: 1:2/3 12AB34CD") + '\0');

  // More than the object takes is dropped; the last line still gets its CR.
  Write({To("All")});
  auto base = Open();
  Post post;
  post.msgid = post.tear = false;
  post.lines = {std::string(kWriteLimit + 100, 'w')};
  ASSERT_EQ(Reply(*base, post), 0);
  const std::string d = Sqd();
  const uint32_t at = GetLong(d, sq::kLastFrame);
  EXPECT_EQ(d.substr(at + 28 + 238), std::string(kWriteLimit, 'w') + "\r");
}

// An echomail message's origin in its XMSG: the address of its MSGID line.
TEST(SquishMsgidAddress, TheAddressAMsgidLineBeginsWith) {
  // The address must have a zone and end at a space, an '@' or the end of the line, so
  // "2:250/10.5@fidonet" is taken and "2:250/10x" is not. The net 70000 is refused since it does
  // not fit in 16 bits. Other control lines may stand before or after the MSGID line, but a REPLY
  // line's address is never taken instead.
  struct Case {
    std::string control;
    bool found;
    msgbase::NetAddress address;
  } cases[] = {
      {"\x01MSGID: 2:250/10 2E5F1A00", true, {2, 250, 10, 0}},
      {"\x01MSGID: 2:250/10.5@fidonet 2E5F1A00", true, {2, 250, 10, 5}},
      {"\x01PID: X\x01MSGID: 1:2/3", true, {1, 2, 3, 0}},
      {"\x01MSGID: 1:2/3\x01REPLY: 4:5/6 1", true, {1, 2, 3, 0}},
      {"\x01MSGID: 250/10 2E5F1A00", false, {}},  // no zone
      {"\x01MSGID: <id@example.org> 1", false, {}},
      {"\x01MSGID: 2:250/10x 1", false, {}},
      {"\x01MSGID: 2:70000/10 1", false, {}},
      {"\x01REPLY: 2:250/10 1", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    // An address that none of the cases yields, so a refused line that still changed the output
    // would be noticed.
    msgbase::NetAddress a{9, 9, 9, 9};
    EXPECT_EQ(MsgidAddress(c.control, &a), c.found) << c.control;
    const msgbase::NetAddress unchanged{9, 9, 9, 9};
    EXPECT_EQ(a, c.found ? c.address : unchanged) << c.control;
  }
}

// Dates come in as month-day-year and are packed the DOS way, with years counted from 1980: 89
// gives 9, and 03 is taken as 2003 and gives 23. Odd seconds are rounded down by the two-second
// steps, so 19:36:05 comes back as 19:36:04.
TEST_F(SquishWriteTest, DatesOfAMessage) {
  EXPECT_EQ(StampOf("07-26-89", "19:36:05"),
            (Stamp{(9 << 9) | (7 << 5) | 26, (19 << 11) | (36 << 5) | 2}));
  EXPECT_EQ(StampOf("01-02-03", "00:00"), (Stamp{(23 << 9) | (1 << 5) | 2, 0}));
  EXPECT_EQ(StampOf("13-40-99", "25:61"), (Stamp{0, 0}));  // no such date or time
  EXPECT_EQ(FtsDateOf(StampOf("07-26-89", "19:36:05")), "26 Jul 89  19:36:04");
  EXPECT_EQ(FtsDateOf(StampOf("11-03-05", "09:01:59")), "03 Nov 05  09:01:58");
  Stamp s;
  // Text to stamp is the way back. It takes just the layout that FtsDateOf writes: a leading
  // weekday or an unknown month name makes it return false.
  ASSERT_TRUE(StampOfFtsDate("26 Jul 89  19:36:04", &s));
  EXPECT_EQ(s, StampOf("07-26-89", "19:36:04"));
  EXPECT_FALSE(StampOfFtsDate("Wed 26 Jul 89 19:36", &s));
  EXPECT_FALSE(StampOfFtsDate("26 Jux 89  19:36:04", &s));
}

TEST_F(SquishWriteTest, ANewBaseAndItsFirstMessages) {
  SquishMessageBase base(fs);
  base.SetMsgPath(Base("NEWBASE"));
  // A base that is not there has its own code, which tells it apart from a damaged one.
  EXPECT_EQ(base.OpenBase(), kMissingBase);
  ASSERT_EQ(base.CreateBase(0, 0), 0);
  // Lower-case names; the header of an empty base named after it.
  ASSERT_TRUE(dir.Exists("newbase.sqd"));
  EXPECT_EQ(dir.Read("newbase.sqi"), "");
  // The expected header starts as all zeros, and the bytes set below are the low parts of
  // little-endian numbers: byte 121 is the second byte of end_frame at 120, so 1 there means 256.
  std::string fresh(256, '\0');
  fresh[1] = 1;     // len 256
  fresh[20] = 1;    // uid 1
  fresh[121] = 1;   // end_frame 256
  fresh[130] = 28;  // frame header size
  fresh.replace(24, 7, "NEWBASE");
  EXPECT_EQ(dir.Read("newbase.sqd"), fresh);
  EXPECT_EQ(base.CreateBase(0, 0), platform::kDosFileExists);  // never over a base
  // The refused second call must leave the existing header as it was.
  EXPECT_EQ(dir.Read("newbase.sqd"), fresh);

  ASSERT_EQ(base.OpenBase(), 0);
  ASSERT_EQ(Reply(base, Post{}), 0);
  ASSERT_EQ(Reply(base, Post{}), 0);
  EXPECT_EQ(base.GetMsgNum(), 2);
  const std::string d = dir.Read("newbase.sqd");
  EXPECT_EQ(GetLong(d, sq::kBeginFrame), 256u);
  // The first message's frame starts right after the 256-byte header and has no frame before it.
  // The second reply then becomes both its next frame and the chain's last.
  EXPECT_EQ(GetLong(d, 256 + sq::kPrev), 0u);
  EXPECT_EQ(GetLong(d, 256 + sq::kNext), GetLong(d, sq::kLastFrame));
  base.CloseBase();

  // A name taken by one file of the two: nothing made.
  dir.Write("taken.sqi", "");
  // Only the index exists under this name, so CreateBase must refuse without leaving a new data
  // file beside it.
  SquishMessageBase other(fs);
  other.SetMsgPath(Base("taken"));
  EXPECT_EQ(other.CreateBase(0, 0), platform::kDosFileExists);
  EXPECT_FALSE(dir.Exists("taken.sqd"));
}

TEST_F(SquishWriteTest, AFreeFrameLargeEnoughIsTakenOffTheFreeChain) {
  // A message of about 300 bytes: free frames of 4000, 100 and 600 bytes.
  struct Case {
    const char* what;
    std::vector<uint32_t> before;  // free frames before messages 1, 2, 3
    std::vector<uint32_t> at_end;
    std::vector<int> taken;  // for each of three replies: the free frame it takes, -1 a new one
  } cases[] = {
      {"first, then last, then none", {4000, 100, 0}, {600}, {0, 2, -1}},
      {"from the middle", {100, 4000, 0}, {600}, {1, 2, -1}},
      {"none large enough", {100, 0, 0}, {120}, {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SquishMsg> msgs = {To("A"), To("B"), To("C")};
    // The sizes in a case become free frames before messages 1 to 3, and 0 stands for none.
    for (size_t k = 0; k < 3; ++k) msgs[k].free_before = c.before[k];
    SquishBaseOptions options;
    options.free_at_end = c.at_end;
    const std::string name = std::string("free") + std::to_string(&c - cases);
    Write(msgs, options, name);
    // The free frames, in file (and chain) order.
    std::vector<uint32_t> frees;
    const std::string start = Sqd(name);
    // Follows the chain from the base header through each free frame's next link; offset 0 ends
    // it. The numbers in a case's taken list index the offsets collected here.
    for (uint32_t f = GetLong(start, sq::kFreeFrame); f != 0; f = GetLong(start, f + sq::kNext)) {
      frees.push_back(f);
    }
    auto base = Open(name);
    // A reply needs 335 bytes, and the first free frame in the chain that holds them is used. With
    // 4000, 100 and 600 the first reply takes the 4000, the second passes over the 100 and takes
    // the 600, and the third finds just the 100 left and goes to the end of the file.
    for (int taken : c.taken) {
      const std::string was = Sqd(name);
      ASSERT_EQ(Reply(*base, Post{}), 0);
      const std::string d = Sqd(name);
      const uint32_t at = GetLong(d, sq::kLastFrame);
      if (taken < 0) {
        EXPECT_EQ(at, GetLong(was, sq::kEndFrame));
      } else {
        EXPECT_EQ(at, frees[taken]);
        // A free frame is taken whole: it keeps its length even when the message fills a small
        // part of it, and nothing is split off.
        EXPECT_EQ(GetLong(d, at + sq::kFrameLength), GetLong(was, at + sq::kFrameLength));
        EXPECT_EQ(GetLong(d, sq::kEndFrame), GetLong(was, sq::kEndFrame));
      }
      // The checker returns a list of complaints, so an empty list means that frames, chains and
      // index agree after each single reply.
      EXPECT_EQ(fixtures::CheckSquishBytes(d, Sqi(name)), std::vector<std::string>{});
    }
    // Messages are read in the order they were written, not by place in the file: a reply in a
    // free frame that lies before message A still comes last.
    base->SeekFirst(1);
    std::vector<std::string> tos;
    for (; base->SeekFound(); base->SeekNext()) {
      base->ReadHeader();
      tos.push_back(base->GetTo());
    }
    EXPECT_EQ(tos,
              (std::vector<std::string>{"A", "B", "C", "Remote Guy", "Remote Guy", "Remote Guy"}));
  }
}

TEST_F(SquishWriteTest, BasesAWriterMustNotTouchAreRefused) {
  // Each damage function changes the bytes of a good two-message base before they reach the disk,
  // and code is what a write into that base must return.
  struct Case {
    const char* what;
    std::function<void(fixtures::SquishFiles&)> damage;
    uint16_t code;
  } cases[] = {
      {"the index shorter than the count", [](fixtures::SquishFiles& f) { f.sqi.resize(12); },
       kInconsistentBase},
      {"the last frame not a frame",
       [](fixtures::SquishFiles& f) {
         // Puts the last frame's offset together from the low three bytes of the header field,
         // enough for a file this small. Zeroing the four bytes there wipes the frame's
         // identifying number.
         const uint32_t last = f.sqd[108] | f.sqd[109] << 8 | f.sqd[110] << 16;
         fixtures::PutLong(f.sqd, last, 0);
       },
       kInconsistentBase},
      {"end_frame past the file",
       [](fixtures::SquishFiles& f) {
         fixtures::PutLong(f.sqd, sq::kEndFrame, static_cast<uint32_t>(f.sqd.size() + 10));
       },
       kInconsistentBase},
      {"a record counted before its frame was written",
       [](fixtures::SquishFiles& f) {
         // The new record points at end_frame, where no frame was written. The counts and the next
         // UMSGID are raised to match it, so the header and index agree with each other and the
         // missing frame alone gives the damage away.
         const uint32_t end = f.sqd[120] | f.sqd[121] << 8 | f.sqd[122] << 16;
         fixtures::Bytes record(12, 0);
         fixtures::PutLong(record, 0, end);
         fixtures::PutLong(record, 4, 3);
         fixtures::PutLong(record, 8, fixtures::SquishHash("All"));
         f.sqi.insert(f.sqi.end(), record.begin(), record.end());
         for (size_t field : {sq::kNumMsg, sq::kHighMsg}) fixtures::PutLong(f.sqd, field, 3);
         fixtures::PutLong(f.sqd, sq::kUid, 4);
       },
       kInconsistentBase},
      {"no UMSGID left",
       [](fixtures::SquishFiles& f) { fixtures::PutLong(f.sqd, sq::kUid, 0x7FFFFFFF); }, kBaseFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::SquishFiles files = fixtures::SquishBaseBytes({To("All"), To("Al")});
    c.damage(files);
    const std::string name = std::string("bad") + std::to_string(&c - cases);
    fixtures::WriteSquishFiles(dir.path(), name, files);
    Damaged(name);
    SquishMessageBase base(fs);
    base.SetMsgPath(Base(name));
    // Some damage may already be caught on opening, which is just as good. Where the base does
    // open, the write has to be the one to refuse it.
    if (base.OpenBase() != 0) continue;  // refused already
    EXPECT_EQ(Reply(base, Post{}), c.code);
    // After a refused write the object stands on no message.
    EXPECT_EQ(base.GetMsgNum(), 0);
  }
  // This object has a path but was never opened, so the write fails on the missing handle before
  // the state of the base matters.
  SquishMessageBase closed(fs);
  closed.SetMsgPath(Base("bad0"));
  EXPECT_EQ(Reply(closed, Post{}), platform::kDosBadHandle);
}

TEST_F(SquishWriteTest, WhatAWriterEndedHalfWayLeftIsWrittenOver) {
  // Killed after its frame, its link and its index record, before the header.
  fixtures::SquishFiles files = fixtures::SquishBaseBytes({To("All"), To("Sysop")});
  const uint32_t end = GetLong(std::string(files.sqd.begin(), files.sqd.end()), sq::kEndFrame);
  const uint32_t last = GetLong(std::string(files.sqd.begin(), files.sqd.end()), sq::kLastFrame);
  // Rebuilds the leftovers: 200 bytes of a frame past end_frame, a link from the last good frame
  // to them, and a third index record of junk. The header still counts two messages.
  files.sqd.resize(end + 200, 0x5A);
  fixtures::PutLong(files.sqd, last + sq::kNext, end);
  fixtures::Bytes record(12, 0x77);
  files.sqi.insert(files.sqi.end(), record.begin(), record.end());
  fixtures::WriteSquishFiles(dir.path(), "general", files);
  auto base = Open();
  // The count comes from the header, not from the index, which is now long enough for three
  // records.
  EXPECT_EQ(base->CountMsgs(), 2);
  ASSERT_EQ(Reply(*base, Post{}), 0);
  EXPECT_EQ(base->GetMsgNum(), 3);
  // The new frame starts at the old end_frame, on top of the leftover bytes, and its index record
  // takes the place of the junk one.
  EXPECT_EQ(GetLong(Sqd(), sq::kLastFrame), end);
}

TEST_F(SquishWriteTest, RewritingAHeaderAndDeletingMessages) {
  SquishBaseOptions options;
  options.high_water = 3;
  Write({To("A"), To("B"), To("C"), To("D")}, options);
  auto base = Open();
  base->SetMsgLoc(2);
  base->ReadHeader();
  base->SetRcvd(true);
  // The header set in memory reaches the base with this call. Seeking to message 2 again and
  // reading the flag back shows that it was stored.
  base->RewriteHeader();
  base->SetMsgLoc(2);
  EXPECT_TRUE(base->IsRcvd());
  // Offset 12 is the second record and 8 its hash field. A received message has the top bit of its
  // hash set, so the index must be changed along with the frame.
  EXPECT_EQ(GetLong(Sqi(), 12 + 8), fixtures::SquishHash("B") | 0x80000000u);

  // The frame's offset is read before the deletion, because afterwards the second record describes
  // message C.
  const uint32_t frame_b = GetLong(Sqi(), 12);
  ASSERT_EQ(base->DeleteMsg(), 0);
  EXPECT_TRUE(base->IsDeleted());
  const std::string d = Sqd();
  EXPECT_EQ(GetLong(d, sq::kNumMsg), 3u);
  EXPECT_EQ(GetLong(d, sq::kHighWater), 2u);  // message 3 was exported; it is number 2 now
  EXPECT_EQ(GetLong(d, sq::kFreeFrame), frame_b);
  EXPECT_EQ(GetWord(d, frame_b + sq::kFrameType), 1);
  const std::string i = Sqi();
  // The index keeps its four slots. The records after the deleted one move down, giving UMSGIDs 1,
  // 3 and 4, and the slot left over at the end gets offset 0 and eight 0xFF bytes.
  ASSERT_EQ(i.size(), 48u);
  EXPECT_EQ(GetLong(i, 4), 1u);
  EXPECT_EQ(GetLong(i, 16), 3u);
  EXPECT_EQ(GetLong(i, 28), 4u);
  EXPECT_EQ(i.substr(36), std::string("\0\0\0\0", 4) + std::string(8, '\xff'));
  base->SeekNext();  // on from where the deleted one stood
  // The object counts by UMSGID: C is still 3 here, although it is now the second message and the
  // header's high water speaks of it as number 2.
  EXPECT_EQ(base->GetMsgNum(), 3);

  // The first and the last go too; the freed frames take new messages.
  base->SetMsgLoc(1);
  ASSERT_EQ(base->DeleteMsg(), 0);
  base->SetMsgLoc(4);
  ASSERT_EQ(base->DeleteMsg(), 0);
  EXPECT_EQ(base->CountMsgs(), 1);
  Post small;
  small.msgid = small.tear = false;
  small.lines = {"x"};
  ASSERT_EQ(Reply(*base, small), 0);
  // Three frames are free by now, and B's, freed first, is the one taken. The last frame of the
  // chain thus lies in the middle of the file.
  EXPECT_EQ(GetLong(Sqd(), sq::kLastFrame), frame_b);
  // UMSGIDs are not given out again: the new message is 5 though the base holds just two.
  EXPECT_EQ(base->GetMsgNum(), 5);
  base->SetMsgLoc(2);
  // Number 2 went with B, so seeking to it finds nothing, and a deletion from there must report
  // that instead of removing a neighbour.
  EXPECT_FALSE(base->SeekFound());
  EXPECT_EQ(base->DeleteMsg(), platform::kDosFileNotFound);
}

TEST_F(SquishWriteTest, LastReadEntriesAreWrittenAloneUnderTheLock) {
  Write({To("All")});
  SquishMessageBase base(fs);
  base.SetMsgPath(Base());
  fs.ClearLog();
  // The base was never opened: setting the path is enough for last-read entries.
  base.SetLastRead(3, 77);
  // Each user has four bytes at 4 times the user number. User 3's entry begins at byte 12, and the
  // gap before it is filled with zeros, so users 0 to 2 read as having read nothing.
  EXPECT_EQ(dir.Read("general.sql"), std::string(12, '\0') + std::string("\x4d\0\0\0", 4));
  // Under the lock: taken on byte 0 of NAME.SQD before the file is touched.
  const std::vector<std::string>& log = fs.log();
  ASSERT_FALSE(log.empty());
  // The positions start one past the end of the log, so if the lock or the write is missing from
  // it, the comparisons below fail.
  size_t lock = log.size(), unlock = log.size(), write = log.size();
  for (size_t k = 0; k < log.size(); ++k) {
    if (log[k] == "lock " + Base() + ".sqd 0+1") lock = k;
    if (log[k] == "unlock " + Base() + ".sqd 0+1") unlock = k;
    if (log[k].rfind("write " + Base() + ".sql", 0) == 0) write = k;
  }
  EXPECT_LT(lock, write);
  EXPECT_LT(write, unlock);
  // Not forced to the disk: every scan of the area writes its entry.
  for (const std::string& entry : log) EXPECT_NE(entry.rfind("commit ", 0), 0u) << entry;

  // A lower user's entry is written into the existing file without disturbing the others: user 3's
  // 77 must still be there.
  base.SetLastRead(1, 0x01020304);
  EXPECT_EQ(dir.Read("general.sql"), std::string(4, '\0') + "\x04\x03\x02\x01" +
                                         std::string(4, '\0') + std::string("\x4d\0\0\0", 4));
  EXPECT_EQ(base.GetLastRead(1), 0x01020304);

  // A file ending inside user 5's entry: it still reads 0 once user 7's is
  // written; a file ending inside the user's own entry is made whole.
  const std::string other = std::string("\x11\x11\x11\x11", 4) + std::string("\x22\x22", 2);
  // The file starts with six bytes: user 0 whole and two bytes of user 1. Writing user 1 completes
  // the entry and gives 8 bytes. Writing user 3 gives 16: the two stray 0x22 bytes are cleared,
  // users 1 and 2 read 0, and the 9 stands at byte 12.
  for (const auto& [user, expected] : std::vector<std::pair<int, std::string>>{
           {1, other.substr(0, 4) + std::string("\x09\0\0\0", 4)},
           {3, other.substr(0, 4) + std::string(8, '\0') + std::string("\x09\0\0\0", 4)}}) {
    dir.Write("general.sql", other);
    base.SetLastRead(user, 9);
    EXPECT_EQ(dir.Read("general.sql"), expected) << user;
    EXPECT_EQ(base.GetLastRead(user), 9);
    EXPECT_EQ(base.GetLastRead(0), 0x11111111);
  }

  // No base, no entry; a user number beyond the file's reach writes nothing.
  SquishMessageBase missing(fs);
  missing.SetMsgPath(Base("missing"));
  missing.SetLastRead(1, 5);
  EXPECT_FALSE(dir.Exists("missing.sql"));
  // User 0x20000000 would have its entry at 0x80000000, one past the largest signed 32-bit offset.
  // The file must stay at the 16 bytes that the round for user 3 left.
  base.SetLastRead(0x20000000, 5);
  base.SetLastRead(-1, 5);
  EXPECT_EQ(dir.Read("general.sql").size(), 16u);
}

TEST_F(SquishWriteTest, NothingIsCreatedThroughALinkPlantedAtANewName) {
  Write({To("All")});
  // Nothing exists at the target, so creating a file by following the link would make it appear
  // there. That is what the checks look for.
  const std::string target = dir.Path("elsewhere");
  ASSERT_EQ(symlink(target.c_str(), dir.Path("general.sql").c_str()), 0);
  SquishMessageBase base(fs);
  base.SetMsgPath(Base());
  base.SetLastRead(1, 5);
  EXPECT_FALSE(dir.Exists("elsewhere"));
  ASSERT_EQ(symlink(target.c_str(), dir.Path("linked.sqd").c_str()), 0);
  base.SetMsgPath(Base("linked"));
  // The link counts as a taken name even though it leads nowhere, so neither file of the pair is
  // made.
  EXPECT_EQ(base.CreateBase(0, 0), platform::kDosFileExists);
  EXPECT_FALSE(dir.Exists("elsewhere"));
  EXPECT_FALSE(dir.Exists("linked.sqi"));
  dir.Remove("linked.sqd");
}

// The file operation kinds of a log ("write", "lock", ...), in order.
std::map<std::string, size_t> CountOps(const std::vector<std::string>& log) {
  std::map<std::string, size_t> ops;
  // A log entry begins with the operation's name and a space, as in "lock NAME.sqd 0+1"; the name
  // alone is counted.
  for (const std::string& entry : log) ++ops[entry.substr(0, entry.find(' '))];
  return ops;
}

// Turns a name from the log back into its operation by trying each one's FsOpName. kFind doubles
// as the answer for an unknown name, and the loop over the operations skips it.
platform::FsOp OpOf(const std::string& name) {
  for (platform::FsOp op :
       {platform::FsOp::kOpen, platform::FsOp::kCreate, platform::FsOp::kCreateNew,
        platform::FsOp::kRead, platform::FsOp::kWrite, platform::FsOp::kSeek, platform::FsOp::kLock,
        platform::FsOp::kUnlock, platform::FsOp::kCommit, platform::FsOp::kClose,
        platform::FsOp::kTruncate, platform::FsOp::kDelete}) {
    if (name == platform::FsOpName(op)) return op;
  }
  return platform::FsOp::kFind;
}

TEST_F(SquishWriteTest, EveryFailingStepOfAWriteIsTakenBack) {
  // Each write runs on a base of two messages, a free frame before the
  // second (room for a short message, not for a reply with its lines) and a
  // last-read file that ends inside an entry.
  auto lay_out = [&] {
    std::vector<SquishMsg> msgs = {To("All"), To("Sysop")};
    // The short message needs 240 bytes (238 of XMSG and "x" with its CR) and fits in 300, while
    // the full reply needs 335 and must go to a new frame. So both ways of getting a frame are put
    // to the test.
    msgs[1].free_before = 300;
    Write(msgs);
    fixtures::WriteSquishLastRead(dir.path(), "general.sql", {1, 2, 0x33});
    // Three entries and one odd byte: a write past the end has to deal with the torn entry, and
    // taking it back has to restore that byte too.
    dir.Write("general.sql", dir.Read("general.sql") + "\x44");
  };
  auto count_is = [&](uint32_t n) { return GetLong(Sqd(), sq::kNumMsg) == n; };
  // The length is checked first, since a write that was taken back may leave the file too short
  // for this user's entry.
  auto entry_is = [&](size_t user, uint32_t value) {
    const std::string sql = dir.Read("general.sql");
    return sql.size() >= 4 * user + 4 && GetLong(sql, 4 * user) == value;
  };
  // A write under test. run carries it out, and stored judges from the files alone whether it took
  // effect, so the returned code can be checked against the disk.
  struct Writer {
    const char* name;
    std::function<int(SquishMessageBase&)> run;  // the code, or -1 where none is given
    std::function<bool()> stored;
  } writers[] = {
      {"a reply into a new frame", [](SquishMessageBase& b) { return int{Reply(b, Post{})}; },
       [&] { return count_is(3); }},
      {"a short message into the free frame",
       [](SquishMessageBase& b) {
         Post small;
         small.msgid = small.tear = false;
         small.lines = {"x"};
         return int{Reply(b, small)};
       },
       [&] { return count_is(3); }},
      {"a last-read entry past the end",
       [](SquishMessageBase& b) {
         b.SetLastRead(5, 99);
         return -1;
       },
       [&] { return entry_is(5, 99); }},
      {"a last-read entry in place",
       [](SquishMessageBase& b) {
         b.SetLastRead(0, 98);
         return -1;
       },
       [&] { return entry_is(0, 98); }},
  };
  // How an operation fails. A partial above 0 lets part of the data through before the error,
  // which makes sense for writes alone, so other operations skip that kind.
  struct Failure {
    const char* name;
    uint16_t code;
    size_t partial;
  } failures[] = {{"EIO", 31, 0}, {"a full disk", platform::kDosDiskFull, 7}};
  int cases = 0;
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    // The good run, recorded.
    lay_out();
    std::map<std::string, size_t> ops;
    {
      SquishMessageBase base(fs);
      base.SetMsgPath(Base());
      ASSERT_EQ(base.OpenBase(), 0);
      // Cleared after opening, so just the write's own operations are counted. The faults further
      // down are likewise set after OpenBase, which keeps the numbering the same.
      fs.ClearLog();
      // Passes on 0 and on the -1 of the writers that give no code; a real error code is positive.
      EXPECT_LE(w.run(base), 0);
      ops = CountOps(fs.log());
      ASSERT_TRUE(w.stored());
    }
    // Seeks are not in the log: each of the first few fails in turn.
    ops["seek"] = 40;
    for (const auto& [op_name, count] : ops) {
      const platform::FsOp op = OpOf(op_name);
      if (op == platform::FsOp::kFind) continue;
      for (const Failure& f : failures) {
        if (f.partial > 0 && op != platform::FsOp::kWrite) continue;
        // Fails each operation of this kind in turn, once per fresh base. Where k lies beyond the
        // last operation, as can happen with the 40 assumed seeks, nothing fails and the write
        // simply has to count as stored.
        for (size_t k = 0; k < count; ++k) {
          SCOPED_TRACE(op_name + " #" + std::to_string(k) + " " + f.name);
          lay_out();
          const std::string before = Contents(Base());
          platform::FaultFileSystem faults(real);  // its own record of locks
          SquishMessageBase base(faults);
          base.SetMsgPath(Base());
          ASSERT_EQ(base.OpenBase(), 0);
          // Lets k operations of this kind pass and fails the next one just once, so the steps
          // that take the write back can work.
          faults.Fail(op, f.code).After(static_cast<int>(k)).Times(1).Partial(f.partial);
          const int code = w.run(base);
          faults.ClearFaults();
          ++cases;
          // Stored whole and told so, or the base as it was.
          const bool stored = w.stored();
          // SetLastRead returns nothing and its runs give -1, so for those the state of the files
          // is the only evidence.
          if (code >= 0) {
            EXPECT_EQ(code == 0, stored);
          }
          if (!stored) {
            EXPECT_EQ(Contents(Base()), before);
          }
          EXPECT_EQ(fixtures::CheckSquishBase(Base()), std::vector<std::string>{});
          // Whichever step failed, the lock must have been given up; otherwise later writers would
          // be kept out.
          EXPECT_EQ(fixtures::LocksLeft(faults), std::vector<std::string>{});
          // The base takes the next write as if nothing had happened.
          EXPECT_LE(w.run(base), 0);
          // Stops at the first bad case, while the traces still name the operation, its number and
          // the failure.
          if (HasFailure()) return;
        }
      }
    }
  }
  std::printf("write fault cases: %d\n", cases);

  // A lock held past the retries: nothing written.
  lay_out();
  const std::string before = Contents(Base());
  SquishMessageBase base(fs);
  base.SetMsgPath(Base());
  ASSERT_EQ(base.OpenBase(), 0);
  // No count is given here, so the lock keeps failing through the retries until the faults are
  // cleared.
  fs.Fail(platform::FsOp::kLock, platform::kDosLockViolation);
  EXPECT_EQ(Reply(base, Post{}), kLockFailed);
  // The refusal shows in no return value; the comparison of the contents below has to reveal any
  // write.
  base.SetLastRead(2, 5);
  fs.ClearFaults();
  EXPECT_EQ(Contents(Base()), before);
}

}  // namespace
}  // namespace squish
