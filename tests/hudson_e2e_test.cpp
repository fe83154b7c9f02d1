// The real door over two Hudson bases and a Fido area in a temporary BBS: the
// quick, detailed, name and subject commands run the Hudson scan of their kind
// over both bases, in the order of VELTOR.CFG, then the Fido scan.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "fixtures/bbs_dir.h"
#include "fixtures/door_runner.h"
#include "fixtures/fido_files.h"
#include "fixtures/host_files.h"
#include "fixtures/hudson_check.h"
#include "fixtures/hudson_files.h"
#include "fixtures/scripted_line.h"
#include "hudson/hudson_files.h"

namespace {

constexpr int kHudsonUser = 1;

fixtures::HudsonMsg To(const std::string& to, uint8_t board = 1, bool deleted = false) {
  fixtures::HudsonMsg m;
  m.to = to;
  m.board = board;
  m.subject = "Hudson subject for " + to;
  m.deleted = deleted;
  return m;
}

class HudsonDoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"users", "data", "work", "hud1", "HUD2", "fa"}) dir_.MakeDir(d);
    // The second base is named as a DOS sysop types it, relative to the door.
    fixtures::WriteVeltorCfg(dir_.path(),
                             {"WORK", dir_.Path("users"), "data", "2", dir_.Path("hud1"), "HUD2"});
    data::UserRecord sysop;
    sysop.Handle = "Sam Sysop";
    sysop.FullName = "Sam Sysop";
    data::UserRecord john;
    john.Handle = "Johnny";
    john.FullName = "John Doe";
    john.UserNumber = kHudsonUser;
    fixtures::WriteUserLst(dir_.Path("users"), std::vector<data::UserRecord>{sysop, john});

    // hud1: 1 to him, 2 to another, 3 to him on a board closed to him, 4 to
    // him but deleted. HUD2: 1 to him in capitals, 2 to him marked received.
    fixtures::WriteHudsonBase(dir_.Path("hud1"), {To("John Doe"), To("Someone Else"),
                                                  To("Johnny", 2), To("John Doe", 1, true)});
    fixtures::HudsonMsg received = To("Johnny");
    received.received_marker = true;
    fixtures::WriteHudsonBase(dir_.Path("HUD2"), {To("JOHN DOE"), received});
    fixtures::MsgHeader m;
    m.from = "Some Writer";
    m.to = "John Doe";
    m.subject = "Fido subject";
    fixtures::WriteMsgFile(dir_.Path("fa"), 2, m, "Hello\r");

    std::vector<data::AreaRecord> areas(4);
    areas[0].Name = "Fido area";
    areas[0].BaseType = 1;
    areas[0].Path = dir_.Path("fa");
    const struct {
      const char* name;
      uint8_t board;
      std::string path;
      uint8_t read_level;
    } hudson[] = {{"Hudson one", 1, dir_.Path("hud1"), 0},
                  {"Hudson closed", 2, dir_.Path("hud1"), 255},
                  {"Hudson two", 1, "hud2\\", 0}};
    for (int i = 0; i < 3; ++i) {
      data::AreaRecord& a = areas[i + 1];
      a.Name = hudson[i].name;
      a.BaseType = 2;
      a.Board = hudson[i].board;
      a.Path = hudson[i].path;
      a.ReadLevel = hudson[i].read_level;
    }
    for (data::AreaRecord& a : areas) {
      a.Kind = 1;
      a.WriteLevel = 255;
    }
    fixtures::WriteVeltorDat(dir_.Path("data"), areas);
  }

  fixtures::DoorResult Door(const std::string& input, int security = 100) {
    fixtures::DropFile drop;
    drop.security = security;
    dir_.WriteDropFile(1, drop);
    fixtures::DoorRun run;
    run.cwd = dir_.path();
    run.args = {"1"};
    run.input = input;
    return fixtures::RunVeltor(run);
  }

  // "area:number" of every message the Hudson reader showed, in order.
  static std::string Offered(const std::string& text) {
    std::string offered;
    for (size_t at = 0; (at = text.find("  Msg # : ", at)) != std::string::npos;) {
      at += 10;
      size_t end = at;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      const size_t area = text.find("   Area : ", end);
      const size_t line_end = text.find('\n', area);
      offered +=
          text.substr(area + 10, line_end - area - 10) + ":" + text.substr(at, end - at) + " ";
      at = end;
    }
    return offered;
  }

  // The numbers of the sysop's header blocks, in order.
  static std::string Sysop(const std::string& text) {
    std::string offered;
    for (size_t at = 0; (at = text.find("< RA Msg#", at)) != std::string::npos;) {
      at += 9;
      offered += text.substr(at, text.find('>', at) - at) + " ";
    }
    return offered;
  }

  fixtures::BbsDir dir_;
};

TEST_F(HudsonDoorTest, QuickScanOverBothBasesThenFido) {
  // A; the two Hudson offers and each base's last-read question answered N;
  // the Fido offer N; the closing key; Q.
  fixtures::DoorResult r = Door(
      "a"
      "nn"
      "nn"
      "n"
      " q");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string text = fixtures::StripEscapes(r.out);
  EXPECT_EQ(Offered(text), "Hudson one:1 Hudson two:1 ");
  const size_t hudson = text.find("Quick New Message Scanning Hudson Style Message bases.");
  const size_t fido = text.find("Quick New Message Scanning Fido Style Message bases.");
  ASSERT_NE(hudson, std::string::npos);
  ASSERT_NE(fido, std::string::npos);
  EXPECT_LT(hudson, fido);
  EXPECT_NE(r.err.find("Msg #2"), std::string::npos);  // the Fido match
  EXPECT_NE(text.find("Subject : Fido subject"), std::string::npos);
  EXPECT_NE(text.find("Quick New Message Scan now completed."), std::string::npos);
  EXPECT_FALSE(dir_.Exists("WORK/msgtmp"));
}

TEST_F(HudsonDoorTest, DetailedScanAlsoOffersDeletedAndReceived) {
  fixtures::DoorResult r = Door(
      "d"
      "nnn"
      "nnn"
      "n"
      " q");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string text = fixtures::StripEscapes(r.out);
  EXPECT_EQ(Offered(text), "Hudson one:1 Hudson one:4 Hudson two:1 Hudson two:2 ");
  EXPECT_LT(text.find("Detailed New Message Scanning Hudson Style Message bases."),
            text.find("Detailed New Message Scanning Fido Style Message bases."));
  EXPECT_NE(text.find("Subject : Fido subject"), std::string::npos);
  EXPECT_NE(text.find("Detailed New Message Scan now completed."), std::string::npos);
}

// The caller's deleted message is offered by the detailed scan; reading it
// shows an empty page, never the text of the board's next message (private
// to someone else).
TEST_F(HudsonDoorTest, ADeletedMessageShowsNoOtherMessagesText) {
  fixtures::HudsonMsg own = To("John Doe", 1, true);
  own.text = "His own words\r";
  fixtures::HudsonMsg other = To("Someone Else");
  other.attributes = hudson::kAttrPrivate;
  other.text = "SECRET FOR OTHER\r";
  fixtures::WriteHudsonBase(dir_.Path("hud1"), {own, other});
  fixtures::WriteVeltorCfg(dir_.path(),
                           {"WORK", dir_.Path("users"), "data", "1", dir_.Path("hud1")});
  // D; message 1 read and left; the last-read question; the Fido offer; the end.
  fixtures::DoorResult r = Door(
      "d"
      "ycn"
      "n"
      " q");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string text = fixtures::StripEscapes(r.out);
  EXPECT_EQ(Offered(text), "Hudson one:1 ");
  EXPECT_NE(text.find("(C)ontinue scan,"), std::string::npos) << text;
  EXPECT_EQ(r.out.find("SECRET FOR OTHER"), std::string::npos) << text;
  EXPECT_EQ(r.out.find("His own words"), std::string::npos);
  EXPECT_NE(text.find("Detailed New Message Scan now completed."), std::string::npos);
  EXPECT_EQ(dir_.Read("vltr1.log").find("Error"), std::string::npos);
}

TEST_F(HudsonDoorTest, NameAndSubjectScansAtSysopLevel) {
  // The sysop's header block shows "< RA Msg#n>" instead of "Msg # : n".
  fixtures::DoorResult r = Door(
      "njohnny\r"
      "nn"
      " q",
      255);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string text = fixtures::StripEscapes(r.out);
  EXPECT_NE(text.find("Searching for new messages to Johnny"), std::string::npos);
  // The name scan reads the headers: HUD2's message 2 is to Johnny there.
  EXPECT_EQ(Sysop(text), "3 2 ");  // level 255 may read the closed board
  EXPECT_LT(text.find("< RA Msg#3>"), text.find("Scanning Fido Style Message bases for"));

  r = Door(
      "ssubject for john\r"
      "nnn"
      "nn"
      " q",
      255);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  text = fixtures::StripEscapes(r.out);
  EXPECT_EQ(Sysop(text), "1 3 4 1 2 ");
  EXPECT_NE(text.find("Scanning Fido Style Message bases for Subject For John in Subjects"),
            std::string::npos);
  EXPECT_NE(text.find("Scanning for a specific subject completed."), std::string::npos);
}

TEST_F(HudsonDoorTest, YesStoresTheHighestNumberOfEachBase) {
  fixtures::DoorResult r = Door(
      "a"
      "ny"
      "ny"
      "n"
      " q");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const char* base : {"hud1", "HUD2"}) {
    const fixtures::Bytes b =
        fixtures::ReadFile(fixtures::FindNoCase(dir_.Path(base), "lastread.bbs"));
    ASSERT_GE(b.size(), (kHudsonUser + 1) * 400u) << base;
    EXPECT_EQ(b[kHudsonUser * 400] | (b[kHudsonUser * 400 + 1] << 8),
              std::string(base) == "hud1" ? 4 : 2);
  }
  // A second quick scan finds nothing new in either base (the Fido scan
  // examines its last-read message again).
  r = Door(
      "a"
      "nn"
      "n"
      " q");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Offered(fixtures::StripEscapes(r.out)), "");
}

// A reply to a Hudson message from the reader is appended to the message's
// board of its base, with the attributes and export-list entry of the area's
// kind, and the base stays sound.
TEST_F(HudsonDoorTest, AReplyIsStoredOnTheBoardOfTheAnsweredMessage) {
  std::vector<data::AreaRecord> areas(2);
  areas[0].Name = "Hudson one";
  areas[0].BaseType = 2;
  areas[0].Kind = 2;  // echomail
  areas[0].Board = 1;
  areas[0].Path = dir_.Path("hud1");
  areas[0].Origin = "The Test BBS";
  areas[0].Address = "2:250/10";
  areas[1] = areas[0];
  areas[1].Name = "Hudson closed";
  areas[1].Board = 2;
  areas[1].ReadLevel = 255;
  fixtures::WriteVeltorDat(dir_.Path("data"), areas);
  fixtures::WriteVeltorCfg(dir_.path(),
                           {"WORK", dir_.Path("users"), "data", "1", dir_.Path("hud1")});
  // D; read message 1, reply without a new subject or quote, one line, save;
  // pass message 4 and the last-read question; the Fido offer; the end.
  fixtures::DoorResult r = Door(
      "d"
      "yrnn"
      "Thanks for it.\r\rs "
      "nn"
      "n"
      " q");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string text = fixtures::StripEscapes(r.out);
  EXPECT_NE(r.out.find("Your message is now saved"), std::string::npos) << text;

  EXPECT_EQ(fixtures::CheckHudsonBase(fixtures::ReadHudsonBase(dir_.Path("hud1"))),
            std::vector<std::string>{});
  const fixtures::Bytes hdr =
      fixtures::ReadFile(fixtures::FindNoCase(dir_.Path("hud1"), "msghdr.bbs"));
  ASSERT_EQ(hdr.size(), 5 * hudson::MsgHeader::kEncodedLength);
  const hudson::MsgHeader reply = hudson::MsgHeader::DecodeFrom(&hdr[4 * 187]);
  EXPECT_EQ(reply.Board, 1);
  EXPECT_EQ(reply.Number, 5);
  EXPECT_EQ(reply.FromName, "John Doe");
  EXPECT_TRUE(reply.Has(hudson::kAttrEchoExportPending));
  EXPECT_TRUE(reply.Has(hudson::kAttrLocal));
  EXPECT_FALSE(reply.Has(hudson::kAttrNetmail));
  const fixtures::Bytes echo =
      fixtures::ReadFile(fixtures::FindNoCase(dir_.Path("hud1"), "echomail.bbs"));
  EXPECT_EQ(echo, (fixtures::Bytes{4, 0}));  // the reply's header record
  const fixtures::Bytes txt =
      fixtures::ReadFile(fixtures::FindNoCase(dir_.Path("hud1"), "msgtxt.bbs"));
  const std::string blocks(txt.begin(), txt.end());
  EXPECT_NE(blocks.find("Thanks for it.\r"), std::string::npos);
  EXPECT_NE(blocks.find(" * Origin: The Test BBS (2:250/10)"), std::string::npos);
}

}  // namespace
