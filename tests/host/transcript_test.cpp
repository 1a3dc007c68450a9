// The transcript's quoting: the exact form shows every byte, the readable forms show a name's
// UTF-8 characters and code-page text's characters, and every control stays an escape.
#include <gtest/gtest.h>

#include <string>

#include "host/transcript.h"
#include "platform/term/codepage.h"

namespace {

TEST(HostTranscript, NamesShowTheirCharactersAndEachStrayByteAsAnEscape) {
  const struct {
    std::string bytes;
    const char* shown;
  } cases[] = {
      {"plain.zip", "\"plain.zip\""},
      {"caf\xC3\xA9.zip", "\"caf\xC3\xA9.zip\""},
      {"\xE6\x96\x87.zip", "\"\xE6\x96\x87.zip\""},
      {"caf\xE9.zip", "\"caf\\xe9.zip\""},
      {"a\xC3", "\"a\\xc3\""},  // cut at the end
      {"\xC2\x9B"
       "31m",
       "\"\\xc2\\x9b31m\""},  // a C1 control is never written as one
      {"q\"b\\n\nx\x1B", "\"q\\\"b\\\\n\\nx\\x1b\""},
      // Bidirectional formatting characters, which would reorder what the line shows.
      {"A\u202Eexe.piz", "\"A\\xe2\\x80\\xaeexe.piz\""},
      {"\u2066x\u2069\u200F\u061C", "\"\\xe2\\x81\\xa6x\\xe2\\x81\\xa9\\xe2\\x80\\x8f\\xd8\\x9c\""},
      {"\u200D\u2067", "\"\u200D\\xe2\\x81\\xa7\""},  // a joiner is no such character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::quoteName(c.bytes), c.shown);
  }
}

TEST(HostTranscript, CodePageTextShowsTheCharactersOfTheRunsCodePage) {
  const term::Codepage& cp866 = *term::Codepage::byNumber(866);
  const term::Codepage& cp437 = *term::Codepage::byNumber(437);
  EXPECT_EQ(host::quoteText("\x8F\xE0\xA8", cp866), "\"\xD0\x9F\xD1\x80\xD0\xB8\"");  // При
  EXPECT_EQ(host::quoteText("\x8F\xE0\xA8", cp437), "\"\xC3\x85\xCE\xB1\xC2\xBF\"");  // Åα¿
  EXPECT_EQ(host::quoteText("a\tb\x1B\"", cp437), "\"a\\tb\\x1b\\\"\"") << "controls stay escapes";
  EXPECT_EQ(host::quoteBytes("caf\x82"), "\"caf\\x82\"") << "the exact form is unchanged";
}

}  // namespace
