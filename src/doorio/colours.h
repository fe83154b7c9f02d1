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

}  // namespace doorio
