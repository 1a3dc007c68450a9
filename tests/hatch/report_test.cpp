// What the operator reads: no byte of a request acts on the terminal, and no line is wider
// than 80 columns, however long the names.
#include "hatch/report.h"

#include <gtest/gtest.h>

#include "hatch/hatch_options.h"
#include "platform/term/utf8.h"

namespace {

TEST(ShownText, ControlsAndStrayBytesBecomeQuestionMarks) {
  EXPECT_EQ(hatch::shownText("a\x1b[2Jb"), "a?[2Jb");
  EXPECT_EQ(hatch::shownText("line\nfeed\x7f"), "line?feed?");
  EXPECT_EQ(hatch::shownText("caf\xe9"), "caf?");
  // Each byte of a C1 control stands alone.
  EXPECT_EQ(hatch::shownText("\xC2\x9B"
                             "c1"),
            "??c1");
  EXPECT_EQ(hatch::shownText("Grüße"), "Grüße");
}

TEST(FitLines, EveryLineWithin80ColumnsAndNothingLost) {
  const std::string longName = "/srv/" + std::string(150, 'x') + ".zip";
  const std::string cases[] = {
      "short",
      "requests.jsonl:3: failed: the area NOPE is not in the configuration and this sentence "
      "goes on well beyond the width of one line",
      "requests.jsonl:12: hatched SOFT <- " + longName + " (copy, 3 links)",
      std::string(200, 'y'),
      "ü " + std::string(79, 'w'),
  };
  for (const std::string& text : cases) {
    const std::vector<std::string> lines = hatch::fitLines(text);
    std::string words;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(term::nameCells(lines[i]), 80) << lines[i];
      EXPECT_NE(lines[i].back(), ' ') << lines[i];
      if (i > 0) {
        EXPECT_EQ(lines[i].rfind("  ", 0), 0u) << lines[i];
      }
      std::string line = lines[i];
      line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
      words += line;
    }
    std::string expected = text;
    expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
    EXPECT_EQ(words, expected);
  }
  // A text that fits stays one line, unchanged.
  EXPECT_EQ(hatch::fitLines("velmo-hatch: 3 hatched, 0 failed"),
            std::vector<std::string>{"velmo-hatch: 3 hatched, 0 failed"});
  // An indented text keeps its indentation, and its further lines go deeper.
  EXPECT_EQ(hatch::fitLines("  " + std::string(70, 'a') + " " + std::string(20, 'b')),
            (std::vector<std::string>{"  " + std::string(70, 'a'), "    " + std::string(20, 'b')}));
  // A long text breaks at a blank, not inside a word.
  const std::vector<std::string> broken =
      hatch::fitLines(std::string(70, 'a') + " " + std::string(20, 'b'));
  EXPECT_EQ(broken, (std::vector<std::string>{std::string(70, 'a'), "  " + std::string(20, 'b')}));
}

TEST(HatchUsage, EveryHelpLineFits80Columns) {
  const std::string text = hatch::hatchUsageText();
  std::size_t start = 0;
  int lines = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    EXPECT_LE(term::nameCells(line), 80) << line;
    start = end + 1;
    ++lines;
  }
  EXPECT_GT(lines, 10);
}

}  // namespace
