// print_area_name's colour codes and the reused output record.
#include "builder/zark.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bases/kinds.h"
#include "data/area_record.h"
#include "fixtures/bbs_dir.h"
#include "fixtures/host_files.h"
#include "platform/linux_file_system.h"
#include "platform/run_error.h"

namespace {

// Records each character with the colour it was written in.
class RecordingConsole : public builder::Console {
 public:
  struct Cell {
    char c;
    int background, foreground;
    bool blink;
  };
  void SetColour(int foreground) override { fg_ = foreground; }
  void SetColours(int background, int foreground, bool blink) override {
    bg_ = background;
    fg_ = foreground;
    blink_ = blink;
  }
  void Write(std::string_view text) override {
    for (char c : text) cells.push_back({c, bg_, fg_, blink_});
  }
  void ClearScreen() override {}
  void GotoColumn(int) override {}
  std::string Text() const {
    std::string t;
    for (const Cell& c : cells) t += c.c;
    return t;
  }
  std::vector<Cell> cells;
  int bg_ = 1, fg_ = 1;
  bool blink_ = false;
};

TEST(PrintAreaName, ColourCodesSelectTheHostsColours) {
  struct Case {
    std::string name;
    std::string shown;
    int background, foreground;  // of the last character shown
    bool blink;
  };
  const std::vector<Case> cases = {
      {"Local", "Local", 1, 7, false},  // no codes: colour 7, background unchanged
      {"\x03"
       "5Local",
       "Local", 0, 14, false},
      {std::string("\x03\x05Local", 7), "Local", 0, 14, false},  // the byte 5 as code
      {"\x03"
       "6Cy",
       "Cy", 3, 0, false},
      {"\x03"
       "8Hot",
       "Hot", 0, 12, true},
      {"\x03"
       "0A\x03"
       "XB",
       "AB", 0, 10, false},  // an unknown code changes nothing
      {"\x03"
       "9A\x03",
       "A", 0, 9, false},  // a code byte at the end is ignored
      {"\x03"
       "1A\x03"
       "2B\x03"
       "3C\x03"
       "4D\x03"
       "7E",
       "ABCDE", 0, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    RecordingConsole con;
    builder::print_area_name(con, c.name);
    EXPECT_EQ(con.Text(), c.shown);
    ASSERT_FALSE(con.cells.empty());
    EXPECT_EQ(con.cells.back().background, c.background);
    EXPECT_EQ(con.cells.back().foreground, c.foreground);
    EXPECT_EQ(con.cells.back().blink, c.blink);
  }
  RecordingConsole con;
  builder::print_area_name(con,
                           "\x03"
                           "1A\x03"
                           "2B\x03"
                           "3C");
  EXPECT_EQ(con.cells[0].foreground, 7);
  EXPECT_EQ(con.cells[1].foreground, 15);
  EXPECT_EQ(con.cells[2].foreground, 11);
}

TEST(FillAreaRecord, RejectsWhatVeltorDatCannotHold) {
  struct Case {
    uint8_t kind, base_type, read_flag, write_flag;
    bool ok;
  };
  const Case cases[] = {
      {4, 2, '@', 'Z', true},  {5, 0, '@', '@', false}, {0, 200, '@', '@', false},
      {0, 0, '?', '@', false}, {0, 0, '@', '[', false}, {0, 0, 'a', '@', false},
  };
  for (const Case& c : cases) {
    data::MessageBoard b;
    b.Kind = c.kind;
    b.BaseType = c.base_type;
    b.ReadFlag = c.read_flag;
    b.WriteFlag = c.write_flag;
    std::vector<uint8_t> record(data::AreaRecord::kEncodedLength, 0);
    int code = 0;
    try {
      builder::fill_area_record(b, "1:2/3", "o", record.data());
    } catch (const platform::ProgramEnd& end) {
      code = end.code;
      EXPECT_TRUE(end.failure);
    }
    EXPECT_EQ(code, c.ok ? 0 : 201) << int(c.kind) << " " << int(c.base_type);
  }
}

// zark's BaseType check is the table of kinds: each kind's areas are written,
// 0 is an area the door passes over, any other number a range failure.
TEST(FillAreaRecord, TheBaseTypesOfTheTableOfKinds) {
  std::vector<uint8_t> types = {0};
  for (const bases::BaseKind& kind : bases::Kinds()) types.push_back(kind.base_type);
  for (int type = 0; type < 256; ++type) {
    data::MessageBoard b;
    b.BaseType = static_cast<uint8_t>(type);
    std::vector<uint8_t> record(data::AreaRecord::kEncodedLength, 0);
    int code = 0;
    try {
      builder::fill_area_record(b, "1:2/3", "o", record.data());
    } catch (const platform::ProgramEnd& end) {
      code = end.code;
    }
    const bool known = std::find(types.begin(), types.end(), type) != types.end();
    EXPECT_EQ(code, known ? 0 : 201) << type;
    if (known) {
      EXPECT_EQ(data::AreaRecord::DecodeFrom(record.data()).BaseType, type);
    }
  }
}

// What a console made for standard output sends while `body` runs.
std::string StdoutOf(const std::function<void()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const int saved = dup(STDOUT_FILENO);
  dup2(fds[1], STDOUT_FILENO);
  close(fds[1]);
  body();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  return out;
}

TEST(ZarkConsole, TerminalColoursAndCharacters) {
  // A blinking board name, then the colour of the path: the blink ends there,
  // the background stays; block characters reach a UTF-8 terminal as UTF-8.
  const std::string ansi = StdoutOf([] {
    std::unique_ptr<builder::Console> con = builder::MakeStdoutConsole(true, true);
    con->SetColours(0, 7, false);
    builder::print_area_name(*con,
                             "\x03"
                             "8Hot");
    con->SetColour(3);
    con->Write("- ");
    builder::print_area_name(*con,
                             "\x03"
                             "6\xDB");
    con->SetColour(11);
    con->Write("-\n");
  });
  EXPECT_EQ(ansi,
            "\x1b[0;37;40m"      // 7 on black
            "\x1b[0;37;40m"      // print_area_name starts in 7 on black
            "\x1b[0;1;5;31;40m"  // code 8: light red, blinking
            "Hot"
            "\x1b[0;36;40m"  // colour 3: no blink
            "- "
            "\x1b[0;37;40m"
            "\x1b[0;30;46m"    // code 6: black on cyan
            "\xE2\x96\x88"     // character 219
            "\x1b[0;1;36;46m"  // colour 11 keeps the cyan background
            "-\r\n");

  // Plain text: no escapes; a move back to a column overwrites the line as on
  // a screen, so the end of a long name stays behind what follows.
  const std::string plain = StdoutOf([] {
    std::unique_ptr<builder::Console> con = builder::MakeStdoutConsole(false, false);
    con->SetColour(3);
    con->Write("Writing Area #0 - ");
    builder::print_area_name(*con,
                             "\x03"
                             "5" +
                                 std::string(40, 'n'));
    con->GotoColumn(50);
    con->Write("- \xDB\n");
  });
  EXPECT_EQ(plain,
            "Writing Area #0 - " + std::string(31, 'n') + "- \xDB" + std::string(6, 'n') + "\n");
}

// The new VELTOR.DAT is made only where no entry is: a link planted at the
// name this run would write first is passed over, never written through.
TEST(RunZarkTest, ALinkAtTheNewFilesNameIsNeverWrittenThrough) {
  fixtures::BbsDir dir;
  fixtures::WriteVeltorCfg(dir.path(), {dir.path(), dir.path(), dir.path()});
  fixtures::WriteStatus(dir.path(), fixtures::Status{});
  fixtures::WriteMboards(dir.path(), {fixtures::Board{}});
  dir.Write("outside", "keep");
  const std::string planted = "veltor-" + std::to_string(getpid()) + ".new";
  std::filesystem::create_symlink(dir.Path("outside"), dir.Path(planted));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  platform::FakeClock clock;
  platform::LinuxFileSystem fs(dir.path(), clock);
  RecordingConsole con;
  const int code = builder::run_zark(fs, con);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(code, 0) << con.Text();
  EXPECT_EQ(dir.Read("outside"), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path(planted)));
  EXPECT_EQ(dir.Read("veltor.dat").size(), data::AreaRecord::kEncodedLength);
}

using builder::parse_zark_command_line;
using builder::ZarkCommand;

TEST(ZarkCommandLineTest, HelpVersionAndUsageErrors) {
  struct Case {
    std::vector<const char*> args;
    ZarkCommand::Kind kind;
    const char* error;
  };
  const Case cases[] = {
      {{}, ZarkCommand::kRun, ""},
      {{"--help"}, ZarkCommand::kHelp, ""},
      {{"-h"}, ZarkCommand::kHelp, ""},
      {{"--version"}, ZarkCommand::kVersion, ""},
      {{"--version", "--help"}, ZarkCommand::kVersion, ""},
      {{"--frobnicate"}, ZarkCommand::kUsageError, "zark: unknown option '--frobnicate'"},
      {{"--help", "-q"}, ZarkCommand::kUsageError, "zark: unknown option '-q'"},
      {{"VELTOR.CFG"}, ZarkCommand::kUsageError, "zark: takes no operand ('VELTOR.CFG')"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "zark");
    ZarkCommand got = parse_zark_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(got.kind, c.kind) << argv.size();
    EXPECT_EQ(got.error, c.error);
  }
}

}  // namespace
