// In-process runs of the scans of areas of VELTOR.DAT with a scripted caller:
// Fido areas, and a kind the door has never seen.
#include "readers/area_scans.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fido/msg_file.h"
#include "fixtures/fido_bbs.h"
#include "fixtures/null_message_base.h"
#include "fixtures/test_support.h"
#include "platform/dos_error.h"
#include "platform/fault_file_system.h"

namespace readers {
namespace {

using fixtures::fido_detailed_scan;
using fixtures::fido_name_scan;
using fixtures::fido_quick_scan;
using fixtures::fido_subject_scan;

using fixtures::FidoBbs;
using fixtures::kUser;

class FidoScanTest : public ::testing::Test, public FidoBbs {};

// The messages and last-read pointers of an area of a kind of base held in
// memory, and what the scan asked of it.
struct MemoryArea {
  struct Msg {
    int32_t number;
    std::string to;
    std::string text;
  };
  std::vector<Msg> msgs;
  std::map<int32_t, int32_t> last_read;
  std::string user_name;  // as SetUserName gave it when a pointer was asked for
  int headers_read = 0;
};
MemoryArea* g_memory = nullptr;

// A base of that kind, written only against the interface: every operation a
// scan or a reader uses beside these is the interface's own version.
class MemoryBase : public fixtures::NullMessageBase {
 public:
  explicit MemoryBase(MemoryArea& area) : area_(area) {}
  void SeekFirst(int32_t number) override {
    at_ = 0;
    while (at_ < area_.msgs.size() && area_.msgs[at_].number < number) ++at_;
  }
  void SeekNext() override { ++at_; }
  bool SeekFound() override { return at_ < area_.msgs.size(); }
  int32_t GetMsgNum() override { return SeekFound() ? area_.msgs[at_].number : 0; }
  void ReadHeader() override {
    ++area_.headers_read;
    current_ = area_.msgs[at_];
  }
  std::string GetFrom() override { return "Ann Writer"; }
  std::string GetTo() override { return current_.to; }
  std::string GetSubj() override { return "Hello"; }
  std::string GetDate() override { return "07-26-89"; }
  std::string GetTime() override { return "19:36"; }
  void StartText() override {
    pos_ = 0;
    end_ = false;
    RestartLines();
  }
  char GetChar() override {
    if (pos_ < current_.text.size()) return current_.text[pos_++];
    end_ = true;
    return 0;
  }
  bool EndOfText() override { return end_; }
  std::string GetString(int width) override { return WrapString(width); }
  int32_t GetTextPos() override { return static_cast<int32_t>(pos_); }
  void SetTextPos(int32_t position) override { pos_ = static_cast<size_t>(position); }
  int32_t CountMsgs() override { return static_cast<int32_t>(area_.msgs.size()); }
  int32_t GetHighMsgNum() override { return area_.msgs.empty() ? 0 : area_.msgs.back().number; }
  void SetUserName(std::string_view name) override { user_name_ = name; }
  int32_t GetLastRead(int32_t user) override {
    area_.user_name = user_name_;
    return area_.last_read[user];
  }
  void SetLastRead(int32_t user, int32_t number) override {
    area_.user_name = user_name_;
    area_.last_read[user] = number;
  }

 private:
  MemoryArea& area_;
  size_t at_ = 0;
  MemoryArea::Msg current_{0, "", ""};
  size_t pos_ = 0;
  bool end_ = false;
  std::string user_name_;
};

std::unique_ptr<msgbase::MessageBase> CreateMemory(const msgbase::BaseContext&) {
  return std::make_unique<MemoryBase>(*g_memory);
}
std::string PathAlone(std::string_view path, uint8_t) { return std::string(path); }
std::string NumberOf(std::string_view location, int32_t number) {
  return std::string(location) + "#" + std::to_string(number);
}

// A new kind whose areas are listed in VELTOR.DAT, one area one base, is its
// object and a line of the kinds table: the walk and the reader need nothing
// else of it.
TEST_F(FidoScanTest, ANewKindOfBaseNeedsNoScanCodeOfItsOwn) {
  MemoryArea memory;
  memory.msgs = {
      {3, "John Doe", "Line one\rLine two\r"}, {5, "Someone Else", ""}, {8, "Johnny", ""}};
  g_memory = &memory;
  const bases::BaseKind kind{'T',       9,       "Test",  "store",  CreateMemory,
                             PathAlone, nullptr, nullptr, NumberOf, nullptr};
  Start();
  AddArea("a");
  AddArea("t", 9);  // an area of the new kind
  AddArea("b", 1);
  fixtures::WriteVeltorDat(h_.dir.path(), areas_, "veltor.dat");

  h_.line.Keys("ycn");
  auto out = h_.Run([&] { area_scan(h_.v, ScanKind::kDetailed, kind); });
  EXPECT_EQ(out.code, -1);
  EXPECT_TRUE(h_.line.exhausted());
  EXPECT_EQ(out.console, "Msg #3Msg #8");  // only the area of its BaseType
  EXPECT_NE(out.text.find("Detailed New Message Scanning Test Style Message bases."),
            std::string::npos);
  EXPECT_NE(out.text.find("Area: Area t\nLow: 3"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("High: 8"), std::string::npos);
  EXPECT_NE(out.text.find("Active Msgs: 3"), std::string::npos);
  EXPECT_NE(out.text.find("   Area : Area t  Msg#3\n   Date : 07-26-89 19:36\n"), std::string::npos)
      << out.text;
  EXPECT_NE(out.text.find("   From : Ann Writer"), std::string::npos);
  EXPECT_NE(out.text.find("Line one"), std::string::npos);
  EXPECT_NE(out.text.find("Line two"), std::string::npos);
  // The pointer went through the caller's name, to the highest number.
  EXPECT_EQ(memory.last_read[kUser], 8);
  EXPECT_EQ(memory.user_name, "John Doe");
  EXPECT_EQ(h_.v.kept.base.Text(), "T" + doorio::door_upper_case(AreaDir("t")));
  g_memory = nullptr;
}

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

// Mail that another process writes into the area while the caller sits in
// the reader is offered in the same scan, and the last-read pointer never
// passes a message the caller was not offered.
TEST_F(FidoScanTest, MailArrivingDuringTheScanIsOfferedNotMarkedReadUnseen) {
  Start();
  AddArea("a");
  Msg("a", 2, "John Doe");
  const std::string area = AreaDir("a");
  // The moment the reader opens message 2, a tosser stores message 3.
  h_.fs
      .When(platform::FsOp::kOpen,
            [area] {
              platform_test::InChild([&] {
                fixtures::MsgHeader m;
                m.from = "Tosser";
                m.to = "John Doe";
                m.subject = "Fresh";
                fixtures::WriteMsgFile(area, 3, m, "New mail\r");
                return 0;
              });
            })
      .Matching("2.MSG")
      .Times(1);
  auto out = Scan(fido_detailed_scan, "nn");
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(out.console, "Msg #2Msg #3");
  EXPECT_EQ(LastRead("a"), 3);
}

// A file 0.msg is no message: a quick scan from last-read 0 looks at the
// messages of the area as ever.
TEST_F(FidoScanTest, AZeroMessageFileHidesNothing) {
  Start();
  AddArea("a");
  Msg("a", 0, "John Doe");
  Msg("a", 2, "John Doe");
  auto out = Scan(fido_quick_scan, "n");
  EXPECT_EQ(out.console, "Msg #2");
  EXPECT_EQ(LastRead("a"), 2);
}

TEST_F(FidoScanTest, NamesMatchExactlyHandleFullNameOrOtherName) {
  Start();
  AddArea("a");
  Msg("a", 2, "Johnny");
  Msg("a", 3, "JOHN DOE");
  Msg("a", 4, "John Doe");
  Msg("a", 5, "");
  Msg("a", 6, "Jd");
  Msg("a", 7, "John Doe ");
  auto out = Scan(fido_detailed_scan, "nn");
  EXPECT_EQ(out.console, "Msg #2Msg #4");
  h_.v.caller.other_name = "Jd";
  out = Scan(fido_detailed_scan, "nnn");
  EXPECT_EQ(out.console, "Msg #2Msg #4Msg #6");
}

// An empty name is no name: a message whose addressee (or subject) is empty is
// offered to nobody, whichever of the caller's names is empty, and an empty
// search text finds nothing.
TEST_F(FidoScanTest, AnEmptyNameMatchesNothing) {
  Start(255);
  AddArea("a");
  Msg("a", 2, "", "x\r", "");
  Msg("a", 3, "John Doe", "x\r", "");
  Msg("a", 4, std::string(35, '\0'), "x\r", "");  // a header of NUL bytes only
  struct Case {
    const char* what;
    void (*scan)(session::Veltor&);
    std::string handle, full_name, other, search, keys, console;
  };
  const Case cases[] = {
      {"quick, no other name", fido_quick_scan, "Johnny", "John Doe", "", "", "n", "Msg #3"},
      {"detailed, no handle", fido_detailed_scan, "", "John Doe", "", "", "n", "Msg #3"},
      {"detailed, no full name", fido_detailed_scan, "Johnny", "", "", "", "", ""},
      {"name, empty search", fido_name_scan, "Johnny", "John Doe", "", "", "", ""},
      {"subject, empty search", fido_subject_scan, "Johnny", "John Doe", "", "", "", ""},
  };
  for (const Case& c : cases) {
    h_.v.caller.user.Handle = c.handle;
    h_.v.caller.user.FullName = c.full_name;
    h_.v.caller.other_name = c.other;
    h_.v.scan.search_text = c.search;
    auto out = Scan(c.scan, c.keys);
    EXPECT_EQ(out.code, -1) << c.what;
    EXPECT_EQ(out.console, c.console) << c.what;
    EXPECT_TRUE(h_.line.exhausted()) << c.what;
  }
}

// A file shorter than a message header (another node's save caught half way,
// or a damaged file) is no message, whatever its first bytes say; a whole
// header without any text is one.
TEST_F(FidoScanTest, AFileShorterThanItsHeaderIsNoMessage) {
  Start();
  AddArea("a");
  fixtures::Bytes cut = fixtures::MsgFileBytes(fixtures::MsgHeader{"W", "John Doe", "S"}, "");
  cut.resize(100);  // the addressee is all there
  fixtures::WriteFile(AreaDir("a"), "2.msg", cut);
  fixtures::Bytes bare = fixtures::MsgFileBytes(fixtures::MsgHeader{"W", "John Doe", "S"}, "");
  bare.resize(fido::kMsgHeaderSize);
  fixtures::WriteFile(AreaDir("a"), "3.msg", bare);
  fixtures::WriteFile(AreaDir("a"), "4.msg", {});
  Msg("a", 5, "John Doe");
  for (auto scan : {fido_quick_scan, fido_detailed_scan}) {
    auto out = Scan(scan, "nn");
    EXPECT_EQ(out.code, -1);
    EXPECT_EQ(out.console, "Msg #3Msg #5");
    EXPECT_EQ(LastRead("a"), 5);
  }
}

TEST_F(FidoScanTest, ReadLevelAndFlagDecideWhatIsOffered) {
  Start(100);
  struct Case {
    uint8_t level;
    char flag;
    bool offered;
  };
  const Case cases[] = {{100, '@', true}, {101, '@', false}, {0, 'B', true}, {0, 'C', false}};
  for (const Case& c : cases) {
    areas_.clear();
    data::AreaRecord& a = AddArea("a");
    a.ReadLevel = c.level;
    a.ReadFlag = c.flag;
    Msg("a", 2, "John Doe");
    auto out = Scan(fido_detailed_scan, "n");
    EXPECT_EQ(out.console, "Msg #2") << int(c.level) << c.flag;
    EXPECT_EQ(out.text.find("Would you like to read this message?") != std::string::npos, c.offered)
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
  auto out = Scan(fido_quick_scan, "sn");
  EXPECT_EQ(out.console, "Msg #2Msg #4");
  EXPECT_EQ(LastRead("a"), 9);
  EXPECT_EQ(LastRead("b"), 4);
  EXPECT_EQ(LastRead("e"), 1);  // an empty area
  EXPECT_EQ(out.text.find("Area h"), std::string::npos);
  EXPECT_NE(out.text.find("Low: 0"), std::string::npos);

  fixtures::WriteLastReadFile(AreaDir("a"), {0, 0, 0, 0, 0, 1});
  fixtures::WriteLastReadFile(AreaDir("b"), {0, 0, 0, 0, 0, 1});
  out = Scan(fido_quick_scan, "q");
  EXPECT_EQ(out.console, "Msg #2");
  EXPECT_TRUE(h_.v.scan.quit_flag);
  EXPECT_EQ(LastRead("a"), 1);
  EXPECT_EQ(LastRead("b"), 1);
}

TEST_F(FidoScanTest, NameAndSubjectScansFindExactTextAndLeaveLastRead) {
  Start(255);
  AddArea("a");
  Msg("a", 2, "Mary Major", "x\r", "Hello world");
  Msg("a", 3, "mary major", "x\r", "hello world");
  Msg("a", 4, "Someone", "x\r", "Hello world");
  h_.v.scan.search_text = "Mary Major";
  auto out = Scan(fido_name_scan, "n");
  EXPECT_EQ(out.console, "Msg #2");
  EXPECT_NE(out.text.find("Scanning Fido Style Message bases for messages to Mary Major"),
            std::string::npos);
  h_.v.scan.search_text = "Hello world";
  out = Scan(fido_subject_scan, "nn");
  EXPECT_EQ(out.console, "Msg #2Msg #4");
  EXPECT_NE(out.text.find("Scanning Fido Style Message bases for Hello world in Subjects"),
            std::string::npos);
  EXPECT_EQ(LastRead("a"), -1);  // no LastRead file was written
}

TEST_F(FidoScanTest, AFullScreenPausesBeforeTheNextAreaHeader) {
  Start();
  for (int i = 0; i < 12; ++i) AddArea("a" + std::to_string(i));
  // Without a key for the pause the door would wait until the idle timeout.
  auto out = Scan(fido_detailed_scan, " ");
  EXPECT_EQ(out.code, -1);
  EXPECT_NE(out.received.find("Press any key"), std::string::npos);
  EXPECT_NE(out.text.find("Area a11"), std::string::npos);
  EXPECT_TRUE(h_.line.exhausted());
}

// An area whose directory is missing, on a drive that is not mapped, or that
// cannot be read shows as an empty area, keeps its LastRead as it is, and is
// named in the log once a call, with what to do about it.
TEST_F(FidoScanTest, AnAreaWhoseDirectoryIsMissingIsLoggedOnceACall) {
  Start();
  AddArea("here");
  data::AreaRecord& gone = AddArea("gone");
  gone.Name =
      "\x03"
      "4Gone area";  // the log shows the name without its colour codes
  h_.dir.Remove("gone");
  AddArea("x").Path = "X:\\MSGS\\GONE";
  AddArea("locked");
  fixtures::WriteLastReadFile(AreaDir("locked"), {0, 0, 0, 0, 0, 9});
  h_.fs.Fail(platform::FsOp::kFind, platform::kDosAccessDenied).Matching("locked");
  Msg("here", 2, "John Doe");
  for (auto scan : {fido_quick_scan, fido_detailed_scan, fido_quick_scan}) {
    auto out = Scan(scan, "n");
    EXPECT_EQ(out.code, -1);
    EXPECT_EQ(out.console, "Msg #2");
    EXPECT_EQ(fixtures::StripEscapes(out.received).find("Error opening"), std::string::npos);
  }
  auto out = Scan(fido_quick_scan, "n");
  const std::string text = out.text;
  const size_t at = text.find("Area: Gone area");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.find("Low: 0", at), std::string::npos);
  EXPECT_NE(text.find("Lastread: 0", at), std::string::npos);
  EXPECT_EQ(LastRead("locked"), 9);
  EXPECT_FALSE(h_.dir.Exists("gone"));
  const std::string lines[] = {
      "Fido area Gone area: directory " + AreaDir("gone") +
          " not found: correct its path in MBOARDS.DAT, then run ZARK",
      "Fido area Area x: directory X:\\MSGS\\GONE not found: drive X: is not mapped: link "
      "dosdevices/x: to the folder that stands for it",
      "Fido area Area locked: directory " + AreaDir("locked") +
          " could not be read: " + platform::DosErrorText(platform::kDosAccessDenied),
  };
  const std::string log = Log();
  for (const std::string& line : lines) {
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
  }
  EXPECT_EQ(log.find("Area here"), std::string::npos) << log;
}

// The file operations of a scan that name a file or directory of an area.
std::map<std::string, std::vector<std::string>> OperationsPerArea(
    const std::vector<std::string>& log, const std::vector<std::string>& dirs) {
  std::map<std::string, std::vector<std::string>> per_area;
  for (const std::string& entry : log) {
    std::istringstream in(entry);
    std::string op, name;
    in >> op >> name;
    for (const std::string& dir : dirs) {
      if (name.rfind(dir, 0) == 0 &&
          (name.size() == dir.size() || name[dir.size()] == '/' || name[dir.size()] == '\\')) {
        per_area[dir].push_back(op + (entry.find(" -> ") != std::string::npos ? " failed" : ""));
      }
    }
  }
  return per_area;
}

// A scan costs each area one look at its directory, plus its LastRead entry
// and its messages: an area that is missing, empty or holds messages costs
// the same whatever the number of areas, and a missing one nothing but the
// look.
TEST_F(FidoScanTest, EachAreaCostsOneLookAtItsDirectoryPlusItsMessages) {
  Start();
  std::vector<std::string> missing, empty, full;
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    AddArea("missing" + n);
    h_.dir.Remove("missing" + n);
    missing.push_back(AreaDir("missing" + n));
    AddArea("empty" + n);
    empty.push_back(AreaDir("empty" + n));
    if (i % 4 == 0) {
      AddArea("full" + n);
      Msg("full" + n, 2, "Someone");
      Msg("full" + n, 3, "Someone Else");
      full.push_back(AreaDir("full" + n));
    }
  }
  std::vector<std::string> all = missing;
  all.insert(all.end(), empty.begin(), empty.end());
  all.insert(all.end(), full.begin(), full.end());
  const std::string pauses(12, ' ');
  // The first scan stores the caller's pointer in every area there is.
  Scan(fido_quick_scan, pauses);
  // The one look: the listing, with the watch for mail that comes meanwhile.
  const std::vector<std::string> kLook = {"find"};
  const std::vector<std::string> kEntry = {"open", "seek", "read", "close"};
  for (auto scan : {fido_quick_scan, fido_detailed_scan}) {
    h_.fs.ClearLog();
    auto out = Scan(scan, pauses);
    ASSERT_EQ(out.code, -1);
    auto ops = OperationsPerArea(h_.fs.log(), all);
    for (const std::string& dir : missing) {
      EXPECT_EQ(ops[dir], std::vector<std::string>{"find failed"}) << dir;
    }
    // The look; the entry (quick: before the walk, detailed: after it); the
    // look for mail that came since the listing.
    std::vector<std::string> empty_ops = kLook;
    if (scan == fido_quick_scan) empty_ops.insert(empty_ops.end(), kEntry.begin(), kEntry.end());
    empty_ops.push_back("watch-check");
    if (scan == fido_detailed_scan) empty_ops.insert(empty_ops.end(), kEntry.begin(), kEntry.end());
    for (const std::string& dir : empty) EXPECT_EQ(ops[dir], empty_ops) << dir;
    for (const std::string& dir : full) {
      // The same, the directory's spelling once, and each message examined
      // opened, read and closed once: the quick scan starts at the last one
      // read (3), the detailed one at 2.
      const size_t examined = scan == fido_quick_scan ? 1 : 2;
      EXPECT_EQ(ops[dir].size(), empty_ops.size() + 1 + 3 * examined)
          << dir << ::testing::PrintToString(ops[dir]);
    }
  }
}

TEST_F(FidoScanTest, MissingAreaFileIsLogged) {
  Start();
  h_.line.Keys("");
  auto out = h_.Run([&] { fido_quick_scan(h_.v); });
  EXPECT_EQ(out.code, -1);
  EXPECT_NE(Log().find("VELTOR.DAT not found, please run ZARK."), std::string::npos);
}

TEST_F(FidoScanTest, ShortAreaRecordIsReadPastEnd) {
  Start();
  AddArea("a");
  fixtures::WriteVeltorDat(h_.dir.path(), areas_, "veltor.dat");
  fixtures::AppendBytes(h_.dir.Path("veltor.dat"), fixtures::Bytes(100, 0));
  auto out = h_.Run([&] { fido_detailed_scan(h_.v); });
  EXPECT_TRUE(out.failure);
  EXPECT_EQ(out.code, 100);
}

// Each message file is opened once: the reader shows the message the walk
// read. One cut inside its header when the walk opens it (another node still
// writing it) is no message, and is passed over without a word.
TEST_F(FidoScanTest, EachMessageOpenedOnceAndOneCutInItsHeaderPassedOver) {
  Start();
  AddArea("a");
  Msg("a", 2, "John Doe");
  Msg("a", 3, "John Doe");
  fixtures::Bytes b = fixtures::MsgFileBytes(fixtures::MsgHeader{"W", "John Doe", "S"}, "");
  b.resize(100);
  const std::string area = AreaDir("a");
  h_.fs.When(platform::FsOp::kOpen, [&] { fixtures::WriteFile(area, "2.msg", b); })
      .Matching("2.msg")
      .Times(1);
  auto out = Scan(fido_detailed_scan, "n");
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(out.console, "Msg #3");
  EXPECT_TRUE(h_.line.exhausted());
  EXPECT_EQ(LastRead("a"), 3);
  EXPECT_EQ(Log().find("2.MSG"), std::string::npos);
  int opens = 0;
  for (const std::string& op : h_.fs.log()) {
    if (op.rfind("open ", 0) == 0 && op.find("3.msg") != std::string::npos) ++opens;
  }
  EXPECT_EQ(opens, 1);
}

}  // namespace
}  // namespace readers
