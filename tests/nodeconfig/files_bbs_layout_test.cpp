// The FILES.BBS layout of FileDescPos and FileLDescString: the settings record for each kind
// of FileLDescString, and that an entry written by the layout is read back by Velmo's own
// FILES.BBS reader as exactly the description written.
#include "nodeconfig/files_bbs_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files_bbs.h"
#include "tests/common/temp_tree_fixture.h"

namespace {

using nodeconfig::BbsSettings;
using nodeconfig::filesBbsLayout;

static_assert(nodeconfig::BBS_NO_COLUMNS == ::BBS_NO_COLUMNS &&
                  nodeconfig::BBS_KEEP_MARKER_BLANK == ::BBS_KEEP_MARKER_BLANK,
              "the layout's flags are those Velmo's reader tests");

constexpr std::uint16_t NO = nodeconfig::BBS_NO_COLUMNS;
constexpr std::uint16_t KEEP = nodeconfig::BBS_KEEP_MARKER_BLANK;

struct LayoutCase {
  int descPos;
  const char* ldesc;
  char contChar;
  int contColumn;
  std::uint16_t flags;
};

const LayoutCase LAYOUTS[] = {
    {13, "", ' ', 14, NO},           // not set: one blank
    {13, " ", ' ', 14, NO},          // the default written out
    {0, "", ' ', 1, NO},             // no indentation at all still leaves one blank
    {13, "   ", ' ', 16, NO},        // blanks only: indentation
    {13, "|", '|', 13, NO | KEEP},   // a marker with nothing after it
    {13, "| ", '|', 13, NO},         // a marker and the blank Velmo's reader skips
    {13, "  | ", '|', 15, NO},       // blanks before the marker move its column
    {0, "|", '|', 0, NO | KEEP},     // the marker in the first column
    {31, "+-", '+', 31, NO | KEEP},  // only the first character can be told from the text
    {255, "| ", '|', 255, NO},
};

TEST(FilesBbsLayout, TheRecordForEachKindOfContinuationString) {
  for (const auto& c : LAYOUTS) {
    const BbsSettings s = filesBbsLayout(c.descPos, c.ldesc);
    const std::string label = std::to_string(c.descPos) + " \"" + c.ldesc + "\"";
    EXPECT_EQ(s.contChar, static_cast<std::uint8_t>(c.contChar)) << label;
    EXPECT_EQ(s.contColumn, c.contColumn) << label;
    EXPECT_EQ(s.bbsFlags, c.flags) << label;
    EXPECT_EQ(s.lineLength, nodeconfig::FILES_BBS_LINE_LENGTH) << label;
    EXPECT_EQ(s.dizAvailable, BbsSettings{}.dizAvailable) << label;
  }
}

// An entry as the layout's comment says velmo-hatch writes it.
std::string entryFor(const std::string& name, int descPos, const BbsSettings& s,
                     const std::vector<std::string>& lines) {
  std::string out = name;
  out += std::string(name.size() < static_cast<std::size_t>(descPos)
                         ? static_cast<std::size_t>(descPos) - name.size()
                         : 1,
                     ' ');
  out += lines[0] + "\r\n";
  for (std::size_t i = 1; i < lines.size(); ++i) {
    out += std::string(static_cast<std::size_t>(s.contColumn), ' ');
    if (s.contChar != ' ') {
      out.push_back(static_cast<char>(s.contChar));
      if ((s.bbsFlags & nodeconfig::BBS_KEEP_MARKER_BLANK) == 0) {
        out.push_back(' ');
      }
    }
    out += lines[i] + "\r\n";
  }
  return out;
}

TEST(FilesBbsLayout, VelmosReaderReadsBackExactlyWhatTheLayoutWrites) {
  // Lines that test the edges: leading and trailing blanks of continuation lines, an empty
  // line, the marker inside the text, a line that looks like an entry.
  const std::vector<std::string> lines = {"Velmo 1.0, the hatch front end",
                                          "  indented by two",
                                          "",
                                          "a | bar and a + plus ",
                                          "| starts with the marker",
                                          "NAME.ZIP looks like an entry",
                                          " one blank"};
  std::string expected;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    expected += (i ? "\n" : "") + lines[i];
  }
  for (const auto& c : LAYOUTS) {
    velmo_test::TempTree dir;
    const BbsSettings s = filesBbsLayout(c.descPos, c.ldesc);
    dir.addFile("Files.Bbs", entryFor("BEFORE.ZIP", c.descPos, s, {"before", "  more"}) +
                                 entryFor("VELMO10.ZIP", c.descPos, s, lines) +
                                 entryFor("AFTER.ZIP", c.descPos, s, {"after"}));
    FilesBbsReader reader(dir.root().c_str(), 2048, s.lineLength, static_cast<char>(s.contChar),
                          s.contColumn, s.bbsFlags);
    char description[2048] = {};
    ASSERT_EQ(reader.find("VELMO10.ZIP", description), 0);
    EXPECT_EQ(std::string(description), expected)
        << "FileDescPos " << c.descPos << ", FileLDescString \"" << c.ldesc << "\"";
    ASSERT_EQ(reader.find("AFTER.ZIP", description), 0);
    EXPECT_EQ(std::string(description), "after") << "the next entry is still an entry";
  }
}

}  // namespace
