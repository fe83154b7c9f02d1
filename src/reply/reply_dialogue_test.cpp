// The composer's dialogues in-process: a scripted caller, a fake clock, a
// temporary BBS folder with a work directory and a Fido area.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/door_harness.h"
#include "fixtures/scripted_line.h"
#include "platform/run_error.h"
#include "reply/compose_reply.h"
#include "reply/line_editor.h"
#include "reply/quote.h"
#include "reply/reply_text.h"

namespace reply {
namespace {

// The search resumes one character after each hit, so overlapping matches count too: "aaa" holds
// "aa" twice.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// One call's door: drop file read, port open, work directory and a Fido area.
struct Door : fixtures::DoorHarness {
  // The defaults give a caller with an hour left, no graphics and security 100. Tests that look at
  // colours pass graphics 1, and those about running out of time pass a small number of minutes.
  explicit Door(int minutes = 60, int graphics = 0, int security = 100)
      : DoorHarness(platform::LocalTime{1993, 12, 21, 14, 5, 0, 0}) {
    fixtures::DropFile drop;
    drop.graphics = graphics;
    drop.minutes = minutes;
    drop.security = security;
    StartCaller(drop);
    dir.MakeDir("work");
    dir.MakeDir("msgs");
    // The closing slash matters: quote_message joins the file name directly to work_dir when it
    // logs a missing MSGTMP.
    v.setup.config.work_dir = dir.path() + "/work/";
    v.setup.config.area_dir = dir.path() + "/";
    v.caller.user.FullName = "Mary Caller";
    v.kept.sender = "John Writer";
    v.kept.addressee = "Mary Caller";
    v.kept.subject = "Hello";
    // This header opens the first quote in a reply. Headers of further quotes are built from
    // reply_to_name instead, which is why both are set.
    v.kept.quote_header = " *** Quoting John Writer to Mary Caller on 03 Nov 93 ***";
    v.kept.reply_to_name = "John Writer";
    v.current.area.Kind = 1;
    v.current.area.BaseType = 1;
    v.current.area.Path = dir.path() + "/msgs";
    v.current.area.Address = "2:250/10";
    v.current.area.Origin = "Test BBS";
  }

  // Ends each line with CR and LF, so an empty string in the list becomes an empty message line. A
  // test that never calls this runs without a MSGTMP.
  void Msgtmp(const std::vector<std::string>& lines) {
    std::string body;
    for (const std::string& l : lines) body += l + "\r\n";
    dir.Write("work/msgtmp.1", body);
  }
  // Runs the step; false when the door ended (the script ran out).
  template <typename F>
  bool Run(F step) {
    // Only ProgramEnd is caught; any other exception leaves the step and fails the test. Most
    // tests assert true here, which proves that their script had enough keys.
    try {
      step();
      return true;
    } catch (const platform::ProgramEnd&) {
      return false;
    }
  }
  // Colours are lost along with the escapes, so tests about colour read the attributes of the
  // kit's screen instead.
  std::string Shown() const { return fixtures::StripEscapes(line.received()); }
  std::vector<std::string> MsgFiles() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.Path("msgs").c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      closedir(d);
    }
    return names;
  }
};

// Builds a reply that is already partly full. Lines(193) holds "pre 1" to "pre 193" and leaves
// next_line at 194; Lines(0) is an empty reply with next_line 1.
ReplyText Lines(int count, const std::string& prefix = "pre ") {
  ReplyText t;
  t.Clear();
  for (int i = 1; i <= count; ++i) t.Append(prefix + std::to_string(i));
  return t;
}

// next_line is the first free number, so the loop stops one before it. Stored blank lines are kept
// in the result, which lets tests check the spacing around quote blocks.
std::vector<std::string> Body(const ReplyText& t) {
  std::vector<std::string> out;
  for (int i = 1; i < t.next_line; ++i) out.push_back(t.line(i));
  return out;
}

// ---- the line editor ----

TEST(LineEditorTest, DeleteEditInsertReplaceAndSave) {
  Door d;
  ReplyText t = Lines(0);
  d.line.Keys("one\rtwo\rthree\rfour\r\r")
      .Keys("D4\r")  // the last line
      .Keys("D5\r")  // no such line: nothing
      .Keys("D0\r")
      .Keys("E1\rone\rONE\r")
      .Keys("E2\rcow\rhorse\r")  // old text absent: unchanged
      .Keys("I2\rinserted\r")
      .Keys("R3\rTWO\r")
      .Keys("S");
  EditOutcome outcome{};
  ASSERT_TRUE(d.Run([&] { outcome = edit_reply(fixtures::ReplyPiecesOf(d.v), t); }));
  EXPECT_EQ(outcome, EditOutcome::kSave);
  EXPECT_EQ(Body(t), (std::vector<std::string>{"ONE", "inserted", "TWO", "three"}));
  const std::string shown = d.Shown();
  // The range in the prompt follows the current length: 1-4 before the first deletion, 1-3 after
  // it.
  EXPECT_NE(shown.find("Line number to delete (1-4)? "), std::string::npos);
  EXPECT_NE(shown.find("Line number to delete (1-3)? "), std::string::npos);
  EXPECT_NE(shown.find("Line now reads:\n\nONE\n"), std::string::npos);
  EXPECT_NE(shown.find("Line now reads:\n\ntwo\n"), std::string::npos);
  EXPECT_NE(shown.find("New line:\ninserted\n\nNew line inserted\n"), std::string::npos);
  EXPECT_NE(shown.find("Old line reads: \ntwo\n"), std::string::npos) << shown;
  EXPECT_NE(
      shown.find("<A>bort msg    <B> Start over <C>ontinue     <D>elete line  <E>dit line    \n"
                 "<I>nsert line  <L>ist message <R>eplace line <Q>uote msg    <S>ave message \n"),
      std::string::npos);
  EXPECT_NE(shown.find("Which do you want? <A,B,C,D,E,I,L,R,S,Q>: "), std::string::npos);
}

TEST(LineEditorTest, InsertBeforeNothingDoesNothing) {
  Door d;
  ReplyText t = Lines(0);
  // The first return ends typing with nothing stored, so the insert command has no line to stand
  // before. It takes the number and goes back to the menu without asking for text.
  d.line.Keys("\rI1\rS");
  ASSERT_TRUE(d.Run([&] { edit_reply(fixtures::ReplyPiecesOf(d.v), t); }));
  EXPECT_EQ(t.next_line, 1);
  EXPECT_EQ(d.Shown().find("New line"), std::string::npos);
}

TEST(LineEditorTest, StartOverThenContinueOverwritesFromLineOne) {
  Door d;
  ReplyText t = Lines(0);
  d.line.Keys("first\rsecond\rthird\r\rB").Keys("C").Keys("new one\r\rS");
  ASSERT_TRUE(d.Run([&] { edit_reply(fixtures::ReplyPiecesOf(d.v), t); }));
  EXPECT_EQ(Body(t), (std::vector<std::string>{"new one"}));
  const std::string shown = d.Shown();
  EXPECT_NE(shown.find("B\n\nMessage cleared.... Hit \"C\" to Restart your Message\n"),
            std::string::npos);
  EXPECT_NE(shown.find("\nContinue your message...\n"), std::string::npos);
}

TEST(LineEditorTest, AnswersToAbortAndListCloseTheMenuButOnlyTheCommandsDecide) {
  struct Case {
    const char* keys;
    EditOutcome outcome;
    std::vector<std::string> body;
  } cases[] = {
      // No, then C as the answer: typing resumes, no "Continue" text.
      {"a\r\rAN"
       "AC"
       "b\r\rS",
       EditOutcome::kSave,
       {"a", "b"}},
      // S as the answer to Abort? resumes typing rather than saving.
      {"a\r\rAS"
       "b\r\rS",
       EditOutcome::kSave,
       {"a", "b"}},
      // S, A or C as the answer to the List question: typing resumes.
      {"a\r\rLS"
       "b\r\rLA"
       "c\r\rLC"
       "d\r\rS",
       EditOutcome::kSave,
       {"a", "b", "c", "d"}},
      {"a\r\rAY", EditOutcome::kAbort, {"a"}},
      {"\rAy", EditOutcome::kAbort, {}},
  };
  for (const Case& c : cases) {
    Door d;
    ReplyText t = Lines(0);
    d.line.Keys(c.keys);
    EditOutcome outcome{};
    ASSERT_TRUE(d.Run([&] { outcome = edit_reply(fixtures::ReplyPiecesOf(d.v), t); })) << c.keys;
    EXPECT_EQ(outcome, c.outcome) << c.keys;
    EXPECT_EQ(Body(t), c.body) << c.keys;
    const std::string shown = d.Shown();
    // The C command prints this text, as the start-over test shows. Its absence proves that typing
    // resumed through the answer to a question and not through the command.
    EXPECT_EQ(shown.find("Continue your message..."), std::string::npos) << c.keys;
    if (c.outcome == EditOutcome::kAbort) {
      // The script with a small y gives the same echo, "Yes", as the one with a capital Y.
      EXPECT_NE(shown.find("A\n\nAbort? [N]o/Yes : Yes\n\nMessage aborted\n\n"), std::string::npos)
          << shown;
    }
  }
}

TEST(LineEditorTest, AbortQuestionAnsweredNoReturnsToTheMenu) {
  Door d;
  ReplyText t = Lines(0);
  d.line.Keys("a\r\rAN").Keys("S");
  EditOutcome outcome{};
  ASSERT_TRUE(d.Run([&] { outcome = edit_reply(fixtures::ReplyPiecesOf(d.v), t); }));
  EXPECT_EQ(outcome, EditOutcome::kSave);
  // The menu text straight after "No" shows that the editor went back to its commands and did not
  // resume typing.
  EXPECT_NE(d.Shown().find("Abort? [N]o/Yes : No\n\n\n<A>bort"), std::string::npos) << d.Shown();
}

TEST(LineEditorTest, LongLineWrapsAtSeventyTwoIntoTheNextLine) {
  Door d;
  ReplyText t = Lines(0);
  std::string words;
  for (int i = 0; i < 14; ++i) words += "word ";  // 70 characters
  d.line.Keys(words + "abc" + "def\r\rS");
  ASSERT_TRUE(d.Run([&] { edit_reply(fixtures::ReplyPiecesOf(d.v), t); }));
  EXPECT_EQ(Body(t), (std::vector<std::string>{words, "abcdef"}));
}

TEST(LineEditorTest, TimeWarningBeforeEveryLine) {
  struct Case {
    int minutes;
    const char* warning;
  } cases[] = {
      {3, "You have 3 minutes left online.  Please finish your message quickly.\n"},
      {2, "You have 2 minutes left online.  Please finish your message quickly.\n"},
      {1,
       "You have 1 minutes left online.  Please save your message now or it will be\n"
       "will be aborted.\n"},
  };
  for (const Case& c : cases) {
    Door d(c.minutes);
    ReplyText t = Lines(0);
    d.line.Keys("a\rb\r\rS");
    ASSERT_TRUE(d.Run([&] { edit_reply(fixtures::ReplyPiecesOf(d.v), t); }));
    // Three, because the caller is asked for three lines: "a", "b" and the empty one that ends
    // typing.
    EXPECT_EQ(Count(d.Shown(), c.warning), 3u) << c.minutes;
  }
  // Four minutes is the nearest value above the limit, so no warning may appear.
  Door plenty(4);
  ReplyText t = Lines(0);
  plenty.line.Keys("a\r\rS");
  ASSERT_TRUE(plenty.Run([&] { edit_reply(fixtures::ReplyPiecesOf(plenty.v), t); }));
  EXPECT_EQ(plenty.Shown().find("minutes left online"), std::string::npos);
}

TEST(LineEditorTest, LimitWarningOnceAndRefusalsKeepTheText) {
  Door d;
  // One line short of the point where the warning is due, so that the first typed line brings it
  // on.
  ReplyText t = Lines(193);  // next_line 194
  d.line
      .Keys("l194\rl195\rl196\rl197\rl198\rl199\r\r")  // 199 lines
      .Keys("C")                                       // refused: more than 199
      .Keys("Q")                                       // the reply is full for a quote too
      .Keys("I1\rins\r")                               // line 200 is still free
      .Keys("I")                                       // no line left to move into
      .Keys("AC")  // answer C: typing resumes, but there is no room
      .Keys("S");
  // The file must exist: without it the check that "quoted" was never shown would pass even if the
  // quote command had gone ahead.
  d.Msgtmp({"quoted"});
  EditOutcome outcome{};
  ASSERT_TRUE(d.Run([&] { outcome = edit_reply(fixtures::ReplyPiecesOf(d.v), t); }));
  EXPECT_EQ(outcome, EditOutcome::kSave);
  EXPECT_EQ(t.next_line, 201);
  EXPECT_EQ(t.line(1), "ins");
  EXPECT_EQ(t.line(2), "pre 1");
  EXPECT_EQ(t.line(195), "l194");
  EXPECT_EQ(t.line(200), "l199");
  const std::string shown = d.Shown();
  EXPECT_EQ(Count(shown, "= only 5 lines left =\n"), 1u);
  // Stored l194 makes next_line 195: the warning follows that line.
  EXPECT_NE(shown.find("l194\n= only 5 lines left =\nl195"), std::string::npos);
  EXPECT_EQ(Count(shown, "More than 200 lines... Message would be too long.\n"), 4u);
  EXPECT_EQ(shown.find("quoted"), std::string::npos);
}

TEST(LineEditorTest, QuoteCommandAddsBlocksWithTheirHeaders) {
  Door d;
  d.Msgtmp({"first line", "second line"});
  ReplyText t = Lines(0);
  // Each Q command reads MSGTMP from its start. The first adds line one and quits at line two; the
  // second must skip line one to reach line two, and then ends by itself because no line is left.
  d.line.Keys("Hello\r\rQ").Keys("AQ").Keys("Q").Keys("SA").Keys("S");
  ASSERT_TRUE(d.Run([&] { edit_reply(fixtures::ReplyPiecesOf(d.v), t); }));
  // A single blank line separates the typed text from the first block and the two blocks from each
  // other, and one more follows the last block. The first header is the stored one, the second is
  // built from the writer's name.
  EXPECT_EQ(Body(t), (std::vector<std::string>{
                         "Hello", "", " *** Quoting John Writer to Mary Caller on 03 Nov 93 ***",
                         " > first line", " *** End of Quote ***", "",
                         " *** In the same message, John Writer also said ***", " > second line",
                         " *** End of Quote ***", ""}));
  EXPECT_TRUE(t.quoted);
  EXPECT_EQ(Count(d.Shown(), "Continue your message...\n"), 2u);
}

// The header of a further quote names an anonymous writer as the rest of the
// reply flow shows him to this caller.
TEST(LineEditorTest, FurtherQuoteHeaderKeepsAnAnonymousWriterHidden) {
  struct Case {
    int security;
    const char* header;
  } cases[] = {{100, " *** In the same message, Anonymous also said ***"},
               {200, " *** In the same message, Secret Person also said ***"}};
  for (const Case& c : cases) {
    Door d(60, 0, c.security);
    // The leading @ marks the writer as anonymous. Security 100 sees "Anonymous", while security
    // 200 sees the name without the mark and with its capitals evened out.
    d.v.kept.reply_to_name = "@SECRET person";
    d.Msgtmp({"first line", "second line"});
    ReplyText t = Lines(0);
    // Set by hand so that the first Q already counts as a further quote and builds its header from
    // reply_to_name.
    t.quoted = true;
    d.line.Keys("\rQ").Keys("AQ").Keys("S");
    ASSERT_TRUE(d.Run([&] { edit_reply(fixtures::ReplyPiecesOf(d.v), t); }));
    ASSERT_GE(t.next_line, 2);
    EXPECT_EQ(t.line(1), c.header) << c.security;
  }
}

TEST(LineEditorTest, QuoteCommandWithNothingQuotedRemovesItsHeader) {
  Door d;  // no MSGTMP
  ReplyText t = Lines(0);
  // Starting from true makes the later check meaningful: the flag has to be cleared by the failed
  // quote, not merely left alone.
  t.quoted = true;
  d.line.Keys("Hello\r\rQS");
  ASSERT_TRUE(d.Run([&] { edit_reply(fixtures::ReplyPiecesOf(d.v), t); }));
  // The header is taken back but the blank line put before it stays.
  EXPECT_EQ(Body(t), (std::vector<std::string>{"Hello", ""}));
  EXPECT_FALSE(t.quoted);
  EXPECT_NE(d.Log().find(d.v.setup.config.work_dir + "MSGTMP not found.\r\n"), std::string::npos);
}

TEST(ListReplyTest, ColoursNumbersAndTotal) {
  Door d(60, 1);
  ReplyText t = Lines(0);
  for (const char* l : {" > quoted", " * Origin: x", "--- tear", "plain", "    > deep"})
    t.Append(l);
  ASSERT_TRUE(d.Run([&] { list_reply(d.v.kit, t, true); }));
  // Rows: 1 rule, then the lines.
  EXPECT_EQ(d.kit.screen().RowText(2), "  1: > quoted");
  EXPECT_EQ(d.kit.screen().RowText(8), "---===> Total lines: 5");
  struct Row {
    int row;
    // Column 6 lies inside the text, because the number, colon and first character of the line
    // take up columns 1 to 5. The mask with 15 keeps the foreground colour and drops the
    // background.
    uint8_t colour;
  } rows[] = {{2, 11}, {3, 15}, {4, 9}, {5, 3}, {6, 11}};
  for (const Row& r : rows) EXPECT_EQ(d.kit.screen().AttributeAt(r.row, 6) & 15, r.colour) << r.row;
  // Column 1 belongs to the number, which has a colour of its own.
  EXPECT_EQ(d.kit.screen().AttributeAt(2, 1) & 15, 13);
  // Unnumbered, a mark at position 5 is not a quote.
  ASSERT_TRUE(d.Run([&] { list_reply(d.v.kit, t, false); }));
  // The same line was coloured as a quote in the numbered listing, so the answer depends on the
  // mode as well as on the text.
  EXPECT_EQ(d.kit.screen().AttributeAt(6, 5) & 15, 3);
}

// ---- quoting ----

TEST(QuoteMessageTest, AddSkipAddAtColumnSeventySix) {
  Door d(60, 1);
  d.Msgtmp({"line one", "line two", "line three"});
  ReplyText t = Lines(0);
  int16_t added = 0;
  // The small a counts as A. No Q is needed, since the dialogue ends after the third line.
  d.line.Keys("ASa");
  ASSERT_TRUE(d.Run([&] { added = quote_message(d.v.kit, d.v.setup, t); }));
  EXPECT_EQ(added, 2);
  EXPECT_EQ(Body(t), (std::vector<std::string>{" > line one", " > line three"}));
  EXPECT_TRUE(t.quoted);
  int marks = 0;
  for (int row = 1; row <= 24; ++row) {
    std::string text = d.kit.screen().RowText(row);
    // The mark " * " starts at column 76, which is index 75 here, and the star itself is in column
    // 77. The size test keeps substr within rows that are shorter, such as that of the skipped
    // line.
    if (text.rfind("line ", 0) == 0 && text.size() >= 77 && text.substr(75, 2) == " *") ++marks;
  }
  EXPECT_EQ(marks, 2);
  EXPECT_NE(d.Shown().find(
                "Enter \"A\"dd the whole line, \"P\"art of the line, \"S\"kip it, Q\"uit : \n"),
            std::string::npos);
}

TEST(QuoteMessageTest, LinesAsTheyAreShownAndStored) {
  Door d;
  d.Msgtmp({"--- Tosser", " > earlier", " >  > older", " *** End of Quote ***", "", "x"});
  ReplyText t = Lines(0);
  // Five lines are added and the sixth, "x", is answered with Q, so it is shown but not stored.
  d.line.Keys("AAAAAQ");
  int16_t added = 0;
  ASSERT_TRUE(d.Run([&] { added = quote_message(d.v.kit, d.v.setup, t); }));
  EXPECT_EQ(added, 5);
  EXPECT_EQ(Body(t), (std::vector<std::string>{" > -!- Tosser", " > > earlier", " > >> older",
                                               " > *** End of Quote ***", " > "}));
  // The caller sees the marks already joined, but without the new mark that the stored line gets.
  EXPECT_NE(d.Shown().find(" >> older ? "), std::string::npos);
}

TEST(QuoteMessageTest, QuitAtOnceAndMissingFileAddNothing) {
  Door d;
  d.Msgtmp({"only line"});
  ReplyText t = Lines(0);
  d.line.Keys("Q");
  // Starts at -1 so that a 0 can only come from the call.
  int16_t added = -1;
  ASSERT_TRUE(d.Run([&] { added = quote_message(d.v.kit, d.v.setup, t); }));
  EXPECT_EQ(added, 0);
  EXPECT_EQ(t.next_line, 1);
  EXPECT_FALSE(t.quoted);

  d.dir.Remove("work/msgtmp.1");
  // No further keys are scripted: with the file gone the call returns before it asks anything.
  ASSERT_TRUE(d.Run([&] { added = quote_message(d.v.kit, d.v.setup, t); }));
  EXPECT_EQ(added, 0);
  EXPECT_NE(d.Log().find(d.v.setup.config.work_dir + "MSGTMP not found.\r\n"), std::string::npos);
}

TEST(QuoteMessageTest, PartOfALine) {
  struct Case {
    const char* keys;
    int added;
    const char* stored;   // nullptr: nothing
    const char* message;  // what the dialogue says
  } cases[] = {
      {"P7\r9\r", 1, " > big", "You choose to add the following below : \nbig\n"},
      {"P1\r15\r", 1, " > Hello big world", "You choose to add the following below : \n"},
      {"P5\r5\r", 0, nullptr, "Cannot quote line from column 5 to 5, skipping line.\n"},
      {"P9\r7\r", 0, nullptr, "Cannot quote line from column 9 to 7, skipping line.\n"},
      {"P3\r16\r", 0, nullptr, "Cannot quote line from column 3 to 16, skipping line.\n"},
      {"P0\r", 0, nullptr, "Cannot quote line from column 0 to 0, skipping line.\n"},
      {"Px\r", 0, nullptr, "Cannot quote line from column 0 to 0, skipping line.\n"},
      {"P16\r", 0, nullptr, "Cannot quote line from column 16 to 0, skipping line.\n"},
  };
  for (const Case& c : cases) {
    Door d(60, 1);
    d.Msgtmp({"Hello big world"});
    ReplyText t = Lines(0);
    d.line.Keys(c.keys);
    int16_t added = -1;
    ASSERT_TRUE(d.Run([&] { added = quote_message(d.v.kit, d.v.setup, t); })) << c.keys;
    EXPECT_EQ(added, c.added) << c.keys;
    if (c.stored) {
      EXPECT_EQ(Body(t), std::vector<std::string>{c.stored}) << c.keys;
    } else {
      EXPECT_EQ(t.next_line, 1) << c.keys;
    }
    const std::string shown = d.Shown();
    EXPECT_NE(shown.find(c.message), std::string::npos) << c.keys << "\n" << shown;
    EXPECT_NE(shown.find("Start quoting the line at which column number (1-15)? "),
              std::string::npos);
    // Looking at the first digit alone would accept "P16", whose 1 is in range although 16 is past
    // the end, so that script is named separately. A refused start must not lead to the second
    // question.
    bool good_start = c.keys[1] >= '1' && c.keys[1] <= '9' && std::string(c.keys) != "P16\r";
    EXPECT_EQ(shown.find("Stop quoting the line at which column number") != std::string::npos,
              good_start)
        << c.keys;
  }
}

TEST(QuoteMessageTest, PartDialogueMarksWordStartsOverTheRuler) {
  Door d(60, 1);
  d.Msgtmp({" two  words and more here"});
  ReplyText t = Lines(0);
  d.line.Keys("P");  // then the script runs out inside the dialogue
  // The result is ignored because the step is meant to end early; the screen then still holds the
  // part dialogue as it was drawn.
  d.Run([&] { quote_message(d.v.kit, d.v.setup, t); });
  const doorio::Screen& s = d.kit.screen();
  // Words start at 2, 6 (after a blank), 7, 13, 17 and 22. Their digits are
  // the ruler's own; only the colour shows them: the last digit on row 4, the
  // first of two on row 3, in light cyan over the yellow ruler.
  const std::vector<int> starts = {2, 6, 7, 13, 17, 22};
  for (int col = 1; col <= 25; ++col) {
    bool start = std::find(starts.begin(), starts.end(), col) != starts.end();
    EXPECT_EQ(s.AttributeAt(4, col) & 15, start ? 11 : 14) << col;
    // Starts below 10 have one digit, so nothing is repainted on the tens row for columns 2, 6 and
    // 7.
    EXPECT_EQ(s.AttributeAt(3, col) & 15, start && col >= 10 ? 11 : 14) << col;
  }
  EXPECT_EQ(s.RowText(4).substr(0, 25), "1234567890123456789012345");
  EXPECT_EQ(s.RowText(5).substr(0, 10), "----|----|");
  EXPECT_EQ(s.RowText(6), " two  words and more here");
  // The line's colours cycle from 10 to 15.
  EXPECT_EQ(s.AttributeAt(6, 1) & 15, 10);
  EXPECT_EQ(s.AttributeAt(6, 6) & 15, 15);
  EXPECT_EQ(s.AttributeAt(6, 7) & 15, 10);
}

TEST(QuoteMessageTest, StopsAtTheCapacityWithTheWarningOnce) {
  Door d;
  std::vector<std::string> lines;
  for (int i = 1; i <= 9; ++i) lines.push_back("q" + std::to_string(i));
  d.Msgtmp(lines);
  ReplyText t = Lines(192);  // next_line 193
  d.line.Keys("AAAAAAAAA");
  int16_t added = 0;
  ASSERT_TRUE(d.Run([&] { added = quote_message(d.v.kit, d.v.setup, t); }));
  EXPECT_EQ(added, 7);  // lines 193 to 199; line 200 stays for the closing line
  EXPECT_EQ(t.next_line, 200);
  EXPECT_EQ(t.line(199), " > q7");
  EXPECT_EQ(t.line(1), "pre 1");
  const std::string shown = d.Shown();
  EXPECT_EQ(Count(shown, "=5 lines left =\n"), 1u);
  EXPECT_EQ(Count(shown, "More than 200 lines... Message would be too long.\n"), 1u);
  EXPECT_EQ(shown.find("q9"), std::string::npos);
}

}  // namespace
}  // namespace reply
