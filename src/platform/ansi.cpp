/*
 * Builds the escape sequence for one PC colour pair, starting with a reset so earlier bold or
 * blink ends.
 */
#include "platform/ansi.h"

namespace platform {

std::string AnsiColour(uint8_t foreground, uint8_t background, bool blink) {
  std::string sgr = "\x1b[0";
  if (foreground & 8) sgr += ";1";
  if (blink) sgr += ";5";
  sgr += ";3" + std::to_string(kPcToAnsi[foreground & 7]);
  sgr += ";4" + std::to_string(kPcToAnsi[background & 7]);
  sgr += "m";
  return sgr;
}

}  // namespace platform
