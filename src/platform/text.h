// Small text forms shared by every layer.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Decimal in two columns, a leading "0" for 0 to 9; 100 and above keep all
// their digits. Negative numbers are taken as 0.
std::string TwoDigits(int number);

// The last two digits of a number, always two characters (a year 1993 gives
// "93").
std::string LastTwoDigits(int number);

// A number of three digits or more, padded with leading zeros ("007").
std::string ThreeDigits(int number);

}  // namespace platform
