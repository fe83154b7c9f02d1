/*
 * Pads decimal numbers with leading zeros; the last-two-digits form first reduces its number to 0
 * to 99.
 */
#include "platform/text.h"

namespace platform {

std::string TwoDigits(int number) {
  if (number < 0) number = 0;
  std::string text = std::to_string(number);
  if (text.size() < 2) text.insert(text.begin(), '0');
  return text;
}

std::string LastTwoDigits(int number) {
  int n = number % 100;
  // The remainder keeps the sign: -7 % 100 is -7, which becomes 93.
  if (n < 0) n += 100;
  return TwoDigits(n);
}

std::string ThreeDigits(int number) {
  std::string text = std::to_string(number);
  while (text.size() < 3) text.insert(text.begin(), '0');
  return text;
}

}  // namespace platform
