/*
 * Checks replies on their way into a message base. A recording base shows the order of calls and
 * the text for each area kind; real Fido and Hudson bases in test directories show the stored
 * bytes, attributes and export lists; the serial, stamp and address routines are also called
 * directly. The clock starts at 21 December 1993, 14:05:30, which makes dates and serials
 * predictable, and injected file faults bring out the fallback and error paths. The counter file
 * lives in the harness directory and carries on between the posts of a test, so their order
 * decides which serial each one gets.
 */
#include "reply/post_reply.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bases/kinds.h"
#include "doorio/door_kit.h"
#include "fixtures/bbs_dir.h"
#include "fixtures/door_harness.h"
#include "fixtures/hudson_check.h"
#include "fixtures/hudson_files.h"
#include "fixtures/recording_message_base.h"
#include "hudson/hudson_files.h"
#include "msgbase/base_id.h"
#include "platform/dos_error.h"
#include "platform/fault_file_system.h"
#include "platform/linux_file_system.h"

namespace reply {
namespace {

using fixtures::RecordingBase;

// Holds a caller, an area address with a domain, and a three-line reply whose middle line is
// empty. Level 100 keeps the sysop note away unless a test raises it.
class PostReplyTest : public ::testing::Test {
 protected:
  PostReplyTest() : h_(platform::LocalTime{1993, 12, 21, 14, 5, 30, 0}), v_(h_.v) {
    h_.StartCaller();
    h_.kit.state.security_level = 100;
    v_.setup.config.area_dir = h_.dir.path() + "/";
    v_.caller.user.FullName = "Mary Caller";
    v_.kept.sender = "John Writer";
    v_.kept.subject = "Re: Hello";
    v_.current.area.Address = "2:250/10@fidonet";
    v_.current.area.Origin = "The Test BBS";
    text_.Clear();
    text_.Append("First line");
    text_.Append("");
    text_.Append("Last line");
  }
  std::string Log() { return h_.Log(); }
  // Posts the fixture's reply to an area of the given kind and hands back the recorder with its
  // calls and text. The stored-or-not result is dropped, so tests of failure call post_reply_into
  // themselves.
  RecordingBase Post(int kind) {
    v_.current.area.Kind = static_cast<uint8_t>(kind);
    RecordingBase base;
    post_reply_into(fixtures::ReplyPiecesOf(v_), text_, "C:\\MSGS\\", base);
    return base;
  }

  fixtures::DoorHarness h_;
  // This and kit_ refer into h_, which must stay declared before them because members are built in
  // order of declaration.
  session::Veltor& v_;
  doorio::DoorKit& kit_ = h_.kit;
  ReplyText text_;
};

TEST_F(PostReplyTest, OperationsInOrderForEachKind) {
  const std::vector<std::string> head = {"SetMsgPath C:\\MSGS\\", "OpenBase"};
  const std::vector<std::string> header = {
      "SetFrom Mary Caller", "SetTo John Writer", "SetSubj Re: Hello", "SetPriv 1",
      "SetDate 12-21-93",    "SetTime 14:05:30",  "SetLocal 1"};
  struct Case {
    int kind;
    // A value of -1 means that SetMailType must not be called at all.
    int mail_type;
    bool netmail;
    bool export_pending;
  } cases[] = {{0, -1, false, false},  // no mail type of its own: the base keeps its own
               {1, 0, false, false},
               {2, 1, false, true},
               {3, 2, true, true},  // netmail waits for export as echomail does
               {4, -1, false, true}};
  for (const Case& c : cases) {
    std::vector<std::string> want = head;
    if (c.mail_type >= 0) want.push_back("SetMailType " + std::to_string(c.mail_type));
    want.push_back("StartNewMessage");
    if (c.netmail) {
      // The fixture sets no answered origin, so the destination is all zeros; the area's address
      // appears without its domain.
      want.push_back("SetDest 0:0/0");
      want.push_back("SetOrig 2:250/10");
    }
    want.insert(want.end(), header.begin(), header.end());
    if (c.export_pending) want.push_back("SetExportPending 1");
    // The recorder notes a run of WriteLine calls as one entry: even kind 0 writes three lines
    // here.
    want.insert(want.end(), {"SetReplyTo 0", "WriteLine", "WriteMsg", "GetMsgNum", "CloseBase"});
    EXPECT_EQ(Post(c.kind).calls, want) << "kind " << c.kind;
  }
}

TEST_F(PostReplyTest, ControlTearAndOriginLinesByKind) {
  // Each line is recorded with a CR after it, so the empty second line shows as two CRs in a row.
  const std::string body = "First line\r\rLast line\r";
  const std::string tail = "\r\n--- VELTOR v2.20\r\n * Origin: The Test BBS (2:250/10@fidonet)\r";
  EXPECT_EQ(Post(0).text, body);
  EXPECT_EQ(Post(1).text, body);
  // The posts before this one drew no serial, so the first echomail reply gets the plain time
  // stamp.
  EXPECT_EQ(Post(2).text, "\x01MSGID: 2:250/10@fidonet 12211405\r\n\r" + body + tail);
  EXPECT_EQ(Post(3).text, body);
  EXPECT_EQ(Post(4).text, body + tail);
}

// A reply to a message with a MSGID names it on a REPLY line: in echomail
// right after the reply's own MSGID line (the control lines then end with
// CR LF and an empty line, as without it), in netmail after the address
// lines; the other kinds carry no control line at all.
TEST_F(PostReplyTest, AReplyLineNamesTheAnsweredMsgid) {
  const std::string body = "First line\r\rLast line\r";
  const std::string tail = "\r\n--- VELTOR v2.20\r\n * Origin: The Test BBS (2:250/10@fidonet)\r";
  v_.kept.answered_msgid = "1:2/3.4@fidonet 0a1b2c3d";
  // The extra CR LF has moved from the MSGID line to the REPLY line, now the last control line.
  EXPECT_EQ(Post(2).text,
            "\x01MSGID: 2:250/10@fidonet 12211405\r\x01REPLY: 1:2/3.4@fidonet 0a1b2c3d\r\n\r" +
                body + tail);
  EXPECT_EQ(Post(3).text, "\x01REPLY: 1:2/3.4@fidonet 0a1b2c3d\r" + body);
  // A MSGID to answer is set, yet these kinds must not write it; byte 1 anywhere in the text would
  // show a control line.
  for (int kind : {0, 1, 4}) {
    EXPECT_EQ(Post(kind).text.find('\x01'), std::string::npos) << kind;
  }
}

// The bytes each kind of base stores, with and without a MSGID to answer.
TEST_F(PostReplyTest, TheStoredReplyLineOfEachKindOfBase) {
  // Points on both sides bring out the address lines: TOPT 4 comes from the answered writer, FMPT
  // 5 from the area's address below.
  v_.kept.answered_origin = {1, 2, 3, 4};
  v_.current.area.Address = "2:250/10.5";
  const std::string body = "First line\r\rLast line\r";
  const std::string tail = "\r\n--- VELTOR v2.20\r\n * Origin: The Test BBS (2:250/10.5)\r";
  const std::string reply = "\x01REPLY: 1:2/3.4 0a1b2c3d";
  // Each case posts to Fido first and then to Hudson with one counter file, so the echomail
  // serials run from 12211405 to 12211408. The literals are split between the escape and FMPT
  // because F is a hexadecimal digit and would be read as part of the escape. The INTL line is
  // expected in the Fido text only.
  struct Case {
    int kind;
    bool answered;
    std::string fido, hudson;  // the text each stores
  } cases[] = {
      {2, false, "\x01MSGID: 2:250/10.5 12211405\r\n\r" + body + tail,
       "\x01MSGID: 2:250/10.5 12211406\r\n\r" + body + tail},
      {2, true, "\x01MSGID: 2:250/10.5 12211407\r" + reply + "\r\n\r" + body + tail,
       "\x01MSGID: 2:250/10.5 12211408\r" + reply + "\r\n\r" + body + tail},
      {3, false,
       "\x01TOPT 4\r\x01"
       "FMPT 5\r\x01INTL 1:2/3.4 2:250/10.5\r" +
           body,
       "\x01TOPT 4\r\x01"
       "FMPT 5\r" +
           body},
      {3, true,
       "\x01TOPT 4\r\x01"
       "FMPT 5\r\x01INTL 1:2/3.4 2:250/10.5\r" +
           reply + "\r" + body,
       "\x01TOPT 4\r\x01"
       "FMPT 5\r" +
           reply + "\r" + body},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.answered ? " answering a MSGID" : ""));
    v_.current.area.Kind = static_cast<uint8_t>(c.kind);
    v_.kept.answered_msgid = c.answered ? "1:2/3.4 0a1b2c3d" : "";
    fixtures::BbsDir area;
    ASSERT_TRUE(post_reply(fixtures::ReplyPiecesOf(v_), text_, bases::FidoId(area.path() + "\\")));
    // The first message of an empty Fido area gets number 2. Its text follows a header of 190
    // bytes and ends with a null byte, and the size check keeps substr within the string.
    const std::string msg = area.Read("2.msg");
    ASSERT_GT(msg.size(), 190u);
    EXPECT_EQ(msg.substr(190), c.fido + std::string(1, '\0'));

    fixtures::BbsDir base;
    fixtures::WriteHudsonBase(base.path(), {}, true);
    ASSERT_TRUE(post_reply(fixtures::ReplyPiecesOf(v_), text_, bases::HudsonId(7, base.path())));
    const std::string hdr = base.Read("msghdr.bbs");
    // The base began empty, so the file must hold exactly one header.
    ASSERT_EQ(hdr.size(), hudson::MsgHeader::kEncodedLength);
    const hudson::MsgHeader h =
        hudson::MsgHeader::DecodeFrom(reinterpret_cast<const uint8_t*>(hdr.data()));
    const std::string txt = base.Read("msgtxt.bbs");
    // Text is kept in 256-byte blocks; the header gives the first block and how many to join.
    EXPECT_EQ(hudson::JoinBlocks(reinterpret_cast<const uint8_t*>(txt.data()) + 256 * h.StartBlock,
                                 h.BlockCount),
              c.hudson);
    EXPECT_TRUE(fixtures::CheckHudsonBase(fixtures::ReadHudsonBase(base.path())).empty());
  }
}

TEST_F(PostReplyTest, NetmailGoesBackToTheAnsweredWriter) {
  v_.kept.answered_origin = {1, 2, 3, 4};
  v_.current.area.Address = "2:250/10.5@fidonet";
  RecordingBase base = Post(3);
  // Stops the test before the indexing below could run past the end.
  ASSERT_GE(base.calls.size(), 6u);
  // Entries 0 to 3 are SetMsgPath, OpenBase, SetMailType and StartNewMessage, so the two addresses
  // come next.
  EXPECT_EQ(base.calls[4], "SetDest 1:2/3.4");
  EXPECT_EQ(base.calls[5], "SetOrig 2:250/10.5");
}

TEST(ParseAreaAddressTest, LeadingDigitsOfEachPart) {
  struct Case {
    const char* text;
    msgbase::NetAddress want;
  } cases[] = {
      {"2:250/10", {2, 250, 10, 0}},
      {"2:250/10.3", {2, 250, 10, 3}},
      {"1:234/56.7@fidonet.org", {1, 234, 56, 7}},
      {"1:234/56@fidonet.org", {1, 234, 56, 0}},
      {"", {0, 0, 0, 0}},
      {"250/10", {250, 0, 0, 0}},
      {"x:y/z.w", {0, 0, 0, 0}},
      {"3:100000000000000000000/1", {3, 0, 1, 0}},  // 10^20 mod 65536 is 0, no overflow
  };
  for (const Case& c : cases) EXPECT_EQ(parse_area_address(c.text), c.want) << c.text;
}

TEST_F(PostReplyTest, SysopNoteOnlyAboveLevelTwoHundredAndOnSuccess) {
  // Levels 200 and 201 lie on either side of the limit, and kinds 0 and 4 have no note even at
  // 255. The last two cases fail in the write and in the open.
  struct Case {
    int kind;
    int level;
    uint16_t open_result, write_result;
    const char* note;  // nullptr: none
  } cases[] = {
      {1, 255, 0, 0, "Wrote Local Msg#7"},
      {2, 201, 0, 0, "Wrote Echo Msg#7"},
      {3, 255, 0, 0, "Wrote Netmail Msg#7"},
      {1, 200, 0, 0, nullptr},
      {0, 255, 0, 0, nullptr},
      {4, 255, 0, 0, nullptr},
      {1, 255, 0, 39, nullptr},
      {1, 255, 3, 0, nullptr},
  };
  for (const Case& c : cases) {
    kit_.screen().Clear();
    // The log grows through all cases, so each one looks only at what was added after this point.
    std::string log_before = Log();
    v_.current.area.Kind = static_cast<uint8_t>(c.kind);
    kit_.state.security_level = c.level;
    RecordingBase base;
    base.open_result = c.open_result;
    base.write_result = c.write_result;
    const bool stored = post_reply_into(fixtures::ReplyPiecesOf(v_), text_, "X", base);
    // A failed open ends the attempt before any write, so its code is the one expected in the log.
    const uint16_t failure = c.open_result != 0 ? c.open_result : c.write_result;
    EXPECT_EQ(stored, failure == 0) << c.kind << c.level;
    std::string logged = Log().substr(log_before.size());
    if (c.note) {
      EXPECT_NE(kit_.screen().Text().find(c.note), std::string::npos) << c.note;
      EXPECT_NE(logged.find(std::string(c.note) + "\r\n"), std::string::npos) << c.note;
    } else {
      EXPECT_EQ(kit_.screen().Text().find("Wrote"), std::string::npos) << c.kind << c.level;
      EXPECT_EQ(logged.find("Wrote"), std::string::npos) << c.kind << c.level;
    }
    // A reply that was not stored leaves its code in the log for the sysop.
    const std::string error_line =
        "Error saving message : Code - " + std::to_string(failure) + "\r\n";
    // Holds in both directions: the line must be there after a failure and absent after a success,
    // when the code is 0.
    EXPECT_EQ(logged.find(error_line) != std::string::npos, failure != 0) << logged;
    if (c.open_result != 0) {
      // After a failed open no header field is set and no line is written.
      EXPECT_EQ(base.calls,
                (std::vector<std::string>{"SetMsgPath X", "OpenBase", "GetMsgNum", "CloseBase"}));
    }
  }
}

// A Fido area on a file system where a new message cannot get its number
// without the risk of replacing another file: nothing is stored, and the
// log says why and what to do after the code.
TEST_F(PostReplyTest, AnAreaWhereNoMessageCanBeStoredWholeIsNamedInTheLog) {
  fixtures::BbsDir area;
  // With hard links and renames both failing, the finished file has no way to its number. The log
  // shows this error as code 1.
  h_.fs.Fail(platform::FsOp::kLink, platform::kDosInvalidFunction);
  h_.fs.Fail(platform::FsOp::kRename, platform::kDosInvalidFunction);
  v_.current.area.Kind = 1;
  const std::string before = Log();
  EXPECT_FALSE(post_reply(fixtures::ReplyPiecesOf(v_), text_, bases::FidoId(area.path() + "\\")));
  EXPECT_NE(Log()
                .substr(before.size())
                .find("Error saving message : Code - 1\r\n"
                      "12-21-93  14:05:30   Fido area " +
                      area.path() +
                      "\\ is on a file system that makes no hard links and cannot rename "
                      "without replacing a file, so no message can be stored there whole: move "
                      "the area to a Linux file system (ext4, xfs, btrfs) and correct its path "
                      "in MBOARDS.DAT, then run ZARK\r\n"),
            std::string::npos)
      << Log();
  // No partly written or temporary file may stay behind either.
  EXPECT_TRUE(std::filesystem::is_empty(area.path()));
}

TEST_F(PostReplyTest, AReplyOnAHudsonBoardWithTheAttributesAndExportEntryOfItsKind) {
  struct Case {
    int kind;
    uint8_t attributes;
    // An entry is two bytes, lowest first. The 1 is the place of the new header counted from 0,
    // behind the message already there, and not its message number, which is 2.
    const char* echomail;  // the export lists afterwards (nullptr: none)
    const char* netmail;
  } cases[] = {
      {0, hudson::kAttrPrivate | hudson::kAttrLocal, nullptr, nullptr},
      {1, hudson::kAttrPrivate | hudson::kAttrLocal, nullptr, nullptr},
      {2, hudson::kAttrPrivate | hudson::kAttrLocal | hudson::kAttrEchoExportPending, "\1\0",
       nullptr},
      {3,
       hudson::kAttrPrivate | hudson::kAttrLocal | hudson::kAttrNetmail |
           hudson::kAttrNetExportPending,
       nullptr, "\1\0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    fixtures::BbsDir base;
    // One message there already, on another board.
    std::vector<fixtures::HudsonMsg> msgs(1);
    msgs[0].board = 3;
    fixtures::WriteHudsonBase(base.path(), msgs, true);
    v_.current.area.Kind = static_cast<uint8_t>(c.kind);
    ASSERT_TRUE(post_reply(fixtures::ReplyPiecesOf(v_), text_, bases::HudsonId(7, base.path())));

    const std::string hdr = base.Read("msghdr.bbs");
    ASSERT_EQ(hdr.size(), 2 * hudson::MsgHeader::kEncodedLength);
    // A header takes 187 bytes, so the offset skips the message that was there before.
    const hudson::MsgHeader h =
        hudson::MsgHeader::DecodeFrom(reinterpret_cast<const uint8_t*>(hdr.data()) + 187);
    EXPECT_EQ(h.Number, 2);
    EXPECT_EQ(h.Board, 7);
    EXPECT_EQ(h.Attributes, c.attributes);
    EXPECT_EQ(h.FromName, "Mary Caller");
    EXPECT_EQ(h.ToName, "John Writer");
    EXPECT_EQ(h.Subject, "Re: Hello");
    EXPECT_EQ(h.Date, "12-21-93");
    // The Hudson header keeps hours and minutes only, although SetTime was given 14:05:30.
    EXPECT_EQ(h.Time, "14:05");
    const std::string txt = base.Read("msgtxt.bbs");
    const std::string text = hudson::JoinBlocks(
        reinterpret_cast<const uint8_t*>(txt.data()) + 256 * h.StartBlock, h.BlockCount);
    // Searched for and not compared whole, because echomail has control lines before the body and
    // a tail after it.
    EXPECT_NE(text.find("First line\r\rLast line\r"), std::string::npos) << text;
    // An export list must exist only when the kind put an entry in it.
    EXPECT_EQ(base.Exists("echomail.bbs"), c.echomail != nullptr);
    if (c.echomail) {
      // The length is given because the entry contains a zero byte, at which a plain C string
      // would end.
      EXPECT_EQ(base.Read("echomail.bbs"), std::string(c.echomail, 2));
    }
    EXPECT_EQ(base.Exists("netmail.bbs"), c.netmail != nullptr);
    if (c.netmail) {
      EXPECT_EQ(base.Read("netmail.bbs"), std::string(c.netmail, 2));
    }
    EXPECT_TRUE(fixtures::CheckHudsonBase(fixtures::ReadHudsonBase(base.path())).empty());
  }
  EXPECT_EQ(Log().find("Error"), std::string::npos) << Log();
}

// Two replies in one minute, here or on another node, never share a MSGID
// serial: each is above the last one issued, which VELTOR.SER keeps.
TEST_F(PostReplyTest, MsgidSerialsOnlyEverGrow) {
  // The 33 characters are the control byte, 7 for the tag and its blank, 16 for the address, a
  // blank and the 8 digits of the serial.
  EXPECT_EQ(Post(2).text.substr(0, 33), "\x01MSGID: 2:250/10@fidonet 12211405");
  EXPECT_EQ(Post(2).text.substr(0, 33), "\x01MSGID: 2:250/10@fidonet 12211406");
  EXPECT_EQ(next_msgid_serial(h_.fs, v_.setup.config.area_dir), "12211407");
  // A serial issued later in the day continues, in hexadecimal digits.
  h_.dir.Write("VELTOR.SER", std::string("\xFF\x23\x21\x12", 4));
  // The four bytes, lowest first, are 122123FF, and one more is 12212400. The carry is
  // hexadecimal, so a serial need not look like a time of day.
  EXPECT_EQ(next_msgid_serial(h_.fs, v_.setup.config.area_dir), "12212400");
  // A clock that has moved on beyond the last serial is taken again.
  h_.clock.Advance(24LL * 3600 * 1000);
  // One day later the stamp 12221405 is above 12212401, the next in the count, so the stamp wins.
  EXPECT_EQ(next_msgid_serial(h_.fs, v_.setup.config.area_dir), "12221405");

  // Eight processes asking at once get forty different serials.
  std::vector<pid_t> children;
  std::vector<int> pipes;
  for (int p = 0; p < 8; ++p) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      // Each child opens the directory through its own file system object, so the lock on the
      // counter file is all that keeps their serials apart.
      platform::LinuxFileSystem fs(h_.dir.path(), h_.clock);
      for (int i = 0; i < 5; ++i) {
        const std::string serial = next_msgid_serial(fs, v_.setup.config.area_dir) + "\n";
        (void)!write(fds[1], serial.data(), serial.size());
      }
      // Leaves at once, without the exit handlers and buffered output the child inherited from the
      // test program.
      _exit(0);
    }
    // While the parent kept its write end open, the read loop below would never see the end of the
    // pipe.
    close(fds[1]);
    children.push_back(pid);
    pipes.push_back(fds[0]);
  }
  std::set<std::string> serials;
  for (size_t p = 0; p < children.size(); ++p) {
    int status = 0;
    // Waiting before reading works because a child writes only 45 bytes, five serials of 9, which
    // the pipe holds without a reader.
    waitpid(children[p], &status, 0);
    std::string all;
    char buf[256];
    ssize_t n;
    while ((n = read(pipes[p], buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
    close(pipes[p]);
    // A record is eight digits and a newline, hence steps of 9; the set drops any serial given
    // twice.
    for (size_t at = 0; at + 9 <= all.size(); at += 9) serials.insert(all.substr(at, 8));
  }
  EXPECT_EQ(serials.size(), 40u);
}

// The serial of a reply's MSGID line, or of a serial's text, as a number.
uint32_t SerialOf(const std::string& text) {
  // In a message the seven characters of the tag are skipped, then the address up to its blank,
  // and the next eight characters are the serial. Text without the tag is read as a bare serial.
  const size_t id = text.find("MSGID: ");
  const std::string hex =
      id == std::string::npos ? text : text.substr(text.find(' ', id + 7) + 1, 8);
  return static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
}

// When VELTOR.SER cannot be used, two replies in one minute still carry two
// serials: they come from the clock and the node (the top bit set, the node
// in the next seven, so never one VELTOR.SER gave or another node's), each
// above the last this process used, and the log says why.
TEST_F(PostReplyTest, WithoutVeltorSerTheSerialsStillNeverRepeat) {
  using platform::FsOp;
  struct Case {
    const char* what;
    std::function<void(platform::FaultFileSystem&)> fault;
    // An existing file makes the create step fail as expected, so the code goes on to the open,
    // lock and write steps where the other faults wait.
    bool file_there;
    std::string why;
  };
  const std::string dir = v_.setup.config.area_dir;
  const Case cases[] = {
      {"a folder it may not write in",
       [](platform::FaultFileSystem& fs) {
         fs.Fail(FsOp::kCreateNew, platform::kDosAccessDenied).Matching("VELTOR.SER");
       },
       false, "VELTOR.SER could not be created in " + dir + ": File access denied"},
      {"a file it may not open",
       [](platform::FaultFileSystem& fs) {
         fs.Fail(FsOp::kOpen, platform::kDosAccessDenied).Matching("VELTOR.SER");
       },
       true, "VELTOR.SER could not be opened in " + dir + ": File access denied"},
      {"a full disk",
       [](platform::FaultFileSystem& fs) {
         fs.Fail(FsOp::kWrite, platform::kDosDiskFull).Matching("VELTOR.SER");
       },
       true, "VELTOR.SER could not be written in " + dir + ": Disk full"},
      {"a lock held past the retries",
       [](platform::FaultFileSystem& fs) {
         fs.Fail(FsOp::kLock, platform::kDosLockViolation).Matching("VELTOR.SER");
       },
       true, "VELTOR.SER in " + dir + " stays locked by another program"},
  };
  // Runs on across the cases, because the fallback remembers its last serial for the whole process
  // and clearing the faults does not reset it.
  uint32_t last = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h_.fs.ClearFaults();
    h_.dir.Remove("VELTOR.SER");
    // The bytes are 12211405, lowest first: the serial that the stamp alone would give.
    if (c.file_there) h_.dir.Write("VELTOR.SER", std::string("\x05\x14\x21\x12", 4));
    c.fault(h_.fs);
    const std::string before = Log();
    const uint32_t first = SerialOf(Post(2).text);
    const uint32_t second = SerialOf(Post(2).text);
    for (uint32_t serial : {first, second}) {
      EXPECT_EQ(serial >> 24, 0x81u) << std::hex << serial;  // node 1
      EXPECT_GT(serial, last) << std::hex << serial;
      last = serial;
    }
    const std::string logged = Log().substr(before.size());
    const std::string line = c.why + ": the MSGID serial comes from the clock and the node\r\n";
    const size_t at = logged.find(line);
    ASSERT_NE(at, std::string::npos) << logged;
    EXPECT_NE(logged.find(line, at + 1), std::string::npos) << logged;  // for each reply
  }
  // Later it follows the clock again: the time in units of 8 seconds.
  h_.clock.Advance(24LL * 3600 * 1000);
  const int64_t from = h_.clock.EpochSeconds() / 8;
  // The clock is read before and after this call, and the serial's time part must lie between the
  // two readings.
  const uint32_t later = SerialOf(next_msgid_serial(h_.fs, v_.setup.config.area_dir, 1, nullptr));
  const int64_t to = h_.clock.EpochSeconds() / 8;  // the lock's retries took a while
  EXPECT_GE(later & 0xFFFFFF, static_cast<uint32_t>(from & 0xFFFFFF));
  EXPECT_LE(later & 0xFFFFFF, static_cast<uint32_t>(to & 0xFFFFFF));
  EXPECT_GT(later, last);
  // Another node's serials differ in their node bits.
  const uint32_t other = SerialOf(next_msgid_serial(h_.fs, v_.setup.config.area_dir, 12, nullptr));
  // The top bit 0x80 together with node 12, which is 0x0C, gives 0x8C.
  EXPECT_EQ(other >> 24, 0x8Cu);
}

TEST(MsgidStampTest, MonthDayHourMinute) {
  // The 59 seconds are dropped, not rounded up to 14:06.
  platform::FakeClock december(platform::LocalTime{1993, 12, 21, 14, 5, 59, 0});
  EXPECT_EQ(msgid_stamp(december), "12211405");
  // Parts below 10 get a leading zero, so the stamp keeps its eight digits.
  platform::FakeClock january(platform::LocalTime{2001, 1, 2, 3, 4, 0, 0});
  EXPECT_EQ(msgid_stamp(january), "01020304");
}

}  // namespace
}  // namespace reply
