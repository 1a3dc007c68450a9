// The wildcard rule of file names, shared by directory searches and the file dialog.
#include "platform/dos/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks matchesWildcard on whole names: the pattern must account for the name to its last
// character, so "*.zip" turns down "a.zip.txt" and "exact" turns down "exacto". A star may stand
// for nothing, a question mark takes exactly one character.
TEST(WildcardTest, MatchesDosStylePatternsIgnoringCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*", "anything.zip", true},
      {"*", "", true},
      {"*.zip", "a.zip", true},
      {"*.zip", "A.ZIP", true},
      {"*.ZIP", "file.zip", true},
      {"*.zip", "a.zip.txt", false},
      {"*.zip", "zip", false},
      {"?.zip", "a.zip", true},
      {"?.zip", "ab.zip", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"**.z", "x.z", true},
      {"FILES*", "files.bbs", true},
      {"exact", "exact", true},
      {"exact", "exacto", false},
      {"*a", "banana", true},
      {"", "", true},
      {"", "x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

// A matcher that recursively tried every way to share 5000 letters among 5000 stars would never
// finish the second, failing match.
TEST(WildcardTest, LongStarRunsDoNotBlowUp) {
  const std::string pattern(5000, '*');
  const std::string name(5000, 'a');
  EXPECT_TRUE(matchesWildcard(pattern + "b", name + "b"));
  EXPECT_FALSE(matchesWildcard(pattern + "b", name));
}

}  // namespace
