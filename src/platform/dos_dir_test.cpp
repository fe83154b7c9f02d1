/*
 * Runs WildcardMatch over a table of patterns and names with the expected answers, then over one
 * long pattern that must fail in reasonable time.
 */
#include "platform/dos_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "fixtures/test_support.h"
#include "platform/dos_path.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using platform_test::TempDir;
using platform_test::WriteBytes;

TEST(WildcardMatchTest, DosStarAndQuestionMark) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.MSG", "1.msg", true},
      {"*.MSG", "123.MSG", true},
      {"*.MSG", "1.msg.bak", false},
      {"*.MSG", "msg", false},
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*", ".hidden", true},
      {"?.*", "1.MSG", true},
      {"?.*", "12.MSG", false},
      {"??.MSG", "1.MSG", true},
      {"??.MSG", "123.MSG", false},
      {"LASTREAD", "LastRead", true},
      {"LASTREAD.*", "lastread", true},
      {"NAME.", "name", true},
      {"*.DIR", "files.dir", true},
      {"A*B*C", "aXXbYYc", true},
      {"A*B*C", "aXXbYY", false},
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
  };
  for (const auto& c : cases) {
    // EXPECT_EQ carries on after a failure, so the streamed pair tells which row broke.
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
  // A long pattern of stars stays fast (no backtracking blow-up).
  EXPECT_FALSE(WildcardMatch(std::string(200, '*') + "x", std::string(250, 'a')));
}

}  // namespace
}  // namespace platform
