// The real door over Squish areas in a temporary BBS: each scan shows a Squish
// area as it shows a Fido area holding the same messages, byte for byte; the
// last-read entry of the caller's user number; the reader; an echomail and a
// netmail reply stored in the base (checked by the base checker and field by
// field); and a save that waits for another tool's lock on the base.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "data/area_record.h"
#include "data/user_record.h"
#include "fixtures/bbs_dir.h"
#include "fixtures/door_runner.h"
#include "fixtures/fido_files.h"
#include "fixtures/host_files.h"
#include "fixtures/scripted_line.h"
#include "fixtures/squish_check.h"
#include "fixtures/squish_files.h"

namespace {

constexpr int kSquishCaller = 3;  // the caller's user number: his entry of NAME.SQL

// One message, laid out alike in a Fido area and a Squish base.
struct SquishMail {
  uint32_t number;  // the *.MSG number, the UMSGID
  std::string to;
  std::string subject = "Subj";
  std::string from = "Some Writer";
  std::string text = "Hello\r";
};

std::vector<std::string> SquishProblemsOf(const std::string& base) {
  return fixtures::CheckSquishBase(base);
}

class SquishDoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeDir("users");
    dir_.MakeDir("data");
    dir_.MakeDir("work");
    dir_.MakeDir("sq");
    fixtures::WriteVeltorCfg(dir_.path(), {"WORK", dir_.Path("users"), "data"});
    std::vector<data::UserRecord> users(kSquishCaller + 1);
    for (size_t i = 0; i < users.size(); ++i) {
      users[i].Handle = users[i].FullName = "User " + std::to_string(i);
      users[i].UserNumber = static_cast<int32_t>(i);
    }
    users[kSquishCaller].Handle = "Johnny";
    users[kSquishCaller].FullName = "John Doe";
    users[kSquishCaller].FlagLetters = fixtures::FlagBits("B");
    fixtures::WriteUserLst(dir_.Path("users"), users);
  }

  // Every test ends with each base of sq/ sound.
  void TearDown() override {
    for (const std::string& name : bases_) {
      for (const std::string& problem : SquishProblemsOf(dir_.Path("sq/" + name))) {
        ADD_FAILURE() << name << ": " << problem;
      }
    }
  }

  static data::AreaRecord AreaOf(const std::string& name, uint8_t base_type,
                                 const std::string& path) {
    data::AreaRecord a;
    a.Name = "Area " + name;
    a.Kind = 1;
    a.BaseType = base_type;
    a.Path = path;
    a.WriteLevel = 255;
    a.Address = "2:250/10";
    a.Origin = "The Test BBS";
    return a;
  }
  data::AreaRecord FidoArea(const std::string& name, const std::vector<SquishMail>& mail,
                            uint32_t last_read) {
    dir_.MakeDir(name);
    for (const SquishMail& m : mail) {
      fixtures::MsgHeader h;
      h.from = m.from;
      h.to = m.to;
      h.subject = m.subject;
      h.date_time = "26 Jul 89  19:36:04";
      fixtures::WriteMsgFile(dir_.Path(name), static_cast<int>(m.number), h, m.text);
    }
    std::vector<uint16_t> words(kSquishCaller + 1, 0);
    words[kSquishCaller] = static_cast<uint16_t>(last_read);
    fixtures::WriteLastReadFile(dir_.Path(name), words);
    return AreaOf(name, 1, dir_.Path(name));
  }
  data::AreaRecord SquishArea(const std::string& name, const std::vector<SquishMail>& mail,
                              uint32_t last_read, const std::string& file_name = "") {
    std::vector<fixtures::SquishMsg> msgs;
    for (const SquishMail& m : mail) {
      fixtures::SquishMsg s;
      s.umsgid = m.number;
      s.from = m.from;
      s.to = m.to;
      s.subject = m.subject;
      s.text = m.text;
      msgs.push_back(s);
    }
    const std::string stored = file_name.empty() ? name : file_name;
    fixtures::WriteSquishBase(dir_.Path("sq"), stored, msgs);
    std::vector<uint32_t> entries(kSquishCaller + 1, 0);
    entries[kSquishCaller] = last_read;
    fixtures::WriteSquishLastRead(dir_.Path("sq"), stored + ".sql", entries);
    bases_.push_back(stored);
    return AreaOf(name, 4, dir_.Path("sq/" + name));
  }

  fixtures::DoorResult Door(const std::vector<data::AreaRecord>& areas, const std::string& input,
                            int security = 100) {
    fixtures::WriteVeltorDat(dir_.Path("data"), areas);
    fixtures::DropFile drop;
    drop.security = security;
    dir_.WriteDropFile(1, drop);
    fixtures::DoorRun run;
    run.cwd = dir_.path();
    run.args = {"1"};
    run.input = input;
    return fixtures::RunVeltor(run);
  }
  uint32_t SquishLastRead(const std::string& name) {
    const fixtures::Bytes sql = fixtures::ReadFile(dir_.Path("sq/" + name + ".sql"));
    const size_t at = static_cast<size_t>(kSquishCaller) * 4;
    if (sql.size() < at + 4) return 0;
    return static_cast<uint32_t>(sql[at] | sql[at + 1] << 8 | sql[at + 2] << 16 |
                                 sql[at + 3] << 24);
  }
  // The "Msg #" marks of the local console, in order.
  static std::string Marks(const fixtures::DoorResult& r) {
    std::string marks;
    size_t at = 0;
    while ((at = r.err.find("Msg #", at)) != std::string::npos) {
      size_t end = at + 5;
      while (end < r.err.size() && isdigit(static_cast<unsigned char>(r.err[end]))) ++end;
      marks += r.err.substr(at + 4, end - at - 4) + " ";
      at = end;
    }
    return marks;
  }

  fixtures::BbsDir dir_;
  std::vector<std::string> bases_;
};

// What the caller is shown of one area: from its header line to the end of
// its last offer (the scans' titles and closing texts left out).
std::string SquishAreaPart(const std::string& out, const std::string& name) {
  const size_t start = out.find("Area: ");
  if (start == std::string::npos) return "(no area) " + out;
  size_t end = out.size();
  for (const char* closing :
       {"Quick New Message Scan", "Detailed New Message Scan", "Scanning for a specific name",
        "Scanning Fido Style", "Scanning Squish Style", "Scanning for "}) {
    const size_t at = out.find(closing, start + 6);
    if (at != std::string::npos && at < end) end = at;
  }
  std::string part = out.substr(start, end - start);
  // The clear screen and colour a following title begins with.
  for (bool cut = true; cut;) {
    cut = false;
    for (const std::string tail : {"\x1B[2J\x1B[H", "\x1B[0;36;40m"}) {
      if (part.size() >= tail.size() &&
          part.compare(part.size() - tail.size(), tail.size(), tail) == 0) {
        part.resize(part.size() - tail.size());
        cut = true;
      }
    }
  }
  if (part.find(name) == std::string::npos) return "(another area) " + part;
  return part;
}

TEST_F(SquishDoorTest, EachScanShowsASquishAreaAsAFidoAreaOfTheSameMail) {
  const std::vector<SquishMail> mail = {
      {10, "John Doe", "First", "Some Writer", "\x01MSGID: 1:2/3 abcd\rHello John\rBye\r"},
      {11, "Mary Major", "Mary's"},
      {12, "Johnny", "Door Games"},
      {13, "JOHN DOE", "door games"},  // another case: no match
      {14, "Jd", "Other"},
      {15, "Someone", "Door Games"},
      {16, "Jd", "Last", "@HIDDEN writer"},
  };
  struct Case {
    const char* what;
    std::string keys;
    int security;
    std::string marks;
    uint32_t last_read_after;  // the caller's entry afterwards
  } cases[] = {
      // O sets the other name; A scans from the last-read pointer (12).
      {"quick",
       "oJd\r a"
       "nnn"
       " q",
       100, "#12 #14 #16 ", 16},
      // D from the first message; the first one read, one page.
      {"detailed",
       "d"
       "yc"
       "n"
       " q",
       100, "#10 #12 ", 16},
      // N for a typed name, S for a subject: exact texts, last read kept.
      {"name",
       "nmary major\r"
       "n"
       " q",
       201, "#11 ", 12},
      {"subject",
       "sdoor games\r"
       "n"
       "n"
       " q",
       201, "#12 #15 ", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const data::AreaRecord fido = FidoArea("mail", mail, 12);
    const fixtures::DoorResult f = Door({fido}, c.keys, c.security);
    ASSERT_EQ(f.exit_code, 0) << Marks(f) << fixtures::StripEscapes(f.out);
    const data::AreaRecord squish = SquishArea("mail", mail, 12);
    const fixtures::DoorResult s = Door({squish}, c.keys, c.security);
    ASSERT_EQ(s.exit_code, 0) << s.err;
    EXPECT_EQ(Marks(s), c.marks);
    EXPECT_EQ(Marks(f), c.marks);
    EXPECT_EQ(SquishAreaPart(s.out, "Area mail"), SquishAreaPart(f.out, "Area mail"));
    EXPECT_EQ(SquishLastRead("mail"), c.last_read_after);
    EXPECT_EQ(fixtures::ReadLastReadEntry(dir_.Path("mail"), kSquishCaller),
              static_cast<int>(c.last_read_after));
  }
}

// Squish areas are walked with the Fido areas in VELTOR.DAT's order, under
// the one title of the Fido scan; a Squish base that is not there is told to
// the caller as any area that cannot be opened, and named in the log with
// its fix.
TEST_F(SquishDoorTest, SquishAndFidoAreasAreWalkedTogetherInTheirOrder) {
  const data::AreaRecord first = FidoArea("one", {{1, "John Doe", "In the first"}}, 0);
  const data::AreaRecord squish = SquishArea("two", {{7, "John Doe", "In the Squish base"}}, 0);
  const data::AreaRecord gone = AreaOf("gone", 4, dir_.Path("sq/gone"));
  const data::AreaRecord last = FidoArea("three", {{2, "John Doe", "In the last"}}, 0);
  const fixtures::DoorResult r = Door({first, squish, gone, last}, "annn q");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Marks(r), "#1 #7 #2 ");
  const std::string screen = fixtures::StripEscapes(r.out);
  const std::string title = "Quick New Message Scanning Fido Style Message bases.";
  ASSERT_NE(screen.find(title), std::string::npos) << screen;
  EXPECT_EQ(screen.find(title, screen.find(title) + 1), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Squish Style"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Error opening message base in " + dir_.Path("sq/gone")),
            std::string::npos);
  EXPECT_NE(dir_.Read("vltr1.log")
                .find("Squish area Area gone: base " + dir_.Path("sq/gone") +
                      " not found: correct its path in MBOARDS.DAT, then "
                      "run ZARK"),
            std::string::npos)
      << dir_.Read("vltr1.log");
  EXPECT_EQ(SquishLastRead("two"), 7u);
}

// A message of a base as stored: its XMSG fields, control information and
// text, read from the files at the index record's frame.
struct StoredSquish {
  uint32_t attr = 0, umsgid = 0, reply_to = 0;
  std::string from, to, subject, fts_date, control, text;
  std::vector<uint16_t> orig, dest;
  uint16_t written_date = 0, written_time = 0, arrived_date = 0;
  uint32_t hash = 0;
};

StoredSquish ReadStoredSquish(const std::string& base, size_t position) {
  using namespace fixtures::sq;
  const std::string sqd = fixtures::ReadSquishFile(base, ".sqd").value_or("");
  const std::string sqi = fixtures::ReadSquishFile(base, ".sqi").value_or("");
  StoredSquish m;
  if (sqi.size() < (position + 1) * kIndexRecord) return m;
  const size_t frame = fixtures::GetLong(sqi, position * kIndexRecord);
  m.umsgid = fixtures::GetLong(sqi, position * kIndexRecord + 4);
  m.hash = fixtures::GetLong(sqi, position * kIndexRecord + 8);
  if (sqd.size() < frame + kFrameHeader + kXmsg) return m;
  m.attr = fixtures::GetLong(sqd, frame + kAttr);
  m.from = fixtures::GetText(sqd, frame + kFrom, 36);
  m.to = fixtures::GetText(sqd, frame + kTo, 36);
  m.subject = fixtures::GetText(sqd, frame + kSubject, 72);
  for (size_t i = 0; i < 4; ++i) {
    m.orig.push_back(fixtures::GetWord(sqd, frame + kOrig + 2 * i));
    m.dest.push_back(fixtures::GetWord(sqd, frame + kDest + 2 * i));
  }
  m.written_date = fixtures::GetWord(sqd, frame + kWritten);
  m.written_time = fixtures::GetWord(sqd, frame + kWritten + 2);
  m.arrived_date = fixtures::GetWord(sqd, frame + kArrived);
  m.reply_to = fixtures::GetLong(sqd, frame + kReplyTo);
  m.fts_date = fixtures::GetText(sqd, frame + kFtsDate, 20);
  const uint32_t msg_length = fixtures::GetLong(sqd, frame + kMsgLength);
  const uint32_t control_length = fixtures::GetLong(sqd, frame + kControlLength);
  const size_t body = frame + kFrameHeader + kXmsg;
  if (msg_length < kXmsg + control_length || sqd.size() < frame + kFrameHeader + msg_length) {
    return m;
  }
  m.control = sqd.substr(body, control_length);
  m.text = sqd.substr(body + control_length, msg_length - kXmsg - control_length);
  return m;
}

// The FTS date text and MSGID stamp of a moment, as the door writes them.
struct SquishStamp {
  std::string fts;    // "21 Dec 93  14:05:00"
  std::string msgid;  // "12211405"
};

SquishStamp SquishStampOf(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char fts[64], id[64];
  snprintf(fts, sizeof fts, "%02d %s %02d  %02d:%02d:%02d", tm.tm_mday, months[tm.tm_mon],
           tm.tm_year % 100, tm.tm_hour, tm.tm_min, tm.tm_sec & ~1);
  snprintf(id, sizeof id, "%02d%02d%02d%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
  return {fts, id};
}

std::string Words70Squish() {
  std::string w;
  for (int i = 0; i < 14; ++i) w += "word ";
  return w;
}

// The keys of a call that replies to the one message of a detailed scan:
// a quote, typed lines (one wrapped), the editor's commands, save.
std::string ReplyKeys() {
  std::string k;
  k += "DYR";      // detailed scan, read, reply
  k += "NY";       // keep the subject, quote
  k += "A";        // Hello John,
  k += "P5\r7\r";  // "are"
  k += "SS";       // the tear line, the empty line
  k += " ";        // after the listing
  k += "Thanks for the note.\r";
  k += Words70Squish() + "ab" + "cd";
  k += " end\r";
  k += "replace me\r";
  k += "delete me\r";
  k += "\r";
  k += "D10\r";
  k += "E6\rnote\rmessage\r";
  k += "I8\rinserted line\r";
  k += "R10\rreplaced line\r";
  k += "LN";
  k += "S";  // save
  k += "  Q";
  return k;
}

class SquishReplyTest : public SquishDoorTest, public ::testing::WithParamInterface<int> {};

// An echomail (2) and a netmail (3) reply, and one of a local area (1),
// stored as the next message of the base: the XMSG fields, the control
// information (MSGID for echomail, the address lines for netmail, and the
// answered message's MSGID on a REPLY line for both), and the text a Fido
// area's reply holds.
TEST_P(SquishReplyTest, AReplyIsStoredInTheBase) {
  const int kind = GetParam();
  std::vector<fixtures::SquishMsg> msgs(1);
  fixtures::SquishMsg& answered = msgs[0];
  answered.umsgid = 5;
  answered.from = "John Writer";
  answered.to = "John Doe";
  answered.subject = "Hello";
  answered.fts_date = "21 Dec 93  10:00:00";
  answered.text = "Hello John,\rHow are you doing today?\r--- Tosser\r";
  answered.control = "\x01MSGID: 1:2/3.4 abcd1234";  // a reply names it on a REPLY line
  if (kind == 3) {
    // Sent from 1:2/3.4 to this system's 2:250/10.5.
    answered.orig = {1, 2, 3, 4};
    answered.dest = {2, 250, 10, 5};
    answered.control +=
        "\x01INTL 2:250/10 1:2/3\x01"
        "FMPT 4\x01TOPT 5";
  }
  fixtures::WriteSquishBase(dir_.Path("sq"), "echo", msgs);
  bases_.push_back("echo");
  data::AreaRecord area = AreaOf("echo", 4, dir_.Path("sq/echo"));
  area.Kind = static_cast<uint8_t>(kind);
  area.Address = kind == 3 ? "2:250/10.5" : "2:250/10@fidonet";
  area.WriteLevel = 0;

  const std::time_t before = std::time(nullptr);
  fixtures::DoorResult r = Door({area}, ReplyKeys());
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(r.exit_code, 0) << fixtures::StripEscapes(r.out);
  EXPECT_NE(r.out.find("Your message is now saved"), std::string::npos);

  const StoredSquish m = ReadStoredSquish(dir_.Path("sq/echo"), 1);
  std::time_t saved = before - 1;
  while (saved < after && SquishStampOf(saved).fts != m.fts_date) ++saved;
  const SquishStamp stamp = SquishStampOf(saved);
  EXPECT_EQ(m.fts_date, stamp.fts);
  EXPECT_EQ(m.umsgid, 6u);
  EXPECT_EQ(m.hash, fixtures::SquishHash("John Writer"));
  EXPECT_EQ(m.from, "John Doe");
  EXPECT_EQ(m.to, "John Writer");
  EXPECT_EQ(m.subject, "Re: Hello");
  EXPECT_EQ(m.attr, 0x20000u | 0x100 | 0x1);  // UMSGID valid, local, private
  EXPECT_NE(m.written_date, 0);
  EXPECT_EQ(m.arrived_date, m.written_date);
  std::string control;
  std::vector<uint16_t> orig = {0, 0, 0, 0}, dest = {0, 0, 0, 0};
  if (kind == 2) {
    control = "\x01MSGID: 2:250/10@fidonet " + stamp.msgid + "\x01REPLY: 1:2/3.4 abcd1234" +
              std::string(1, '\0');
    orig = {2, 250, 10, 0};  // the MSGID line's address
  }
  if (kind == 3) {
    control = std::string("\x01TOPT 4\x01") +
              "FMPT 5\x01INTL 1:2/3.4 2:250/10.5\x01REPLY: 1:2/3.4 abcd1234" + '\0';
    orig = {2, 250, 10, 5};
    dest = {1, 2, 3, 4};
  }
  EXPECT_EQ(m.control, control);
  EXPECT_EQ(m.orig, orig);
  EXPECT_EQ(m.dest, dest);
  std::string text = kind == 2 ? "\r" : "";  // the line end written after the MSGID
  for (const std::string& line :
       {std::string(" *** Quoting John Writer to John Doe on 21 Dec 93  ***"),
        std::string(" > Hello John,"), std::string(" > are"), std::string(" *** End of Quote ***"),
        std::string(""), std::string("Thanks for the message."), Words70Squish(),
        std::string("inserted line"), std::string("abcd end"), std::string("replaced line")}) {
    text += line + "\r";
  }
  if (kind == 2) text += "\r--- VELTOR v2.20\r * Origin: The Test BBS (2:250/10@fidonet)\r";
  EXPECT_EQ(m.text, text);

  // The reply counts as read: the caller's entry is its UMSGID, and the next
  // quick scan starts there.
  EXPECT_EQ(SquishLastRead("echo"), 6u);
  r = Door({area}, "a q");
  const std::string shown = fixtures::StripEscapes(r.out);
  EXPECT_NE(shown.find("Active Msgs: 2"), std::string::npos);
  EXPECT_NE(shown.find("Lastread: 6"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EachKind, SquishReplyTest, ::testing::Values(1, 2, 3));

// Another tool holding its classic record lock on byte 0 of NAME.SQD while the
// caller saves: the save waits for it and then goes through; the door's own
// lock (an open file description lock: F_GETLK names no process for it) is
// never held as long as a second, as tossers give up after five.
TEST_F(SquishDoorTest, ASaveWaitsForAnotherToolsLockAndHoldsItsOwnBriefly) {
  std::vector<fixtures::SquishMsg> msgs(1);
  msgs[0].from = "John Writer";
  msgs[0].to = "John Doe";
  msgs[0].text = "Hello John,\r";
  fixtures::WriteSquishBase(dir_.Path("sq"), "busy", msgs);
  bases_.push_back("busy");
  data::AreaRecord area = AreaOf("busy", 4, dir_.Path("sq/busy"));
  area.WriteLevel = 0;
  const std::string sqd = dir_.Path("sq/busy.sqd");
  constexpr int kHoldMs = 1500;

  int up[2], stop[2], report[2];
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(pipe(stop), 0);
  ASSERT_EQ(pipe(report), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = ::open(sqd.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    const char result = fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0 ? 'L' : 'F';
    (void)!write(up[1], &result, 1);
    usleep(kHoldMs * 1000);
    _exit(0);
  }
  char locked = 0;
  ASSERT_EQ(read(up[0], &locked, 1), 1);
  ASSERT_EQ(locked, 'L');
  const pid_t watcher = fork();
  if (watcher == 0) {
    // Polls who holds byte 0 until told to stop; reports the longest stretch
    // of the door's lock, in milliseconds, and whether it was seen at all.
    using Clock = std::chrono::steady_clock;
    const int fd = ::open(sqd.c_str(), O_RDONLY);
    fcntl(stop[0], F_SETFL, O_NONBLOCK);
    int64_t longest = 0;
    bool seen = false;
    bool held = false;
    Clock::time_point since, before = Clock::now();
    char byte = 0;
    while (read(stop[0], &byte, 1) != 1) {
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_len = 1;
      const bool door =
          fd >= 0 && fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK && fl.l_pid == -1;
      const Clock::time_point now = Clock::now();
      // A watcher kept from running for a while cannot tell that the lock
      // was held all along (the save's and the last-read update's are two).
      const bool gap = now - before > std::chrono::milliseconds(50);
      before = now;
      if (door && (!held || gap)) since = now;
      if (door) {
        seen = true;
        longest = std::max<int64_t>(
            longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count());
      }
      held = door;
      usleep(500);
    }
    const std::string line = std::to_string(longest) + (seen ? " seen" : " unseen");
    (void)!write(report[1], line.data(), line.size());
    _exit(0);
  }
  close(report[1]);
  const auto t0 = std::chrono::steady_clock::now();
  fixtures::DoorResult r = Door({area}, "dyrnnThanks\r\rs  q");
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  (void)!write(stop[1], "x", 1);
  char text[64] = {};
  const ssize_t got = read(report[0], text, sizeof text - 1);
  int status = 0;
  waitpid(holder, &status, 0);
  waitpid(watcher, &status, 0);
  for (int fd : {up[0], up[1], stop[0], stop[1], report[0]}) close(fd);

  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Your message is now saved"), std::string::npos);
  EXPECT_GE(took, kHoldMs - 200);  // the save waited for the other tool
  const StoredSquish m = ReadStoredSquish(dir_.Path("sq/busy"), 1);
  EXPECT_EQ(m.umsgid, 2u);
  EXPECT_EQ(m.to, "John Writer");
  ASSERT_GT(got, 0);
  const std::string seen(text, static_cast<size_t>(got));
  EXPECT_LT(std::stoll(seen), 1000) << seen;
}
}  // namespace
