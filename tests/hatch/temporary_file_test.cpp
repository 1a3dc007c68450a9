// The temporary file beside a target: created exclusively and never through a link, and the
// temporary files of the same target that gone processes left cleared, nothing else.
#include "hatch/temporary_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/common/temp_tree_fixture.h"
#include "tests/fdio/file_contents.h"
#include "tests/hatch/directory_names.h"
#include "tests/hatch/gone_process.h"

namespace {

TEST(TemporaryFile, OnlyTheSameTargetsTemporariesOfGoneProcessesAreCleared) {
  const std::string gone = std::to_string(hatch_test::goneProcess());
  const std::string longTarget(250, 'L');
  struct Case {
    std::string target;
    std::string left;
    bool cleared;
  };
  const std::vector<Case> cases = {
      {"NEW.ZIP", ".NEW.ZIP." + gone + ".hatch-tmp", true},
      {"NEW.ZIP", ".NEW.ZIP." + std::to_string(::getppid()) + ".hatch-tmp", false},  // running
      {"NEW.ZIP", ".NEW.ZIP." + gone + ".hatch-tmpx", false},
      {"NEW.ZIP", ".NEW.ZIP.x" + gone + ".hatch-tmp", false},
      {"NEW.ZIP", ".NEW.ZI." + gone + ".hatch-tmp", false},  // another target's
      {"NEW.ZIP", "NEW.ZIP." + gone + ".hatch-tmp", false},
      {"NEW.ZIP", ".NEW.ZIP.ZIP." + gone + ".hatch-tmp", false},
      // A long target's name is cut so that the whole is 255 characters.
      {longTarget,
       "." + longTarget.substr(0, 255 - 1 - 1 - gone.size() - 10) + "." + gone + ".hatch-tmp",
       true},
  };
  for (const Case& c : cases) {
    velmo_test::TempTree tree;
    const std::string directory = tree.addDirectory("d");
    tree.addFile("d/" + c.left, "half");
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    fdio::UniqueFd fd;
    std::string name;
    ASSERT_EQ(hatch::createTemporary(dirFd, c.target, 0644, fd, name), 0) << c.left;
    EXPECT_EQ(hatch::finishTemporary(fd, "new"), 0);
    ::close(dirFd);
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(fdio_test::contents(directory + name), "new");
    std::vector<std::string> names = hatch_test::namesIn(directory);
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {name};
    if (!c.cleared) {
      expected.push_back(c.left);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << c.left;
  }
}

TEST(TemporaryFile, ALinkUnderOurOwnNameIsRemovedNotFollowed) {
  velmo_test::TempTree tree;
  const std::string directory = tree.addDirectory("d");
  const std::string target = tree.addFile("elsewhere", "stays");
  const std::string ours = hatch::temporaryName("NEW.ZIP");
  ASSERT_EQ(::symlink(target.c_str(), (directory + ours).c_str()), 0);
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirFd, 0);
  fdio::UniqueFd fd;
  std::string name;
  ASSERT_EQ(hatch::createTemporary(dirFd, "NEW.ZIP", 0644, fd, name), 0);
  EXPECT_EQ(hatch::finishTemporary(fd, "new"), 0);
  ::close(dirFd);
  EXPECT_EQ(name, ours);
  EXPECT_EQ(fdio_test::contents(target), "stays");
  struct stat info {};
  ASSERT_EQ(::lstat((directory + name).c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

}  // namespace
