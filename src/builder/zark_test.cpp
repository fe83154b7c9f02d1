// print_area_name's colour codes and the reused output record.
#include "builder/zark.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/area_record.h"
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
      {"\x03" "5Local", "Local", 0, 14, false},
      {std::string("\x03\x05Local", 7), "Local", 0, 14, false},  // the byte 5 as code
      {"\x03" "6Cy", "Cy", 3, 0, false},
      {"\x03" "8Hot", "Hot", 0, 12, true},
      {"\x03" "0A\x03" "XB", "AB", 0, 10, false},  // an unknown code changes nothing
      {"\x03" "9A\x03", "A", 0, 9, false},         // a code byte at the end is ignored
      {"\x03" "1A\x03" "2B\x03" "3C\x03" "4D\x03" "7E", "ABCDE", 0, 4, false},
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
  builder::print_area_name(con, "\x03" "1A\x03" "2B\x03" "3C");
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
      {4, 2, '@', 'Z', true}, {5, 0, '@', '@', false}, {0, 3, '@', '@', false},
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

}  // namespace
