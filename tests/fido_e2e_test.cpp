// The real door over Fido areas in a temporary BBS: the quick, detailed, name
// and subject scans from the main menu, access, last-read updates, paging and
// anonymous senders; and the demo BBS run end to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/bbs_dir.h"
#include "fixtures/door_runner.h"
#include "fixtures/fido_files.h"
#include "fixtures/host_files.h"
#include "fixtures/scripted_line.h"

namespace {

// Each test lays out a throwaway BBS, feeds the real door a scripted run of keys, and judges it by
// what the caller saw, what the console logged and which last-read number was left on disk. Areas
// and messages are set up first, because the area list is written to disk only when a run starts.
// Files stay between runs of one test, so a second run sees the last-read numbers and replies of
// the first. The last test builds its BBS with the project's own programs instead of the shared
// fixture.
constexpr int kUser = 1;

class FidoDoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeDir("users");
    dir_.MakeDir("data");
    dir_.MakeDir("work");
    // The work folder is given in capitals though it was made in lower case, and the data folder
    // is relative, so it depends on the door starting in dir_.path().
    fixtures::WriteVeltorCfg(dir_.path(), {"WORK", dir_.Path("users"), "data"});
    data::UserRecord sysop;
    sysop.Handle = "Sam Sysop";
    sysop.FullName = "Sam Sysop";
    data::UserRecord john;
    john.Handle = "Johnny";
    john.FullName = "John Doe";
    john.UserNumber = kUser;
    // John holds flag B and no other, which the read-flag test relies on: an area asking for B
    // opens to him, one asking for C does not.
    john.FlagLetters = fixtures::FlagBits("B");
    // The order matters: the sysop is record 0 and John record 1, matching kUser, the index at
    // which his last-read entry is read.
    fixtures::WriteUserLst(dir_.Path("users"), std::vector<data::UserRecord>{sysop, john});
  }

  // Returns a reference into areas_ so a test can adjust the record in place. The next call may
  // reallocate the vector, so use the reference at once and don't keep it.
  data::AreaRecord& Area(const std::string& name) {
    dir_.MakeDir(name);
    data::AreaRecord a;
    a.Name = "Area " + name;
    a.Kind = 1;
    a.BaseType = 1;
    a.Path = dir_.Path(name);
    // 255 is above every security level passed in these tests; the reply test lowers it to 0 to be
    // allowed to write.
    a.WriteLevel = 255;
    areas_.push_back(a);
    return areas_.back();
  }
  void Msg(const std::string& area, int number, const std::string& to,
           const std::string& subject = "Subj", const std::string& text = "Hello\r",
           const std::string& from = "Some Writer") {
    fixtures::MsgHeader m;
    m.from = from;
    m.to = to;
    m.subject = subject;
    fixtures::WriteMsgFile(dir_.Path(area), number, m, text);
  }
  fixtures::DoorResult Door(const std::string& input, int security = 100) {
    // Written anew on each run, so changes made through Area() after it returned still reach the
    // door.
    fixtures::WriteVeltorDat(dir_.Path("data"), areas_);
    fixtures::DropFile drop;
    drop.security = security;
    dir_.WriteDropFile(1, drop);
    fixtures::DoorRun run;
    run.cwd = dir_.path();
    run.args = {"1"};
    run.input = input;
    return fixtures::RunVeltor(run);
  }
  int LastRead(const std::string& area) {
    return fixtures::ReadLastReadEntry(dir_.Path(area), kUser);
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
  std::vector<data::AreaRecord> areas_;
};

TEST_F(FidoDoorTest, QuickScanFromLastReadToEveryNameOfTheCaller) {
  Area("a");
  Msg("a", 10, "John Doe");
  Msg("a", 12, "Johnny");
  Msg("a", 13, "JOHN DOE");
  Msg("a", 14, "Jd");
  Msg("a", 15, "Someone");
  Msg("a", 16, "Jd");
  // Entry 0 is the sysop's and entry 1 John's. With 12 stored, message 10 is passed over but 12
  // itself is offered again, as the scan begins at the stored number.
  fixtures::WriteLastReadFile(dir_.Path("a"), {0, 12});
  // O sets the other name; A scans; each offer answered N; then Q.
  fixtures::DoorResult r = Door(
      "oJd\r a"
      "nnn"
      " q");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // 12 matches the handle, 14 and 16 the name set with O. 13 is missing because "JOHN DOE" differs
  // in case from "John Doe", and 15 is for someone else.
  EXPECT_EQ(Marks(r), "#12 #14 #16 ");
  const std::string text = fixtures::StripEscapes(r.out);
  EXPECT_NE(text.find("Lastread: 12"), std::string::npos);
  EXPECT_NE(text.find("Quick New Message Scan now completed."), std::string::npos);
  // The marks belong to the console, so none may show up in the caller's output.
  EXPECT_EQ(text.find("Msg #"), std::string::npos);
  EXPECT_EQ(LastRead("a"), 16);
}

TEST_F(FidoDoorTest, ReadLevelAndReadFlagHideMatchesButMarkThem) {
  // With a security of 100, a level of 100 admits the caller and 101 shuts him out, which pins the
  // comparison at its boundary.
  Area("low").ReadLevel = 100;
  Area("high").ReadLevel = 101;
  Area("flag").ReadFlag = 'B';
  Area("noflag").ReadFlag = 'C';
  // Each message has its area's name as subject, so the output tells which areas were shown. All
  // four are marked, but only two offers need an N.
  for (const char* a : {"low", "high", "flag", "noflag"}) Msg(a, 2, "John Doe", a);
  fixtures::DoorResult r = Door(
      "d"
      "nn"
      " q",
      100);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Marks(r), "#2 #2 #2 #2 ");
  const std::string text = fixtures::StripEscapes(r.out);
  EXPECT_NE(text.find("Subject : low"), std::string::npos);
  EXPECT_NE(text.find("Subject : flag"), std::string::npos);
  EXPECT_EQ(text.find("Subject : high"), std::string::npos);
  EXPECT_EQ(text.find("Subject : noflag"), std::string::npos);
}

TEST_F(FidoDoorTest, SkipStillStoresTheHighestNumberQuitStoresNothing) {
  Area("a");
  Area("b");
  Msg("a", 2, "John Doe");
  Msg("a", 3, "John Doe");
  Msg("a", 7, "Other");
  Msg("b", 5, "John Doe");
  fixtures::DoorResult r = Door(
      "a"
      "s"
      "n"
      " q");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Marks(r), "#2 #5 ");
  // Skipping after message 2 leaves 3 unmarked, yet the stored number is 7, the highest in the
  // area, although that message is for another person.
  EXPECT_EQ(LastRead("a"), 7);
  EXPECT_EQ(LastRead("b"), 5);

  // The first run stored 7 and 5; without this reset the second would start beyond message 2 and
  // never offer it.
  fixtures::WriteLastReadFile(dir_.Path("a"), {0, 0});
  fixtures::WriteLastReadFile(dir_.Path("b"), {0, 0});
  r = Door(
      "a"
      "q"
      " q");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Marks(r), "#2 ");
  EXPECT_EQ(LastRead("a"), 0);
  EXPECT_EQ(LastRead("b"), 0);
}

TEST_F(FidoDoorTest, AReplyWrittenDuringTheScanCountsAsRead) {
  Area("a").WriteLevel = 0;
  Msg("a", 2, "John Doe");
  // Quick scan, read, reply without quoting, one line, save; then the next
  // quick scan starts after the reply.
  fixtures::DoorResult r = Door(
      "a"
      "y"
      "r"
      "nn"
      "Thanks\r"
      "\r"
      "s"
      " "
      " "
      "q");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The area held only message 2, so the reply takes number 3. Without the file the last-read
  // check below would mean nothing.
  ASSERT_TRUE(dir_.Exists("a/3.msg"));
  EXPECT_EQ(LastRead("a"), 3);
  r = Door(
      "a"
      " q");
  EXPECT_NE(fixtures::StripEscapes(r.out).find("Lastread: 3"), std::string::npos);
}

TEST_F(FidoDoorTest, NameAndSubjectScansFindExactTextAndLeaveLastRead) {
  Area("a");
  Msg("a", 2, "Mary Major", "Door games");
  Msg("a", 3, "MARY MAJOR", "door games");
  Msg("a", 4, "Other", "Door Games");
  // The typed text is proper-cased: "mary major" searches for "Mary Major".
  fixtures::DoorResult r = Door(
      "nmary major\r"
      "n"
      " "
      "sdoor games\r"
      "n"
      " q",
      201);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The name scan finds 2 but not the all-capitals 3; the subject scan finds only 4, since "Door
  // games" and "door games" differ from "Door Games" in case.
  EXPECT_EQ(Marks(r), "#2 #4 ");
  // No last-read entry exists for this area, unlike the stored 0 that the quit test expects.
  EXPECT_EQ(LastRead("a"), -1);
}

TEST_F(FidoDoorTest, PagingAndAnonymousSender) {
  Area("a");
  std::string text = fixtures::MsgText(fixtures::NumberedLines(20));
  text.pop_back();  // twenty lines exactly
  Msg("a", 2, "John Doe", "Long", text, "@HIDDEN writer");
  fixtures::DoorResult r = Door(
      "a"
      "y"
      "n"
      "p"
      "c"
      " q",
      199);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string shown = fixtures::StripEscapes(r.out);
  EXPECT_NE(shown.find("From : Anonymous"), std::string::npos);
  EXPECT_EQ(shown.find("Hidden"), std::string::npos);
  // Pages: 1-14, then 7-20, then 1-6.
  size_t first = shown.find("Line 1");
  // Each search starts where the previous one matched, so the pages must come in order. A failed
  // inner search yields npos, and searching from npos fails too, so the three assertions below
  // cover the whole chain.
  size_t second = shown.find("Line 7", shown.find("Line 14", first));
  size_t back = shown.find("Line 1", shown.find("Line 20", second));
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(back, std::string::npos);
  EXPECT_NE(shown.find("Line 6", back), std::string::npos);
  EXPECT_EQ(shown.find("Line 7", back), std::string::npos);

  // The same message is offered again because the scan includes the last-read number. At level 200
  // the real sender appears, where 199 saw "Anonymous".
  r = Door(
      "a"
      "y"
      "c"
      " q",
      200);
  EXPECT_NE(fixtures::StripEscapes(r.out).find("From : Hidden Writer"), std::string::npos);
}

TEST(DemoBbs, LaysOutBuildsAreasAndReachesTheMenu) {
  fixtures::BbsDir dir;
  const std::string bbs = dir.Path("demo");
  fixtures::DoorRun make;
  make.binary = MAKE_DEMO_BIN;
  make.args = {bbs};
  make.cwd = dir.path();
  // Later steps run inside the folder this program lays out, so a failure here ends the test.
  ASSERT_EQ(fixtures::RunDoor(make).exit_code, 0);
  fixtures::DoorRun zark;
  // Has to run before the door, which needs the areas it builds; it finds the BBS through its
  // working directory.
  zark.binary = ZARK_BIN;
  zark.cwd = bbs;
  fixtures::DoorResult z = fixtures::RunDoor(zark);
  ASSERT_EQ(z.exit_code, 0) << z.out;
  EXPECT_NE(z.out.find("Netmail"), std::string::npos);

  // A quick scan: the Hudson base's two messages to the caller passed over
  // and its last-read question answered N, the first Fido message read, then
  // quit.
  fixtures::DoorRun door;
  door.cwd = bbs;
  door.args = {"1"};
  door.input =
      "a"
      "nn"
      "n"
      "y"
      "c"
      "q"
      " q";
  fixtures::DoorResult r = fixtures::RunVeltor(door);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string text = fixtures::StripEscapes(r.out);
  EXPECT_NE(text.find("which option would you like to run?"), std::string::npos);
  EXPECT_NE(text.find("Welcome to the demo BBS"), std::string::npos);
  EXPECT_NE(text.find("This is a demo BBS laid out for trying Veltor."), std::string::npos);
  EXPECT_NE(text.find("   Area : Hudson Local"), std::string::npos);
  EXPECT_NE(text.find("Subject : Mail in the Hudson base"), std::string::npos);
  EXPECT_NE(text.find("   Area : Hudson Echo"), std::string::npos);
  EXPECT_EQ(text.find("Subject : Not for you"), std::string::npos);
  EXPECT_NE(text.find("Update your lastread pointers for this area? (YN) : N"), std::string::npos);

  // A detailed scan reaches the JAM area after the Fido ones and shows its
  // message as a Fido area's.
  door.input =
      "d"
      "nn"
      "n"
      "nnnn"
      "yc"
      " q";
  r = fixtures::RunVeltor(door);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string detailed = fixtures::StripEscapes(r.out);
  EXPECT_NE(detailed.find("   Area : JAM Echo  Msg#2"), std::string::npos);
  EXPECT_NE(detailed.find("Date : 06 Nov 93  18:25:00"), std::string::npos);
  EXPECT_NE(detailed.find("Subject : Mail in a JAM base"), std::string::npos);
  EXPECT_NE(detailed.find("The door shows it as it shows a Fido area."), std::string::npos);
}

}  // namespace
