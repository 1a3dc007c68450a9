// The guarded open in a directory other accounts may write: every thing another account can
// plant under the name is refused with a message naming it, nothing is written through it,
// nothing blocks; a new file is created 0600 and never through a name planted meanwhile.
#include "fdio/guarded_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/common/file_fixture.h"
#include "tests/common/temp_tree_fixture.h"
#include "tests/fdio/file_contents.h"

namespace {

using fdio_test::contents;

using fdio::Creation;
using fdio::Guarded;

constexpr uid_t OTHER_UID = 4321;

bool makeSocket(const std::string& path) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return ok;
}

TEST(GuardedOpen, WhatAnotherAccountPlantsIsRefusedAndNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting a file of another user needs root";
  velmo_test::TempTree tree;
  // The file a planted name leads to: it must come out of every case untouched.
  const std::string secret = tree.addFile("root-only", "secret\n", 0600);
  const std::string own = tree.addFile("own", "own\n", 0600);
  enum class Plant { SymlinkToFile, DanglingSymlink, Fifo, Socket, Directory, Foreign, HardLink };
  const struct {
    const char* what;
    Plant plant;
    const char* says;
  } cases[] = {
      {"a symbolic link to a root-only file", Plant::SymlinkToFile, "is a symbolic link"},
      {"a dangling symbolic link", Plant::DanglingSymlink, "is a symbolic link"},
      {"a FIFO (an open for writing would block)", Plant::Fifo, "is a FIFO"},
      {"a socket", Plant::Socket, "is a socket"},
      {"a directory", Plant::Directory, "is a directory"},
      {"a file of another account", Plant::Foreign,
       "is owned by uid 4321, not by the user running this or root"},
      {"a hard link to one's own file", Plant::HardLink, "has 2 hard links"},
  };
  for (const Creation creation : {Creation::Never, Creation::IfMissing}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string name = tree / "requests.jsonl";
      switch (c.plant) {
        case Plant::SymlinkToFile:
          ASSERT_EQ(::symlink(secret.c_str(), name.c_str()), 0);
          break;
        case Plant::DanglingSymlink:
          ASSERT_EQ(::symlink((tree / "nowhere").c_str(), name.c_str()), 0);
          break;
        case Plant::Fifo:
          ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
          break;
        case Plant::Socket:
          ASSERT_TRUE(makeSocket(name));
          break;
        case Plant::Directory:
          ASSERT_EQ(::mkdir(name.c_str(), 0777), 0);
          break;
        case Plant::Foreign:
          tree.addFile("requests.jsonl", "planted\n", 0666);
          ASSERT_EQ(::chown(name.c_str(), OTHER_UID, OTHER_UID), 0);
          break;
        case Plant::HardLink:
          ASSERT_EQ(::link(own.c_str(), name.c_str()), 0);
          break;
      }
      fdio::GuardedFile f = fdio::openGuarded(name, O_WRONLY | O_APPEND, creation);
      EXPECT_EQ(f.outcome, Guarded::Refused);
      EXPECT_FALSE(f.fd);
      EXPECT_EQ(f.message, "refusing " + name + ": it " + c.says);
      EXPECT_EQ(contents(secret), "secret\n");
      EXPECT_EQ(contents(own), "own\n");
      EXPECT_NE(::access((tree / "nowhere").c_str(), F_OK), 0);  // nothing made through it
      if (c.plant == Plant::Directory) {
        ASSERT_EQ(::rmdir(name.c_str()), 0);
      } else {
        ASSERT_EQ(::unlink(name.c_str()), 0);
      }
    }
  }
}

TEST(GuardedOpen, ADeviceIsRefusedWithoutBeingOpened) {
  velmo_test::TempTree tree;
  const std::string name = tree / "spool";
  // /dev/null's numbers; a file system mounted nodev would refuse an open anyway, the look
  // before it must refuse first.
  if (::mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  }
  const fdio::GuardedFile f = fdio::openGuarded(name, O_WRONLY, Creation::IfMissing);
  EXPECT_EQ(f.outcome, Guarded::Refused);
  EXPECT_EQ(f.message, "refusing " + name + ": it is a character device");
}

TEST(GuardedOpen, ANewFileIsCreated0600AndAnOwnFileOpenedBlocking) {
  velmo_test::TempTree tree;
  const mode_t oldMask = ::umask(022);
  const std::string name = tree / "requests.jsonl";
  fdio::GuardedFile made = fdio::openGuarded(name, O_WRONLY | O_APPEND, Creation::IfMissing);
  ::umask(oldMask);
  ASSERT_EQ(made.outcome, Guarded::Created) << made.message;
  struct stat info {};
  ASSERT_EQ(::fstat(made.fd.get(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600U);
  ASSERT_EQ(::write(made.fd.get(), "one\n", 4), 4);
  EXPECT_EQ(made.fd.close(), 0);

  fdio::GuardedFile again = fdio::openGuarded(name, O_WRONLY | O_APPEND, Creation::IfMissing);
  ASSERT_EQ(again.outcome, Guarded::Opened) << again.message;
  const int flags = ::fcntl(again.fd.get(), F_GETFL);
  EXPECT_EQ(flags & O_NONBLOCK, 0);
  EXPECT_NE(flags & O_APPEND, 0);
  EXPECT_NE(::fcntl(again.fd.get(), F_GETFD) & FD_CLOEXEC, 0);
  ASSERT_EQ(::write(again.fd.get(), "two\n", 4), 4);
  EXPECT_EQ(contents(name), "one\ntwo\n");
}

TEST(GuardedOpen, CreationRulesAndRefusedFlags) {
  velmo_test::TempTree tree;
  const std::string existing = tree.addFile("work", "w\n", 0600);
  const struct {
    const char* what;
    std::string path;
    int access;
    Creation creation;
    Guarded outcome;
    int error;
  } cases[] = {
      {"a missing file that must exist", tree / "missing", O_RDONLY, Creation::Never,
       Guarded::Missing, ENOENT},
      {"an existing file that must be new", existing, O_WRONLY, Creation::New, Guarded::Failed,
       EEXIST},
      {"O_TRUNC before the checks", existing, O_WRONLY | O_TRUNC, Creation::Never, Guarded::Failed,
       EINVAL},
      {"O_CREAT given by the caller", existing, O_WRONLY | O_CREAT, Creation::IfMissing,
       Guarded::Failed, EINVAL},
      {"a directory on the way that does not exist", tree / "no/such", O_RDONLY,
       Creation::IfMissing, Guarded::Failed, ENOENT},
      {"an existing file to read", existing, O_RDONLY, Creation::Never, Guarded::Opened, 0},
      {"a new file", tree / "fresh", O_RDWR, Creation::New, Guarded::Created, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fdio::GuardedFile f = fdio::openGuarded(c.path, c.access, c.creation);
    EXPECT_EQ(f.outcome, c.outcome) << f.message;
    EXPECT_EQ(f.error, c.error);
    EXPECT_EQ(static_cast<bool>(f.fd), f.ok());
    if (!f.ok()) {
      EXPECT_NE(f.message.find(c.path), std::string::npos) << f.message;
    }
  }
  EXPECT_EQ(contents(existing), "w\n");
}

TEST(GuardedOpen, RelativeToADirectoryDescriptorNamesTheShownPath) {
  velmo_test::TempTree tree;
  tree.addDirectory("spool");
  const int dir = ::open((tree / "spool").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  ASSERT_EQ(::symlink("/etc/passwd", (tree / "spool/requests.jsonl.failed").c_str()), 0);
  const fdio::GuardedFile planted = fdio::openGuardedAt(
      dir, "requests.jsonl.failed", "SPOOL.failed", O_WRONLY | O_APPEND, Creation::IfMissing);
  EXPECT_EQ(planted.outcome, Guarded::Refused);
  EXPECT_EQ(planted.message, "refusing SPOOL.failed: it is a symbolic link");
  const fdio::GuardedFile made =
      fdio::openGuardedAt(dir, "requests.jsonl.1", "work file", O_RDWR, Creation::New);
  EXPECT_EQ(made.outcome, Guarded::Created) << made.message;
  EXPECT_EQ(fdio::whatIsWrong(made.fd.get()), "");
  ::close(dir);
}

TEST(IsNamedBy, TheNameAsItStandsNowWithoutFollowingALink) {
  velmo_test::TempTree tree;
  const std::string spool = tree.addFile("spool", "x\n");
  enum class Then { Kept, RenamedAway, ReplacedByALinkToIt, Removed, ReplacedByAnother };
  const struct {
    const char* what;
    Then then;
    int answer;
  } cases[] = {
      {"the name kept", Then::Kept, 1},
      {"renamed away", Then::RenamedAway, 0},
      {"a link to the file in its place", Then::ReplacedByALinkToIt, 0},
      {"removed", Then::Removed, 0},
      {"another file in its place", Then::ReplacedByAnother, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tree.addFile("spool", "x\n");
    const int fd = ::open(spool.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    switch (c.then) {
      case Then::Kept:
        break;
      case Then::RenamedAway:
        ASSERT_EQ(::rename(spool.c_str(), (tree / "taken").c_str()), 0);
        break;
      case Then::ReplacedByALinkToIt:
        ASSERT_EQ(::rename(spool.c_str(), (tree / "taken").c_str()), 0);
        ASSERT_EQ(::symlink((tree / "taken").c_str(), spool.c_str()), 0);
        break;
      case Then::Removed:
        ASSERT_EQ(::unlink(spool.c_str()), 0);
        break;
      case Then::ReplacedByAnother:
        ASSERT_EQ(::unlink(spool.c_str()), 0);
        tree.addFile("spool", "new\n");
        break;
    }
    EXPECT_EQ(fdio::isNamedBy(fd, AT_FDCWD, spool), c.answer);
    ::close(fd);
    ::unlink(spool.c_str());
  }
  EXPECT_EQ(fdio::isNamedBy(100000, AT_FDCWD, spool), -EBADF);
}

// Run as another user: a file of root's is taken (root could have made it anywhere), one of a
// third account is not.
TEST(GuardedOpen, RootsFileIsTakenAThirdAccountsIsNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  velmo_test::TempTree tree;
  const std::string roots = tree.addFile("roots", "r\n", 0666);
  const std::string thirds = tree.addFile("thirds", "t\n", 0666);
  ASSERT_EQ(::chown(thirds.c_str(), OTHER_UID, OTHER_UID), 0);
  const int code = support_test::runUnprivileged([&] {
    const fdio::GuardedFile r = fdio::openGuarded(roots, O_WRONLY | O_APPEND, Creation::Never);
    const fdio::GuardedFile t = fdio::openGuarded(thirds, O_WRONLY | O_APPEND, Creation::Never);
    return (r.outcome == Guarded::Opened ? 0 : 1) | (t.outcome == Guarded::Refused ? 0 : 2);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
