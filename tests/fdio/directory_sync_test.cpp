// The directory of a path, and the sync of a directory that reports what fails.
#include "fdio/directory_sync.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/common/temp_tree_fixture.h"

namespace {

TEST(DirectoryOf, TheTextUpToTheLastSeparator) {
  const struct {
    const char* path;
    const char* directory;
  } cases[] = {
      {"requests.jsonl", "."},
      {"./requests.jsonl", "."},
      {"/srv/spool/requests", "/srv/spool"},
      {"/requests", "/"},
      {"/", "/"},
      {"spool//requests", "spool"},
      {"/srv/spool/", "/srv"},
      {"a/b", "a"},
      {"", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fdio::directoryOf(c.path), c.directory) << c.path;
  }
}

TEST(SyncDirectory, SyncsADirectoryAndNamesWhatIsNone) {
  velmo_test::TempTree tree;
  const std::string file = tree.addFile("spool", "x");
  EXPECT_EQ(fdio::syncDirectory(tree.path()), 0);
  EXPECT_EQ(fdio::syncDirectoryOf(file), 0);
  EXPECT_EQ(fdio::syncDirectory(file), ENOTDIR);
  EXPECT_EQ(fdio::syncDirectory(tree / "gone"), ENOENT);
  EXPECT_EQ(fdio::syncDirectoryAt(100000), EBADF);
}

}  // namespace
