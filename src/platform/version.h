// The door's version, as its screens, logs and tear lines show it.
#pragma once

#include <string_view>

namespace platform {

inline constexpr std::string_view kVeltorVersion = "2.20";

}  // namespace platform
