// The one place where DOS path texts become Linux paths.
//
// "\" and "/" both separate components; repeated separators collapse. A drive
// letter ("C:") is looked up as an entry "c:" in the dosdevices/ folder of the
// start directory (a symlink or a directory, as Wine keeps it); an unmapped
// drive is error 3. A text that starts with a separator and has no drive is
// rooted at "/". Components are matched without regard to ASCII case: the exact
// spelling wins, otherwise the first case-insensitive match in byte order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The directory whose dosdevices/ maps drive letters. Defaults to the current
// directory at the first resolution; the programs set it at start-up.
void SetStartDirectory(const std::string& dir);
const std::string& StartDirectory();

// Resolves a DOS text naming an existing entry. Missing final component: 2;
// missing or non-directory component on the way: 3; unmapped drive: 3.
// On success *out is the Linux path and 0 is returned.
uint16_t ResolveExisting(std::string_view dos_path, std::string* out);

// Resolves a DOS text for creating or replacing a file: the directories on the
// way must exist (else 3); an existing final component resolves to its real
// spelling, a new one is spelled in lower case.
uint16_t ResolveForCreate(std::string_view dos_path, std::string* out);

// Splits a DOS text into its directory part (with the trailing separator, may be
// empty) and its last component.
void SplitDosPath(std::string_view dos_path, std::string* dir, std::string* name);

// True if the text ends in "\" or "/".
bool EndsWithSeparator(std::string_view text);

}  // namespace platform
