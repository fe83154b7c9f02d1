// The 16 PC text colours by name, and the roles the door's screens give them.
#pragma once

#include <cstdint>

namespace doorio {

enum PcColour : uint8_t {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

// Labels, prompts and running text ("Scanning ", "   From : ").
inline constexpr uint8_t kLabelColour = kCyan;
// The values beside labels, the brackets around key letters, echoed keys.
inline constexpr uint8_t kValueColour = kYellow;
// Key letters inside prompts.
inline constexpr uint8_t kKeyColour = kLightCyan;
// Refusals and warnings.
inline constexpr uint8_t kWarningColour = kLightRed;
// The rule line between sections.
inline constexpr uint8_t kRuleColour = kYellow;
// The " : " that ends a question.
inline constexpr uint8_t kAnswerColour = kWhite;

// The console's own grey: the colour the screens start from and hand back.
inline constexpr uint8_t kPlainColour = kLightGrey;
// Headings, titles and instructions ("Message Posting Statistics", the
// explanation at the head of the quoting dialogue).
inline constexpr uint8_t kHeadingColour = kLightCyan;
// A question that closes a menu ("Which do you want? ").
inline constexpr uint8_t kQuestionColour = kLightCyan;
// The range or part a question offers ("(1-12)? "), and a count beside its
// label ("Total lines: 12").
inline constexpr uint8_t kRangeColour = kLightCyan;
// What the caller types in answer to a question (a date, a column).
inline constexpr uint8_t kInputColour = kLightCyan;
// The lines of the answered message, the reply's quoted lines and a line of
// the reply shown for a change.
inline constexpr uint8_t kQuoteColour = kLightCyan;
// Notices that stand out ("Continue your message...", "Press any key to
// continue"), the quote header lines of a listed reply.
inline constexpr uint8_t kNoticeColour = kWhite;
// What the caller types into the line editor.
inline constexpr uint8_t kEditorTextColour = kWhite;
// A step done: "New line inserted", the " * " of a line taken, a "Yes".
inline constexpr uint8_t kDoneColour = kLightGreen;
// A "No" the caller answered.
inline constexpr uint8_t kDeclinedColour = kRed;
// The " ? " that asks about each line of the quoting dialogue.
inline constexpr uint8_t kQuestionMarkColour = kLightRed;
// The frame of the warning that few lines are left ("= only ", " lines left =").
inline constexpr uint8_t kWarningFrameColour = kRed;
// Numbers in a list: the line numbers of a listed reply, the sizes of new files.
inline constexpr uint8_t kNumberColour = kLightMagenta;
// Marks beside the text: the brackets of a choice list, a date's form
// ("<mm/dd/yy>"), the column ruler's marks, the tear lines of a listed reply.
inline constexpr uint8_t kMarkColour = kLightBlue;
// The names of new files.
inline constexpr uint8_t kFileNameColour = kLightGreen;
// An area's directory or base in zark's list of the areas written.
inline constexpr uint8_t kPathColour = kLightCyan;
// The column numbers of the ruler in the quoting of part of a line, and the
// digits marking where each word starts.
inline constexpr uint8_t kRulerColour = kYellow;
inline constexpr uint8_t kWordStartColour = kLightCyan;
// The characters of the line quoted in part take these colours in turn, from
// the first to the last and round again.
inline constexpr uint8_t kFirstCycleColour = kLightGreen;
inline constexpr uint8_t kLastCycleColour = kWhite;

}  // namespace doorio
