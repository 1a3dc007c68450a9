// The FILES.BBS change: what Velmo's own reader reads back from a hatched entry under every
// layout, the lines around it kept byte for byte, and the list replaced safely on disk.
#include "hatch/files_bbs_update.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "support/files_bbs.h"
#include "tests/common/temp_tree_fixture.h"
#include "tests/fdio/file_contents.h"
#include "tests/hatch/directory_names.h"

namespace {

using nodeconfig::BbsSettings;

BbsSettings layout(std::int32_t lineLength, char contChar, std::int32_t contColumn,
                   std::uint16_t flags) {
  BbsSettings s;
  s.lineLength = lineLength;
  s.contChar = static_cast<std::uint8_t>(contChar);
  s.contColumn = contColumn;
  s.bbsFlags = flags;
  return s;
}

// What Velmo's Files Bbs import finds for `name` in the list of `directory`, into a field
// of the long description's size; "<result N>" when it finds none.
std::string readBack(const std::string& directory, const BbsSettings& s, const std::string& name) {
  FilesBbsReader reader(directory.c_str(), 2048, s.lineLength, static_cast<char>(s.contChar),
                        s.contColumn, s.bbsFlags);
  char description[2048] = {};
  const int result = reader.find(name.c_str(), description);
  return result == 0 ? std::string(description) : "<result " + std::to_string(result) + ">";
}

hatch::FilesBbsEntry entry(const std::string& name, const std::string& description) {
  return hatch::FilesBbsEntry{name, 123456, 800000000, description};
}

// Every layout velmo-host can serve that carries continuation lines.
const std::vector<BbsSettings> LAYOUTS = {
    layout(1024, '|', 31, 0),                                      // the default: columns m-d-y
    layout(1024, '|', 0, 1 | nodeconfig::BBS_KEEP_MARKER_BLANK),   // marker in column 0, d-m-y
    layout(1024, ' ', 31, 2),                                      // indentation, y-m-d
    layout(1024, ' ', 13, nodeconfig::BBS_NO_COLUMNS),             // the node's own layout
    layout(1024, '+', 13, 3 | nodeconfig::BBS_KEEP_MARKER_BLANK),  // another marker, yymmdd
    layout(1024, ' ', 0, nodeconfig::BBS_NO_COLUMNS),              // every line continues
    layout(80, '|', 31, 0),                                        // short lines
    nodeconfig::filesBbsLayout(13, ""),                            // the node's lists: indentation
    nodeconfig::filesBbsLayout(31, "  |"),  // and a marker with no blank after it
};

const std::vector<std::string> DESCRIPTIONS = {
    "One line",
    "First line\nsecond line\n   indented third",
    "/slash word first\nthen more",
    "  two blanks first\nx",
    "\tA tab first",
    "ends with a line feed\n",
    "a\n\nb after an empty line",
    "marker | and + inside, trailing blank ",
    "",
    "12345 01-31-95 looks like columns",
};

TEST(FilesBbsUpdate, VelmosReaderReadsBackTheDescriptionUnderEveryLayout) {
  for (std::size_t l = 0; l < LAYOUTS.size(); ++l) {
    for (const std::string& text : DESCRIPTIONS) {
      velmo_test::TempTree tree;
      const std::string area = tree.addDirectory("area");
      int error = 0;
      std::string failed;
      // Neighbours on both sides, and an earlier entry of the name that the hatch replaces.
      const hatch::FilesBbsEntry before = entry("BEFORE.ZIP", "before\nits second line");
      const hatch::FilesBbsEntry old = entry("NEW.ZIP", "the old text\nand its second line");
      const hatch::FilesBbsEntry after = entry("AFTER.ZIP", "after");
      for (const hatch::FilesBbsEntry* e : {&before, &old, &after}) {
        ASSERT_EQ(hatch::updateFilesBbs(area, LAYOUTS[l], e, {}, error, failed),
                  hatch::BBS_UPDATE_OK);
      }
      const hatch::FilesBbsEntry hatched = entry("NEW.ZIP", text);
      ASSERT_EQ(hatch::updateFilesBbs(area, LAYOUTS[l], &hatched, {}, error, failed),
                hatch::BBS_UPDATE_OK);
      SCOPED_TRACE("layout " + std::to_string(l) + ", text \"" + text + "\"");
      EXPECT_EQ(readBack(area, LAYOUTS[l], "new.zip"), text);
      // Where every line continues the entry before it, a reader sees the neighbours run
      // into each other whatever is written: only the hatched entry, written last, is whole.
      if (LAYOUTS[l].contChar != ' ' || LAYOUTS[l].contColumn != 0) {
        EXPECT_EQ(readBack(area, LAYOUTS[l], "BEFORE.ZIP"), "before\nits second line");
        EXPECT_EQ(readBack(area, LAYOUTS[l], "AFTER.ZIP"), "after");
        // Replaced where it stood: between its neighbours.
        const std::string list = fdio_test::contents(area + "Files.Bbs");
        EXPECT_LT(list.find("BEFORE.ZIP"), list.find("NEW.ZIP"));
        EXPECT_LT(list.find("NEW.ZIP"), list.find("AFTER.ZIP"));
      }
      EXPECT_EQ(fdio_test::contents(area + "Files.Bbs").find("the old text"), std::string::npos);
    }
  }
}

TEST(FilesBbsUpdate, WithoutContinuationLinesTheLinesAreJoinedByBlanks) {
  const BbsSettings single = layout(1024, '|', -1, nodeconfig::BBS_NO_COLUMNS);
  struct Case {
    const char* text;
    const char* readBack;
  };
  const Case cases[] = {
      {"one\ntwo\nthree", "one two three"},
      {"plain", "plain"},
      {"  leading blanks go", "leading blanks go"},  // a reader skips them after the name
  };
  for (const Case& c : cases) {
    velmo_test::TempTree tree;
    const std::string area = tree.addDirectory("area");
    int error = 0;
    std::string failed;
    const hatch::FilesBbsEntry e = entry("F.ZIP", c.text);
    ASSERT_EQ(hatch::updateFilesBbs(area, single, &e, {}, error, failed), hatch::BBS_UPDATE_OK);
    EXPECT_EQ(readBack(area, single, "F.ZIP"), c.readBack) << c.text;
  }
}

TEST(FilesBbsUpdate, EveryOtherByteOfTheListStays) {
  const BbsSettings nodeLayout = layout(1024, ' ', 13, nodeconfig::BBS_NO_COLUMNS);
  const BbsSettings marker = layout(1024, '|', 13, nodeconfig::BBS_NO_COLUMNS);
  struct Case {
    const char* what;
    BbsSettings layout;
    std::string old;
    const char* name;  // nullptr: only removals
    const char* text;
    std::vector<std::string> removed;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"replaced in place, CR LF kept, its continuation lines gone",
       nodeLayout,
       "-- Area list\r\n\r\nold.zip      old text\r\n             old second\r\nB.ZIP        b\r\n",
       "OLD.ZIP",
       "new\nsecond",
       {},
       "-- Area list\r\n\r\nOLD.ZIP      new\r\n             second\r\nB.ZIP        b\r\n"},
      {"appended after a last line without its line feed",
       nodeLayout,
       "A.ZIP        a",
       "N.ZIP",
       "n",
       {},
       "A.ZIP        a\nN.ZIP        n\n"},
      {"written before a Ctrl-Z, what follows it untouched",
       nodeLayout,
       "A.ZIP        a\n\x1AN.ZIP  hidden\n",
       "N.ZIP",
       "n",
       {},
       "A.ZIP        a\nN.ZIP        n\n\x1AN.ZIP  hidden\n"},
      {"replaced names removed with their lines, a longer name kept",
       marker,
       "OLD.ZIP      old\n             | more\nOLD.ZIP2     other\nX.ZIP        x\n",
       nullptr,
       "",
       {"old.zip", "X.ZIP"},
       "OLD.ZIP2     other\n"},
      {"every line continuing: the entry goes last, removal stops at an entry line",
       layout(1024, ' ', 0, nodeconfig::BBS_NO_COLUMNS),
       "N.ZIP old\n more\nA.ZIP a\n",
       "N.ZIP",
       "n",
       {},
       "A.ZIP a\nN.ZIP n\n"},
      {"a new list", nodeLayout, "", "N.ZIP", "n", {}, "N.ZIP        n\n"},
      {"a last line ended by its carriage return alone gets its line feed",
       nodeLayout,
       "A.ZIP        a\r",
       "N.ZIP",
       "n",
       {},
       "A.ZIP        a\r\nN.ZIP        n\r\n"},
      {"an 8-bit name replaced in place and removed like any other",
       nodeLayout,
       "\xc3\x84RGER.ZIP   old\nA.ZIP        a\n\xc3\x96L.ZIP       \xc3\xb6l\n",
       "\xc3\x84RGER.ZIP",
       "neu",
       {"\xc3\x96L.ZIP"},
       "\xc3\x84RGER.ZIP   neu\nA.ZIP        a\n"},
  };
  for (const Case& c : cases) {
    std::string edited;
    std::optional<hatch::FilesBbsEntry> e;
    if (c.name != nullptr) {
      e = entry(c.name, c.text);
    }
    ASSERT_EQ(hatch::editFilesBbs(c.old, c.layout, e ? &*e : nullptr, c.removed, edited),
              hatch::BBS_UPDATE_OK)
        << c.what;
    EXPECT_EQ(edited, c.expected) << c.what;
  }
}

TEST(FilesBbsUpdate, SizeAndDateColumnsReadAsTheReaderReadsThem) {
  // The date column is the local date: fixed here so that the bytes are known.
  const char* savedTz = std::getenv("TZ");
  const std::string saved = savedTz != nullptr ? savedTz : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  struct Case {
    std::uint16_t flags;
    std::int64_t mtime;
    const char* line;
  };
  const Case cases[] = {
      {0, 791510400, "A.ZIP          123456 01-31-95 text\n"},  // 1995-01-31
      {1, 791510400, "A.ZIP          123456 31-01-95 text\n"},
      {2, 791510400, "A.ZIP          123456 95-01-31 text\n"},
      {3, 791510400, "A.ZIP          123456 950131   text\n"},
      {0, 0, "A.ZIP          123456 01-01-80 text\n"},           // 1970: the column's first day
      {0, 4102444800, "A.ZIP          123456 12-31-79 text\n"},  // 2100: its last day
  };
  for (const Case& c : cases) {
    std::string edited;
    const hatch::FilesBbsEntry e{"A.ZIP", 123456, c.mtime, "text"};
    ASSERT_EQ(hatch::editFilesBbs("", layout(1024, '|', 31, c.flags), &e, {}, edited),
              hatch::BBS_UPDATE_OK);
    EXPECT_EQ(edited, c.line);
    EXPECT_NE(isListDate(edited.substr(22, (c.flags & 3) == 3 ? 6 : 8).c_str(), c.flags & 3), 0);
  }
  if (savedTz != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(FilesBbsUpdate, ANameThatCannotStandInTheListIsRefusedAndNothingChanges) {
  velmo_test::TempTree tree;
  const std::string area = tree.addDirectory("area");
  tree.addFile("area/Files.Bbs", "A.ZIP a\n");
  for (const char* name : {"two words.zip", "tab\there", "-", "ctl\x01.zip", ""}) {
    int error = 0;
    std::string failed;
    const hatch::FilesBbsEntry e = entry(name, "x");
    EXPECT_EQ(hatch::updateFilesBbs(area, layout(1024, '|', 31, 0), &e, {}, error, failed),
              hatch::BBS_UPDATE_UNLISTABLE_NAME)
        << name;
  }
  EXPECT_EQ(fdio_test::contents(area + "Files.Bbs"), "A.ZIP a\n");
}

TEST(FilesBbsUpdate, TheListIsFoundInAnyLetterCaseAndKeepsItsNameAndPermissions) {
  velmo_test::TempTree tree;
  const std::string area = tree.addDirectory("area");
  tree.addFile("area/FILES.BBS", "A.ZIP        a\n", 0640);
  int error = 0;
  std::string failed;
  const BbsSettings s = layout(1024, ' ', 13, nodeconfig::BBS_NO_COLUMNS);
  const hatch::FilesBbsEntry e = entry("N.ZIP", "n");
  ASSERT_EQ(hatch::updateFilesBbs(area, s, &e, {}, error, failed), hatch::BBS_UPDATE_OK);
  EXPECT_EQ(fdio_test::contents(area + "FILES.BBS"), "A.ZIP        a\nN.ZIP        n\n");
  struct stat info {};
  ASSERT_EQ(::stat((area + "FILES.BBS").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_NE(::access((area + "Files.Bbs").c_str(), F_OK), 0);
  // Run again (as after a crash before the journal recorded it): the same list, and
  // nothing else left in the directory.
  ASSERT_EQ(hatch::updateFilesBbs(area, s, &e, {}, error, failed), hatch::BBS_UPDATE_OK);
  EXPECT_EQ(fdio_test::contents(area + "FILES.BBS"), "A.ZIP        a\nN.ZIP        n\n");
  EXPECT_EQ(hatch_test::namesIn(area), std::vector<std::string>{"FILES.BBS"});
}

TEST(FilesBbsUpdate, RunsAtTheSameTimeOnOneAreaLoseNoEntry) {
  velmo_test::TempTree tree;
  const std::string area = tree.addDirectory("area");
  const BbsSettings s = layout(1024, '|', 31, 0);
  constexpr int RUNS = 4;
  constexpr int ENTRIES = 25;
  std::vector<pid_t> children;
  for (int run = 0; run < RUNS; ++run) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < ENTRIES; ++i) {
        const hatch::FilesBbsEntry e =
            entry("R" + std::to_string(run) + "-" + std::to_string(i) + ".ZIP", "text");
        int error = 0;
        std::string failed;
        failures += hatch::updateFilesBbs(area, s, &e, {}, error, failed) != hatch::BBS_UPDATE_OK;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int run = 0; run < RUNS; ++run) {
    for (int i = 0; i < ENTRIES; ++i) {
      const std::string name = "R" + std::to_string(run) + "-" + std::to_string(i) + ".ZIP";
      EXPECT_EQ(readBack(area, s, name), "text") << name;
    }
  }
  EXPECT_EQ(hatch_test::namesIn(area), std::vector<std::string>{"Files.Bbs"});
}

TEST(FilesBbsUpdate, OnlyRemovalsCreateNoList) {
  velmo_test::TempTree tree;
  const std::string area = tree.addDirectory("area");
  int error = 0;
  std::string failed;
  EXPECT_EQ(
      hatch::updateFilesBbs(area, layout(1024, '|', 31, 0), nullptr, {"OLD.ZIP"}, error, failed),
      hatch::BBS_UPDATE_OK);
  EXPECT_NE(::access((area + "Files.Bbs").c_str(), F_OK), 0);
}

TEST(FilesBbsUpdate, AListThatIsNoPlainFileOfItsOwnIsRefusedUntouched) {
  struct Case {
    const char* what;
    int expected;
  };
  const Case cases[] = {{"symbolic link", hatch::BBS_UPDATE_NOT_REGULAR},
                        {"hard link", hatch::BBS_UPDATE_LINKED},
                        {"fifo", hatch::BBS_UPDATE_NOT_REGULAR},
                        {"directory", hatch::BBS_UPDATE_NOT_REGULAR}};
  for (const Case& c : cases) {
    velmo_test::TempTree tree;
    const std::string area = tree.addDirectory("area");
    const std::string elsewhere = tree.addFile("elsewhere", "SECRET stays\n");
    const std::string list = area + "Files.Bbs";
    const std::string what = c.what;
    if (what == "symbolic link") {
      ASSERT_EQ(::symlink(elsewhere.c_str(), list.c_str()), 0);
    } else if (what == "hard link") {
      ASSERT_EQ(::link(elsewhere.c_str(), list.c_str()), 0);
    } else if (what == "fifo") {
      ASSERT_EQ(::mkfifo(list.c_str(), 0644), 0);  // never opened for real: no hang
    } else {
      ASSERT_EQ(::mkdir(list.c_str(), 0755), 0);
    }
    int error = 0;
    std::string failed;
    const hatch::FilesBbsEntry e = entry("N.ZIP", "n");
    EXPECT_EQ(hatch::updateFilesBbs(area, layout(1024, '|', 31, 0), &e, {}, error, failed),
              c.expected)
        << c.what;
    EXPECT_EQ(fdio_test::contents(elsewhere), "SECRET stays\n") << c.what;
    struct stat info {};
    ASSERT_EQ(::lstat(list.c_str(), &info), 0);
    EXPECT_FALSE(S_ISREG(info.st_mode) && what != "hard link") << c.what;
  }
}

}  // namespace
