// The sharing values read the same by both open calls: DosOpen and dosOpenStream open, or
// refuse, alike against a lock another process holds, and hold the same lock while open.
#include "platform/dos/share_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <optional>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/streams.h"
#include "tests/common/file_fixture.h"

namespace {

using support_test::LockHolder;
using support_test::ScratchDir;

// Opens name read-only with the sharing value through DosOpen; true when it opened.
bool opensWithHandle(const std::string& name, ULONG share, HFILE* handle) {
  ULONG action = 0;
  return DosOpen(name.c_str(), handle, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                 OPEN_ACCESS_READONLY | share, nullptr) == NO_ERROR;
}

// Another process's lock (0: none) and a sharing value: whether the open succeeds, and
// which lock another process can still take while the file is open.
struct Case {
  int heldLock;
  ULONG share;
  bool opens;
};

// DENYREAD denies other readers; a shared lock would let every other reader in, so it holds
// the exclusive lock, like DENYREADWRITE.
const Case cases[] = {
    {0, OPEN_SHARE_DENYNONE, true},        {0, OPEN_SHARE_DENYWRITE, true},
    {0, OPEN_SHARE_DENYREAD, true},        {0, OPEN_SHARE_DENYREADWRITE, true},
    {LOCK_SH, OPEN_SHARE_DENYNONE, true},  {LOCK_SH, OPEN_SHARE_DENYWRITE, true},
    {LOCK_SH, OPEN_SHARE_DENYREAD, false}, {LOCK_SH, OPEN_SHARE_DENYREADWRITE, false},
    {LOCK_EX, OPEN_SHARE_DENYNONE, true},  {LOCK_EX, OPEN_SHARE_DENYWRITE, false},
    {LOCK_EX, OPEN_SHARE_DENYREAD, false}, {LOCK_EX, OPEN_SHARE_DENYREADWRITE, false},
};

TEST(ShareLockTest, BothOpenCallsAgreeAgainstAnotherProcesssLock) {
  ScratchDir dir;
  const std::string name = dir.write("data", "x");
  for (const Case& c : cases) {
    std::optional<LockHolder> lock;
    if (c.heldLock != 0) {
      lock.emplace(name, c.heldLock);
      ASSERT_TRUE(lock->holding());
    }
    HFILE handle = 0;
    const bool opened = opensWithHandle(name, c.share, &handle);
    EXPECT_EQ(opened, c.opens) << "DosOpen, lock " << c.heldLock << ", share " << c.share;
    if (opened) {
      DosClose(handle);
    } else {
      EXPECT_EQ(dosStreamLastError(), static_cast<APIRET>(ERROR_LOCK_VIOLATION));
    }
    DosStream* stream = dosOpenStream(name.c_str(), "rt", c.share);
    EXPECT_EQ(stream != nullptr, c.opens)
        << "dosOpenStream, lock " << c.heldLock << ", share " << c.share;
    if (stream == nullptr) {
      EXPECT_EQ(dosStreamLastError(), static_cast<APIRET>(ERROR_LOCK_VIOLATION));
    }
    dosCloseStream(stream);
  }
}

// While the file is open, another process that only reads (a shared lock) is kept out by
// DENYREAD and DENYREADWRITE and let in by DENYWRITE and DENYNONE, through either call.
TEST(ShareLockTest, AnotherReaderWhileOpen) {
  struct Open {
    ULONG share;
    bool readerGetsIn;
  };
  const Open opens[] = {
      {OPEN_SHARE_DENYNONE, true},
      {OPEN_SHARE_DENYWRITE, true},
      {OPEN_SHARE_DENYREAD, false},
      {OPEN_SHARE_DENYREADWRITE, false},
  };
  ScratchDir dir;
  const std::string name = dir.write("data", "x");
  for (const Open& o : opens) {
    HFILE handle = 0;
    ASSERT_TRUE(opensWithHandle(name, o.share, &handle)) << o.share;
    {
      LockHolder reader(name, LOCK_SH | LOCK_NB);
      EXPECT_EQ(reader.holding(), o.readerGetsIn) << "DosOpen, share " << o.share;
    }
    DosClose(handle);

    DosStream* stream = dosOpenStream(name.c_str(), "rt", o.share);
    ASSERT_NE(stream, nullptr) << o.share;
    {
      LockHolder reader(name, LOCK_SH | LOCK_NB);
      EXPECT_EQ(reader.holding(), o.readerGetsIn) << "dosOpenStream, share " << o.share;
    }
    dosCloseStream(stream);
  }
}

// What both open calls do to a descriptor they opened without waiting: it becomes blocking and
// locked, or, when any step fails, it is closed and the failure told. An O_PATH descriptor
// answers F_GETFL but refuses F_SETFL, so it shows a flag change that fails even where no lock
// is asked for.
TEST(ShareLockTest, SettlingAnOpenedFileClosesItOnAnyFailure) {
  struct Settle {
    const char* what;
    int openFlags;
    int heldLock;
    int lockKind;
    APIRET expected;
  };
  const Settle settles[] = {
      {"no lock", O_RDONLY | O_NONBLOCK, 0, 0, NO_ERROR},
      {"shared lock", O_RDONLY | O_NONBLOCK, LOCK_SH, LOCK_SH, NO_ERROR},
      {"exclusive lock", O_RDONLY | O_NONBLOCK, 0, LOCK_EX, NO_ERROR},
      {"lock in the way", O_RDONLY | O_NONBLOCK, LOCK_EX, LOCK_SH, ERROR_LOCK_VIOLATION},
      {"flags refused", O_PATH, 0, 0, ERROR_INVALID_HANDLE},
      {"flags refused before the lock", O_PATH, 0, LOCK_EX, ERROR_INVALID_HANDLE},
  };
  ScratchDir dir;
  const std::string name = dir.write("data", "x");
  for (const Settle& c : settles) {
    std::optional<LockHolder> held;
    if (c.heldLock != 0) {
      held.emplace(name, c.heldLock);
      ASSERT_TRUE(held->holding()) << c.what;
    }
    const int fd = open(name.c_str(), c.openFlags | O_CLOEXEC);
    ASSERT_GE(fd, 0) << c.what;
    EXPECT_EQ(settleOpenedFile(fd, c.lockKind), c.expected) << c.what;
    const int flags = fcntl(fd, F_GETFL);
    if (c.expected != NO_ERROR) {
      EXPECT_EQ(flags, -1) << c.what << ": the descriptor is left open";
      EXPECT_EQ(errno, EBADF) << c.what;
      continue;
    }
    ASSERT_GE(flags, 0) << c.what;
    EXPECT_EQ(flags & O_NONBLOCK, 0) << c.what;
    if (c.lockKind != 0) {
      // Another process's reader gets in only beside a shared lock.
      LockHolder reader(name, LOCK_SH | LOCK_NB);
      EXPECT_EQ(reader.holding(), c.lockKind == LOCK_SH) << c.what;
    }
    close(fd);
  }
}

TEST(ShareLockTest, ValuesOutsideTheFourAreRefused) {
  for (const ULONG share : {0x0000U, 0x0050U, 0x0070U}) {
    EXPECT_EQ(shareLockKind(share), -1) << share;
  }
}

}  // namespace
