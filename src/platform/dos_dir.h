// DOS wildcards in directory searches.
#pragma once

#include <string_view>

namespace platform {

// True if a DOS wildcard pattern ("*.MSG", "?.*") matches a name; "*" and "?"
// as DOS has them, letters compared without regard to case. "*" matches any
// run including dots; "?" one character, or nothing at the end of a name part;
// "NAME.*" and "NAME." also match "NAME".
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace platform
