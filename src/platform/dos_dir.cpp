// DOS wildcards in directory searches.
#include "platform/dos_dir.h"

#include <vector>

#include "platform/name_parts.h"

namespace platform {

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Dynamic programming from the back: next[j] tells whether the pattern from
  // i + 1 matches the name from j, cur[j] the same from i. No backtracking, so
  // any pattern costs at most pattern length x name length steps.
  const size_t m = pattern.size(), n = name.size();
  std::vector<char> next(n + 1, 0), cur(n + 1, 0);
  next[n] = 1;
  for (size_t i = m; i-- > 0;) {
    const char pc = pattern[i];
    for (size_t j = n + 1; j-- > 0;) {
      bool ok = false;
      if (pc == '*') {
        ok = next[j] || (j < n && cur[j + 1]);
      } else if (pc == '?') {
        if (j < n) ok = next[j + 1];
        // At the end of a name part a "?" may stand for nothing, as on DOS.
        if (!ok && (j == n || name[j] == '.')) {
          char after = i + 1 < m ? pattern[i + 1] : '\0';
          if (after == '\0' || after == '?' || after == '.') ok = next[j];
        }
      } else if (pc == '.') {
        if (j < n && name[j] == '.') ok = next[j + 1];
        // "NAME.*" and "NAME." also match a name without a dot.
        if (!ok && j == n) {
          std::string_view rest = pattern.substr(i + 1);
          ok = rest.empty() || rest == "*";
        }
      } else {
        ok = j < n && LowerAscii(pc) == LowerAscii(name[j]) && next[j + 1];
      }
      cur[j] = ok ? 1 : 0;
    }
    next.swap(cur);
  }
  return next[0] != 0;
}

}  // namespace platform
