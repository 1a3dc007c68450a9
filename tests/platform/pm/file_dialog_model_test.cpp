// The file dialog's model on a real temporary tree: start places, listing and filtering,
// what a typed name means, and directory moves.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/pm/file_dialog_model.h"
#include "tests/common/temp_tree_fixture.h"
#include "tests/platform/pm/added_records_fixture.h"

using pm::detail::FileDialogModel;
using testing::ElementsAre;

namespace {

TEST(FileDialogPath, NormalisesAgainstBase) {
  struct Case {
    const char* base;
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/home/op", "files", "/home/op/files"},
      {"/home/op", "/srv/area/", "/srv/area"},
      {"/home/op", "", "/home/op"},
      {"/home/op", "..", "/home"},
      {"/home/op", "../../../..", "/"},
      {"/", "a//b/./c/../d", "/a/b/d"},
      {"/x", "/", "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pm::detail::normalisePath(c.base, c.path), c.expected) << c.base << " + " << c.path;
  }
  EXPECT_EQ(pm::detail::parentDirectory("/srv/area/"), "/srv/");
  EXPECT_EQ(pm::detail::parentDirectory("/"), "/");
  EXPECT_EQ(pm::detail::lastComponent("/srv/area/"), "area");
  EXPECT_EQ(pm::detail::lastComponent("/"), "");
}

class FileDialogModelTest : public testing::Test {
 protected:
  void SetUp() override {
    tree.addFile("area/b.zip");
    tree.addFile("area/A.ZIP");
    tree.addFile("area/c.txt");
    tree.addFile("area/.hidden.zip");
    tree.addDirectory("area/sub");
    tree.addDirectory("area/Zeta");
    tree.addDirectory("area/.git");
    tree.addFile("area/sub/inner.zip");
    ASSERT_EQ(mkfifo(tree.path("area/pipe.zip").c_str(), 0600), 0);
    ASSERT_EQ(symlink(tree.path("area/sub").c_str(), tree.path("area/linked").c_str()), 0);
    ASSERT_EQ(symlink(tree.path("area/b.zip").c_str(), tree.path("area/alias.zip").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent/x", tree.path("area/dangling.zip").c_str()), 0);
    tree.addFile("FILES.BBS");
    tree.addFile("files.lst");
    tree.addFile("other.zip");
  }

  std::string area() const { return tree.path("area") + "/"; }

  velmo_test::TempTree tree;
  FileDialogModel model;
};

TEST_F(FileDialogModelTest, StartPlacesFromTheInitialPath) {
  struct Case {
    std::string fullFile;
    std::string directory;
    std::string pattern;
  };
  const std::string root = tree.path() + "/";
  const Case cases[] = {
      {"*", root, "*"},
      {"", root, "*"},
      {area() + "*.zip", area(), "*.zip"},
      {area(), area(), "*"},
      {"area/*", area(), "*"},
      {"area/", area(), "*"},
      {tree.path("area"), area(), "*"},
      {root + "FILES*", root, "FILES*"},
      {root + "missing/deeper/*.zip", root, "*.zip"},
      {root + "area/./sub/..//*.txt", area(), "*.txt"},
  };
  for (const Case& c : cases) {
    model.start(c.fullFile, tree.path());
    EXPECT_EQ(model.directory(), c.directory) << "start " << c.fullFile;
    EXPECT_EQ(model.pattern(), c.pattern) << "start " << c.fullFile;
  }
}

TEST_F(FileDialogModelTest, ListsDirectoriesAndMatchingFilesByName) {
  model.start(area() + "*.zip", "/");
  // Links count as what they point to; FIFOs, dangling links and hidden names are left out.
  EXPECT_THAT(model.directories(), ElementsAre("..", "linked", "sub", "Zeta"));
  EXPECT_THAT(model.files(), ElementsAre("A.ZIP", "alias.zip", "b.zip"));

  model.setPattern("*");
  EXPECT_THAT(model.files(), ElementsAre("A.ZIP", "alias.zip", "b.zip", "c.txt"));
  model.setPattern(".*");
  EXPECT_THAT(model.files(), ElementsAre(".hidden.zip"));
  model.setPattern("*.none");
  EXPECT_TRUE(model.files().empty());
  EXPECT_EQ(model.directories().size(), 4u);  // the filter never hides directories
}

TEST_F(FileDialogModelTest, RootHasNoParentEntry) {
  model.start("/", "/");
  EXPECT_EQ(model.directory(), "/");
  ASSERT_FALSE(model.directories().empty());
  EXPECT_NE(model.directories().front(), "..");
  EXPECT_EQ(model.directoryIndex(".."), -1);
}

TEST_F(FileDialogModelTest, TypedEntryMeanings) {
  struct Case {
    std::string typed;
    FileDialogModel::Result result;
    std::string directory;  // after the entry
    std::string pattern;
    std::string confirmed;  // the full path, for CONFIRMED
  };
  const Case cases[] = {
      {"b.zip", FileDialogModel::CONFIRMED, area(), "*", area() + "b.zip"},
      {"sub/inner.zip", FileDialogModel::CONFIRMED, area(), "*", area() + "sub/inner.zip"},
      {tree.path("other.zip"), FileDialogModel::CONFIRMED, area(), "*", tree.path("other.zip")},
      {"../other.zip", FileDialogModel::CONFIRMED, area(), "*", tree.path("other.zip")},
      {"sub", FileDialogModel::OK, area() + "sub/", "*", ""},
      {"sub/", FileDialogModel::OK, area() + "sub/", "*", ""},
      {"..", FileDialogModel::OK, tree.path() + "/", "*", ""},
      {"*.txt", FileDialogModel::OK, area(), "*.txt", ""},
      {"sub/*.zip", FileDialogModel::OK, area() + "sub/", "*.zip", ""},
      {"../FILES.???", FileDialogModel::OK, tree.path() + "/", "FILES.???", ""},
      {"missing.zip", FileDialogModel::NOT_FOUND, area(), "*", ""},
      {"nowhere/*.zip", FileDialogModel::NOT_FOUND, area(), "*", ""},
      {"pipe.zip", FileDialogModel::NOT_A_FILE, area(), "*", ""},
      {"dangling.zip", FileDialogModel::NOT_FOUND, area(), "*", ""},
      {"", FileDialogModel::EMPTY, area(), "*", ""},
  };
  for (const Case& c : cases) {
    model.start(area(), "/");
    // A pattern is a change of place even where its directory turns out to be missing.
    const bool moves = c.result == FileDialogModel::OK || c.typed == "nowhere/*.zip";
    EXPECT_EQ(model.changesPlace(c.typed), moves) << "typed " << c.typed;
    const FileDialogModel::Result result = model.enterText(c.typed);
    EXPECT_EQ(result, c.result) << "typed " << c.typed;
    EXPECT_EQ(model.directory(), c.directory) << "typed " << c.typed;
    EXPECT_EQ(model.pattern(), c.pattern) << "typed " << c.typed;
    if (c.result == FileDialogModel::CONFIRMED) {
      EXPECT_THAT(model.confirmed(), ElementsAre(c.confirmed)) << "typed " << c.typed;
    }
  }
}

TEST_F(FileDialogModelTest, FilterChangeKeepsTheListingWithoutRereading) {
  model.start(area() + "*.zip", "/");
  tree.addFile("area/late.zip");  // appears only when the directory is read again
  EXPECT_EQ(model.enterText("*.ZIP"), FileDialogModel::OK);
  EXPECT_EQ(model.fileIndex("late.zip"), -1);
  EXPECT_EQ(model.enterText("."), FileDialogModel::OK);
  EXPECT_NE(model.fileIndex("late.zip"), -1);
}

TEST_F(FileDialogModelTest, DirectoryMovesAndTheNameLeft) {
  model.start(area(), "/");
  EXPECT_EQ(model.enterDirectory("sub"), FileDialogModel::OK);
  EXPECT_EQ(model.directory(), area() + "sub/");
  EXPECT_THAT(model.files(), ElementsAre("inner.zip"));

  std::string left;
  EXPECT_EQ(model.goUp(&left), FileDialogModel::OK);
  EXPECT_EQ(model.directory(), area());
  EXPECT_EQ(left, "sub");
  EXPECT_EQ(model.directoryIndex(left), 2);

  EXPECT_EQ(model.enterDirectory(".."), FileDialogModel::OK);
  EXPECT_EQ(model.directory(), tree.path() + "/");
  EXPECT_EQ(model.enterDirectory("no-such"), FileDialogModel::NOT_FOUND);
  EXPECT_EQ(model.directory(), tree.path() + "/");

  model.start("/", "/");
  EXPECT_EQ(model.goUp(&left), FileDialogModel::OK);
  EXPECT_EQ(model.directory(), "/");
  EXPECT_EQ(left, "");
}

TEST_F(FileDialogModelTest, ConfirmedNamesAreFullPathsInOrder) {
  model.start(area(), "/");
  EXPECT_EQ(model.confirmNames({"c.txt", "A.ZIP"}), FileDialogModel::CONFIRMED);
  EXPECT_THAT(model.confirmed(), ElementsAre(area() + "c.txt", area() + "A.ZIP"));
  EXPECT_EQ(model.confirmNames({}), FileDialogModel::EMPTY);
}

TEST_F(FileDialogModelTest, PathsLongerThanThePathBufferAreRefused) {
  // Two long components give a full path over 259 characters; cutting it would hand back
  // the name of a different file.
  const std::string deep = "area/" + std::string(150, 'd');
  const std::string name(120, 'f');
  tree.addFile(deep + "/" + name);
  model.start(tree.path(deep) + "/", "/");
  ASSERT_EQ(model.fileIndex(name), 0);
  EXPECT_EQ(model.enterText(name), FileDialogModel::TOO_LONG);
  EXPECT_EQ(model.confirmNames({name}), FileDialogModel::TOO_LONG);
}

TEST_F(FileDialogModelTest, APathOfExactly259CharactersIsAccepted) {
  const std::size_t room = FileDialogModel::MAX_PATH_LENGTH - tree.path().size() - 1;
  const std::string fits(room, 'x');
  const std::string over(room + 1, 'y');
  tree.addFile(fits);
  tree.addFile(over);
  model.start(tree.path() + "/", "/");
  ASSERT_EQ(model.enterText(fits), FileDialogModel::CONFIRMED);
  ASSERT_EQ(model.confirmed().size(), 1u);
  EXPECT_EQ(model.confirmed()[0].size(), 259u);
  EXPECT_EQ(model.confirmNames({fits}), FileDialogModel::CONFIRMED);
  EXPECT_EQ(model.enterText(over), FileDialogModel::TOO_LONG);
  EXPECT_EQ(model.confirmNames({fits, over}), FileDialogModel::TOO_LONG);
}

TEST_F(FileDialogModelTest, UnreadableDirectoryIsRefusedAndNothingChanges) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "permission bits do not stop the superuser";
  }
  tree.addDirectory("area/locked");
  ASSERT_EQ(chmod(tree.path("area/locked").c_str(), 0), 0);
  model.start(area(), "/");
  EXPECT_EQ(model.enterDirectory("locked"), FileDialogModel::UNREADABLE);
  EXPECT_EQ(model.directory(), area());
  model.start(tree.path("area/locked") + "/*", "/");
  EXPECT_EQ(model.directory(), area());  // the nearest readable ancestor
}

// The tree is removed under the dialog: going up from the shown directory reaches the
// nearest directory that still exists, whichever way the operator asks for the parent, and
// names the directory it came from there.
TEST_F(FileDialogModelTest, GoingUpFromARemovedDirectoryClimbsToTheNearestThatExists) {
  struct Case {
    const char* removed;  // under area/, removed with everything below it
    const char* reached;  // under the tree
    const char* left;
  };
  const Case cases[] = {
      {"one/two/three", "area/one/two/", "three"},
      {"one", "area/", "one"},
  };
  using Climb = std::function<FileDialogModel::Result(FileDialogModel&, std::string*)>;
  const std::pair<const char*, Climb> ways[] = {
      {"goUp", [](FileDialogModel& m, std::string* left) { return m.goUp(left); }},
      {"the listed ..", [](FileDialogModel& m, std::string*) { return m.enterDirectory(".."); }},
      {"typed ..", [](FileDialogModel& m, std::string*) { return m.enterText(".."); }},
  };
  for (const Case& c : cases) {
    for (const auto& [way, climb] : ways) {
      SCOPED_TRACE(std::string(c.removed) + " by " + way);
      tree.addFile("area/one/two/three/four/deep.zip");
      model.start(area() + "one/two/three/four/*", "/");
      ASSERT_EQ(model.directory(), area() + "one/two/three/four/");
      std::filesystem::remove_all(area() + c.removed);
      EXPECT_TRUE(model.changesPlace(".."));
      std::string left = "unset";
      EXPECT_EQ(climb(model, &left), FileDialogModel::OK);
      EXPECT_EQ(model.directory(), tree.path(c.reached));
      if (std::string(way) == "goUp") {
        EXPECT_EQ(left, c.left);
      }
      EXPECT_EQ(model.directoryIndex(c.left), -1) << "the removed one is not listed";
      std::filesystem::remove_all(area() + "one");
    }
  }
}

// The lists are read once; a listed file may have gone or changed its kind when it is
// confirmed. Each name is looked at again, and the refusal names the one refused.
TEST_F(FileDialogModelTest, ListedFilesAreCheckedAgainWhenConfirmed) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> change;
    FileDialogModel::Result result;
  };
  const Case cases[] = {
      {"unchanged", [](const std::string&) {}, FileDialogModel::CONFIRMED},
      {"deleted", [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()), 0); },
       FileDialogModel::NOT_FOUND},
      {"now a directory",
       [](const std::string& p) {
         ASSERT_EQ(unlink(p.c_str()), 0);
         ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
       },
       FileDialogModel::NOT_A_FILE},
      {"now a FIFO",
       [](const std::string& p) {
         ASSERT_EQ(unlink(p.c_str()), 0);
         ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
       },
       FileDialogModel::NOT_A_FILE},
      {"now a loop of links",
       [](const std::string& p) {
         ASSERT_EQ(unlink(p.c_str()), 0);
         ASSERT_EQ(symlink(p.c_str(), p.c_str()), 0);
       },
       FileDialogModel::LINK_LOOP},
      {"now a link to a file",
       [this](const std::string& p) {
         ASSERT_EQ(unlink(p.c_str()), 0);
         ASSERT_EQ(symlink(tree.path("other.zip").c_str(), p.c_str()), 0);
       },
       FileDialogModel::CONFIRMED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string changed = tree.path("stale/c.zip");
    std::filesystem::remove_all(tree.path("stale"));
    tree.addFile("stale/a.zip");
    tree.addFile("stale/c.zip");
    model.start(tree.path("stale") + "/*", "/");
    ASSERT_THAT(model.files(), ElementsAre("a.zip", "c.zip"));
    c.change(changed);
    EXPECT_EQ(model.confirmNames({"a.zip", "c.zip"}), c.result);
    if (c.result == FileDialogModel::CONFIRMED) {
      EXPECT_THAT(model.confirmed(), ElementsAre(tree.path("stale/a.zip"), changed));
    } else {
      EXPECT_EQ(model.refused(), "c.zip");
    }
  }
}

// A loop of symbolic links and a name over the system's limit are told apart from a name
// that does not exist, wherever they are met.
TEST_F(FileDialogModelTest, LoopsAndOverlongNamesHaveResultsOfTheirOwn) {
  ASSERT_EQ(symlink(tree.path("area/loop").c_str(), tree.path("area/loop").c_str()), 0);
  ASSERT_EQ(symlink(tree.path("area/ping").c_str(), tree.path("area/pong").c_str()), 0);
  ASSERT_EQ(symlink(tree.path("area/pong").c_str(), tree.path("area/ping").c_str()), 0);
  std::string deep;
  while (deep.size() < 5000) {
    deep += "d/";
  }
  struct Case {
    std::string typed;
    FileDialogModel::Result result;
  };
  const Case cases[] = {
      {"loop", FileDialogModel::LINK_LOOP},
      {"ping", FileDialogModel::LINK_LOOP},
      {"loop/inner.zip", FileDialogModel::LINK_LOOP},
      {"loop/*.zip", FileDialogModel::LINK_LOOP},
      {std::string(256, 'n'), FileDialogModel::NAME_TOO_LONG},  // one name over its limit
      {std::string(256, 'n') + "/*", FileDialogModel::NAME_TOO_LONG},
      {deep + "x.zip", FileDialogModel::NAME_TOO_LONG},  // the whole path over it
      {std::string(255, 'n'), FileDialogModel::NOT_FOUND},
      {"dangling.zip", FileDialogModel::NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.substr(0, 40));
    model.start(area(), "/");
    EXPECT_EQ(model.enterText(c.typed), c.result);
    EXPECT_EQ(model.directory(), area()) << "nothing changes";
  }
  model.start(area(), "/");
  EXPECT_EQ(model.enterDirectory("loop"), FileDialogModel::LINK_LOOP);
}

// A name over the system's limit (a FUSE mount lists names of up to 1024 bytes) costs the
// directory nothing: the rest is listed, the start stays there instead of giving way to the
// parent, and picking or entering the over-long entry is refused as too long for the system.
// An entry of unknown type with such a name cannot be looked up, and is passed over.
TEST_F(FileDialogModelTest, AnOverlongNameIsListedAndRefusedWhenPicked) {
  const std::string longFile(300, 'f');
  const std::string longDirectory = std::string(1024, 'd');
  const std::string unknown = std::string(400, 'u');
  const velmo_test::AddedRecords added(
      tree.path("area"), {{longFile, DT_REG}, {longDirectory, DT_DIR}, {unknown, DT_UNKNOWN}});
  model.start(area() + "*", "/");
  ASSERT_EQ(model.directory(), area()) << "the directory was not readable";
  EXPECT_THAT(model.files(), testing::Contains(std::string_view(longFile)));
  EXPECT_THAT(model.files(), testing::Contains(std::string_view("b.zip")));
  EXPECT_THAT(model.directories(), testing::Contains(std::string_view(longDirectory)));
  EXPECT_THAT(model.directories(), testing::Contains(std::string_view("sub")));
  EXPECT_EQ(model.fileIndex(unknown), -1);
  EXPECT_EQ(model.directoryIndex(unknown), -1);

  EXPECT_EQ(model.confirmNames({"b.zip", longFile}), FileDialogModel::NAME_TOO_LONG);
  EXPECT_EQ(model.refused(), longFile);
  EXPECT_EQ(model.enterDirectory(longDirectory), FileDialogModel::NAME_TOO_LONG);
  EXPECT_EQ(model.directory(), area()) << "nothing changes";
  EXPECT_EQ(model.confirmNames({"b.zip"}), FileDialogModel::CONFIRMED);
}

// Letter case ignored first ("_" before the letters, where bytes alone put it after the
// capitals), then bytes, so that names that differ only in case keep one order.
TEST_F(FileDialogModelTest, NamesSortByLetterCaseIgnoredThenByBytes) {
  for (const char* name : {"readme", "ReadMe.txt", "_x", "README", "readme.TXT", "Read", "b"}) {
    tree.addFile(std::string("cases/") + name);
  }
  model.start(tree.path("cases") + "/*", "/");
  EXPECT_THAT(model.files(),
              ElementsAre("_x", "b", "Read", "README", "readme", "ReadMe.txt", "readme.TXT"));
}

TEST_F(FileDialogModelTest, ThousandsOfFilesSortedAndFiltered) {
  for (int i = 4999; i >= 0; --i) {
    tree.addFile("many/f" + std::to_string(100000 + i) + (i % 2 == 0 ? ".zip" : ".txt"));
  }
  model.start(tree.path("many") + "/*.zip", "/");
  ASSERT_EQ(model.files().size(), 2500u);
  EXPECT_EQ(model.files().front(), "f100000.zip");
  EXPECT_EQ(model.files().back(), "f104998.zip");
  EXPECT_TRUE(std::is_sorted(model.files().begin(), model.files().end()));
  model.setPattern("*");
  EXPECT_EQ(model.files().size(), 5000u);
}

// The order of names by its definition: letter case ignored (A-Z as a-z, every other byte
// itself), a name that is the start of another first, then by bytes.
bool definedOrder(const std::string& a, const std::string& b) {
  const auto fold = [](const std::string& s) {
    std::string folded = s;
    for (char& c : folded) {
      if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
      }
    }
    return folded;
  };
  const std::string fa = fold(a);
  const std::string fb = fold(b);
  return fa != fb ? fa < fb : a < b;
}

// Names made to meet at every place the sort decides: the first 8 bytes alike in both cases,
// names that are the start of others, bytes above 127, letters beside "_" and "[" (which lie
// between the capitals and the small letters), and the longest name the system allows.
TEST_F(FileDialogModelTest, ListingsSortAsTheOrderDefinesOverManyNames) {
  std::vector<std::string> names;
  const char* stems[] = {
      "NODEDIFF",          "nodediff",          "NodeDiff", "node", "NODE_", "node[", "nodeZ",
      "\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", "a",        "A",    "_",     "~x"};
  const char* tails[] = {"", ".A01", ".a01", ".001", ".0010", "_x", "\xe2\x82\xac", "Z"};
  for (const char* stem : stems) {
    for (const char* tail : tails) {
      names.push_back(std::string(stem) + tail);
    }
  }
  names.push_back(std::string(255, 'N'));
  names.push_back(std::string(254, 'n') + "o");
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) {
    tree.addFile("order/" + name);
  }
  tree.addDirectory("order/Node.d");
  tree.addDirectory("order/node.D");
  model.start(tree.path("order") + "/*", "/");
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end(), definedOrder);
  EXPECT_EQ(std::vector<std::string>(model.files().begin(), model.files().end()), expected);
  EXPECT_THAT(model.directories(), ElementsAre("..", "Node.d", "node.D"));
}

// A directory whose records fill the read buffer several times over: every entry listed
// once, in order, the longest names whole, links taken as what they lead to wherever they
// fall in the reading.
TEST_F(FileDialogModelTest, ADirectoryLargerThanOneReadIsListedWhole) {
  std::vector<std::string> files;
  for (int i = 0; i < 2500; ++i) {
    // 120-byte names: some 360 KiB of records, more than one read takes.
    std::string name = "f" + std::to_string(10000 + i);
    name += std::string(120 - name.size() - 4, i % 2 == 0 ? 'x' : 'y') + ".zip";
    files.push_back(name);
    tree.addFile("big/" + name);
  }
  const std::string longest(255, 'z');
  tree.addFile("big/" + longest);
  files.push_back(longest);
  tree.addDirectory("big/" + std::string(255, 'd'));
  ASSERT_EQ(symlink(tree.path("area").c_str(), tree.path("big/link-to-dir").c_str()), 0);
  ASSERT_EQ(symlink(tree.path("other.zip").c_str(), tree.path("big/link-to-file").c_str()), 0);
  ASSERT_EQ(mkfifo(tree.path("big/pipe").c_str(), 0600), 0);
  files.emplace_back("link-to-file");
  std::sort(files.begin(), files.end(), definedOrder);

  model.start(tree.path("big") + "/*", "/");
  EXPECT_EQ(std::vector<std::string>(model.files().begin(), model.files().end()), files);
  EXPECT_THAT(model.directories(), ElementsAre("..", std::string(255, 'd'), "link-to-dir"));
  model.setPattern("*Y.ZIP");
  EXPECT_EQ(model.files().size(), 1250u);
}

}  // namespace
