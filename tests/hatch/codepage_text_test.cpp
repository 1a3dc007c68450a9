// The spool's UTF-8 in the run's code page.
#include "hatch/codepage_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CodepageText, EachCharacterBecomesItsByteOrAQuestionMark) {
  struct Case {
    int page;
    const char* utf8;
    const char* expected;
  };
  const Case cases[] = {
      {866, "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "\x8f\xe0\xa8\xa2\xa5\xe2"},
      {437, "caf\xc3\xa9 \xe2\x94\x80", "caf\x82 \xc4"},  // é and a box line
      {850, "caf\xc3\xa9", "caf\x82"},
      {437, "\xe2\x82\xac 5", "? 5"},  // no euro sign in 437
      {437, "\xd0\x9f", "?"},          // no Cyrillic in 437
      {437, "bad \xff byte, cut \xe2\x82", "bad ? byte, cut ?"},
      {437, "line one\nline\ttwo\r", "line one\nline\ttwo\r"},  // controls stay themselves
      {437, "\xe2\x86\x90", "\x1b"},  // the glyph the display shows for byte 27 maps back
  };
  for (const Case& c : cases) {
    const term::Codepage* page = term::Codepage::byNumber(c.page);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(hatch::utf8ToCodepage(*page, c.utf8), c.expected) << c.utf8;
  }
}

TEST(CodepageText, TheConversionUndoesTheHostsForEveryPrintableByte) {
  for (const int number : {437, 850, 866}) {
    const term::Codepage& page = *term::Codepage::byNumber(number);
    std::string bytes;
    for (int b = 0x20; b < 0x100; ++b) {
      if (b != 0x7F) {
        bytes.push_back(static_cast<char>(b));
      }
    }
    EXPECT_EQ(hatch::utf8ToCodepage(page, term::codepageToUtf8(page, bytes, true)), bytes)
        << number;
  }
}

}  // namespace
