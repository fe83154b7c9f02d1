// Helpers of the platform layer shared between its files.
#pragma once

#include <string>

namespace platform {

// The current directory as getcwd gives it ("." if it cannot be had).
std::string CurrentDirectoryText();

}  // namespace platform
