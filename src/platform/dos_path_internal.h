// Helpers of the platform layer shared between its files.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The current directory as getcwd gives it ("." if it cannot be had).
std::string CurrentDirectoryText();

// The Linux path of a DOS text with every component spelled as given (drive
// through dosdevices/, separators collapsed), without asking whether it exists.
// False for texts that name a directory, hold a NUL, or have an unmapped drive.
// When an entry exists at that path, it is what resolution would find.
bool ExactPathOf(std::string_view dos_path, std::string* out);

}  // namespace platform
