// Subfields as the control lines of a *.MSG, and a writer's lines as subfields
// and text.
#include "jam/jam_text.h"

#include <gtest/gtest.h>

namespace jam {
namespace {

// Reduces each subfield to its id and data, which can be compared and printed as plain pairs; the
// middle field is left out.
std::vector<std::pair<uint16_t, std::string>> Pairs(const std::vector<Subfield>& subfields) {
  std::vector<std::pair<uint16_t, std::string>> out;
  for (const Subfield& s : subfields) out.emplace_back(s.LoID, s.Data);
  return out;
}

TEST(ControlLinesOf, KludgesBeforeInStoredOrderSeenByAndPathAfter) {
  const std::vector<Subfield> subfields = {
      {kSenderName, 0, "Sysop"},
      {kPath, 0, "250/10"},
      {kFtsKludge, 0, "CHRS: IBMPC 2"},
      {kSeenBy, 0, "250/10 20"},
      {kMsgId, 0, "2:250/10 1234abcd"},
      {kReplyId, 0, "1:1/1 99"},
      {kPid, 0, "GoldED 3"},
      {kFlags, 0, "DIR"},
      {kTzUtc, 0, "0100"},
      {kSeenBy, 0, "251/1"},
      {kSubjectText, 0, "Hi"},
      {kTrace, 0, "1:1/1"},
      {kFtsKludge, 0, "Broken\rline\0x"},
  };
  // PATH is stored second but comes out last, and the kludges keep their stored order. The sender,
  // the subject and the trace give no line, and the last kludge ends at its CR, so "line" does not
  // become a line of its own.
  const ControlLines lines = ControlLinesOf(subfields);
  EXPECT_EQ(lines.before,
            "\x01"
            "CHRS: IBMPC 2\r\x01MSGID: 2:250/10 1234abcd\r\x01REPLY: 1:1/1 99\r"
            "\x01PID: GoldED 3\r\x01"
            "FLAGS DIR\r\x01TZUTC: 0100\r\x01"
            "Broken\r");
  EXPECT_EQ(lines.after, "SEEN-BY: 250/10 20\rSEEN-BY: 251/1\r\x01PATH: 250/10\r");
  // A list without control subfields gives empty strings, not stray CRs.
  EXPECT_EQ(ControlLinesOf({{kSenderName, 0, "x"}}).before, "");
  EXPECT_EQ(LineOfData(std::string(300, 'k')).size(), kMaxControlLength);
}

TEST(SplitWrittenText, ThePostersLinesBecomeSubfieldsAndText) {
  // As the reply poster writes an echomail reply into a *.MSG: the MSGID
  // line with its own CR LF, the text lines, the tear and origin lines.
  const std::string written =
      "\x01INTL 1:2/3 2:250/10\r\x01"
      "FMPT 4\r\x01TOPT 5\r"
      "\x01MSGID: 2:250/10 0C0D1E2F\r\n\r"
      "\x01REPLY: 1:1/1 99\r"
      "\x01PID: Veltor\r\x01"
      "FLAGS DIR\r\x01TZUTC: 0100\r\x01PATH: 1/1\r"
      " *** Quoting A to B on 07-26-89 ***\r"
      "JD> quoted\r"
      "typed\r\nwith LF alone\nlast"
      "\r\r\n--- VELTOR v2.20\r\n * Origin: Here (2:250/10)\r"
      "\x01"
      "CHRS: IBMPC 2\r\x01\r";
  const WrittenParts parts = SplitWrittenText(written);
  const std::vector<std::pair<uint16_t, std::string>> want = {{kMsgId, "2:250/10 0C0D1E2F"},
                                                              {kReplyId, "1:1/1 99"},
                                                              {kPid, "Veltor"},
                                                              {kFlags, "DIR"},
                                                              {kTzUtc, "0100"},
                                                              {kPath, "1/1"},
                                                              {kFtsKludge, "CHRS: IBMPC 2"}};
  // Eleven control lines leave seven subfields: the three address kludges and the lone Ctrl-A are
  // dropped.
  EXPECT_EQ(Pairs(parts.controls), want);
  // The leading CR is the blank line after the MSGID line: its CR LF is one line end, and the CR
  // that follows ends an empty line. The same happens after "last".
  EXPECT_EQ(parts.text,
            "\r *** Quoting A to B on 07-26-89 ***\rJD> quoted\rtyped\rwith LF alone\rlast\r"
            "\r--- VELTOR v2.20\r * Origin: Here (2:250/10)\r");
  EXPECT_EQ(parts.msgid, "2:250/10 0C0D1E2F");
  EXPECT_EQ(parts.reply, "1:1/1 99");
}

TEST(SplitWrittenText, LimitsAndWordsThatOnlyLookLikeKludges) {
  const WrittenParts parts =
      SplitWrittenText("\x01PID: " + std::string(60, 'p') + "\r\x01" + std::string(300, 'k') +
                       "\r\x01INTLX kept\r\x01MSGID:nospace\rno end");
  // ASSERT, because the lines below index the four entries.
  ASSERT_EQ(parts.controls.size(), 4u);
  EXPECT_EQ(parts.controls[0].Data, std::string(kMaxPidLength, 'p'));
  EXPECT_EQ(parts.controls[1].Data.size(), kMaxControlLength);
  // INTL matches only before a blank or the end of the line, so INTLX is no address kludge and is
  // stored whole.
  EXPECT_EQ(parts.controls[2].LoID, kFtsKludge);
  EXPECT_EQ(parts.controls[2].Data, "INTLX kept");
  // "MSGID:" with no blank is still the MSGID; the last line gets its CR.
  EXPECT_EQ(parts.controls[3].LoID, kMsgId);
  EXPECT_EQ(parts.msgid, "nospace");
  EXPECT_EQ(parts.text, "no end\r");
  // Only a line gets a CR, and an empty input has no line.
  EXPECT_EQ(SplitWrittenText("").text, "");
}

TEST(ParseAddress, FormsOfTheAddressSubfields) {
  // The default zone is 7 in every case, so a 7 in the result shows that the text gave no zone. In
  // "x:y/z" the parser stops at the x and never reaches the colon, so that zone is 7 as well and
  // the other parts stay 0.
  const struct {
    const char* text;
    msgbase::NetAddress want;
  } cases[] = {
      {"2:250/10", {2, 250, 10, 0}},
      {"1:2/3.4", {1, 2, 3, 4}},
      {"2:250/10.1@fidonet", {2, 250, 10, 1}},
      {"250/10", {7, 250, 10, 0}},
      {"", {7, 0, 0, 0}},
      {"x:y/z", {7, 0, 0, 0}},
      {"99999:1/1", {65535, 1, 1, 0}},
      {" 3:4/5", {3, 4, 5, 0}},
  };
  // The text is added to the failure message, since the loop alone would not tell which form went
  // wrong.
  for (const auto& c : cases) EXPECT_EQ(ParseAddress(c.text, 7), c.want) << c.text;
}

}  // namespace
}  // namespace jam
