#include "reply/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace reply {
namespace {

TEST(CollapseQuoteMarksTest, JoinsMarksSeparatedByTwoBlanksOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {" > one > two", " > one > two"},  // "> >" alone is left as it is
      {" >  > text", " >> text"},
      {" >  >  > text", " >>> text"},
      {"a >  >", "a >>"},
      {" > > y >  > z", " >> y > > z"},  // then the first "> >" loses its blank
  };
  for (const Case& c : cases) EXPECT_EQ(collapse_quote_marks(c.in), c.out) << c.in;
}

TEST(QuoteLineTest, PrefixRules) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Hello there", " > Hello there"},
      {"", " > "},
      {"--- Tosser 1.0", " > -!- Tosser 1.0"},
      {"---", " > ---"},  // not a tear line without the blank
      {" *** End of Quote ***", " > *** End of Quote ***"},
      {"** x", " > ** x"},  // the stars must be characters 2 and 3
      {"*** x", " >*** x"},
      {" > quoted once", " > > quoted once"},
      {" >  > twice", " > >> twice"},
      {"Bob> wrote this", " > Bob> wrote this"},  // a first letter is text, kept
  };
  for (const Case& c : cases) EXPECT_EQ(quote_line(c.in), c.out) << c.in;
}

TEST(QuoteLineTest, CutToEighty) {
  EXPECT_EQ(quote_line(std::string(90, 'a')), " > " + std::string(77, 'a'));
  EXPECT_EQ(quote_line(" > " + std::string(90, 'a')).size(), 80u);
}

}  // namespace
}  // namespace reply
