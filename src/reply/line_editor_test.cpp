/*
 * Checks replace_in_line against a table: first match only, no match, empty search text, empty
 * replacement, and a result cut to 80 characters.
 */
#include "reply/line_editor.h"

#include <gtest/gtest.h>

#include <string>

namespace reply {
namespace {

TEST(ReplaceInLineTest, FirstOccurrenceOnlyAndCutToEighty) {
  struct Case {
    std::string line, old_text, new_text, out;
  } cases[] = {
      {"the cat and the dog", "the", "a", "a cat and the dog"},
      {"the cat", "cow", "horse", "the cat"},
      {"the cat", "", "x", "the cat"},
      {"the cat", "cat", "", "the "},
      {"abc", "abc", std::string(90, 'z'), std::string(80, 'z')},
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    replace_in_line(line, c.old_text, c.new_text);
    // The cases share this line, so the message names the failing input.
    EXPECT_EQ(line, c.out) << c.line << " / " << c.old_text;
  }
}

}  // namespace
}  // namespace reply
