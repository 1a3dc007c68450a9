// velmo-host's messages on an 80-column terminal: broken between words, never inside one,
// each line with the program's name, a continued line deeper than a listed item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/messages.h"

namespace {

TEST(HostMessages, LinesAreBrokenBetweenWordsToFitTheColumns) {
  const std::string longWord = "/srv/" + std::string(90, 'd') + "/";
  const struct {
    const char* what;
    std::string text;
    int columns;
    std::vector<std::string> lines;
  } cases[] = {
      {"a short line", "nothing hatched", 80, {"velmo-host: nothing hatched"}},
      {"exactly the width", "abcd efgh", 21, {"velmo-host: abcd efgh"}},
      {"one past the width", "abcd efghi", 21, {"velmo-host: abcd", "velmo-host:     efghi"}},
      {"several breaks",
       "aa bb cc dd ee",
       19,
       {"velmo-host: aa bb", "velmo-host:     cc", "velmo-host:     dd", "velmo-host:     ee"}},
      {"an indented line keeps its indent and goes two deeper",
       "  SOFTWARE \u2190 VELMO10.ZIP (copy)",
       32,
       {"velmo-host:   SOFTWARE \u2190", "velmo-host:       VELMO10.ZIP",
        "velmo-host:       (copy)"}},
      {"a word wider than the room stands alone, whole",
       "the directory " + longWord + " is gone",
       80,
       {"velmo-host: the directory", "velmo-host:     " + longWord, "velmo-host:     is gone"}},
      {"line feeds start new lines",
       "first;\nsecond",
       80,
       {"velmo-host: first;", "velmo-host: second"}},
      {"a character of several bytes counts as one column",
       "\u2190\u2190\u2190 ab",
       18,
       {"velmo-host: \u2190\u2190\u2190 ab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::messageLines(c.text, c.columns), c.lines);
  }
}

}  // namespace
