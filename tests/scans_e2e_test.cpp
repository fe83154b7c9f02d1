// The real door's scans over a BBS set up with faults a sysop makes: a Hudson
// board that VELTOR.DAT does not list, a Hudson base and a Fido area whose
// folders are not there, and Fido messages whose addressee is empty or whose
// file is cut inside its header. Nothing of them is offered, each set-up fault
// is named in the log once a call, and the files stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/bbs_dir.h"
#include "fixtures/door_runner.h"
#include "fixtures/fido_files.h"
#include "fixtures/host_files.h"
#include "fixtures/hudson_files.h"
#include "fixtures/scripted_line.h"

namespace {

constexpr int kUser = 1;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ScansDoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"users", "data", "work", "hud", "fa", "echo"}) dir_.MakeDir(d);
    // The second Hudson base is misspelled: no such folder.
    fixtures::WriteVeltorCfg(dir_.path(), {"work", "users", "data", "2", "hud", "nohud"});
    data::UserRecord sysop;
    sysop.Handle = "Sam Sysop";
    sysop.FullName = "Sam Sysop";
    data::UserRecord john;
    john.Handle = "Johnny";
    john.FullName = "John Doe";
    john.UserNumber = kUser;
    fixtures::WriteUserLst(dir_.Path("users"), std::vector<data::UserRecord>{sysop, john});

    // Board 1 is an area; board 7 is not (it was dropped from the host's
    // board list, say): its private message is for nobody to read.
    fixtures::HudsonMsg listed;
    listed.to = "John Doe";
    listed.subject = "On a listed board";
    fixtures::HudsonMsg unlisted;
    unlisted.board = 7;
    unlisted.to = "John Doe";
    unlisted.from = "Another Caller";
    unlisted.subject = "SECRET ON BOARD SEVEN";
    unlisted.attributes = 8;  // private
    unlisted.text = "SECRET TEXT\r";
    fixtures::WriteHudsonBase(dir_.Path("hud"), {listed, unlisted});

    // 2: to nobody at all (the addressee all NUL), private; 3: a save caught
    // half way, cut inside its header; 4: to the caller.
    fixtures::MsgHeader nobody;
    nobody.from = "Another Caller";
    nobody.subject = "SECRET FOR NOBODY";
    nobody.attribute = 1;  // private
    fixtures::WriteMsgFile(dir_.Path("fa"), 2, nobody, "SECRET TEXT\r");
    fixtures::MsgHeader half;
    half.from = "Another Caller";
    half.to = "John Doe";
    half.subject = "SECRET HALF SAVED";
    fixtures::Bytes cut = fixtures::MsgFileBytes(half, "SECRET TEXT\r");
    cut.resize(150);
    fixtures::WriteFile(dir_.Path("fa"), "3.msg", cut);
    fixtures::MsgHeader mine;
    mine.from = "Some Writer";
    mine.to = "John Doe";
    mine.subject = "Yours";
    fixtures::WriteMsgFile(dir_.Path("fa"), 4, mine, "Hello\r");

    std::vector<data::AreaRecord> areas(4);
    areas[0].Name = "Hudson one";
    areas[0].BaseType = 2;
    areas[0].Board = 1;
    areas[0].Path = "hud";
    areas[1].Name = "Fido mail";
    areas[1].BaseType = 1;
    areas[1].Path = dir_.Path("fa");
    areas[2].Name =
        "\x03"
        "3Gone area";
    areas[2].BaseType = 1;
    areas[2].Path = dir_.Path("gone");  // misspelled in MBOARDS.DAT
    // The last record: an echomail area anyone may read and answer.
    areas[3].Name = "Open echo";
    areas[3].BaseType = 1;
    areas[3].Kind = 2;
    areas[3].Path = dir_.Path("echo");
    areas[3].Origin = "Somewhere";
    areas[3].Address = "1:2/3";
    for (int i = 0; i < 3; ++i) {
      areas[i].Kind = 1;
      areas[i].WriteLevel = 255;
    }
    fixtures::WriteVeltorDat(dir_.Path("data"), areas);
    hudson_before_ = fixtures::ReadFile(dir_.Path("hud/MSGHDR.BBS"));
  }

  fixtures::DoorResult Door(const std::string& input) {
    dir_.WriteDropFile(1, fixtures::DropFile{});
    fixtures::DoorRun run;
    run.cwd = dir_.path();
    run.args = {"1"};
    run.input = input;
    return fixtures::RunVeltor(run);
  }

  fixtures::BbsDir dir_;
  fixtures::Bytes hudson_before_;
};

// The keys of a detailed scan, then a quick one: each offers the Hudson
// message on board 1 (N), asks about the pointer (N), offers Fido message 4
// (N) and ends with a key; then Q.
constexpr char kTwoScans[] =
    "d"
    "nnn"
    " "
    "a"
    "nnn"
    " "
    "q";

// A Hudson board without an area: its private message is never shown, and
// what the last record of VELTOR.DAT allows decides nothing.
TEST_F(ScansDoorTest, AHudsonBoardWithoutAnAreaIsReadByNobody) {
  const fixtures::DoorResult r = Door(kTwoScans);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string shown = fixtures::StripEscapes(r.out);
  EXPECT_EQ(shown.find("SECRET ON BOARD SEVEN"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Unknown area"), std::string::npos) << shown;
  EXPECT_EQ(Count(shown, "Subject : On a listed board"), 2u) << shown;
  EXPECT_NE(shown.find("Quick New Message Scan now completed."), std::string::npos);
  EXPECT_EQ(fixtures::ReadFile(dir_.Path("hud/MSGHDR.BBS")), hudson_before_);
  EXPECT_FALSE(dir_.Exists("echo/2.msg"));
  EXPECT_EQ(Count(dir_.Read("vltr1.log"),
                  "Board 7 of the Hudson base hud has no area in VELTOR.DAT: its messages are "
                  "passed over (run ZARK, and name the base in VELTOR.CFG as MBOARDS.DAT does)"),
            1u);
}

// A Fido message to nobody (its addressee all NUL) and one cut inside its
// header are offered to nobody: only the caller's own message is marked.
TEST_F(ScansDoorTest, EmptyAddresseesAndHalfSavedFilesAreOfferedToNobody) {
  const fixtures::DoorResult r = Door(kTwoScans);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string shown = fixtures::StripEscapes(r.out);
  EXPECT_EQ(shown.find("SECRET FOR NOBODY"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("SECRET HALF SAVED"), std::string::npos) << shown;
  EXPECT_EQ(Count(shown, "Subject : Yours"), 2u) << shown;
  EXPECT_EQ(Count(r.err, "Msg #4"), 2u) << r.err;
  EXPECT_EQ(Count(r.err, "Msg #"), 2u) << r.err;
  EXPECT_EQ(fixtures::ReadFile(dir_.Path("fa/3.msg")).size(), 150u);
}

// A Hudson base and a Fido area whose folders are not there are named in the
// log once a call, however many scans the call makes; the area shows as an
// empty one and nothing is made in their place.
TEST_F(ScansDoorTest, AMissingBaseAndAreaAreLoggedOnceACall) {
  const fixtures::DoorResult r = Door(kTwoScans);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string shown = fixtures::StripEscapes(r.out);
  const size_t gone = shown.find("Area: Gone area");
  ASSERT_NE(gone, std::string::npos) << shown;
  EXPECT_NE(shown.find("Low: 0", gone), std::string::npos);
  const std::string faults[] = {
      "Hudson base nohud (line 6 of VELTOR.CFG) not found: correct that line",
      "Fido area Gone area: directory " + dir_.Path("gone") +
          " not found: correct its path in MBOARDS.DAT, then run ZARK",
  };
  const std::string log = dir_.Read("vltr1.log");
  for (const std::string& fault : faults) EXPECT_EQ(Count(log, fault), 1u) << fault << "\n" << log;
  EXPECT_FALSE(dir_.Exists("gone"));
  EXPECT_FALSE(dir_.Exists("nohud"));

  // A call of its own logs them again, once.
  const fixtures::DoorResult again = Door(
      "d"
      "nnn"
      " "
      "q");
  EXPECT_EQ(again.exit_code, 0) << again.err;
  const std::string both = dir_.Read("vltr1.log");
  for (const std::string& fault : faults) EXPECT_EQ(Count(both, fault), 2u) << fault;
}

}  // namespace
