// The whole reply flow in-process: the header, the subject and quote
// questions, the editor, and the three endings, posting into a Fido area of a
// temporary BBS folder.
#include "reply/compose_reply.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bases/kinds.h"
#include "data/user_record.h"
#include "fixtures/door_harness.h"
#include "fixtures/fido_files.h"
#include "fixtures/host_files.h"
#include "fixtures/scripted_line.h"
#include "fixtures/test_support.h"
#include "msgbase/toss_lock.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/run_error.h"
#include "session/lock_waiter.h"

namespace reply {
namespace {

// A caller at a fixed clock time with a temporary BBS folder: one user record with 41 public
// posts, one Fido area in msgs, and a two-line work file to quote from. A test adjusts v, queues
// on line the keys the flow will ask for, and then runs it. The security level defaults to 100,
// below the 200 from which anonymous senders are shown by name.
struct Call : fixtures::DoorHarness {
  explicit Call(int security = 100) : DoorHarness(platform::LocalTime{1993, 12, 21, 14, 5, 0, 0}) {
    fixtures::DropFile drop;
    drop.graphics = 0;
    drop.security = security;
    drop.caller_first = "MARY";
    drop.caller_last = "CALLER";
    StartCaller(drop);
    dir.MakeDir("work");
    dir.MakeDir("users");
    dir.MakeDir("msgs");
    v.setup.config.work_dir = dir.path() + "/work/";
    v.setup.config.area_dir = dir.path() + "/";
    v.setup.config.user_dir = dir.path() + "/users/";
    data::UserRecord user;
    user.Handle = "Mary";
    user.FullName = "Mary Caller";
    user.UserNumber = 0;
    user.PublicPosts = 41;
    fixtures::WriteUserLst(dir.Path("users"), std::vector<data::UserRecord>{user});
    v.caller.user = user;
    v.kept.sender = "John Writer";
    v.kept.addressee = "Mary Caller";
    v.kept.subject = "Hello";
    v.kept.quote_header = " *** Quoting John Writer to Mary Caller on 21 Dec 93 ***";
    v.kept.reply_to_name = "John Writer";
    v.current.area.Kind = 1;
    v.current.area.BaseType = 1;
    v.current.area.Path = dir.path() + "/msgs";
    v.current.area.Address = "2:250/10";
    v.current.area.Origin = "Test BBS";
    v.kept.base = bases::FidoId(doorio::door_upper_case(v.current.area.Path));
    // The message being answered, as quoting reads it: the first line comes out as " > first
    // line".
    dir.Write("work/msgtmp.1", "first line\r\nsecond line\r\n");
  }

  // False means that the flow threw ProgramEnd, which ends the call, instead of returning. This
  // hides the harness's own Run, which a test must name as DoorHarness::Run to get the exit code
  // and the text.
  bool Run() {
    try {
      compose_reply(fixtures::ReplyPiecesOf(v));
      return true;
    } catch (const platform::ProgramEnd&) {
      return false;
    }
  }
  std::string Shown() const { return fixtures::StripEscapes(line.received()); }
  // Names come in directory order, unsorted, so compare the list only when at most one file is
  // expected. A missing directory gives an empty list, the same as an empty one.
  std::vector<std::string> Stored() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.Path("msgs").c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      closedir(d);
    }
    return names;
  }
  // Reads the count back from the user file, not from memory: two bytes, low byte first, at 468 of
  // the first record. A file too short for them gives -1, which no test expects.
  int PublicPosts() const {
    std::string user = dir.Read("users/USER.LST");
    if (user.size() < 470) return -1;
    return static_cast<uint8_t>(user[468]) | static_cast<uint8_t>(user[469]) << 8;
  }
  // Both spellings are tried because file names may be case-sensitive.
  bool MsgtmpGone() const { return !dir.Exists("work/msgtmp.1") && !dir.Exists("work/MSGTMP.1"); }
};

// Each case runs a whole flow that ends in an empty save, so only the subject is at stake. After a
// Y the typed text is judged by its length: "ab" is too short, while "New one" is taken as it is,
// without "Re: ". The 70-character subject grows to 74 with its prefix and is cut to 72, so 68 of
// its own characters remain.
TEST(ComposeReplyTest, SubjectRules) {
  const std::string seventy(70, 's');
  struct Case {
    std::string subject, keys, want;
  } cases[] = {
      {"Hello", "N", "Re: Hello"},
      {"RE: Hello", "N", "RE: Hello"},
      {"Reply wanted", "n", "Reply wanted"},
      {"re", "N", "re"},
      {"", "N", "Re: "},
      {"Hello", "Yab\r", "Hello"},  // two characters keep the old subject
      {"Hello", "YNew one\r", "New one"},
      {seventy, "N", "Re: " + seventy.substr(0, 68)},
  };
  for (const Case& c : cases) {
    Call call;
    call.v.kept.subject = c.subject;
    // After the subject keys, N refuses the quote, the return on a blank line opens the menu, and
    // S saves the empty reply.
    call.line.Keys(c.keys).Keys("N").Keys("\rS");
    ASSERT_TRUE(call.Run()) << c.keys;
    EXPECT_EQ(call.v.kept.subject, c.want) << c.subject << " / " << c.keys;
  }
}

TEST(ComposeReplyTest, HeaderHelpAndEmptySaveStoresNothing) {
  Call call;
  call.line.Keys("NN\rS");
  ASSERT_TRUE(call.Run());
  const std::string shown = call.Shown();
  EXPECT_NE(shown.find("\n     To : John Writer\n   From : Mary Caller\nSubject : Hello\n\n"
                       "If the subject has nothing to do with the message you are replying to\n"
                       "please change it to something more appropriate to the message.\n\n"
                       "Change the subject? [N]o/Yes : No\n"
                       "Quote the message?  [N]o/Yes : N\nNo\n\n"),
            std::string::npos)
      << shown;
  EXPECT_NE(
      shown.find("The following commands are available after hitting return on a blank line.\n\n"
                 "<A>bort msg    <B> Start over <C>ontinue     <D>elete line  <E>dit line\n"
                 "<I>nsert line  <L>ist message <R>eplace line <Q>uote msg    <S>ave message \n"
                 "You have a maximum of 199 lines.\n\n"
                 "0 lines were quoted, 199 left to write your message.\n"),
      std::string::npos)
      << shown;
  EXPECT_NE(shown.find("S\n\nAborted, Message file not saved.\n"), std::string::npos);
  // An empty save ends without a pause, and without a quote there was no listing to pause after
  // either.
  EXPECT_EQ(shown.find("Press any key"), std::string::npos);
  EXPECT_TRUE(call.Stored().empty());
  EXPECT_EQ(call.PublicPosts(), 41);
  EXPECT_TRUE(call.MsgtmpGone());
  // No quote: the screen is cleared before the command help.
  EXPECT_NE(call.line.received().find("\x0c"
                                      "The following commands"),
            std::string::npos);
}

// The leading @ marks the sender as anonymous: below level 200 the name is replaced, and from 200
// on it is shown without the mark and in proper case. The two levels sit on either side of that
// limit.
TEST(ComposeReplyTest, AnonymousAddresseeShownAsTheReaderShowsIt) {
  for (int level : {199, 200}) {
    Call call(level);
    call.v.kept.sender = "@JOHN writer";
    call.line.Keys("NN\rS");
    ASSERT_TRUE(call.Run());
    EXPECT_NE(call.Shown().find(level < 200 ? "     To : Anonymous\n" : "     To : John Writer\n"),
              std::string::npos)
        << level;
  }
}

TEST(ComposeReplyTest, AbortStoresNothing) {
  Call call;
  // The second return is the blank line that opens the menu; A asks for confirmation and Y gives
  // it.
  call.line.Keys("NNsome text\r\rAY");
  ASSERT_TRUE(call.Run());
  EXPECT_TRUE(call.Stored().empty());
  EXPECT_EQ(call.PublicPosts(), 41);
  EXPECT_TRUE(call.MsgtmpGone());
  EXPECT_EQ(call.Shown().find("Press any key"), std::string::npos);
}

// Three ways for post_reply to fail, each after real text was typed, so that the flow gets past
// its check for an empty reply. It must report the failure, wait for a key, leave the count at 41
// and still delete the work file.
TEST(ComposeReplyTest, ReplyThatCannotBeStoredIsNotReportedAsSaved) {
  struct Case {
    int base_type;
    std::string path;
    bool disk_full;
  } cases[] = {
      {1, "/gone", false},  // a Fido area whose directory is missing
      {1, "/msgs", true},   // a Fido area on a disk that fills while the reply is written
      {2, "", false},       // a Hudson board in a build without the Hudson base
  };
  for (const Case& c : cases) {
    Call call(255);
    call.v.current.area.BaseType = static_cast<uint8_t>(c.base_type);
    call.v.current.area.Path = call.dir.path() + c.path;
    const std::string dir = doorio::door_upper_case(call.v.current.area.Path);
    call.v.kept.base = c.base_type == 2 ? bases::HudsonId(0, dir) : bases::FidoId(dir);
    // The directory exists in this case, so a file begun there would be seen by Stored; the failed
    // write must leave nothing behind.
    if (c.disk_full) {
      call.fs.Fail(platform::FsOp::kWrite, platform::kDosDiskFull).Matching("veltor-");
    }
    call.line.Keys("NN").Keys("My answer\r\rS").Keys(" ");
    ASSERT_TRUE(call.Run()) << c.base_type;
    const std::string sent = call.line.received();
    EXPECT_NE(sent.find("Saving your message"), std::string::npos);
    EXPECT_EQ(sent.find("Your message is now saved"), std::string::npos) << c.base_type;
    EXPECT_EQ(sent.find("Wrote Local Msg#"), std::string::npos) << c.base_type;
    EXPECT_NE(call.Shown().find("Your message could not be saved.\n"), std::string::npos)
        << call.Shown();
    EXPECT_NE(sent.find("Press any key to continue"), std::string::npos);
    EXPECT_TRUE(call.Stored().empty());
    EXPECT_EQ(call.PublicPosts(), 41) << c.base_type;
    EXPECT_TRUE(call.MsgtmpGone());
  }
}

TEST(ComposeReplyTest, QuoteLeftAtOnceLeavesTheReplyEmpty) {
  Call call;
  // Y accepts the quote, Q leaves the line selection without taking a line, and the space answers
  // the pause after the listing.
  call.line.Keys("NY").Keys("Q").Keys(" ").Keys("\rS");
  ASSERT_TRUE(call.Run());
  const std::string shown = call.Shown();
  EXPECT_NE(shown.find("0 lines were quoted, 199 left to write your message."), std::string::npos);
  EXPECT_NE(call.line.received().find("\x0c"
                                      "The following commands"),
            std::string::npos);
  EXPECT_NE(shown.find("Aborted, Message file not saved."), std::string::npos);
}

// The stored file for a reply of the given kind, laid out independently.
fixtures::Bytes Expected(const Call& call, int kind, const std::string& body) {
  fixtures::MsgHeader h;
  h.from = "Mary Caller";
  h.to = "John Writer";
  h.subject = "Re: Hello";
  h.date_time = "21 Dec 93  14:05:00";
  uint32_t stamp = platform::PackDosDateTime(platform::LocalTime{1993, 12, 21, 14, 5, 0, 0});
  h.date_written = stamp;
  h.date_arrived = stamp;
  h.attribute = 0x0101;  // private, local
  std::string text;
  if (kind == 2) text += "\x01MSGID: " + call.v.current.area.Address + " 12211405\r\n\r";
  // Netmail only: the points, 4 for the destination and 5 for the origin, go into the TOPT and
  // FMPT lines, and INTL carries the zones, while the header fields set here hold just net and
  // node.
  if (kind == 3) {
    h.dest_net = 2, h.dest_node = 3, h.orig_net = 250, h.orig_node = 10;
    text +=
        "\x01TOPT 4\r\x01"
        "FMPT 5\r\x01INTL 1:2/3.4 2:250/10.5\r";
  }
  text += body;
  // Kinds 2 and 4 end with the tear line and an origin line that repeats the area's address; kinds
  // 1 and 3 end with the typed text.
  if (kind == 2 || kind == 4) {
    text += "\r\n--- VELTOR v2.20\r\n * Origin: Test BBS (" + call.v.current.area.Address + ")\r";
  }
  return fixtures::MsgFileBytes(h, text);
}

TEST(ComposeReplyTest, SavedReplyIsStoredForEachKind) {
  for (int kind = 1; kind <= 4; ++kind) {
    Call call(255);
    call.v.current.area.Kind = static_cast<uint8_t>(kind);
    // The area's own address gets a point and so does the answered one, so that both point lines
    // appear in the stored text.
    if (kind == 3) {
      call.v.current.area.Address = "2:250/10.5";
      call.v.kept.answered_origin = {1, 2, 3, 4};
    }
    // N keeps the subject and adds "Re: ", Y quotes, and A then S at the quote prompts leave just
    // the first line quoted. The single spaces answer the pause after the listing and the one
    // after the save.
    call.line.Keys("NY").Keys("AS").Keys(" ").Keys("My answer\r\rS").Keys(" ");
    ASSERT_TRUE(call.Run()) << kind;
    ASSERT_EQ(call.Stored(), std::vector<std::string>{"2.msg"}) << kind;
    // Four lines come from the quote: the header, the quoted line, the closing line and the blank
    // after it. That makes next_line 5, hence the 195 lines left that are checked below.
    const std::string body =
        " *** Quoting John Writer to Mary Caller on 21 Dec 93 ***\r > first line\r"
        " *** End of Quote ***\r\rMy answer\r";
    fixtures::Bytes want = Expected(call, kind, body);
    fixtures::Bytes got = fixtures::ReadFile(call.dir.Path("msgs/2.msg"));
    // DateArrived is the base's own clock at storing time; the rest is ours.
    ASSERT_GT(got.size(), 190u);
    std::copy(got.begin() + 180, got.begin() + 184, want.begin() + 180);
    EXPECT_EQ(std::string(got.begin(), got.end()), std::string(want.begin(), want.end()))
        << "kind " << kind;
    EXPECT_EQ(call.PublicPosts(), 42) << kind;
    EXPECT_TRUE(call.MsgtmpGone()) << kind;
    const std::string shown = call.Shown();
    EXPECT_NE(shown.find("4 lines were quoted, 195 left to write your message."),
              std::string::npos);
    EXPECT_NE(call.line.received().find("Saving your message"), std::string::npos);
    EXPECT_NE(call.line.received().find("Your message is now saved"), std::string::npos);
    // Both texts are erased by backspaces where they were written.
    EXPECT_EQ(shown.find("Saving your message"), std::string::npos);
    EXPECT_EQ(shown.find("now saved"), std::string::npos);
    EXPECT_NE(call.line.received().find("Press any key to continue"), std::string::npos);
    // Indexed by kind, so entry 0 is not used; kind 4 has no note, and its branch checks that none
    // was shown.
    const char* notes[] = {"", "Wrote Local Msg#2", "Wrote Echo Msg#2", "Wrote Netmail Msg#2", ""};
    if (kind != 4) {
      EXPECT_NE(shown.find(notes[kind]), std::string::npos) << kind;
    } else {
      EXPECT_EQ(shown.find("Wrote "), std::string::npos);
    }
  }
}

// The parts of an answered address are zone, net, node and point. TOPT appears when the
// destination has a point, FMPT when the area's address has one, and INTL in all three cases. A
// domain after the @ is dropped: "2:250/10.7@fidonet" gives FMPT 7 and the origin 2:250/10.7.
TEST(ComposeReplyTest, NetmailAddressLinesAsTheAddressesRequire) {
  struct Case {
    msgbase::NetAddress answered;
    std::string area_address;
    std::string kludges;
  } cases[] = {
      {{2, 5, 6, 0}, "2:250/10", "\x01INTL 2:5/6 2:250/10\r"},
      {{1, 2, 3, 4}, "2:250/10", "\x01TOPT 4\r\x01INTL 1:2/3.4 2:250/10\r"},
      {{2, 5, 6, 0},
       "2:250/10.7@fidonet",
       "\x01"
       "FMPT 7\r\x01INTL 2:5/6 2:250/10.7\r"},
  };
  for (const Case& c : cases) {
    Call call;
    call.v.current.area.Kind = 3;
    call.v.current.area.Address = c.area_address;
    call.v.kept.answered_origin = c.answered;
    call.line.Keys("NN").Keys("My answer\r\rS").Keys(" ");
    ASSERT_TRUE(call.Run()) << c.kludges;
    fixtures::Bytes got = fixtures::ReadFile(call.dir.Path("msgs/2.msg"));
    ASSERT_GT(got.size(), 190u) << c.kludges;
    auto word = [&](size_t at) { return got[at] | got[at + 1] << 8; };
    EXPECT_EQ(word(166), c.answered.node);  // destination node and net
    EXPECT_EQ(word(174), c.answered.net);
    EXPECT_EQ(word(168), 10);  // origin node and net
    EXPECT_EQ(word(172), 250);
    // The text begins at 190, after the fixed header, and ends with one zero byte.
    EXPECT_EQ(std::string(got.begin() + 190, got.end()), c.kludges + "My answer\r" + '\0')
        << c.kludges;
  }
}

using platform_test::TosserCouldLock;
using platform_test::TosserLock;

// How often a text was sent to the caller.
int TimesSent(const std::string& sent, std::string_view text) {
  int n = 0;
  for (size_t at = sent.find(text); at != std::string::npos; at = sent.find(text, at + 1)) ++n;
  return n;
}

struct TossCase {
  const char* prefix;  // of --toss-lock
  TosserLock::Kind tosser;
};
// On Linux flock and fcntl locks do not see each other, so the option's prefix and the tosser's
// way of locking must agree; an empty prefix goes with flock.
const TossCase kTossCases[] = {{"", TosserLock::Kind::kFlock},
                               {"fcntl:", TosserLock::Kind::kByteZero}};

// A save into a *.MSG area while a tosser holds the toss lock: the caller is
// told once that the mail is being tossed, the door waits, and the reply is
// stored once the tosser lets go; the door's own lock is gone when the save
// is over.
TEST(ComposeReplyTest, ASaveWaitsForATosserTellingTheCallerOnce) {
  for (const TossCase& c : kTossCases) {
    Call call;
    const std::string path = call.dir.path() + "/toss.lock";
    SCOPED_TRACE(c.prefix + path);
    ASSERT_TRUE(msgbase::ParseTossLock(c.prefix + path, &call.v.setup.toss_lock));
    TosserLock tosser;
    ASSERT_TRUE(tosser.Start(path, c.tosser));
    // The tosser is done 20 attempts on (five seconds of the door's clock).
    call.fs.When(platform::FsOp::kLock, [&] { tosser.Release(); }).Matching("toss.lock").After(20);
    call.line.Keys("NN").Keys("My answer\r\rS").Keys(" ");
    const int64_t before = call.clock.MonotonicMs();
    ASSERT_TRUE(call.Run());
    const int64_t waited = call.clock.MonotonicMs() - before;
    // Twenty failed attempts cost at least twenty retry pauses. The upper bound allows one more
    // pause and a second for the rest of the flow.
    EXPECT_GE(waited, 20 * msgbase::kTossRetryMs);
    EXPECT_LT(waited, 21 * msgbase::kTossRetryMs + 1000);
    EXPECT_EQ(TimesSent(call.line.received(), session::kTossingNotice), 1);
    EXPECT_NE(call.line.received().find("Your message is now saved"), std::string::npos);
    EXPECT_EQ(call.Stored().size(), 1u);
    EXPECT_EQ(call.PublicPosts(), 42);
    // Being able to take the lock after the call shows that the door let go of its own.
    EXPECT_TRUE(TosserCouldLock(path, c.tosser));
  }
  // Without the option no lock file is looked at.
  Call call;
  call.line.Keys("NN").Keys("My answer\r\rS").Keys(" ");
  ASSERT_TRUE(call.Run());
  for (const std::string& entry : call.fs.log())
    EXPECT_EQ(entry.find("lock-file"), std::string::npos) << entry;
  EXPECT_EQ(TimesSent(call.line.received(), session::kTossingNotice), 0);
  EXPECT_EQ(call.Stored().size(), 1u);
}

// A tosser that holds the lock past a minute: the save fails as any failed
// save does, nothing is stored or counted, and the log says why.
TEST(ComposeReplyTest, ATosserHoldingTheLockPastAMinuteFailsTheSave) {
  for (const TossCase& c : kTossCases) {
    Call call;
    const std::string path = call.dir.path() + "/toss.lock";
    SCOPED_TRACE(c.prefix + path);
    ASSERT_TRUE(msgbase::ParseTossLock(c.prefix + path, &call.v.setup.toss_lock));
    TosserLock tosser;
    ASSERT_TRUE(tosser.Start(path, c.tosser));
    call.line.Keys("NN").Keys("My answer\r\rS").Keys(" ");
    const int64_t before = call.clock.MonotonicMs();
    ASSERT_TRUE(call.Run());
    const int64_t waited = call.clock.MonotonicMs() - before;
    EXPECT_GE(waited, msgbase::kTossWaitMs);
    // Two seconds are allowed for the last pause and the rest of the flow; the wait must not start
    // over.
    EXPECT_LT(waited, msgbase::kTossWaitMs + 2000);
    EXPECT_EQ(TimesSent(call.line.received(), session::kTossingNotice), 1);
    EXPECT_NE(call.Shown().find("Your message could not be saved.\n"), std::string::npos);
    EXPECT_TRUE(call.Stored().empty());
    EXPECT_EQ(call.PublicPosts(), 41);
    EXPECT_NE(call.Log().find("The toss lock " + msgbase::TossLockText(call.v.setup.toss_lock) +
                              " was held by another program (the tosser) for 60 seconds"),
              std::string::npos)
        << call.Log();
    // Released first, or the check below would meet the tosser's lock instead of one left by the
    // door.
    tosser.Release();
    EXPECT_TRUE(TosserCouldLock(path, c.tosser));
  }
}

// The call's limits hold while the door waits: a caller whose time runs out
// meanwhile is ended as at any wait, with nothing stored.
TEST(ComposeReplyTest, TheTimeLimitEndsACallWaitingForTheTossLock) {
  Call call;
  const std::string path = call.dir.path() + "/toss.lock";
  call.v.setup.toss_lock.path = path;
  TosserLock tosser;
  ASSERT_TRUE(tosser.Start(path, TosserLock::Kind::kFlock));
  // 59.5 minutes gone leave 30 seconds, less than the 60 the door would wait for the lock, so the
  // time limit is reached before the save can fail.
  call.clock.Advance(59 * 60 * 1000 + 30 * 1000);  // half a minute left
  call.line.Keys("NN").Keys("My answer\r\rS").Keys(" ");
  const fixtures::DoorOutcome out =
      call.DoorHarness::Run([&] { compose_reply(fixtures::ReplyPiecesOf(call.v)); });
  EXPECT_EQ(out.code, doorio::kExitTimeLimit);
  EXPECT_NE(out.text.find("Time limit exceeded."), std::string::npos);
  EXPECT_TRUE(call.Stored().empty());
  EXPECT_EQ(call.PublicPosts(), 41);
  tosser.Release();
  EXPECT_TRUE(TosserCouldLock(path, TosserLock::Kind::kFlock));
}

// A symbolic link planted at the lock's path is never followed: the save
// fails at once, naming the lock and the fix, and the link's target is
// neither made nor changed.
TEST(ComposeReplyTest, ALinkAtTheTossLocksPathIsNeverFollowed) {
  // With the target present, following the link would open a real file and could change it; with
  // the target missing, opening the link for creation would make one.
  for (const bool target_there : {true, false}) {
    Call call;
    if (target_there) call.dir.Write("target", "keep");
    ASSERT_EQ(symlink(call.dir.Path("target").c_str(), call.dir.Path("toss.lock").c_str()), 0);
    call.v.setup.toss_lock.path = call.dir.Path("toss.lock");
    call.line.Keys("NN").Keys("My answer\r\rS").Keys(" ");
    const int64_t before = call.clock.MonotonicMs();
    ASSERT_TRUE(call.Run());
    // A link is a failure at once, not a lock to wait for: there are no retry pauses up to a
    // minute and no notice to the caller.
    EXPECT_LT(call.clock.MonotonicMs() - before, 2000);
    EXPECT_NE(call.Shown().find("Your message could not be saved.\n"), std::string::npos);
    EXPECT_EQ(TimesSent(call.line.received(), session::kTossingNotice), 0);
    EXPECT_TRUE(call.Stored().empty());
    EXPECT_NE(
        call.Log().find("The toss lock " + call.dir.Path("toss.lock") + " is a symbolic link"),
        std::string::npos)
        << call.Log();
    EXPECT_EQ(call.dir.Exists("target"), target_there);
    if (target_there) {
      EXPECT_EQ(call.dir.Read("target"), "keep");
    }
  }
}

}  // namespace
}  // namespace reply
