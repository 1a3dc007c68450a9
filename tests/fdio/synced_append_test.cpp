// syncedAppend puts a record whole at the end of the file or leaves the file as it was, and
// names the step that failed.
#include "fdio/synced_append.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/common/temp_tree_fixture.h"
#include "tests/fdio/file_contents.h"

namespace {

using fdio_test::contents;

TEST(SyncedAppend, RecordsGoToTheEndWhateverTheOffset) {
  velmo_test::TempTree tree;
  const std::string path = tree.addFile("spool", "first\n");
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::lseek(fd, 0, SEEK_SET);
  const std::string record = "second line\n";
  const fdio::AppendResult r = fdio::syncedAppend(fd, record.data(), record.size());
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.written, record.size());
  EXPECT_EQ(contents(path), "first\nsecond line\n");
  ::close(fd);
}

TEST(SyncedAppend, ADescriptorItCannotAppendToIsRefusedBeforeAnyWrite) {
  velmo_test::TempTree tree;
  const std::string path = tree.addFile("spool", "kept\n");
  const int notAppending = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  ::fcntl(p[1], F_SETFL, O_APPEND);
  const struct {
    const char* what;
    int fd;
    int error;
  } cases[] = {
      {"a file opened without O_APPEND", notAppending, EINVAL},
      {"a pipe", p[1], EINVAL},
      {"a closed descriptor", 100000, EBADF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fdio::AppendResult r = fdio::syncedAppend(c.fd, "x\n", 2);
    EXPECT_EQ(r.failed, fdio::AppendStep::Examine);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.written, 0U);
  }
  EXPECT_EQ(contents(path), "kept\n");
  ::close(notAppending);
  ::close(p[0]);
  ::close(p[1]);
}

// A file size limit that the record crosses: the first part is written, the rest fails with
// EFBIG, and the part that went out is taken back. Run in a child: the limit is per process.
TEST(SyncedAppend, AFailedWriteLeavesNoPartOfTheRecord) {
  velmo_test::TempTree tree;
  const std::string path = tree.addFile("spool", "0123456789\n");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{20, 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const std::string record(30, 'r');
    const fdio::AppendResult r = fdio::syncedAppend(fd, record.data(), record.size());
    const bool as_expected = r.failed == fdio::AppendStep::Write && r.error == EFBIG &&
                             r.written == 9 && r.cutBackError == 0;
    ::_exit(as_expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(contents(path), "0123456789\n");
}

TEST(SyncedAppend, StepsHaveNamesForMessages) {
  EXPECT_STREQ(fdio::appendStepName(fdio::AppendStep::Write), "writing");
  EXPECT_STREQ(fdio::appendStepName(fdio::AppendStep::Sync), "syncing");
  EXPECT_STREQ(fdio::appendStepName(fdio::AppendStep::Examine), "examining");
}

}  // namespace
