// The ANSI forms of the PC's 16 text colours, for every terminal the programs
// write to (the caller's, the sysop's view, zark's console).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// ANSI colour numbers (30 + n, 40 + n) of PC colours 0 to 7: the PC orders
// blue, green, cyan, red; ANSI red, green, yellow, blue.
inline constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// ESC "[0" then ";1" for colours 8 to 15, ";5" for blink, ";3x" foreground,
// ";4x" background, "m".
std::string AnsiColour(uint8_t foreground, uint8_t background, bool blink);

// The same for a PC attribute byte (bits 0-3 foreground, 4-6 background,
// 7 blink).
inline std::string AnsiAttribute(uint8_t attribute) {
  return AnsiColour(attribute & 0x0F, (attribute >> 4) & 7, (attribute & 0x80) != 0);
}

}  // namespace platform
