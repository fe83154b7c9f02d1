// In-process runs of the Hudson reader with a scripted caller.
#include "readers/hudson_reader.h"

#include <gtest/gtest.h>

#include "fixtures/fido_files.h"
#include "fixtures/hudson_bbs.h"
#include "platform/dos_error.h"

namespace readers {
namespace {

using fixtures::Bytes;
using fixtures::HudsonBbs;
using fixtures::HudsonMsg;

// A base "b" with two messages; record 1 is the one the tests read.
class ReaderBbs : public HudsonBbs {
 public:
  // The number must not be 0: Read() takes a message numbered 0 as "none given" and puts this one
  // in its place.
  HudsonMsg Message() {
    HudsonMsg m;
    m.board = 3;
    m.number = 7;
    m.from = "Ann Writer";
    m.to = "John Doe";
    m.subject = "About it";
    m.date = "07-26-89";
    m.time = "19:36";
    m.text = "Body\r";
    return m;
  }
  // The reader on record 1 of base "b" (board 3, in the second area of
  // VELTOR.DAT) after `keys`.
  fixtures::DoorOutcome Read(const std::string& keys, int security = 100, HudsonMsg m = HudsonMsg{},
                             int32_t record = 1) {
    // The default argument is an empty HudsonMsg, told by its number 0. A test that passes its own
    // message must number it, or its other fields are lost here.
    if (m.number == 0) m = Message();
    Start(security);
    HudsonMsg first;
    first.number = 6;
    first.board = 3;
    // The order fixes the record numbers: `first` becomes record 0 and `m` record 1, the default
    // of `record`.
    AddBase("b", {first, m});
    // Board 1 goes in first so that the area of board 3 gets index 1. HeaderBlockByLevel looks for
    // that index as "Area # : 1", which a lone area at index 0 could not tell from an unset one.
    AddArea("b", 1);
    AddArea("b", 3).Group = 9;
    WriteConfig();
    h_.line.Keys(keys);
    // The tests tell two outcomes apart by the code: -1 when the reader came back by itself, 3
    // when the keys ran out while it waited for another one. In the second case the screen still
    // holds what the caller was looking at.
    return h_.Run(
        [&] { hudson_read_message(fixtures::ReaderPiecesOf(h_.v), record, BaseDir("b")); });
  }
};

// Being a ReaderBbs itself, the fixture lets a test call Read() directly. Tests that loop over
// several boards make a ReaderBbs for each case instead, so that bases, areas, log and flags do
// not carry over.
class HudsonReaderTest : public ::testing::Test, public ReaderBbs {};

TEST_F(HudsonReaderTest, HeaderBlockByLevel) {
  struct Case {
    int level;
    bool sysop_lines;  // Path, Area #, Group #: above 200 only
    const char* from;  // an anonymous sender as this level sees him
  };
  // Two limits meet around 200. From 199 to 200 the anonymous sender's name appears; from 200 to
  // 201 the header changes to its sysop form. Level 200 is thus the one that sees the name in the
  // plain header.
  const Case cases[] = {
      {199, false, "Anonymous"}, {200, false, "Secret Person"}, {201, true, "Secret Person"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ReaderBbs t;
    HudsonMsg m = t.Message();
    // The leading "@" marks the sender as anonymous. A level that may see him gets the name
    // without the mark and with its capitals put right: "Secret Person".
    m.from = "@SECRET person";
    auto out = t.Read("n", c.level, m);
    EXPECT_EQ(out.code, -1);
    const std::string& s = out.text;
    const std::string dir = t.BaseDir("b");
    // Comparing "found" with the flag checks both ways at once: the line must be there above level
    // 200 and absent below. The sysop form carries message and board number in the Path line, so
    // the separate "Msg #" and "Board #" items are expected just when it is missing.
    EXPECT_EQ(s.find("   Path : <" + dir + "\\MSG*.BBS> < RA Msg#7> < RA Board #3>\n") !=
                  std::string::npos,
              c.sysop_lines);
    EXPECT_EQ(s.find("  Msg # : 7") != std::string::npos, !c.sysop_lines);
    EXPECT_EQ(s.find(" Board # : 3\n") != std::string::npos, !c.sysop_lines);
    EXPECT_NE(s.find("   Area : Area b/3"), std::string::npos);
    EXPECT_EQ(s.find("  Area # : 1\n") != std::string::npos, c.sysop_lines);
    EXPECT_NE(s.find("   Date : 07-26-89 at 19:36 PM"), std::string::npos);
    EXPECT_EQ(s.find(" Group # : 9\n") != std::string::npos, c.sysop_lines);
    EXPECT_NE(s.find(std::string("   From : ") + c.from), std::string::npos);
    EXPECT_NE(s.find(" To : John Doe\n"), std::string::npos);
    EXPECT_NE(s.find("Subject : About it\n\n"), std::string::npos);
    EXPECT_NE(s.find("Would you like to read this message? (Y)es, (N)o, keep scanning, (Q)uit : "),
              std::string::npos);
    // The scan printed "Scanning " before its walk and adds progress marks behind it. The reader
    // has used the screen since, so it must leave that word as the last output for the marks to
    // follow.
    EXPECT_TRUE(s.ends_with("Scanning "));
  }
}

// The screen's rows.
std::vector<std::string> Rows(const std::string& screen) {
  // Splits at the line feeds: "a\nb" gives "a" and "b". Index 0 is screen row 1.
  std::vector<std::string> rows;
  size_t from = 0;
  for (size_t at; (at = screen.find('\n', from)) != std::string::npos; from = at + 1)
    rows.push_back(screen.substr(from, at - from));
  // What follows the last line feed is a row too, so an empty screen gives one empty row, not
  // none.
  rows.push_back(screen.substr(from));
  return rows;
}

TEST_F(HudsonReaderTest, HeaderColumnsOnScreen) {
  auto out = Read("");
  EXPECT_EQ(out.code, 3);  // still waiting at the read question
  const std::vector<std::string> rows = Rows(out.screen);
  // ASSERT, not EXPECT: the lines below index into the rows and would run past the vector if the
  // test went on.
  ASSERT_GE(rows.size(), 5u);
  // The second item of a row starts in column 40.
  EXPECT_EQ(rows[0].substr(0, 11), "  Msg # : 7");
  // Column 40 is index 39. With no length given, the comparison runs to the end of the row, so
  // trailing text would fail it as well.
  EXPECT_EQ(rows[0].substr(39), " Board # : 3");
  EXPECT_EQ(rows[3].substr(0, 20), "   From : Ann Writer");
  EXPECT_EQ(rows[3].substr(39), " To : John Doe");
}

TEST(HudsonReader, AmOrPmFromTheHour) {
  struct Case {
    const char* time;
    const char* shown;
  };
  // The pairs sit on the edges of the rule: 11:59 is the last minute of AM, 12:00 the first of PM,
  // and midnight as hour 00 counts as AM.
  const Case cases[] = {{"11:59", " AM"}, {"12:00", " PM"}, {"00:00", " AM"},
                        {"14:05", " PM"}, {"09:30", " AM"}, {"23:59", " PM"}};
  for (const Case& c : cases) EXPECT_EQ(am_or_pm(c.time), c.shown) << c.time;
}

TEST_F(HudsonReaderTest, DateShownAsStoredWithItsTime) {
  HudsonMsg m = Message();
  m.date = "01-02-05";  // 2005
  m.time = "00:10";
  auto out = Read("n", 100, m);
  EXPECT_NE(out.text.find("   Date : 01-02-05 at 00:10 AM"), std::string::npos);
}

// A board without an area in VELTOR.DAT is no area to reply in, whatever the
// last record of the file allows.
TEST_F(HudsonReaderTest, UnknownBoardShowsUnknownAreaAndOffersNoReply) {
  HudsonMsg m = Message();
  m.board = 44;
  Start();
  AddBase("b", {HudsonMsg{}, m});
  // Write level 0 would let this caller reply. If the lookup left this record current after
  // failing to find board 44, "(R)eply," would appear and the last check would fail.
  AddArea("b", 3).WriteLevel = 0;
  WriteConfig();
  // "y" answers the read question, "c" leaves the command prompt and goes on scanning.
  h_.line.Keys("yc");
  auto out = h_.Run([&] { hudson_read_message(fixtures::ReaderPiecesOf(h_.v), 1, BaseDir("b")); });
  EXPECT_EQ(out.code, -1);
  EXPECT_NE(out.text.find("   Area : Unknown area"), std::string::npos);
  EXPECT_NE(out.text.find("Read Command:"), std::string::npos);
  EXPECT_EQ(out.text.find("(R)eply,"), std::string::npos);
}

TEST_F(HudsonReaderTest, NotEnoughSpaceToRead) {
  // The fault is set before Read() so that the reader's first look at the free space already meets
  // it.
  h_.fs.Fail(platform::FsOp::kFreeSpace, 39);
  auto out = Read(" ");
  EXPECT_EQ(out.code, -1);
  EXPECT_NE(out.text.find("Sam Sysop does not have enough drive space free for you to\n"
                          "read or reply to this message.\n"),
            std::string::npos);
  EXPECT_EQ(out.text.find("Would you like to read"), std::string::npos);
  EXPECT_TRUE(out.text.ends_with("Scanning "));
  // The read question was not shown, so the one scripted key can only have ended the pause after
  // the notice. Without that pause the notice would be gone before the caller could read it.
  EXPECT_TRUE(h_.line.exhausted());
}

TEST_F(HudsonReaderTest, NotEnoughSpaceToReply) {
  // The check before reading passes, the one at Reply finds no room.
  h_.fs.Fail(platform::FsOp::kFreeSpace, 39).After(1);
  HudsonMsg m = Message();
  Start();
  AddBase("b", {HudsonMsg{}, m});
  AddArea("b", 3).WriteLevel = 0;
  WriteConfig();
  // "y" opens the message, "r" asks for the reply, and the space ends the pause after the refusal.
  h_.line.Keys("yr ");
  auto out = h_.Run([&] { hudson_read_message(fixtures::ReaderPiecesOf(h_.v), 1, BaseDir("b")); });
  EXPECT_EQ(out.code, -1);
  EXPECT_NE(out.text.find("(R)eply,"), std::string::npos);
  EXPECT_NE(out.text.find("Sam Sysop does not have enough drive space free for you to\n"
                          "reply to this message.  Please try back later.\n"),
            std::string::npos);
  // The message text had been laid out in msgtmp for reading; a refused reply must not leave it
  // behind.
  EXPECT_FALSE(h_.dir.Exists("msgtmp"));
  EXPECT_TRUE(out.text.ends_with("Scanning "));
}

TEST_F(HudsonReaderTest, ReplyOfferedByTheWriteRule) {
  struct Case {
    uint8_t level;
    char flag;
    bool offered;
  };
  // The first two cases sit at the caller's level: 100 is enough, 101 is one too high. The last
  // two ask for level 0, so the flag alone decides: this caller has B and lacks C.
  const Case cases[] = {{100, '@', true}, {101, '@', false}, {0, 'B', true}, {0, 'C', false}};
  for (const Case& c : cases) {
    ReaderBbs t;
    t.Start();
    t.AddBase("b", {HudsonMsg{}, t.Message()});
    data::AreaRecord& a = t.AddArea("b", 3);
    a.WriteLevel = c.level;
    a.WriteFlag = c.flag;
    t.WriteConfig();
    t.h_.line.Keys("yc");
    auto out =
        t.h_.Run([&] { hudson_read_message(fixtures::ReaderPiecesOf(t.h_.v), 1, t.BaseDir("b")); });
    EXPECT_EQ(out.code, -1);
    // The level is a uint8_t, which a stream would print as a character, hence the int.
    EXPECT_EQ(out.text.find("(R)eply,") != std::string::npos, c.offered) << int(c.level) << c.flag;
  }
}

TEST_F(HudsonReaderTest, QuitAtTheQuestionOrThePrompt) {
  // The two keys strings reach the two places to quit: "q" at the read question, "yq" at the
  // command prompt after the text.
  for (const char* keys : {"q", "yq"}) {
    ReaderBbs t;
    auto out = t.Read(keys);
    EXPECT_EQ(out.code, -1) << keys;
    EXPECT_TRUE(t.h_.v.scan.quit_flag) << keys;
    EXPECT_FALSE(t.h_.dir.Exists("msgtmp")) << keys;
  }
  // The counterpart: going on must leave the flag down, because the scan's walk stops at the next
  // record once it is up.
  ReaderBbs t;
  t.Read("yc");
  EXPECT_FALSE(t.h_.v.scan.quit_flag);
}

TEST_F(HudsonReaderTest, KeptForTheReply) {
  HudsonMsg m = Message();
  // The odd capitals make the stored names differ from the tidied ones, so the checks below can
  // tell which form each kept text holds.
  m.from = "ann WRITER";
  m.to = "john doe";
  // Zone 0 means the message names no zone. The area's address 2:250/1 has to supply it, giving
  // zone 2 with the message's own net 250 and node 10.
  m.orig_zone = 0;
  m.orig_net = 250;
  m.orig_node = 10;
  Start();
  AddBase("b", {HudsonMsg{}, m});
  AddArea("b", 3).Address = "2:250/1";
  WriteConfig();
  h_.line.Keys("yc");
  auto out = h_.Run([&] { hudson_read_message(fixtures::ReaderPiecesOf(h_.v), 1, BaseDir("b")); });
  EXPECT_EQ(out.code, -1);
  const session::ReaderKept& k = h_.v.kept;
  EXPECT_EQ(k.sender, "Ann Writer");
  EXPECT_EQ(k.addressee, "John Doe");
  EXPECT_EQ(k.subject, "About it");
  // The base is kept as one text: the board padded to three digits, then the directory in
  // capitals.
  EXPECT_EQ(k.base.Text(), "H003" + doorio::door_upper_case(BaseDir("b")));
  EXPECT_EQ(k.reply_to_name, m.from);
  // The quote header takes the names as stored ("john doe"), unlike the tidied addressee checked
  // above.
  EXPECT_EQ(k.quote_header, " *** Quoting " + m.from + " to john doe on 07-26-89 ***");
  EXPECT_EQ(k.answered_origin, (msgbase::NetAddress{2, 250, 10, 0}));
  EXPECT_TRUE(out.text.ends_with("Scanning "));
}

TEST_F(HudsonReaderTest, AnonymousNamesStayHiddenInTheQuoteHeader) {
  HudsonMsg m = Message();
  m.from = "@SECRET person";
  for (int level : {199, 200}) {
    ReaderBbs t;
    t.Read("yc", level, m);
    EXPECT_EQ(t.h_.v.kept.quote_header, std::string(" *** Quoting ") +
                                            (level < 200 ? "Anonymous" : "Secret Person") +
                                            " to John Doe on 07-26-89 ***");
    // The name to reply to stays as stored, mark included, at both levels. Only the quote header
    // is fitted to what the caller may see.
    EXPECT_EQ(t.h_.v.kept.reply_to_name, "@SECRET person");
  }
}

TEST_F(HudsonReaderTest, RecordPastTheEndOrPartial) {
  // Records count from 0, so with two messages record 2 is the first one missing. A partly
  // appended header must give the same result as none: a logged read problem and a normal return.
  for (bool partial : {false, true}) {
    ReaderBbs t;
    t.Start();
    t.AddBase("b", {HudsonMsg{}, t.Message()});
    t.AddArea("b", 3);
    t.WriteConfig();
    // Another node half way through appending a third header.
    if (partial) fixtures::AppendBytes(t.BaseDir("b") + "/MSGHDR.BBS", fixtures::Bytes(100, 1));
    auto out =
        t.h_.Run([&] { hudson_read_message(fixtures::ReaderPiecesOf(t.h_.v), 2, t.BaseDir("b")); });
    EXPECT_EQ(out.code, -1) << partial;
    EXPECT_NE(out.text.find("Looking for Msg#2 in directory " + t.BaseDir("b") + "\n"),
              std::string::npos);
    EXPECT_NE(t.Log().find("Problem reading " + t.BaseDir("b") + "\\MSGHDR.BBS."),
              std::string::npos);
  }
}

// The directory exists but holds no base. The log says "Unable to open" here, against "Problem
// reading" for a file that is there but too short.
TEST_F(HudsonReaderTest, MissingHeaderFileIsLogged) {
  Start();
  h_.dir.MakeDir("none");
  WriteConfig();
  auto out =
      h_.Run([&] { hudson_read_message(fixtures::ReaderPiecesOf(h_.v), 0, BaseDir("none")); });
  EXPECT_EQ(out.code, -1);
  EXPECT_NE(Log().find("Unable to open " + BaseDir("none") + "\\MSGHDR.BBS"), std::string::npos);
}

// The area of a Hudson board in VELTOR.DAT.
class AreaLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.StartCaller();
    // The trailing slash matters: the log texts checked below put the file name straight behind
    // this directory.
    h_.v.setup.config.area_dir = h_.dir.path() + "/data/";
    h_.dir.MakeDir("data");
  }
  std::string Data() const { return h_.dir.Path("data"); }

  fixtures::DoorHarness h_;
};

TEST_F(AreaLookupTest, LookupMatchesBoardAndDirectoryLikeDos) {
  std::vector<data::AreaRecord> areas(301);
  for (size_t i = 0; i < areas.size(); ++i) {
    areas[i].Name = "Area " + std::to_string(i);
    // Boards repeat from 0 to 199, so 3, 4 and 9 also occur under c:\other, as at records 3, 4 and
    // 9. A lookup that went by the board alone would stop at the wrong record.
    areas[i].Board = static_cast<uint8_t>(i % 200);
    areas[i].Path = "c:\\other\\";
  }
  // Records 0 and 1 share board 3, which leaves the directory to decide between them. The three
  // paths changed here differ from the looked-up ones in case, slash direction, and doubled or
  // trailing separators.
  areas[0].Board = 3;
  areas[0].Path = "c:\\msgs\\";
  areas[1].Board = 3;
  areas[1].Path = "D:\\HUDSON";
  areas[300].Board = 9;
  areas[300].Path = "/var/spool//hudson/";
  areas[300].BaseType = 0;  // still found by the lookup
  fixtures::WriteVeltorDat(Data(), areas);

  struct Case {
    uint8_t board;
    const char* dir;
    const char* name;
    uint8_t index;
  };
  // Board 4 must stay last, since the checks after the loop look at what a failed lookup leaves.
  // Its name is written as two literals because "\x03" followed directly by "2" would be read as
  // one longer hex escape.
  const Case cases[] = {
      {3, "C:\\MSGS", "Area 0", 0},
      {3, "C:\\MSGS\\", "Area 0", 0},
      {3, "d:/hudson/", "Area 1", 1},
      {9, "\\VAR\\SPOOL\\HUDSON", "Area 300", 44},  // 300 modulo 256
      {4, "C:\\MSGS",
       "\x03"
       "2Unknown area",
       45},  // 301 records passed over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(lookup_area(h_.kit, h_.v.setup, h_.v.current, c.board, c.dir), c.name);
    EXPECT_EQ(h_.v.current.area_index, c.index);
    // The index cannot show whether the lookup succeeded: it wraps at 256, and the 45 of the
    // failed lookup is also a real record's number. area_listed is what tells them apart.
    EXPECT_EQ(h_.v.current.area_listed, c.board != 4);
  }
  // No match leaves no record of the file as the current one: the last one
  // read decides nothing.
  EXPECT_EQ(h_.v.current.area.Name, "");
  EXPECT_NE(h_.Log().find("Board 4 of the Hudson base C:\\MSGS has no area in VELTOR.DAT"),
            std::string::npos);
}

TEST_F(AreaLookupTest, LookupWithoutOrWithABrokenAreaFile) {
  fixtures::DoorOutcome out =
      h_.Run([&] { lookup_area(h_.kit, h_.v.setup, h_.v.current, 7, "C:\\MSGS"); });
  // A missing file is an orderly end of the door, with code 0 and no failure, unlike the broken
  // file at the end of this test.
  EXPECT_EQ(out.code, 0);
  EXPECT_FALSE(out.failure);
  EXPECT_NE(out.text.find("Tell the sysop to run ZARK.EXE again."), std::string::npos);
  // The log says that the file itself is missing, and where it was looked for.
  EXPECT_NE(h_.Log().find("   Area #7 not found: no VELTOR.DAT in " + h_.v.setup.config.area_dir +
                          " (run zark)\r\n"),
            std::string::npos)
      << h_.Log();
  // One that is there but cannot be read is told with what failed.
  fixtures::WriteVeltorDat(Data(), {});
  h_.fs.Fail(platform::FsOp::kOpen, platform::kDosAccessDenied).Matching("eltor.dat").Times(1);
  // Board 8 instead of 7, so that its log line cannot be mistaken for the one from the first
  // lookup.
  out = h_.Run([&] { lookup_area(h_.kit, h_.v.setup, h_.v.current, 8, "C:\\MSGS"); });
  EXPECT_EQ(out.code, 0);
  EXPECT_NE(h_.Log().find("   Area #8 not found: " + h_.v.setup.config.area_dir +
                          "VELTOR.DAT could not be opened: File access denied\r\n"),
            std::string::npos)
      << h_.Log();

  // One whole record that does not match board 7 sends the lookup on into the 651 bytes behind it,
  // too few for a second record. That is a run-time failure, not "no area".
  const std::string path = fixtures::WriteVeltorDat(Data(), {data::AreaRecord{}});
  fixtures::AppendBytes(path, Bytes(651, 0));
  out = h_.Run([&] { lookup_area(h_.kit, h_.v.setup, h_.v.current, 7, "C:\\MSGS"); });
  EXPECT_TRUE(out.failure);
  EXPECT_EQ(out.code, 100);
}

TEST_F(HudsonReaderTest, PagesOfFourteenLines) {
  struct Case {
    int lines;
    std::string keys;
    std::string shown;
    bool next, prev;
  };
  const Case cases[] = {
      {14, "y", "1-14", false, false},   {20, "y", "1-14", true, false},
      {20, "yn", "7-20", false, true},   {20, "ynp", "1-6", true, false},
      {29, "yn", "15-28", true, true},   {29, "ynn", "16-29", false, true},
      {29, "ynnp", "1-15", true, false}, {250, "y" + std::string(14, 'n'), "187-200", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, keys " + c.keys);
    ReaderBbs t;
    HudsonMsg m = t.Message();
    // MSGTMP of a Hudson text ends with one empty line after the last CR:
    // without the last CR it holds exactly `lines` lines.
    m.text = fixtures::MsgText(fixtures::NumberedLines(c.lines));
    m.text.pop_back();
    auto out = t.Read(c.keys, 100, m);
    // The keys must run out at the prompt: had the reader returned, the screen would no longer
    // hold the page under test.
    EXPECT_EQ(out.code, 3) << "the reader should still be waiting";
    EXPECT_EQ(fixtures::NumberedLinesShown(out.screen), c.shown);
    EXPECT_EQ(out.screen.find("(N)ext page,") != std::string::npos, c.next);
    EXPECT_EQ(out.screen.find("(P)rev. page,") != std::string::npos, c.prev);
  }
}

TEST_F(HudsonReaderTest, TextFromRowSeven) {
  HudsonMsg m = Message();
  m.text = "First line\rSecond line\r";
  auto out = Read("y", 100, m);
  EXPECT_EQ(out.code, 3);
  // Rows 1-5 the header block, the rule on row 6, the text from row 7.
  const std::vector<std::string> rows = Rows(out.screen);
  ASSERT_GE(rows.size(), 8u);
  // Row 6 is index 5. \xC4 is the horizontal line of code page 437, the character the rule is
  // drawn with.
  EXPECT_EQ(rows[5].substr(0, 3), "\xC4\xC4\xC4");
  EXPECT_EQ(rows[6].substr(0, 10), "First line");
  EXPECT_EQ(rows[7].substr(0, 11), "Second line");
}

}  // namespace
}  // namespace readers
