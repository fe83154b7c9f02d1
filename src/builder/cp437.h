// Code page 437 to UTF-8, for a console whose locale is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace builder {

// Bytes below 128 stay as they are; 128 to 255 become their UTF-8 characters.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace builder
