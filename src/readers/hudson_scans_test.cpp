// In-process runs of the Hudson scans with a scripted caller.
#include "readers/hudson_scans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "fixtures/hudson_bbs.h"
#include "hudson/hudson_files.h"

namespace readers {
namespace {

using fixtures::hudson_detailed_scan;
using fixtures::hudson_name_scan;
using fixtures::hudson_quick_scan;
using fixtures::hudson_subject_scan;

using fixtures::HudsonBbs;
using fixtures::HudsonMsg;
using fixtures::kHudsonUser;

// Board 1 is the default because its last-read pointer is the one the scans read and set. The
// other fields keep their HudsonMsg defaults for a test to change afterwards.
HudsonMsg To(const std::string& to, uint8_t board = 1) {
  HudsonMsg m;
  m.to = to;
  m.board = board;
  return m;
}

// Kept apart from the gtest fixture so that a test can build a fresh one per case. HudsonScanTest
// itself cannot be created that way, as ::testing::Test leaves TestBody pure virtual.
class ScanBbs : public HudsonBbs {
 public:
  // The caller's board 1 pointer in LastRead.Bbs of a base, -1 without one.
  int LastRead(const std::string& base) {
    // The name is looked up without regard to case, so the test does not depend on how the file
    // was spelled when it was created.
    const fixtures::Bytes b =
        fixtures::ReadFile(fixtures::FindNoCase(BaseDir(base), "lastread.bbs"));
    // The user number picks a 400-byte row, counted from 0, and board 1 is the first 16-bit value
    // in it, low byte first. A file that ends before those two bytes gives -1, which no stored
    // pointer can equal.
    const size_t at = kHudsonUser * 400;
    if (b.size() < at + 2) return -1;
    return b[at] | (b[at + 1] << 8);
  }
  // Counts each B0 byte, whoever printed it, so the number is right only for a scan whose other
  // output holds none.
  static int Marks(const std::string& received) {
    return static_cast<int>(std::count(received.begin(), received.end(), '\xB0'));
  }
};

class HudsonScanTest : public ::testing::Test, public ScanBbs {};

// These two texts repeat literals of hudson_scans.cpp and must change with them. A check that a
// text is absent would go on passing with a stale copy, so the mistake would not show there.
constexpr char kLastReadQuestion[] = "Update your lastread pointers for this area? (YN) : ";
constexpr char kNoMessages[] = "There are no messages in this area to search.";

// Both sides are proper-cased and then compared with case. A capital at each word start is what
// stops a match inside a word: "oe" becomes "Oe", which "John Doe" does not contain, while "Doe"
// is found.
TEST(HudsonNameTest, ProperCasedPartOfTheText) {
  struct Case {
    const char* name;
    const char* text;
    bool occurs;
  };
  const Case cases[] = {
      {"John Doe", "John Doe", true},
      {"JOHN DOE", "john doe", true},        // case does not count
      {"john doe", "Mr John Doe Jr", true},  // a part of the addressee
      {"Doe", "Mary Doe", true},             // a surname matches everyone of that name
      {"John", "Johnson Smith", true},       // from a word's first letter on
      {"ohn", "John", false},                // not from inside a word
      {"oe", "John Doe", false},
      {"Received", "* Received *", true},
      {"Deleted", "* Received *", false},
      {"Mary-Ann", "MARY-ANN LEE", true},  // "-" starts a word too
      {"", "John Doe", false},             // an empty name never occurs
      {"", "", false},
      {"John Doe", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name_occurs(c.name, c.text), c.occurs) << c.name << " in " << c.text;
  }
}

// The pointer is cut to 16 bits and read as signed, so 32767 is the last value that can start a
// walk. 32768 becomes -32768 and 65535 becomes -1, and both give 0. The 65535 row has as many
// records as its pointer, so only the sign can explain its 0.
TEST(HudsonQuickStart, FromTheLastReadPointer) {
  struct Case {
    int32_t last_read;
    int64_t records;
    int32_t start;
  };
  const Case cases[] = {
      {0, 10, 0},
      {4, 10, 4},
      {10, 10, 10},  // equal to the count: nothing new
      {11, 10, 0},   // beyond the count
      {32767, 40000, 32767},
      {32768, 40000, 0},
      {65535, 65535, 0},  // 16 bits, signed
      {-1, 10, 0},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quick_scan_start(c.last_read, c.records), c.start)
        << c.last_read << " of " << c.records;
  }
}

TEST(HudsonProgress, FirstTenRecordsOfEachThousandFromOneThousand) {
  // 0 and 9 have a remainder below 10 and fail only because they are under 1000. 1010 and 2010 are
  // the first records after a run, with remainder 10.
  for (int64_t i : {0, 9, 10, 999, 1010, 1999, 2010, 65534})
    EXPECT_FALSE(progress_mark_after(i)) << i;
  for (int64_t i : {1000, 1005, 1009, 2000, 10009, 65000}) EXPECT_TRUE(progress_mark_after(i)) << i;
}

TEST_F(HudsonScanTest, QuickAndDetailedOfferMessagesToTheCaller) {
  Start();
  HudsonMsg deleted = To("John Doe");
  deleted.deleted = true;
  HudsonMsg received = To("John Doe");
  received.received_marker = true;
  AddBase("b", {To("John Doe"), To("Someone Else"), To("JOHNNY"), deleted, received,
                To("Mr John Doe Jr"), To("Jd")});
  AddArea("b", 1);
  // Numbers 1..7 are records 0..6. The quick scan reads the addressee index,
  // where 4 and 5 are markers; the detailed scan reads the headers.
  auto out = Scan(hudson_quick_scan, "nnnn");
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(Offered(out.text), "1 3 6");
  EXPECT_NE(out.text.find("Quick New Message Scanning Hudson Style Message bases.\n\nScanning "),
            std::string::npos);
  EXPECT_NE(out.text.find(kLastReadQuestion + std::string("N\n")), std::string::npos);
  EXPECT_TRUE(h_.line.exhausted());

  out = Scan(hudson_detailed_scan, "nnnnnn");
  EXPECT_EQ(Offered(out.text), "1 3 4 5 6");
  EXPECT_NE(out.text.find("Detailed New Message Scanning Hudson Style Message bases.\n\n"),
            std::string::npos);
  EXPECT_TRUE(h_.line.exhausted());

  h_.v.caller.other_name = "jd";
  out = Scan(hudson_quick_scan, "nnnnn");
  EXPECT_EQ(Offered(out.text), "1 3 6 7");
}

TEST_F(HudsonScanTest, ACallerNamedLikeAMarkerMatchesIt) {
  Start();
  h_.v.caller.user.Handle = "received";
  HudsonMsg received = To("John Doe");
  received.received_marker = true;
  HudsonMsg deleted = To("John Doe");
  deleted.deleted = true;
  AddBase("b", {received, deleted});
  AddArea("b", 1);
  auto out = Scan(hudson_quick_scan, "nn");
  EXPECT_EQ(Offered(out.text), "1");
}

// The detailed scan offers the caller's deleted message; its text is gone, and
// the page stays empty rather than showing the board's next message.
TEST_F(HudsonScanTest, ADeletedMessageShowsNoOtherMessagesText) {
  Start();
  HudsonMsg own = To("John Doe");
  own.deleted = true;
  own.text = "his own text\r";
  HudsonMsg other = To("Someone Else");
  other.attributes = hudson::kAttrPrivate;
  other.text = "SECRET FOR OTHER\r";
  AddBase("b", {own, other});
  AddArea("b", 1);
  auto out = Scan(hudson_detailed_scan, "ycn");
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(Offered(out.text), "1");
  EXPECT_NE(out.text.find("(C)ontinue"), std::string::npos);
  EXPECT_EQ(out.text.find("SECRET FOR OTHER"), std::string::npos);
  EXPECT_TRUE(h_.line.exhausted());
}

TEST_F(HudsonScanTest, ReadLevelAndFlagDecideWhatIsOffered) {
  struct Case {
    uint8_t level;
    char flag;
    bool offered;
  };
  // With flag '@' the level decides: 100 is let in and 101 is not, so a level equal to the
  // caller's is enough. With level 0 the flag decides.
  const Case cases[] = {{100, '@', true}, {101, '@', false}, {0, 'B', true}, {0, 'C', false}};
  for (const Case& c : cases) {
    HudsonBbs t;
    t.Start(100);
    // The board under test comes first, so a refusal also shows that the walk goes on to message 2
    // afterwards.
    t.AddBase("b", {To("John Doe", 2), To("John Doe", 1)});
    t.AddArea("b", 1);
    data::AreaRecord& a = t.AddArea("b", 2);
    a.ReadLevel = c.level;
    a.ReadFlag = c.flag;
    auto out = t.Scan(hudson_detailed_scan, c.offered ? "nnn" : "nn");
    EXPECT_EQ(Offered(out.text), c.offered ? "1 2" : "2") << int(c.level) << c.flag;
    EXPECT_TRUE(t.h_.line.exhausted());
  }
}

TEST_F(HudsonScanTest, BoardsOfAnotherBaseAreNotThisBasesAreas) {
  Start();
  AddBase("b", {To("John Doe", 1)});
  AddBase("c", {To("John Doe", 1)});
  AddArea("b", 1).ReadLevel = 255;  // board 1 of b is closed to him; of c it is open
  AddArea("c", 1);
  // Base b takes one key, for its question alone, and base c takes two, for its message and its
  // question.
  auto out = Scan(hudson_detailed_scan, "nnn");
  EXPECT_EQ(Offered(out.text), "1");
  EXPECT_NE(out.text.find("Area c/1"), std::string::npos);
  EXPECT_EQ(out.text.find("Area b/1"), std::string::npos);
  EXPECT_TRUE(h_.line.exhausted());
}

// A board VELTOR.DAT does not list (for this base) has no area the caller may
// read: its messages are passed over, whatever the last record of the file
// allows, and the board is named in the log once a call.
TEST_F(HudsonScanTest, ABoardWithoutAnAreaIsPassedOverAndLoggedOnce) {
  Start();
  AddBase("b", {To("John Doe", 1), To("John Doe", 7), To("John Doe", 7)});
  AddArea("b", 1);
  AddArea("c", 7);  // board 7 of another base
  data::AreaRecord open;
  open.Name = "Open to all";
  open.BaseType = 1;
  open.Kind = 2;
  open.Path = h_.dir.Path("fido");
  areas_.push_back(open);  // the last record: anyone may read and reply
  for (auto scan : {hudson_quick_scan, hudson_detailed_scan, hudson_quick_scan}) {
    auto out = Scan(scan, "nn");
    EXPECT_EQ(out.code, -1);
    EXPECT_EQ(Offered(out.text), "1");
    EXPECT_TRUE(h_.line.exhausted());
    EXPECT_FALSE(h_.v.current.area_listed);
  }
  const std::string line = "Board 7 of the Hudson base " + BaseDir("b") +
                           " has no area in VELTOR.DAT: its messages are passed over";
  const std::string log = Log();
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
}

TEST_F(HudsonScanTest, QuitEndsTheBaseAndSkipsTheRest) {
  Start();
  AddBase("b", {To("John Doe"), To("John Doe")});
  AddBase("c", {To("John Doe")});
  AddArea("b", 1);
  AddArea("c", 1);
  for (auto scan : {hudson_quick_scan, hudson_detailed_scan}) {
    h_.v.scan.quit_flag = false;
    auto out = Scan(scan, "q");
    EXPECT_EQ(out.code, -1);
    EXPECT_TRUE(h_.v.scan.quit_flag);
    EXPECT_EQ(Offered(out.text), "1");
    EXPECT_EQ(out.text.find("Update your lastread"), std::string::npos);
    EXPECT_TRUE(h_.line.exhausted());
  }
  h_.v.scan.quit_flag = false;
  h_.v.scan.search_text = "John Doe";
  auto out = Scan(hudson_name_scan, "nq");
  EXPECT_EQ(Offered(out.text), "1 2");
}

// What a match costs the door: VELTOR.DAT read once (the reader is handed the
// area the scan looked up), MSGIDX.BBS opened once a walk (read in blocks
// beside the walked file, not opened for each match), the base's files opened
// once a walk for the reader; "Y" after a quick walk reads no header.
TEST_F(HudsonScanTest, AMatchReadsVeltorDatOnceAndOpensNoFileOfItsOwn) {
  Start();
  AddBase("b", {To("John Doe"), To("Other", 2), To("John Doe", 2), To("John Doe")});
  AddArea("b", 1);
  AddArea("b", 2);
  for (auto scan : {hudson_quick_scan, hudson_detailed_scan}) {
    SCOPED_TRACE(scan == hudson_quick_scan ? "quick" : "detailed");
    fixtures::WriteHudsonLastRead(BaseDir("b"), {});
    h_.fs.ClearLog();
    auto out = Scan(scan, "nnny");
    EXPECT_EQ(Offered(out.text), "1 3 4");
    std::map<std::string, int> opens;
    int header_reads = 0;
    for (const std::string& op : h_.fs.log()) {
      if (op.rfind("open ", 0) == 0) {
        const size_t slash = op.find_last_of("/\\");
        std::string name = op.substr(slash + 1, op.find(' ', slash) - slash - 1);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ++opens[name];
      }
      if (op.rfind("read ", 0) == 0 && op.find("msghdr.bbs") != std::string::npos) ++header_reads;
    }
    EXPECT_EQ(opens["veltor.dat"], 3) << "one lookup a match";
    // The walk's, the reader's object's (quick: board 1's, opened for the
    // pointer) and the one for "Y".
    EXPECT_EQ(opens["msgidx.bbs"], 3);
    // Detailed: the walked file, again after each of the three matches.
    EXPECT_EQ(opens["msghdr.bbs"], scan == hudson_quick_scan ? 2 : 6);
    // Quick: the reader's header reads, and none for the highest number.
    if (scan == hudson_quick_scan) {
      EXPECT_EQ(header_reads, 3);
    }
    EXPECT_EQ(LastRead("b"), 4);
  }
}

TEST_F(HudsonScanTest, BasesInTheirOrderWithTheQuestionAfterEach) {
  Start();
  AddBase("b", {To("John Doe")});
  AddBase("c", {To("Other"), To("Johnny")});
  AddArea("b", 1);
  AddArea("c", 1);
  auto out = Scan(hudson_detailed_scan, "nnnn");
  // The 1 is from base b and the 2 from base c, whose first message is to someone else.
  EXPECT_EQ(Offered(out.text), "1 2");
  EXPECT_LT(out.text.find("Area b/1"), out.text.find("Area c/1"));
  size_t first = out.text.find(kLastReadQuestion);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(out.text.find(kLastReadQuestion, first + 1), std::string::npos);
  EXPECT_TRUE(h_.line.exhausted());
}

TEST_F(HudsonScanTest, NameAndSubjectScans) {
  Start(255);
  HudsonMsg a = To("Mary Major");
  a.subject = "Hello world";
  HudsonMsg b = To("MARY MAJOR JR");
  b.subject = "say hello";
  HudsonMsg c = To("Rosemary Major");
  c.subject = "Othello";
  AddBase("b", {a, b, c});
  AddArea("b", 1);
  h_.v.scan.search_text = "Mary Major";
  auto out = Scan(hudson_name_scan, "nn");
  EXPECT_EQ(Offered(out.text), "1 2");
  EXPECT_NE(out.text.find("Searching for new messages to Mary Major\n\nScanning "),
            std::string::npos);
  EXPECT_EQ(out.text.find("Update your lastread"), std::string::npos);
  EXPECT_TRUE(h_.line.exhausted());
  // The name and subject scans hand the reader the directory with a backslash.
  EXPECT_NE(out.text.find("<" + BaseDir("b") + "\\MSG*.BBS>"), std::string::npos);

  h_.v.scan.search_text = "Hello";
  out = Scan(hudson_subject_scan, "nn");
  EXPECT_EQ(Offered(out.text), "1 2");
  EXPECT_TRUE(out.text.starts_with("\nScanning "));
  EXPECT_EQ(out.text.find("Update your lastread"), std::string::npos);
  EXPECT_TRUE(h_.line.exhausted());
}

TEST_F(HudsonScanTest, AFolderWithoutABaseHasNoMessagesToSearch) {
  Start(255);
  h_.dir.MakeDir("empty");
  ListBase("empty");
  h_.v.scan.search_text = "John Doe";
  for (auto scan : {hudson_detailed_scan, hudson_name_scan, hudson_subject_scan}) {
    auto out = Scan(scan, "");
    EXPECT_EQ(out.code, -1);
    EXPECT_NE(out.text.find(kNoMessages), std::string::npos);
    EXPECT_EQ(out.text.find("Update your lastread"), std::string::npos);
  }
  EXPECT_TRUE(std::filesystem::is_empty(BaseDir("empty")));  // nothing created
}

// A base of VELTOR.CFG that is missing, holds no base or lies on a drive that
// is not mapped is named in the log once a call, with its line; the scans go
// on as before.
TEST_F(HudsonScanTest, AMissingBaseIsLoggedOnceACall) {
  Start();
  ListBase("gone");
  h_.dir.MakeDir("empty");
  ListBase("empty");
  bases_.push_back("Y:\\HUD");
  AddBase("b", {To("John Doe")});
  AddArea("b", 1);
  // The quick scan creates a base in the empty folder (and asks), the
  // detailed one then walks it (and asks).
  auto out = Scan(hudson_quick_scan, "nnn");
  EXPECT_EQ(Offered(out.text), "1");
  EXPECT_TRUE(h_.line.exhausted());
  out = Scan(hudson_detailed_scan, "nnn");
  EXPECT_EQ(Offered(out.text), "1");
  EXPECT_TRUE(h_.line.exhausted());
  const std::string lines[] = {
      "Hudson base " + BaseDir("gone") + " (line 5 of VELTOR.CFG) not found: correct that line",
      "Hudson base " + BaseDir("empty") +
          " (line 6 of VELTOR.CFG) holds no message base: MSGINFO.BBS not found there",
      "Hudson base Y:\\HUD (line 7 of VELTOR.CFG): drive Y: is not mapped: link dosdevices/y: "
      "to the folder that stands for it",
  };
  const std::string log = Log();
  for (const std::string& line : lines) {
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
  }
  EXPECT_EQ(log.find("Hudson base " + BaseDir("b")), std::string::npos) << log;
}

// The quick scan reads the last-read pointer before it opens MSGTOIDX.BBS, and opening the base
// object for that creates the files. The walk then finds an empty file instead of a missing one,
// ends at once as done and asks. Swapping those two steps would bring back the "no messages" text.
TEST_F(HudsonScanTest, QuickScanOfAFolderWithoutABaseCreatesOneAndAsks) {
  Start();
  h_.dir.MakeDir("empty");
  ListBase("empty");
  auto out = Scan(hudson_quick_scan, "n");
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(out.text.find(kNoMessages), std::string::npos);
  EXPECT_NE(out.text.find(kLastReadQuestion), std::string::npos);
  EXPECT_TRUE(h_.dir.Exists("empty/msginfo.bbs"));
}

TEST_F(HudsonScanTest, QuickScanStartsAtTheLastReadPointer) {
  struct Case {
    uint16_t pointer;
    const char* offered;
  };
  // Five messages to the caller, numbers 1..5 in records 0..4.
  const Case cases[] = {
      {0, "1 2 3 4 5"},     {2, "3 4 5"}, {5, ""},  // equal to the count: nothing, still asked
      {6, "1 2 3 4 5"},                             // beyond the count
      {32768, "1 2 3 4 5"},                         // negative as 16 bits
  };
  for (const Case& c : cases) {
    ScanBbs t;
    t.Start();
    t.AddBase("b",
              {To("John Doe"), To("John Doe"), To("John Doe"), To("John Doe"), To("John Doe")});
    t.AddArea("b", 1);
    // The outer index is the user number, so the rows before the caller's stay empty. The first
    // value in a row belongs to board 1.
    std::vector<std::vector<uint16_t>> users(kHudsonUser + 1);
    users[kHudsonUser] = {c.pointer};
    fixtures::WriteHudsonLastRead(t.BaseDir("b"), users);
    const std::string offered = c.offered;
    // The numbers are single digits with a space between, so "3 4 5" has five characters and (5 +
    // 1) / 2 gives 3 messages. One more "n" answers the question.
    const size_t shown = offered.empty() ? 0 : (offered.size() + 1) / 2;
    auto out = t.Scan(hudson_quick_scan, std::string(shown, 'n') + "n");
    EXPECT_EQ(Offered(out.text), offered) << c.pointer;
    EXPECT_NE(out.text.find(kLastReadQuestion), std::string::npos) << c.pointer;
    EXPECT_EQ(t.LastRead("b"), c.pointer);  // N leaves it
  }
}

TEST_F(HudsonScanTest, YesSetsBoardOneToTheHighestNumber) {
  Start();
  HudsonMsg last = To("Other", 2);
  // The highest number sits on board 2, while the pointer written is board 1's. The 40 expected
  // below shows that the number is taken over the whole base and not over one board.
  last.number = 40;
  AddBase("b", {To("Other"), last});
  AddArea("b", 1);
  AddArea("b", 2);
  for (auto scan : {hudson_quick_scan, hudson_detailed_scan}) {
    // Cleared before each scan, so that the 40 found afterwards was written by this scan and not
    // left by the one before.
    fixtures::WriteHudsonLastRead(BaseDir("b"), {});
    auto out = Scan(scan, "y");
    EXPECT_EQ(Offered(out.text), "");
    EXPECT_NE(out.text.find(kLastReadQuestion + std::string("Y\n")), std::string::npos);
    EXPECT_EQ(LastRead("b"), 40);
  }
}

// "Y" stores the highest number among the records the walk went through: a
// message that arrives while the caller reads is met by the next scan.
TEST_F(HudsonScanTest, YesStoresTheHighestNumberTheWalkWentThrough) {
  for (auto scan : {hudson_quick_scan, hudson_detailed_scan}) {
    ScanBbs t;
    t.Start();
    t.AddBase("b", {To("John Doe")});
    t.AddArea("b", 1);
    // Message 2 arrives while the caller reads message 1.
    t.h_.fs
        .When(platform::FsOp::kCreateNew,
              [&] {
                fixtures::WriteHudsonBase(t.BaseDir("b"), {To("John Doe"), To("John Doe")});
              })
        .Matching("MSGTMP")
        .Times(1);
    auto out = t.Scan(scan, "ycy");
    EXPECT_EQ(Offered(out.text), "1");
    EXPECT_EQ(t.LastRead("b"), 1);
    out = t.Scan(hudson_quick_scan, "nn");
    EXPECT_EQ(Offered(out.text), "2");
  }
}

// A walk that went through no record leaves the pointer as it was, and so
// does a base that cannot be opened.
TEST_F(HudsonScanTest, YesLeavesThePointerWhenNothingWasWalkedOrTheBaseIsRefused) {
  struct Case {
    const char* what;
    void (*scan)(session::Veltor&);
    uint16_t pointer;
    bool short_counters;  // MSGINFO.BBS of 405 bytes: OpenBase refuses it
  } cases[] = {
      {"quick, nothing new", hudson_quick_scan, 3, false},
      {"quick, the base refused", hudson_quick_scan, 2, true},
      {"detailed, the base refused", hudson_detailed_scan, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScanBbs t;
    t.Start();
    HudsonMsg last = To("Other");
    last.number = 40;
    fixtures::HudsonFiles files = fixtures::HudsonBaseBytes({To("Other"), To("Other"), last});
    if (c.short_counters) files.info.resize(405);
    t.h_.dir.MakeDir("b");
    fixtures::WriteHudsonFiles(t.BaseDir("b"), files);
    t.ListBase("b");
    t.AddArea("b", 1);
    std::vector<std::vector<uint16_t>> users(kHudsonUser + 1);
    users[kHudsonUser] = {c.pointer};
    fixtures::WriteHudsonLastRead(t.BaseDir("b"), users);
    auto out = t.Scan(c.scan, "y");
    EXPECT_NE(out.text.find(kLastReadQuestion + std::string("Y\n")), std::string::npos);
    EXPECT_EQ(t.LastRead("b"), c.pointer);
  }
}

TEST_F(HudsonScanTest, AnswersAreUpperCasedAndOthersIgnored) {
  Start();
  AddBase("b", {To("Other")});
  AddArea("b", 1);
  // "x" is upper-cased to X and refused, "1" is refused as it stands, and neither is echoed; "n"
  // is taken and echoed as N.
  auto out = Scan(hudson_detailed_scan, "x1n");
  EXPECT_EQ(out.code, -1);
  EXPECT_NE(out.text.find(kLastReadQuestion + std::string("N\n")), std::string::npos);
  EXPECT_TRUE(h_.line.exhausted());
}

// In the first two cases the count taken at the open drops the partial record, so the walk ends at
// two. In the MSGIDX.BBS cases the third record is walked and matches, but the record test finds
// the index too short and ends the walk. Both ends count as done, so the question is still asked.
TEST_F(HudsonScanTest, APartialLastRecordIsTheEndOfTheFile) {
  struct Case {
    const char* file;
    size_t keep;  // bytes of the last record that are there
    void (*scan)(session::Veltor&);
    const char* offered;
  };
  const Case cases[] = {
      {"MSGTOIDX.BBS", 20, hudson_quick_scan, "1 2"},
      {"MSGHDR.BBS", 100, hudson_detailed_scan, "1 2"},
      // The addressee index and headers hold the third message, its index
      // record is not all there yet.
      {"MSGIDX.BBS", 2, hudson_quick_scan, "1 2"},
      {"MSGIDX.BBS", 0, hudson_detailed_scan, "1 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.keep));
    ScanBbs t;
    t.Start();
    fixtures::HudsonFiles files =
        fixtures::HudsonBaseBytes({To("John Doe"), To("John Doe"), To("John Doe")});
    fixtures::Bytes& cut = std::string(c.file) == "MSGTOIDX.BBS" ? files.toidx
                           : std::string(c.file) == "MSGHDR.BBS" ? files.hdr
                                                                 : files.idx;
    // Three messages were built, so a third of the file is one record. The cut leaves two whole
    // ones and `keep` bytes of the last.
    const size_t record = cut.size() / 3;
    cut.resize(2 * record + c.keep);
    t.h_.dir.MakeDir("b");
    fixtures::WriteHudsonFiles(t.BaseDir("b"), files);
    t.ListBase("b");
    t.AddArea("b", 1);
    auto out = t.Scan(c.scan, "nnn");
    EXPECT_EQ(out.code, -1);
    // An index that is too short must end the walk quietly and not as a run error.
    EXPECT_FALSE(out.failure);
    EXPECT_EQ(Offered(out.text), c.offered);
    EXPECT_NE(out.text.find(kLastReadQuestion), std::string::npos);
    EXPECT_TRUE(t.h_.line.exhausted());
  }
}

// The scans read a base as it is: a message another node is appending (its
// header and addressee there, its index record not yet) is not cut off and no
// lock is taken; a base with a file missing is passed over at once.
TEST_F(HudsonScanTest, TheScansChangeNoFileTakeNoLockAndWaitForNothing) {
  struct Case {
    const char* what;
    void (*scan)(session::Veltor&);
    bool only_info;  // the folder holds MSGINFO.BBS alone
    const char* keys;
    const char* offered;
  } cases[] = {
      {"quick, an append under way", hudson_quick_scan, false, "nnn", "1 2"},
      {"detailed, an append under way", hudson_detailed_scan, false, "nnn", "1 2"},
      {"quick, only MSGINFO.BBS", hudson_quick_scan, true, "", ""},
      {"detailed, only MSGINFO.BBS", hudson_detailed_scan, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScanBbs t;
    t.Start();
    fixtures::HudsonFiles files =
        fixtures::HudsonBaseBytes({To("John Doe"), To("John Doe"), To("John Doe")});
    files.info = fixtures::HudsonBaseBytes({To("John Doe"), To("John Doe")}).info;
    files.idx.resize(2 * hudson::MsgIndex::kEncodedLength);
    t.h_.dir.MakeDir("b");
    if (c.only_info) {
      fixtures::WriteFile(t.BaseDir("b"), "MSGINFO.BBS", files.info);
    } else {
      fixtures::WriteHudsonFiles(t.BaseDir("b"), files);
    }
    fixtures::WriteHudsonLastRead(t.BaseDir("b"),
                                  std::vector<std::vector<uint16_t>>(kHudsonUser + 1));
    t.ListBase("b");
    t.AddArea("b", 1);
    std::vector<std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(t.BaseDir("b"))) {
      before.push_back(e.path().filename().string() + " " +
                       t.h_.dir.Read("b/" + e.path().filename().string()));
    }
    const int64_t start = t.h_.clock.MonotonicMs();
    auto out = t.Scan(c.scan, c.keys);
    EXPECT_EQ(out.code, -1);
    EXPECT_EQ(Offered(out.text), c.offered);
    EXPECT_EQ(out.text.find(kNoMessages) != std::string::npos, c.only_info);
    EXPECT_TRUE(t.h_.line.exhausted());
    EXPECT_LT(t.h_.clock.MonotonicMs() - start, 1000);
    std::vector<std::string> after;
    for (const auto& e : std::filesystem::directory_iterator(t.BaseDir("b"))) {
      after.push_back(e.path().filename().string() + " " +
                      t.h_.dir.Read("b/" + e.path().filename().string()));
    }
    EXPECT_TRUE(after == before);
    for (const std::string& entry : t.h_.fs.log()) EXPECT_NE(entry.rfind("lock ", 0), 0u) << entry;
  }
}

TEST_F(HudsonScanTest, TheWalkedFileGoneAfterAMatchIsLogged) {
  for (auto scan : {hudson_quick_scan, hudson_detailed_scan}) {
    ScanBbs t;
    t.Start();
    t.AddBase("b", {To("John Doe"), To("John Doe")});
    t.AddArea("b", 1);
    const std::string file = scan == hudson_quick_scan ? "MSGTOIDX.BBS" : "MSGHDR.BBS";
    // The first two opens succeed (quick: the base object's for the last-read
    // pointer and the walk's; detailed: the walk's and the reader's own open
    // of the headers); the one after the reader returns fails.
    t.h_.fs.Fail(platform::FsOp::kOpen, 2).Matching(file).After(2).Times(1);
    auto out = t.Scan(scan, "n");
    EXPECT_EQ(out.code, -1);
    EXPECT_EQ(Offered(out.text), "1");
    EXPECT_NE(t.Log().find(t.BaseDir("b") + file + " not found."), std::string::npos);
    EXPECT_EQ(out.text.find("Update your lastread"), std::string::npos);
  }
}

TEST_F(HudsonScanTest, ProgressMarks) {
  Start();
  // 2011 messages give records 0 to 2010, so the last one checks that the second run of marks
  // stops at 2009. Nobody matches, so the file is never reopened, and the headers fill several
  // blocks.
  std::vector<HudsonMsg> msgs(2011, To("Nobody"));
  AddBase("b", msgs);
  AddArea("b", 1);
  // The "n" matters to the quick scan below: a "y" would move the pointer to the end, and that
  // scan would walk no records and print no marks.
  auto out = Scan(hudson_detailed_scan, "n");
  EXPECT_EQ(Marks(out.received), 20);  // records 1000-1009 and 2000-2009
  out = Scan(hudson_quick_scan, "n");
  EXPECT_EQ(Marks(out.received), 20);
}

TEST_F(HudsonScanTest, MissingConfigurationEndsTheDoor) {
  Start();
  h_.line.Keys("");
  // No base is set up, and the scan is started through Run directly. Reading the configuration
  // ends the door with code 0, where a scan that returns normally gives -1 in the other tests.
  auto out = h_.Run([&] { hudson_detailed_scan(h_.v); });
  EXPECT_TRUE(out.ended);
  EXPECT_EQ(out.code, 0);
  EXPECT_NE(Log().find("VELTOR.CFG not found."), std::string::npos);
}

TEST_F(HudsonScanTest, TheScanReadsTheConfigurationAgain) {
  Start();
  AddBase("b", {To("John Doe")});
  AddArea("b", 1);
  h_.v.setup.config.area_dir = "nowhere\\";
  h_.v.setup.hudson_base_count = 9;
  auto out = Scan(hudson_detailed_scan, "nn");
  EXPECT_EQ(Offered(out.text), "1");
  EXPECT_EQ(h_.v.setup.config.area_dir, h_.dir.path() + "\\");
  EXPECT_EQ(h_.v.setup.hudson_base_count, 1);
  EXPECT_FALSE(h_.dir.Exists("msgtmp"));
}

}  // namespace
}  // namespace readers
