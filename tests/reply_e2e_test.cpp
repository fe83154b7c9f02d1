// Replying from the real veltor in a temporary BBS: a detailed scan finds a
// message, the caller reads it, replies with quotes and typed lines, uses the
// editor's commands and saves; the stored *.MSG is checked byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "data/area_record.h"
#include "data/user_record.h"
#include "fixtures/bbs_dir.h"
#include "fixtures/door_runner.h"
#include "fixtures/fido_files.h"
#include "fixtures/host_files.h"
#include "fixtures/scripted_line.h"
#include "fixtures/test_support.h"

namespace {

// Builds the expected *.MSG independently and compares it with the one the door stored, once for
// each area kind from 1 to 4. Lay writes a BBS with one caller, one area and one message to him,
// and Keys holds the call from the first menu to quitting. The time of saving is not known
// beforehand, so the test recovers it from the stored date with StampOf and PackedOf before it
// builds the rest. A separate test aborts the reply and checks that neither the message folder nor
// the posting counter changed.
struct Stamp {
  std::string date_time;  // "21 Dec 93  14:05:00"
  std::string msgid;      // "12211405"
};

// Both forms come from one local time. Seconds are cut to even, so 14:05:00 and 14:05:01 give the
// same stamp. The month names are spelled out here so that the locale cannot change them.
Stamp StampOf(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char dt[64], id[64];
  snprintf(dt, sizeof dt, "%02d %s %02d  %02d:%02d:%02d", tm.tm_mday, months[tm.tm_mon],
           tm.tm_year % 100, tm.tm_hour, tm.tm_min, tm.tm_sec & ~1);  // DOS keeps even seconds
  snprintf(id, sizeof id, "%02d%02d%02d%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
  return {dt, id};
}

// DOS packed form: years since 1980 from bit 25, month from 21, day from 16, hour from 11, minute
// from 5. The low five bits, for seconds, stay 0. 21 Dec 1993 14:05 gives 0x1B95 for the date and
// 0x70A0 for the time, together 0x1B9570A0.
uint32_t PackedOf(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return static_cast<uint32_t>((tm.tm_year + 1900 - 1980) << 25 | (tm.tm_mon + 1) << 21 |
                               tm.tm_mday << 16 | tm.tm_hour << 11 | tm.tm_min << 5);
}

// Fourteen times five characters, the last one a space. The expected reply uses the same string,
// so that trailing space must survive the wrap.
std::string Words70() {
  std::string w;
  for (int i = 0; i < 14; ++i) w += "word ";
  return w;
}

class ReplyE2eTest : public ::testing::TestWithParam<int> {
 protected:
  void Lay(int kind) {
    fixtures::WriteVeltorCfg(dir_.path(), {"work", "users", "data", "0"});
    dir_.MakeDir("work");
    dir_.MakeDir("users");
    dir_.MakeDir("data");
    dir_.MakeDir("msgs");
    dir_.WriteDropFile(1);  // JOHN DOE on COM1, ANSI, level 100
    data::UserRecord user;
    user.Handle = "Johnny";
    user.FullName = "John Doe";
    user.UserNumber = 0;
    user.PublicPosts = 5;
    fixtures::WriteUserLst(dir_.Path("users"), std::vector<data::UserRecord>{user});
    data::AreaRecord area;
    area.Name = "Test area";
    area.Kind = static_cast<uint8_t>(kind);
    area.BaseType = 1;
    area.Path = "msgs";
    // The kind 3 area has a point address, 5, which the reply must carry in its FMPT line.
    area.Address = kind == 3 ? "2:250/10.5" : "2:250/10@fidonet";
    area.Origin = "The Test BBS";
    fixtures::WriteVeltorDat(dir_.Path("data"), {area});
    address_ = area.Address;

    fixtures::MsgHeader h;
    h.from = "John Writer";
    h.to = "John Doe";
    h.subject = "Hello";
    h.date_time = "21 Dec 93  10:00:00";
    std::string text;
    if (kind == 3) {
      // Sent from 1:2/3.4 to this system's 2:250/10.5.
      h.orig_net = 2, h.orig_node = 3, h.dest_net = 250, h.dest_node = 10;
      // The header fields set above hold only net and node; zones and points travel in these
      // lines. The literal is split before FMPT because F is a hex digit and would otherwise
      // become part of the \x01 escape.
      text =
          "\x01INTL 2:250/10 1:2/3\r\x01"
          "FMPT 4\r\x01TOPT 5\r";
    }
    text += fixtures::MsgText({"Hello John,", "How are you doing today?", "--- Tosser"});
    // With number 2 taken, the reply is expected as 3.msg.
    fixtures::WriteMsgFile(dir_.Path("msgs"), 2, h, text);
  }

  // The keys of the whole call.
  static std::string Keys() {
    std::string k;
    k += "D";        // detailed scan
    k += "Y";        // read the message
    k += "R";        // reply
    k += "N";        // keep the subject
    k += "Y";        // quote it
    k += "A";        // Hello John,
    // Quotes characters 5 to 7, counted from 1 with both ends included, of "How are you doing
    // today?".
    k += "P5\r7\r";  // "are"
    k += "S";        // the tear line
    k += "S";        // the empty line after the text's last CR
    k += " ";        // after the listing
    k += "Thanks for the note.\r";
    // With cd the line would reach 74 characters, so the whole word abcd moves down and the 70
    // before it stay as a line of their own.
    k += Words70() + "ab" + "cd";  // wraps: "abcd" goes on
    k += " end\r";
    k += "replace me\r";
    k += "delete me\r";
    k += "\r";  // the menu
    k += "D10\r";
    k += "E6\rnote\rmessage\r";
    // The new line takes number 8 and pushes "abcd end" to 9 and "replace me" to 10, which is why
    // the next command names 10.
    k += "I8\rinserted line\r";
    k += "R10\rreplaced line\r";
    k += "LN";
    k += "S";  // save
    k += " ";  // after "Your message is now saved"
    k += " ";  // the scan's closing pause
    k += "Q";
    return k;
  }

  fixtures::BbsDir dir_;
  std::string address_;
};

TEST_P(ReplyE2eTest, ReplyStoredByteForByte) {
  const int kind = GetParam();
  Lay(kind);
  fixtures::DoorRun run;
  run.cwd = dir_.path();
  run.args = {"1"};
  run.input = Keys();
  run.timeout_ms = 20000;
  const std::time_t before = std::time(nullptr);
  fixtures::DoorResult r = fixtures::RunVeltor(run);
  const std::time_t after = std::time(nullptr);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;

  const std::string path = fixtures::FindNoCase(dir_.Path("msgs"), "3.msg");
  fixtures::Bytes got = fixtures::ReadFile(path);
  // The header takes 190 bytes. This must hold before the fixed offsets below are read, and the
  // screen text tells why no reply was stored.
  ASSERT_GT(got.size(), 190u) << fixtures::StripEscapes(r.out);

  // The dates are of the moment of saving: one of the seconds of the run.
  const std::string stored_date(reinterpret_cast<const char*>(&got[144]), 19);
  // Tries each second of the run until one gives the stored text. Two seconds may fit, but they
  // share their minute, which is all the MSGID and the packed date use. If none fits, the search
  // stops at the end of the run and the date check below fails.
  std::time_t saved = before - 1;
  while (saved < after && StampOf(saved).date_time != stored_date) ++saved;
  const Stamp stamp = StampOf(saved);
  const uint32_t packed = PackedOf(saved);  // DateWritten: seconds 0
  EXPECT_EQ(stored_date, stamp.date_time);

  fixtures::MsgHeader h;
  h.from = "John Doe";
  h.to = "John Writer";
  h.subject = "Re: Hello";
  h.date_time = stamp.date_time;
  h.date_written = packed;
  h.attribute = 0x0101;  // private, local
  std::string text;
  if (kind == 2) text += "\x01MSGID: " + address_ + " " + stamp.msgid + "\r\n\r";
  if (kind == 3) {
    // The original's sender and receiver change places: 1:2/3.4 becomes the destination with TOPT
    // 4, and 2:250/10.5 the origin with FMPT 5.
    h.dest_net = 2, h.dest_node = 3, h.orig_net = 250, h.orig_node = 10;
    text +=
        "\x01TOPT 4\r\x01"
        "FMPT 5\r\x01INTL 1:2/3.4 2:250/10.5\r";
  }
  text +=
      fixtures::MsgText({" *** Quoting John Writer to John Doe on 21 Dec 93  ***", " > Hello John,",
                         " > are", " *** End of Quote ***", "", "Thanks for the message.",
                         Words70(), "inserted line", "abcd end", "replaced line"});
  if (kind == 2 || kind == 4) {
    text += "\r\n--- VELTOR v2.20\r\n * Origin: The Test BBS (" + address_ + ")\r";
  }
  fixtures::Bytes want = fixtures::MsgFileBytes(h, text);
  // DateArrived is the clock when the file was stored; checked for the minute.
  ASSERT_EQ(got.size(), want.size()) << std::string(got.begin() + 190, got.end());
  // The date word comes first, then the time word, each low byte first: 95 1B A0 70 reads as
  // 0x1B9570A0.
  const uint32_t arrived =
      static_cast<uint32_t>(got[181]) << 24 | got[180] << 16 | got[183] << 8 | got[182];
  EXPECT_EQ(arrived & ~0x1Fu, packed) << std::hex << arrived;  // the same minute
  // Only these four bytes are taken over from the result, since their seconds cannot be foretold;
  // the whole files can then be compared.
  std::copy(got.begin() + 180, got.begin() + 184, want.begin() + 180);
  EXPECT_EQ(std::string(got.begin(), got.end()), std::string(want.begin(), want.end()));

  // PublicPosts up by one; MSGTMP gone.
  fixtures::Bytes user = fixtures::ReadFile(fixtures::FindNoCase(dir_.Path("users"), "USER.LST"));
  ASSERT_GE(user.size(), 470u);
  // The counter is a 16-bit value, low byte first, and started at 5.
  EXPECT_EQ(user[468] | user[469] << 8, 6);
  // Both spellings are checked because file names may be case sensitive here.
  EXPECT_FALSE(dir_.Exists("work/msgtmp.1"));
  EXPECT_FALSE(dir_.Exists("work/MSGTMP.1"));
  const std::string shown = fixtures::StripEscapes(r.out);
  EXPECT_NE(shown.find("Line now reads:"), std::string::npos);
  EXPECT_NE(shown.find("New line inserted"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EachKind, ReplyE2eTest, ::testing::Values(1, 2, 3, 4));

// A BBS whose one Fido area, msgs/, holds message 2 to the caller (John Doe,
// 5 public posts so far).
void LayOutOneMessageToJohn(fixtures::BbsDir& dir) {
  fixtures::WriteVeltorCfg(dir.path(), {"work", "users", "data", "0"});
  for (const char* d : {"work", "users", "data", "msgs"}) dir.MakeDir(d);
  dir.WriteDropFile(1);
  data::UserRecord user;
  user.Handle = "Johnny";
  user.FullName = "John Doe";
  user.PublicPosts = 5;
  fixtures::WriteUserLst(dir.Path("users"), std::vector<data::UserRecord>{user});
  data::AreaRecord area;
  area.Name = "Test area";
  area.Kind = 1;
  area.BaseType = 1;
  area.Path = "msgs";
  area.Address = "2:250/10";
  fixtures::WriteVeltorDat(dir.Path("data"), {area});
  fixtures::MsgHeader h;
  h.from = "John Writer";
  h.to = "John Doe";
  h.subject = "Hello";
  fixtures::WriteMsgFile(dir.Path("msgs"), 2, h, fixtures::MsgText({"Hello John,"}));
}

TEST(ReplyE2eAbortTest, AbortStoresNothing) {
  fixtures::BbsDir dir;
  LayOutOneMessageToJohn(dir);
  fixtures::DoorRun run;
  run.cwd = dir.path();
  run.args = {"1"};
  run.input = "DYRNNtyped\r\rAY Q";
  fixtures::DoorResult r = fixtures::RunVeltor(run);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(dir.Exists("msgs/3.msg"));
  fixtures::Bytes u = fixtures::ReadFile(fixtures::FindNoCase(dir.Path("users"), "USER.LST"));
  ASSERT_GE(u.size(), 470u);
  EXPECT_EQ(u[468] | u[469] << 8, 5);
  EXPECT_FALSE(dir.Exists("work/msgtmp.1"));
  EXPECT_NE(fixtures::StripEscapes(r.out).find("Message aborted"), std::string::npos);
}

// The real door started with --toss-lock while a tosser holds the lock
// (flock PATH ...): the save tells the caller and waits, and the reply is
// stored once the tosser is done.
TEST(ReplyE2eTossLockTest, ASaveWaitsForTheTosserThenStores) {
  fixtures::BbsDir dir;
  LayOutOneMessageToJohn(dir);

  const std::string lock = dir.Path("toss.lock");
  platform_test::TosserLock tosser;
  ASSERT_TRUE(tosser.Start(lock, platform_test::TosserLock::Kind::kFlock));
  // The toss ends two seconds after the caller began reading the message
  // (its text is in the node's work file then): his save comes meanwhile.
  std::thread toss_ends([&] {
    for (int i = 0; i < 400 && !dir.Exists("work/msgtmp.1"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    tosser.Release();
  });
  fixtures::DoorRun run;
  run.cwd = dir.path();
  run.args = {"--toss-lock", lock, "1"};
  run.input = "DYRNNtyped\r\rS  Q";
  const auto start = std::chrono::steady_clock::now();
  fixtures::DoorResult r = fixtures::RunVeltor(run);
  const auto took = std::chrono::steady_clock::now() - start;
  toss_ends.join();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  const std::string shown = fixtures::StripEscapes(r.out);
  const size_t told = shown.find("Mail is being tossed, please wait...");
  EXPECT_NE(told, std::string::npos) << shown;
  EXPECT_EQ(shown.find("Mail is being tossed", told + 1), std::string::npos);
  EXPECT_NE(r.out.find("Your message is now saved"), std::string::npos);
  EXPECT_GE(took, std::chrono::seconds(2));
  EXPECT_TRUE(dir.Exists("msgs/3.msg"));
  fixtures::Bytes u = fixtures::ReadFile(fixtures::FindNoCase(dir.Path("users"), "USER.LST"));
  ASSERT_GE(u.size(), 470u);
  EXPECT_EQ(u[468] | u[469] << 8, 6);
  // The door's lock went with the write.
  EXPECT_TRUE(platform_test::TosserCouldLock(lock, platform_test::TosserLock::Kind::kFlock));
}

}  // namespace
