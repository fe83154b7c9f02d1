// Text, number, date and address conversions shared by the message bases and
// the reply poster. Texts are at most 255 characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/net_address.h"
#include "platform/clock.h"

namespace msgbase {

constexpr size_t kMaxText = 255;

void AddBackslash(std::string& text);
std::string WithBackslash(std::string_view text);
int32_t TextToNumber(std::string_view text);
std::string NumberToText(int32_t number);
std::string DateText(uint32_t packed);  // MM-DD-YY
std::string TimeText(uint32_t packed);  // HH:MM:SS
uint32_t PackedNow(platform::Clock& clock);
std::string AddrToText(const NetAddress& address);
std::string UpperText(std::string_view text);
std::string PadLeft(std::string_view text, char fill, size_t width);
std::string PadRight(std::string_view text, char fill, size_t width);
std::string StripLeading(std::string_view text, char c);
std::string StripTrailing(std::string_view text, char c);
std::string StripBoth(std::string_view text, char c);
std::string ExtractWord(std::string_view text, int n);

}  // namespace msgbase
