// The areas velmo-host serves: the areas file's syntax, order, look-ups without regard to
// letter case, directories answered absolute with their trailing "/", and the limits.
#include <gtest/gtest.h>

#include <string>

#include "host/areas.h"
#include "tests/host/host_runner.h"

namespace {

using host::AreaList;

TEST(HostAreas, TheFileKeepsOrderAndSkipsBlankLinesAndComments) {
  hosttest::Scratch dir;
  hosttest::writeFile(dir / "areas",
                      "# the areas of the test\n"
                      "\n"
                      "SOFTWARE  /srv/files/software\n"
                      "   # an indented comment\n"
                      "\tnodelist\t/srv/nodelist/   \r\n"
                      "TEXTS relative/texts\n"
                      "SPACED /srv/with blanks/inside  \n");
  AreaList areas;
  ASSERT_EQ(areas.addFromFile(dir / "areas", "/base"), "");
  const auto& list = areas.areas();
  ASSERT_EQ(list.size(), 4U);
  EXPECT_EQ(list[0].tag, "SOFTWARE");
  EXPECT_EQ(list[0].directory, "/srv/files/software/");
  EXPECT_EQ(list[1].tag, "nodelist");
  EXPECT_EQ(list[1].directory, "/srv/nodelist/") << "a trailing / is not doubled, a CR is dropped";
  EXPECT_EQ(list[2].tag, "TEXTS");
  EXPECT_EQ(list[2].directory, "/base/relative/texts/");
  EXPECT_EQ(list[3].directory, "/srv/with blanks/inside/")
      << "the directory is the rest of the line";
}

TEST(HostAreas, LookUpsIgnoreTheLetterCaseOfTags) {
  AreaList areas;
  ASSERT_EQ(areas.add("Files1", "/one", "/"), "");
  ASSERT_EQ(areas.add("FILES2", "/two/", "/"), "");
  const struct {
    const char* asked;
    const char* directory;  // nullptr: no such area
  } cases[] = {
      {"files1", "/one/"}, {"FILES1", "/one/"},  {"fIlEs2", "/two/"},
      {"FILES", nullptr},  {"FILES12", nullptr}, {"", nullptr},
  };
  for (const auto& c : cases) {
    const host::Area* area = areas.find(c.asked);
    if (c.directory == nullptr) {
      EXPECT_EQ(area, nullptr) << c.asked;
    } else {
      ASSERT_NE(area, nullptr) << c.asked;
      EXPECT_EQ(area->directory, c.directory);
    }
  }
}

TEST(HostAreas, TagsAndDirectoriesBeyondTheProgramsBuffersAreRefused) {
  AreaList areas;
  EXPECT_EQ(areas.add(std::string(79, 'T'), "/d", "/"), "");
  EXPECT_NE(areas.add(std::string(80, 'T'), "/d", "/").find("longer than 79"), std::string::npos);
  EXPECT_NE(areas.add("A B", "/d", "/").find("blank"), std::string::npos);
  EXPECT_NE(areas.add("A\x01", "/d", "/").find("control"), std::string::npos);
  // The answer, with its "/", may have at most 258 characters.
  const std::string longest = "/" + std::string(256, 'd');  // 257 + "/" = 258
  EXPECT_EQ(areas.add("LONGEST", longest, "/"), "");
  EXPECT_EQ(areas.find("longest")->directory.size(), 258U);
  EXPECT_NE(areas.add("TOOLONG", longest + "d", "/").find("longer than 258"), std::string::npos);
}

TEST(HostAreas, AnErrorInTheFileNamesItsLine) {
  hosttest::Scratch dir;
  hosttest::writeFile(dir / "areas", "# fine\nGOOD /g\nLONELY\n");
  AreaList areas;
  const std::string error = areas.addFromFile(dir / "areas", "/");
  EXPECT_NE(error.find(dir / "areas" + ":3: area LONELY has no directory"), std::string::npos)
      << error;
}

}  // namespace
