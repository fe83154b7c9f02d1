// In-process runs of the Fido scans and the reader with a scripted caller.
#include "fido/fido_scans.h"

#include <gtest/gtest.h>

#include "fido/fido_reader.h"
#include "fixtures/door_harness.h"
#include "fixtures/fido_files.h"
#include "fixtures/host_files.h"

namespace fido {
namespace {

// Entry 5 is the sixth word of a LastRead file, so the lists written below put the caller's number
// in sixth place, at byte 10.
constexpr int kUser = 5;

// A temporary BBS with Fido areas, a caller and the door in process.
class FidoBbs {
 public:
  // The work and area directories are both the temporary directory, so the area file that Scan
  // writes and the log that Log reads lie side by side there. The caller's names and the single
  // flag B are what the name and flag tests below compare against.
  void Start(int security = 100) {
    fixtures::DropFile drop;
    drop.security = security;
    h_.StartCaller(drop);
    h_.v.config.work_dir = h_.dir.path() + "/";
    h_.v.config.area_dir = h_.dir.path() + "/";
    h_.v.user.Handle = "Johnny";
    h_.v.user.FullName = "John Doe";
    h_.v.user.UserNumber = kUser;
    h_.v.user.FlagLetters = fixtures::FlagBits("B");
  }
  // An area folder "name" and its VELTOR.DAT record.
  data::AreaRecord& AddArea(const std::string& name, uint8_t base_type = 1) {
    h_.dir.MakeDir(name);
    data::AreaRecord a;
    a.Name = "Area " + name;
    a.BaseType = base_type;
    a.Kind = 1;
    a.Path = AreaDir(name);
    a.WriteLevel = 255;  // no Reply offered unless a test says so
    areas_.push_back(a);
    // The reference points into areas_, so a further AddArea may move the vector's storage and
    // leave it dangling. Finish changing one record before adding the next. Changes count for a
    // scan as long as they are made before Scan writes the list to disk.
    return areas_.back();
  }
  std::string AreaDir(const std::string& name) { return h_.dir.Path(name); }
  void Msg(const std::string& area, int number, const std::string& to,
           const std::string& text = "Hello\r", const std::string& subject = "Subj") {
    fixtures::MsgHeader m;
    m.from = "Some Writer";
    m.to = to;
    m.subject = subject;
    fixtures::WriteMsgFile(AreaDir(area), number, m, text);
  }
  // Writes the area file afresh from areas_ before each run, so a test can change its areas
  // between two scans. Tests that need a missing or damaged area file must call h_.Run themselves,
  // because this would put a whole one in place. A run that returns by itself is expected to give
  // code -1; code 3 means the door was still waiting when the idle timeout came.
  fixtures::DoorOutcome Scan(void (*scan)(door::Veltor&), const std::string& keys) {
    fixtures::WriteVeltorDat(h_.dir.path(), areas_, "veltor.dat");
    h_.line.Keys(keys);
    return h_.Run([&] { scan(h_.v); });
  }
  int LastRead(const std::string& area) { return fixtures::ReadLastReadEntry(AreaDir(area), kUser); }
  std::string Log() { return h_.dir.Read("vltr1.log"); }

  // The reader alone on message 2 of area "a": the caller's screen after the
  // keys, with the door left waiting (it ends on the idle timeout once the
  // keys are used up).
  std::string ScreenAfter(const std::string& keys, const std::string& text, int security = 100,
                          const std::string& from = "Some Writer") {
    // Start is called here, so use this on a fresh FidoBbs and do not call Start first. The
    // message is number 2, because number 1 is never given out.
    Start(security);
    AddArea("a").Group = 7;
    fixtures::MsgHeader m;
    m.from = from;
    m.to = "John Doe";
    m.subject = "Subj";
    fixtures::WriteMsgFile(AreaDir("a"), 2, m, text);
    // The reader takes the area's name and group from v.area, so no area file is needed. This has
    // to follow the change to Group above, or the group line would show the default.
    h_.v.area = areas_[0];
    h_.line.Keys(keys);
    auto out = h_.Run([&] { fido_read_message(h_.v, 2, AreaDir("a")); });
    // A reader that returned early would leave a different last screen, and the page checks would
    // then fail for a misleading reason. The code is checked first to tell the two apart.
    EXPECT_EQ(out.code, 3) << "the reader should still be waiting";
    return out.screen;
  }

  fixtures::DoorHarness h_;
  std::vector<data::AreaRecord> areas_;
};

// The framework builds a new fixture object for each TEST_F, so every scan test has its own
// temporary directory and door. The reader tests further down use plain TEST and create a FidoBbs
// themselves, some of them one per case.
class FidoScanTest : public ::testing::Test, public FidoBbs {};

// The quick scan begins at the stored number itself, not after it: with 12 stored, 12 and 15 are
// listed, 10 lies below and 13 is for somebody else. The detailed scan ignores the stored number
// and so lists 10 as well. Each listed message uses up one "n".
TEST_F(FidoScanTest, QuickScanFromLastReadDetailedFromOne) {
  Start();
  AddArea("a");
  for (int n : {10, 12, 15}) Msg("a", n, "John Doe");
  Msg("a", 13, "Someone Else");
  fixtures::WriteLastReadFile(AreaDir("a"), {0, 0, 0, 0, 0, 12});

  auto out = Scan(fido_quick_scan, "nn");
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(out.console, "Msg #12Msg #15");
  EXPECT_NE(out.text.find("Quick New Message Scanning Fido Style Message bases."),
            std::string::npos);
  EXPECT_NE(out.text.find("Lastread: 12"), std::string::npos);
  EXPECT_EQ(out.text.find("Msg #"), std::string::npos);  // never sent to the caller
  EXPECT_EQ(LastRead("a"), 15);

  out = Scan(fido_detailed_scan, "nnn");
  EXPECT_EQ(out.console, "Msg #10Msg #12Msg #15");
  EXPECT_EQ(out.text.find("Lastread"), std::string::npos);
  EXPECT_EQ(LastRead("a"), 15);
}

// Matching is by exact text: message 3 differs only in case and message 7 only by a trailing
// blank, and neither is found. While other_name is empty it equals the empty addressee of message
// 5. Once it is "Jd", message 5 drops out and message 6 comes in.
TEST_F(FidoScanTest, NamesMatchExactlyHandleFullNameOtherNameOrEmpty) {
  Start();
  AddArea("a");
  Msg("a", 2, "Johnny");
  Msg("a", 3, "JOHN DOE");
  Msg("a", 4, "John Doe");
  Msg("a", 5, "");
  Msg("a", 6, "Jd");
  Msg("a", 7, "John Doe ");
  auto out = Scan(fido_detailed_scan, "nnnn");
  EXPECT_EQ(out.console, "Msg #2Msg #4Msg #5");  // empty other name matches 5
  h_.v.other_name = "Jd";
  out = Scan(fido_detailed_scan, "nnnn");
  EXPECT_EQ(out.console, "Msg #2Msg #4Msg #6");
}

TEST_F(FidoScanTest, ReadLevelAndFlagDecideWhatIsOffered) {
  Start(100);
  struct Case {
    uint8_t level;
    char flag;
    bool offered;
  };
  // The caller has level 100 and flag B only. A level equal to the area's is enough and one below
  // it is not; '@' asks for no flag, while 'C' is one he lacks.
  const Case cases[] = {{100, '@', true}, {101, '@', false}, {0, 'B', true}, {0, 'C', false}};
  for (const Case& c : cases) {
    // Without this the records of earlier cases would stay in the area file and the same folder
    // would be scanned several times.
    areas_.clear();
    data::AreaRecord& a = AddArea("a");
    a.ReadLevel = c.level;
    a.ReadFlag = c.flag;
    Msg("a", 2, "John Doe");
    auto out = Scan(fido_detailed_scan, "n");
    // The console line is expected in every case: access decides whether the read question is put,
    // not whether a match is listed.
    EXPECT_EQ(out.console, "Msg #2") << int(c.level) << c.flag;
    EXPECT_EQ(out.text.find("Would you like to read this message?") != std::string::npos,
              c.offered)
        << int(c.level) << c.flag;
    h_.line.Keys("");
  }
}

TEST_F(FidoScanTest, SkipEndsTheAreaAndStoresHighQuitStoresNothing) {
  Start();
  AddArea("a");
  AddArea("b");
  AddArea("h", 2);  // Hudson and other kinds are passed over silently
  AddArea("e");
  Msg("a", 2, "John Doe");
  Msg("a", 3, "John Doe");
  Msg("a", 9, "Other");
  Msg("b", 4, "Johnny");
  // The "s" answers message 2 of area a, so message 3 is never listed, and the "n" is left for
  // message 4 of area b.
  auto out = Scan(fido_quick_scan, "sn");
  EXPECT_EQ(out.console, "Msg #2Msg #4");
  // Skipping stores the highest number in the area, 9, although that message is addressed to
  // somebody else.
  EXPECT_EQ(LastRead("a"), 9);
  EXPECT_EQ(LastRead("b"), 4);
  EXPECT_EQ(LastRead("e"), 1);  // an empty area
  EXPECT_EQ(out.text.find("Area h"), std::string::npos);
  // Only the empty area can show this, since the lowest message numbers of a and b are 2 and 4.
  EXPECT_NE(out.text.find("Low: 0"), std::string::npos);

  // Both entries go back to 1 so that the values 9 and 4 from the first run cannot hide a store
  // made by the second.
  fixtures::WriteLastReadFile(AreaDir("a"), {0, 0, 0, 0, 0, 1});
  fixtures::WriteLastReadFile(AreaDir("b"), {0, 0, 0, 0, 0, 1});
  out = Scan(fido_quick_scan, "q");
  EXPECT_EQ(out.console, "Msg #2");
  EXPECT_TRUE(h_.v.quit_flag);
  EXPECT_EQ(LastRead("a"), 1);
  EXPECT_EQ(LastRead("b"), 1);
}

// Messages 2 and 3 differ only in case, in both addressee and subject, so finding one without the
// other proves an exact comparison. Message 4 shares the subject but not the addressee, which
// separates the two scans.
TEST_F(FidoScanTest, NameAndSubjectScansFindExactTextAndLeaveLastRead) {
  Start(255);
  AddArea("a");
  Msg("a", 2, "Mary Major", "x\r", "Hello world");
  Msg("a", 3, "mary major", "x\r", "hello world");
  Msg("a", 4, "Someone", "x\r", "Hello world");
  h_.v.search_text = "Mary Major";
  auto out = Scan(fido_name_scan, "n");
  EXPECT_EQ(out.console, "Msg #2");
  EXPECT_NE(out.text.find("Scanning Fido Style Message bases for messages to Mary Major"),
            std::string::npos);
  h_.v.search_text = "Hello world";
  out = Scan(fido_subject_scan, "nn");
  EXPECT_EQ(out.console, "Msg #2Msg #4");
  EXPECT_NE(out.text.find("Scanning Fido Style Message bases for Hello world in Subjects"),
            std::string::npos);
  EXPECT_EQ(LastRead("a"), -1);  // no LastRead file was written
}

TEST_F(FidoScanTest, AFullScreenPausesBeforeTheNextAreaHeader) {
  Start();
  // No area holds a message, so there is no read question and the headers alone must fill the
  // screen. The one blank in the script can therefore only be used by the pause.
  for (int i = 0; i < 12; ++i) AddArea("a" + std::to_string(i));
  // Without a key for the pause the door would wait until the idle timeout.
  auto out = Scan(fido_detailed_scan, " ");
  EXPECT_EQ(out.code, -1);
  EXPECT_NE(out.received.find("Press any key"), std::string::npos);
  EXPECT_NE(out.text.find("Area a11"), std::string::npos);
  // A scan that ran through without pausing would leave the blank unread.
  EXPECT_TRUE(h_.line.exhausted());
}

TEST_F(FidoScanTest, MissingAreaFileIsLogged) {
  Start();
  h_.line.Keys("");
  // Run directly, because Scan would first write the very file that has to be missing.
  auto out = h_.Run([&] { fido_quick_scan(h_.v); });
  EXPECT_EQ(out.code, -1);
  EXPECT_NE(Log().find("VELTOR.DAT not found, please run ZARK."), std::string::npos);
}

TEST_F(FidoScanTest, ShortAreaRecordIsReadPastEnd) {
  Start();
  AddArea("a");
  fixtures::WriteVeltorDat(h_.dir.path(), areas_, "veltor.dat");
  // A whole record followed by 100 bytes makes a second record that ends early. Scan cannot be
  // used after this, as it would write the file anew without the extra bytes.
  fixtures::AppendBytes(h_.dir.Path("veltor.dat"), fixtures::Bytes(100, 0));
  auto out = h_.Run([&] { fido_detailed_scan(h_.v); });
  EXPECT_TRUE(out.failure);
  EXPECT_EQ(out.code, 100);
}

TEST_F(FidoScanTest, DamagedMessageFileIsLoggedAndPassedOver) {
  Start();
  AddArea("a");
  Msg("a", 2, "John Doe");
  Msg("a", 3, "John Doe");
  // Message 2 loses most of its header after the scan has listed it: the
  // object reads what there is, the reader finds it short.
  fixtures::Bytes b = fixtures::MsgFileBytes(fixtures::MsgHeader{"W", "John Doe", "S"}, "");
  // The first 100 of the 190 header bytes keep the sender (0 to 35) and the addressee (36 to 71)
  // whole, so the name still matches and the message is listed. The date at 144 and all that
  // follows it are gone.
  b.resize(100);
  fixtures::WriteFile(AreaDir("a"), "2.msg", b);
  // One "n" is enough because message 2 is passed over without a question; if it asked one,
  // message 3 would be left waiting and the code would not be -1.
  auto out = Scan(fido_detailed_scan, "n");
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(out.console, "Msg #2Msg #3");
  EXPECT_NE(Log().find("2.MSG is shorter than its header, passed over"), std::string::npos);
  EXPECT_EQ(LastRead("a"), 3);
}

// "first-last" of the numbered lines on a screen.
std::string Shown(const std::string& screen) {
  // Zero stands for "no line seen yet", so a screen without numbered lines gives "0-0". Only the
  // first and last numbers are kept; a gap between them would not show.
  int first = 0, last = 0;
  size_t at = 0;
  while ((at = screen.find("Line ", at)) != std::string::npos) {
    // The substring runs to the end of the screen, and stoi stops at the first character after the
    // number. It throws if no number follows "Line ".
    int n = std::stoi(screen.substr(at + 5));
    if (first == 0) first = n;
    last = n;
    at += 5;
  }
  return std::to_string(first) + "-" + std::to_string(last);
}

TEST(FidoReader, PagesOfFourteenLines) {
  struct Case {
    int lines;
    std::string keys;
    std::string shown;
    bool next, prev;
  };
  // The "y" answers the read question. N moves on 14 lines but stops at the last full page, so 20
  // lines give 7-20, not 15-20. P ends just above the current page: from 17-30 it shows 3-16, and
  // from 7-20 only 1-6. With 250 lines the page buffer ends at 200: thirteen N reach 183-196 and
  // the fourteenth is held at 187-200.
  const Case cases[] = {
      {14, "y", "1-14", false, false},
      {20, "y", "1-14", true, false},
      {20, "yn", "7-20", false, true},
      {20, "ynp", "1-6", true, false},
      {30, "yn", "15-28", true, true},
      {30, "ynn", "17-30", false, true},
      {30, "ynnp", "3-16", true, true},
      {250, "y" + std::string(14, 'n'), "187-200", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, keys " + c.keys);
    FidoBbs bbs;  // each case a fresh door
    // The last line without its CR: MSGTMP then holds exactly `lines` lines
    // (a final CR is followed by one empty line).
    std::string text = fixtures::MsgText(fixtures::NumberedLines(c.lines));
    text.pop_back();
    std::string screen = bbs.ScreenAfter(c.keys, text);
    EXPECT_EQ(Shown(screen), c.shown);
    EXPECT_EQ(screen.find("(N)ext page,") != std::string::npos, c.next);
    EXPECT_EQ(screen.find("(P)rev. page,") != std::string::npos, c.prev);
  }
}

TEST(FidoReader, AnonymousSenderAndGroupByLevel) {
  struct Case {
    int level;
    bool anonymous, proper, group;
  };
  // The real name appears from level 200, without its "@" and with capitals set right, while the
  // group line needs more than 200. Level 200 itself therefore shows one but not the other.
  const Case cases[] = {{199, true, false, false}, {200, false, true, false},
                        {201, false, true, true}};
  for (const Case& c : cases) {
    FidoBbs bbs;
    std::string screen = bbs.ScreenAfter("", "x\r", c.level, "@SECRET person");
    EXPECT_EQ(screen.find("From : Anonymous") != std::string::npos, c.anonymous) << c.level;
    EXPECT_EQ(screen.find("From : Secret Person") != std::string::npos, c.proper) << c.level;
    EXPECT_EQ(screen.find("Group # : 7") != std::string::npos, c.group) << c.level;
    EXPECT_NE(screen.find("   Area : Area a  Msg#2"), std::string::npos);
  }
}

TEST(FidoReader, KeptTextsAndTheAnsweredOrigin) {
  FidoBbs bbs;
  bbs.Start();
  bbs.AddArea("a");
  fixtures::MsgHeader m;
  m.from = "Ann Writer";
  m.to = "John Doe";
  m.subject = "About it";
  m.orig_net = 250;
  m.orig_node = 10;
  // The header holds only net 250 and node 10; zone 2 comes from the second address of the INTL
  // line and point 3 from FMPT. The literal is split before FMPT because F is a hexadecimal digit
  // and would otherwise be read as part of the \x01 escape.
  fixtures::WriteMsgFile(bbs.AreaDir("a"), 2, m,
                         "\x01INTL 1:1/1 2:250/10\r\x01" "FMPT 3\r\x01MSGID: x\r\rBody\r");
  bbs.h_.v.area = bbs.areas_[0];
  // The "c" leaves the reader, so this run returns with -1 instead of waiting for the idle timeout
  // as in ScreenAfter.
  bbs.h_.line.Keys("yc");
  auto out = bbs.h_.Run([&] { fido_read_message(bbs.h_.v, 2, bbs.AreaDir("a")); });
  EXPECT_EQ(out.code, -1);
  const door::ReaderKept& k = bbs.h_.v.kept;
  EXPECT_EQ(k.sender, "Ann Writer");
  EXPECT_EQ(k.reply_to_name, "Ann Writer");
  EXPECT_EQ(k.addressee, "John Doe");
  EXPECT_EQ(k.subject, "About it");
  EXPECT_EQ(k.date_text, "26 Jul 89  19:36:05");
  // The two blanks before the stars are one kept from the date's double blank and one from the
  // closing text.
  EXPECT_EQ(k.quote_header, " *** Quoting Ann Writer to John Doe on 26 Jul 89  ***");
  EXPECT_EQ(k.answered_origin, (msgbase::NetAddress{2, 250, 10, 3}));
  // The page held the body without kludges; C deleted MSGTMP.
  EXPECT_NE(out.text.find("Body"), std::string::npos);
  EXPECT_EQ(out.text.find("MSGID"), std::string::npos);
  EXPECT_FALSE(bbs.h_.dir.Exists("msgtmp"));
  EXPECT_TRUE(out.text.ends_with("Scanning "));
  // A date without a double blank adds nothing at all, which again leaves two blanks in a row.
  EXPECT_EQ(quote_header("A", "B", "no double blank"), " *** Quoting A to B on  ***");
}

// What a reply to the message will carry: the writer's address in the area's
// own zone when the message names none, and an anonymous name kept hidden in
// the quote header from a caller who may not see it.
TEST(FidoReader, KeptOriginZoneAndAnonymousQuoteHeader) {
  struct Case {
    int level;
    const char* area_address;
    uint16_t zone;
    const char* quote_from;
  };
  // The message has no INTL line, so the zone is taken from the front of the area's address, and
  // is 1 when that text holds no address. Net and node still come from the message, not from the
  // area.
  const Case cases[] = {
      {199, "2:250/1", 2, "Anonymous"},
      {200, "3:100/7.1@net", 3, "Secret Person"},
      {100, "no address", 1, "Anonymous"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area_address);
    FidoBbs bbs;
    bbs.Start(c.level);
    bbs.AddArea("a").Address = c.area_address;
    fixtures::MsgHeader m;
    m.from = "@SECRET person";
    m.to = "John Doe";
    m.subject = "S";
    m.orig_net = 250;
    m.orig_node = 10;
    fixtures::WriteMsgFile(bbs.AreaDir("a"), 2, m, "Body\r");
    bbs.h_.v.area = bbs.areas_[0];
    bbs.h_.line.Keys("yc");
    bbs.h_.Run([&] { fido_read_message(bbs.h_.v, 2, bbs.AreaDir("a")); });
    const door::ReaderKept& k = bbs.h_.v.kept;
    EXPECT_EQ(k.answered_origin, (msgbase::NetAddress{c.zone, 250, 10, 0}));
    EXPECT_EQ(k.quote_header,
              std::string(" *** Quoting ") + c.quote_from + " to John Doe on 26 Jul 89  ***");
    EXPECT_EQ(k.sender, "@SECRET person");  // the reply still reaches the writer
  }
}

TEST(FidoReader, LineColours) {
  struct Case {
    const char* line;
    uint8_t colour;
  };
  // The quote mark counts in the fourth column of " JD>" but not in the fifth of "abcd>". The
  // empty line checks that the prefix tests cope with a text that has no characters.
  const Case cases[] = {{" JD> quoted", 11}, {" * Origin: x", 15}, {"-!- note", 13},
                        {"--- tear", 10},    {"plain", 3},         {"", 3},
                        {"abcd>", 3}};
  for (const Case& c : cases) EXPECT_EQ(text_line_colour(c.line), c.colour) << c.line;
}

TEST(FidoReader, MissingMessageFileIsLogged) {
  FidoBbs bbs;
  bbs.Start();
  bbs.AddArea("a");
  bbs.h_.v.area = bbs.areas_[0];
  // Message 9 was never written and no keys are queued, so the reader must return without asking
  // anything.
  auto out = bbs.h_.Run([&] { fido_read_message(bbs.h_.v, 9, bbs.AreaDir("a")); });
  EXPECT_EQ(out.code, -1);
  EXPECT_NE(bbs.Log().find("Unable to open " + bbs.AreaDir("a") + "9.MSG"), std::string::npos);
}

}  // namespace
}  // namespace fido
