// The line ends of a Paste event's text, as every display fills it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/term/display.h"
#include "platform/term/line_ends.h"

namespace {

TEST(LineEndTest, ACrLfPairIsOneLineEndAndSoIsALoneCrOrLf) {
  struct Case {
    std::string_view text;
    std::size_t pos;
    std::size_t length;
  };
  const Case cases[] = {
      {"a\r\nb", 1, 2}, {"a\r\nb", 2, 1}, {"a\rb", 1, 1},   {"a\nb", 1, 1},
      {"a\r", 1, 1},    {"\n\r", 0, 1},   {"ab", 0, 0},     {"ab", 2, 0},
      {"", 0, 0},       {"\r\r\n", 0, 1}, {"\r\r\n", 1, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(term::lineEndAt(c.text, c.pos), c.length) << c.text.size() << " at " << c.pos;
  }
}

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
