// The line ends of a Paste event's text, as every display fills it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/term/display.h"

namespace {

TEST(PastedTextTest, EveryLineEndBecomesOneLineFeed) {
  struct Case {
    std::u32string in;
    std::u32string out;
  };
  const Case cases[] = {
      {U"", U""},
      {U"a\r\nb", U"a\nb"},
      {U"a\rb", U"a\nb"},
      {U"a\nb", U"a\nb"},
      {U"a\r\r\nb", U"a\n\nb"},
      {U"a\n\rb", U"a\n\nb"},
      {U"\r", U"\n"},
      {U"a\r", U"a\n"},
      {U"\r\n\r\n", U"\n\n"},
      {U"\u00e4\r\n\u20ac", U"\u00e4\n\u20ac"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(term::pastedText(c.in), c.out) << c.in.size();
  }
}

// A paste of bytes (as a control takes one) folds the same way.
TEST(PastedTextTest, BytesFoldAlike) {
  EXPECT_EQ(term::pastedText(std::string_view("a\r\nb\rc\n\r\xc3\xa4")), "a\nb\nc\n\n\xc3\xa4");
}

}  // namespace
