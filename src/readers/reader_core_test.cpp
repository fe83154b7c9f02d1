#include "readers/reader_core.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "bases/kinds.h"
#include "fixtures/door_harness.h"
#include "fixtures/fido_files.h"
#include "fixtures/hudson_files.h"

namespace readers {
namespace {

// " JD> quoted" has its ">" as the fourth character and counts as a quote; in "abcd>" it is the
// fifth and the line stays plain text.
TEST(ReaderCoreTest, LineColours) {
  struct Case {
    const char* line;
    uint8_t colour;
  };
  const Case cases[] = {{" JD> quoted", 11}, {" * Origin: x", 15}, {"-!- note", 13},
                        {"--- tear", 10},    {"plain", 3},         {"", 3},
                        {"abcd>", 3}};
  for (const Case& c : cases) EXPECT_EQ(text_line_colour(c.line), c.colour) << c.line;
}

// The pages of a message as Next and Previous move through it.
TEST(ReaderCoreTest, PageArithmetic) {
  // Each case loads `lines` lines, presses the keys and compares the range. For 250 lines the
  // buffer keeps 200: thirteen presses of Next bring the last line to 14 + 13 * 14 = 196, and the
  // fourteenth stops at 200 with 187 as first line.
  struct Case {
    int lines;
    std::string keys;
    int first, last;
    bool next, prev;
  } cases[] = {
      {0, "", 1, 0, false, false},     {14, "", 1, 14, false, false},
      {20, "", 1, 14, true, false},    {20, "n", 7, 20, false, true},
      {20, "np", 1, 6, true, false},   {29, "n", 15, 28, true, true},
      {29, "nn", 16, 29, false, true}, {29, "nnp", 1, 15, true, false},
      {30, "nnp", 3, 16, true, true},  {250, std::string(14, 'n'), 187, 200, false, true},
      {20, "p", 1, 14, true, false},  // on the first page Previous shows it again
  };
  for (const Case& c : cases) {
    PageBuffer page;
    page.Load(std::vector<std::string>(static_cast<size_t>(c.lines), "x"), 80);
    for (char k : c.keys) k == 'n' ? page.Next() : page.Prev();
    SCOPED_TRACE(std::to_string(c.lines) + " lines, keys " + c.keys);
    EXPECT_EQ(page.first(), c.first);
    EXPECT_EQ(page.last(), c.last);
    EXPECT_EQ(page.has_next(), c.next);
    EXPECT_EQ(page.has_prev(), c.prev);
  }
  // The width cut is separate from paging: 100 characters loaded at width 79 keep 79.
  PageBuffer cut;
  cut.Load({std::string(100, 'a')}, 79);
  EXPECT_EQ(cut.line(1).size(), 79u);
}

class MsgTmpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.StartCaller();
    h_.dir.MakeDir("work");
    h_.dir.MakeDir("msgs");
    h_.v.setup.config.work_dir = "work\\";
  }
  void Msg(int number, const std::string& text) {
    fixtures::WriteMsgFile(h_.dir.Path("msgs"), number, fixtures::MsgHeader{}, text);
  }
  std::string Copy(int number, const msgbase::BaseId& id) {
    h_.Run([&] { copy_message_to_msgtmp(h_.v.kit, h_.v.setup, number, id); });
    return h_.dir.Read("work/msgtmp.1");
  }
  std::string Log() { return h_.dir.Read("vltr1.log"); }
  msgbase::BaseId FidoId() { return bases::FidoId(h_.dir.Path("msgs")); }

  fixtures::DoorHarness h_;
};

TEST_F(MsgTmpTest, BodyLinesWithoutKludgesEachEndedByCrLf) {
  Msg(2, "\x01MSGID: 1:2/3 1\r\rHello\r\x01PATH: 1/1\r" + std::string(80, 'w') + " tail\r");
  EXPECT_EQ(Copy(2, FidoId()), "\r\nHello\r\n" + std::string(72, 'w') + "\r\n" +
                                   std::string(8, 'w') + " tail\r\n\r\n");
  Msg(3, "\x01MSGID: x\r\x01PID: y\r");
  EXPECT_EQ(Copy(3, FidoId()), "\r\n");  // only the empty line after the last CR
  Msg(4, "\x01MSGID: x");
  EXPECT_EQ(Copy(4, FidoId()), "");
  EXPECT_EQ(Log().find("Error"), std::string::npos);
}

// The answered message's MSGID comes from the control lines the copy passes
// over anyway: the first MSGID line's text, in a *.MSG text and a Hudson one
// alike. A control line wider than the page goes with its pieces, none of
// them into MSGTMP.
TEST_F(MsgTmpTest, TheMsgidIsTakenFromTheControlLinesPassedOver) {
  const std::string long_id = "2:5020/1042.17@fidonet.example.org " + std::string(40, 'f');
  struct Case {
    std::string text;
    std::string msgid;
    std::string copied;
  } cases[] = {
      {"\x01MSGID: 1:2/3 0a1b2c3d\r\rHello\r", "1:2/3 0a1b2c3d", "\r\nHello\r\n\r\n"},
      {"\x01PID: x\r\x01MSGID:1:2/3  abc \r\x01MSGID: 9:9/9 2\rHi\r", "1:2/3  abc", "Hi\r\n\r\n"},
      {"\x01MSGID: " + long_id + "\rHello\r", long_id, "Hello\r\n\r\n"},
      {"\x01"
       "FLAGS " +
           std::string(100, 'x') + "\rHello\r",
       "", "Hello\r\n\r\n"},
      {"MSGID: 1:2/3 4 is no control line\r", "", "MSGID: 1:2/3 4 is no control line\r\n\r\n"},
      {"\x01MSGID:\rNone\r", "", "None\r\n\r\n"},
      {"No kludges\r", "", "No kludges\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Msg(2, c.text);
    std::vector<fixtures::HudsonMsg> msgs(1);
    msgs[0].text = c.text;
    fixtures::WriteHudsonBase(h_.dir.Path("hudson"), msgs);
    for (const msgbase::BaseId& id : {FidoId(), bases::HudsonId(1, h_.dir.Path("hudson"))}) {
      const int number = id.kind == 'F' ? 2 : 1;
      std::string msgid = "stale";
      h_.Run([&] { msgid = copy_message_to_msgtmp(h_.v.kit, h_.v.setup, number, id); });
      EXPECT_EQ(msgid, c.msgid) << id.kind;
      EXPECT_EQ(h_.dir.Read("work/msgtmp.1"), c.copied) << id.kind;
    }
  }
}

// A number that is gone (or 0) copies nothing: the next message of the area
// may be another caller's private mail.
TEST_F(MsgTmpTest, OnlyTheMessageOfTheNumberAskedForIsCopied) {
  Msg(5, "five");
  std::vector<fixtures::HudsonMsg> msgs(2);
  msgs[0].to = "John Doe";
  msgs[0].deleted = true;
  msgs[0].text = "his own, deleted\r";
  msgs[1].to = "Someone Else";
  msgs[1].attributes = 0x08;  // private
  msgs[1].text = "SECRET FOR OTHER\r";
  fixtures::WriteHudsonBase(h_.dir.Path("hudson"), msgs);
  const msgbase::BaseId hudson = bases::HudsonId(1, h_.dir.Path("hudson"));
  struct Case {
    int number;
    bool fido;
    const char* copied;
  } cases[] = {
      {5, true, "five\r\n"},
      {3, true, ""},
      {6, true, ""},
      {0, true, ""},
      {2, false, "SECRET FOR OTHER\r\n\r\n"},
      {1, false, ""},  // deleted: SeekFirst(1) lands on message 2
      {0, false, ""},  // SeekFirst(0) finds the board's first message
      {-1, false, ""},
  };
  for (const Case& c : cases) {
    h_.dir.Write("work/msgtmp.1", "stale");
    EXPECT_EQ(Copy(c.number, c.fido ? FidoId() : hudson), c.copied)
        << (c.fido ? "Fido " : "Hudson ") << c.number;
  }
  EXPECT_EQ(Log().find("Invalid"), std::string::npos);
  EXPECT_EQ(Log().find("Error"), std::string::npos);
}

TEST_F(MsgTmpTest, AHudsonMessageIsCopiedFromItsBoard) {
  std::vector<fixtures::HudsonMsg> msgs(3);
  msgs[0].board = 1;
  msgs[0].text = "first\r";
  msgs[1].board = 2;
  msgs[1].text = "other board\r";
  msgs[2].board = 1;
  // A kludge line, a line longer than 72, and the closing NUL other
  // programs store.
  msgs[2].text = "\x01MSGID: 1:2/3 1\rHello\r" + std::string(80, 'w') + " tail\r";
  msgs[2].text += '\0';
  fixtures::WriteHudsonBase(h_.dir.Path("hudson"), msgs);
  const msgbase::BaseId id = bases::HudsonId(1, h_.dir.Path("hudson"));
  EXPECT_EQ(Copy(3, id),
            "Hello\r\n" + std::string(72, 'w') + "\r\n" + std::string(8, 'w') + " tail\r\n\r\n");
  EXPECT_EQ(Copy(1, id), "first\r\n\r\n");
  EXPECT_EQ(Copy(2, id), "");  // on board 2
  EXPECT_EQ(Copy(4, id), "");
  EXPECT_EQ(Log().find("Error"), std::string::npos);

  // A base that cannot be opened: a stale MSGTMP is emptied and the code logged.
  h_.dir.Remove("hudson/MSGHDR.BBS");
  h_.dir.Write("work/msgtmp.1", "old");
  EXPECT_EQ(Copy(3, id), "");
  EXPECT_NE(Log().find("Error opening message base : Code - 5000"), std::string::npos);
  EXPECT_EQ(Copy(2, FidoId()), "");
}

// Each node has its own work file, made anew each time and never through a
// link planted at its name.
TEST_F(MsgTmpTest, EachNodeItsOwnFileNeverThroughALink) {
  Msg(2, "node one reads this\r");
  h_.dir.Write("work/msgtmp.2", "what node 2 is quoting");
  EXPECT_EQ(Copy(2, FidoId()), "node one reads this\r\n\r\n");
  EXPECT_EQ(h_.dir.Read("work/msgtmp.2"), "what node 2 is quoting");
  h_.dir.Write("outside.txt", "keep");
  h_.dir.Remove("work/msgtmp.1");
  std::filesystem::create_symlink(h_.dir.Path("outside.txt"), h_.dir.Path("work/msgtmp.1"));
  EXPECT_EQ(Copy(2, FidoId()), "node one reads this\r\n\r\n");
  EXPECT_EQ(h_.dir.Read("outside.txt"), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(h_.dir.Path("work/msgtmp.1")));
}

TEST_F(MsgTmpTest, MissingWorkDirectoryIsARunTimeFailure) {
  h_.v.setup.config.work_dir = "nowhere\\";
  auto out = h_.Run([&] { copy_message_to_msgtmp(h_.v.kit, h_.v.setup, 2, FidoId()); });
  EXPECT_TRUE(out.failure);
  EXPECT_EQ(out.code, 3);
}

// A reader's copy takes the message its base object holds, as the scan left
// it: the file is not opened again. A current message that is gone, or not
// the one asked for, is sought afresh.
TEST_F(MsgTmpTest, TheCurrentMessageIsCopiedWithoutReadingItAgain) {
  Msg(2, "two\r");
  Msg(3, "three\r");
  auto base = open_base(h_.kit, FidoId());
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(base->SeekToAny(1, {"All"}, msgbase::NameMatch::kExact), 0);
  base->SeekFirst(3);
  base->ReadHeader();
  h_.fs.ClearLog();
  h_.Run([&] { copy_message_to_msgtmp(h_.kit, h_.v.setup, *base, 3); });
  EXPECT_EQ(h_.dir.Read("work/msgtmp.1"), "three\r\n\r\n");
  for (const std::string& op : h_.fs.log()) {
    EXPECT_EQ(op.find(".msg"), std::string::npos) << op;
    EXPECT_EQ(op.find("open " + h_.dir.Path("msgs")), std::string::npos) << op;
  }
  h_.Run([&] { copy_message_to_msgtmp(h_.kit, h_.v.setup, *base, 2); });
  EXPECT_EQ(h_.dir.Read("work/msgtmp.1"), "two\r\n\r\n");
  h_.dir.Remove("msgs/2.msg");
  h_.Run([&] { copy_message_to_msgtmp(h_.kit, h_.v.setup, *base, 2); });
  EXPECT_EQ(h_.dir.Read("work/msgtmp.1"), "");
}

}  // namespace
}  // namespace readers
