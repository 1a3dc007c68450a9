// The file and path helpers: what a path probes as, the retrying open and delete counted
// through the replaceable sleeper, and the path splitting and bounded copies.
#include "support/file_util.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/common/file_fixture.h"

namespace {

using support_test::LockHolder;
using support_test::runUnprivileged;
using support_test::ScratchDir;
using support_test::SleepCounter;

// The pause expected between two attempts, in milliseconds. It is compared with what the replaced
// sleeper was asked for, so the tests do not spend this time.
constexpr ULONG ONE_SECOND = 1000;

// ---- probePath --------------------------------------------------------------------------

class ProbePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("file.txt", "data");
    dir.write("readonly.txt", "data", 0444);
    // Mode 0464 lets the group write but not the owner. The probe is expected to call this file
    // writable, so it goes by the write bits of any class, not by what the owner may do.
    dir.write("groupwrite.txt", "data", 0464);
    dir.makeDirectory("sub");
    mkfifo(dir.path("fifo").c_str(), 0644);
    symlink(dir.path("file.txt").c_str(), dir.path("link").c_str());
    symlink(dir.path("missing").c_str(), dir.path("dangling").c_str());
  }
  ScratchDir dir;
};

TEST_F(ProbePathTest, KindsOfObjects) {
  struct Case {
    std::string path;
    int32_t expected;
  };
  // 0 stands for a name that is no file, directory or device. A trailing "/" insists on a
  // directory, so "sub/" is found and "file.txt/" is not. Links are followed: "link" reports its
  // target's kind and "dangling" reports nothing.
  const Case cases[] = {
      {"", 0},
      {dir.path("file.txt"), PROBE_FILE | PROBE_WRITABLE},
      {dir.path("readonly.txt"), PROBE_FILE},
      {dir.path("groupwrite.txt"), PROBE_FILE | PROBE_WRITABLE},
      {dir.path("sub"), PROBE_DIRECTORY | PROBE_WRITABLE},
      {dir.path("sub/"), PROBE_DIRECTORY | PROBE_WRITABLE},
      {dir.root(), PROBE_DIRECTORY | PROBE_WRITABLE},
      {dir.path("file.txt/"), 0},
      {dir.path("readonly.txt/"), 0},
      {dir.path("missing"), 0},
      {dir.path("missing/"), 0},
      {dir.path("fifo"), 0},
      {dir.path("link"), PROBE_FILE | PROBE_WRITABLE},
      {dir.path("dangling"), 0},
      {"/dev/null", PROBE_DEVICE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(probePath(c.path.c_str()), c.expected) << "path \"" << c.path << "\"";
  }
}

// PROBE_WRITABLE is left open here, since it depends on the mode that the system gives its root.
TEST_F(ProbePathTest, RootIsADirectory) {
  EXPECT_NE(probePath("/") & PROBE_DIRECTORY, 0);
  EXPECT_EQ(probePath("/") & (PROBE_FILE | PROBE_DEVICE), 0);
}

TEST_F(ProbePathTest, SocketIsNothing) {
  const std::string name = dir.path("sock");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a fixed array: a scratch path too long for it must stop the test here, before the
  // copy, which includes the NUL, would run past its end.
  ASSERT_LT(name.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // Binding is what creates the entry in the file system; without it the name would be merely
  // missing and the check would prove nothing about sockets.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(probePath(name.c_str()), 0);
  close(fd);
}

TEST_F(ProbePathTest, TrailingSeparatorOnALongPathIsNoOverrun) {
  // 300 characters and a "/": longer than any path of the system; nothing answers to it.
  const std::string longPath = dir.root() + std::string(300, 'a') + "/";
  EXPECT_EQ(probePath(longPath.c_str()), 0);
}

// ---- openWithRetry and accessRefused ----------------------------------------------------

TEST(OpenWithRetryTest, MissingFileIsOneAttemptWithoutSleeping) {
  ScratchDir dir;
  SleepCounter sleeps;
  // 20 retries are allowed but none is used: waiting is for refusals, and a missing file is not
  // one.
  EXPECT_EQ(openWithRetry(dir.path("missing").c_str(), "rt", OPEN_SHARE_DENYWRITE, 20), nullptr);
  EXPECT_FALSE(accessRefused());
  EXPECT_EQ(sleeps.count(), 0);
}

// A directory will not turn into a file by waiting, so its failure must not look like a refusal,
// or the caller would pause 20 times for nothing.
TEST(OpenWithRetryTest, DirectoryIsNoRefusal) {
  ScratchDir dir;
  SleepCounter sleeps;
  EXPECT_EQ(openWithRetry(dir.root().c_str(), "rt", OPEN_SHARE_DENYWRITE, 20), nullptr);
  EXPECT_FALSE(accessRefused());
  EXPECT_EQ(sleeps.count(), 0);
}

// A file that another process keeps locked: the first attempt and R retries, one second
// apart, and no stream.
TEST(OpenWithRetryTest, LockedFileIsTriedRetriesPlusOneTimes) {
  ScratchDir dir;
  const std::string name = dir.write("held.txt", "text\n");
  LockHolder lock(name, LOCK_EX);
  ASSERT_TRUE(lock.holding());
  struct Case {
    int32_t retries;
    int expectedSleeps;
  };
  // There is a pause before each retry and none after the last attempt, so 20 retries mean 21
  // attempts and 20 pauses. A negative number counts as 0: one attempt and no pause.
  for (const Case c : {Case{20, 20}, Case{15, 15}, Case{0, 0}, Case{-3, 0}}) {
    SleepCounter sleeps;
    EXPECT_EQ(openWithRetry(name.c_str(), "rt", OPEN_SHARE_DENYWRITE, c.retries), nullptr)
        << c.retries;
    EXPECT_TRUE(accessRefused());
    EXPECT_EQ(sleeps.count(), c.expectedSleeps) << c.retries;
    EXPECT_TRUE(sleeps.allPausesWere(ONE_SECOND));
  }
}

TEST(OpenWithRetryTest, OpensOnceTheLockIsGone) {
  ScratchDir dir;
  const std::string name = dir.write("held.txt", "text\n");
  LockHolder lock(name, LOCK_EX);
  ASSERT_TRUE(lock.holding());
  SleepCounter sleeps;
  // The hook runs within the replaced sleep and receives the number of pauses so far. The lock
  // goes during the third, so the fourth attempt opens the file and the count stays at 3 although
  // 20 retries were allowed.
  sleeps.onSleep = [&lock](int pauses) {
    if (pauses == 3) {
      lock.release();
    }
  };
  DosStream* stream = openWithRetry(name.c_str(), "rt", OPEN_SHARE_DENYWRITE, 20);
  EXPECT_NE(stream, nullptr);
  EXPECT_EQ(sleeps.count(), 3);
  dosCloseStream(stream);
}

// The locks are advisory: the other process's exclusive lock stops only those who ask for a lock
// themselves, and this sharing value does not. The first attempt therefore succeeds.
TEST(OpenWithRetryTest, DenyNoneTakesNoLockAndIsNotRefused) {
  ScratchDir dir;
  const std::string name = dir.write("held.txt", "text\n");
  LockHolder lock(name, LOCK_EX);
  ASSERT_TRUE(lock.holding());
  SleepCounter sleeps;
  DosStream* stream = openWithRetry(name.c_str(), "rt", OPEN_SHARE_DENYNONE, 20);
  EXPECT_NE(stream, nullptr);
  EXPECT_EQ(sleeps.count(), 0);
  dosCloseStream(stream);
}

// A permission refusal is waited out like a lock. Checked in a child without root's
// privileges, which would bypass the permission bits.
TEST(OpenWithRetryTest, PermissionRefusalIsRetried) {
  ScratchDir dir;
  const std::string name = dir.write("secret.txt", "text\n", 0000);
  // The check runs in another process, so it answers with a number instead of using test macros: 1
  // means that the file opened, 2 that the failure was not seen as a refusal, 3 that the pauses
  // were wrong, and 0 that all was right. -1 means that the check could not be run.
  const int result = runUnprivileged([&name]() {
    SleepCounter sleeps;
    DosStream* stream = openWithRetry(name.c_str(), "rt", OPEN_SHARE_DENYWRITE, 15);
    if (stream != nullptr) {
      return 1;
    }
    if (!accessRefused()) {
      return 2;
    }
    return sleeps.count() == 15 && sleeps.allPausesWere(ONE_SECOND) ? 0 : 3;
  });
  if (result == -1) {
    GTEST_SKIP() << "cannot run a check without privileges here";
  }
  EXPECT_EQ(result, 0);
}

// ---- readTextFile -----------------------------------------------------------------------

// What the text mode delivers within capacity - 1 characters, and that nothing is written
// past the capacity.
TEST(ReadTextFileTest, ReadsTextUpToCapacity) {
  struct Case {
    std::string bytes;
    int32_t capacity;
    std::string text;
  };
  // The capacity includes the NUL and is measured in delivered characters: "abcdef" in 4 gives
  // "abc", and a capacity of 1 leaves room for the NUL alone. Both \r in "a\r\r\nb" vanish. The
  // literal with \x1a is split because "c" and "d" would be read as further hex digits.
  const Case cases[] = {
      {"one\r\ntwo\r\n", 64, "one\ntwo\n"},
      {"abcdef", 4, "abc"},
      {"abc", 4, "abc"},
      {"ab\x1a"
       "cd",
       64, "ab"},
      {"", 64, ""},
      {"abc", 1, ""},
      {"a\r\r\nb", 64, "a\nb"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const std::string name = dir.write("text.txt", c.bytes);
    // Eight bytes of 'X' lie beyond the capacity that the function is told, and the loop below
    // finds any write into them.
    std::vector<char> buffer(static_cast<std::size_t>(c.capacity) + 8, 'X');
    const int32_t got =
        readTextFile(name.c_str(), OPEN_SHARE_DENYWRITE, 0, buffer.data(), c.capacity);
    // The result is the length without the NUL, so an empty file gives 0, distinct from the -1 of
    // a file that does not open.
    EXPECT_EQ(got, static_cast<int32_t>(c.text.size())) << c.bytes;
    EXPECT_EQ(std::string(buffer.data()), c.text) << c.bytes;
    for (std::size_t i = static_cast<std::size_t>(c.capacity); i < buffer.size(); ++i) {
      EXPECT_EQ(buffer[i], 'X') << c.bytes << " at " << i;
    }
  }
}

// A file that does not open leaves an empty text; a held one is waited for as the retries
// say, a missing one is not.
TEST(ReadTextFileTest, FileThatDoesNotOpenLeavesAnEmptyText) {
  ScratchDir dir;
  const std::string held = dir.write("held.txt", "text\n");
  LockHolder lock(held, LOCK_EX);
  ASSERT_TRUE(lock.holding());
  // Each name with the sleeps its read is to take.
  const std::pair<std::string, int> cases[] = {{held, 5}, {dir.path("missing"), 0}};
  for (const auto& [name, expectedSleeps] : cases) {
    SleepCounter sleeps;
    // The buffer starts with old text to show that a failure clears it: a caller that ignores the
    // -1 finds an empty string, not the contents of an earlier read.
    char buffer[16] = "old text";
    EXPECT_EQ(readTextFile(name.c_str(), OPEN_SHARE_DENYWRITE, 5, buffer, sizeof buffer), -1)
        << name;
    EXPECT_STREQ(buffer, "") << name;
    EXPECT_EQ(sleeps.count(), expectedSleeps) << name;
  }
}

// ---- deleteWithRetry --------------------------------------------------------------------

TEST(DeleteWithRetryTest, OutcomesAndAttempts) {
  ScratchDir dir;
  struct Case {
    const char* label;
    std::string name;
    mode_t permissions;  // 0: create nothing under that name
    uint32_t options;
    int32_t expected;
    bool remains;
  };
  // The results seen here: 0 is deleted, 1 is no such file, and 2 is a read-only file left in
  // place because DELETE_MAKE_NORMAL was not given. None of them is worth waiting for, so no case
  // pauses although 30 retries are allowed.
  const Case cases[] = {
      {"ordinary file", "plain.txt", 0644, 0, 0, false},
      {"ordinary file, made normal", "plain.txt", 0644, DELETE_MAKE_NORMAL, 0, false},
      {"read-only file", "readonly.txt", 0444, 0, 2, true},
      {"read-only file, made normal", "readonly.txt", 0444, DELETE_MAKE_NORMAL, 0, false},
      {"missing file", "missing.txt", 0, 0, 1, false},
      {"missing file, made normal", "missing.txt", 0, DELETE_MAKE_NORMAL, 1, false},
  };
  for (const Case& c : cases) {
    const std::string path = dir.path(c.name);
    if (c.permissions != 0) {
      dir.write(c.name, "x", c.permissions);
    }
    SleepCounter sleeps;
    EXPECT_EQ(deleteWithRetry(path.c_str(), 30, c.options), c.expected) << c.label;
    EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.remains) << c.label;
    EXPECT_EQ(sleeps.count(), 0) << c.label;
    if (c.remains) {
      // A file that is refused must come through unchanged: its permissions may be touched only
      // when the option asks for it.
      struct stat info {};
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, c.permissions) << c.label << ": left alone";
    }
  }
}

TEST(DeleteWithRetryTest, DirectoryCountsAsNoFile) {
  ScratchDir dir;
  const std::string sub = dir.makeDirectory("sub");
  SleepCounter sleeps;
  // The answer is the same 1 as for a missing name, with or without the trailing "/" and whatever
  // the option. The stat afterwards shows that the directory was neither removed nor replaced.
  for (uint32_t options : {0U, DELETE_MAKE_NORMAL}) {
    EXPECT_EQ(deleteWithRetry(sub.c_str(), 30, options), 1);
    EXPECT_EQ(deleteWithRetry((sub + "/").c_str(), 30, options), 1);
  }
  struct stat info {};
  ASSERT_EQ(stat(sub.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(sleeps.count(), 0);
}

// DELETE_ENTRY_ITSELF, for a name that someone else left: whatever the entry is, it is what
// goes (a link, not its target; a FIFO; a dangling link), making it normal never changes
// what a link points to, and a directory is still no file. Without the option a link to a
// file is followed for the attributes and a FIFO counts as no file.
TEST(DeleteWithRetryTest, EntryItselfIsDeletedAndNothingIsFollowed) {
  ScratchDir dir;
  const std::string target = dir.write("target.txt", "x", 0444);
  dir.makeDirectory("sub");
  struct Case {
    const char* label;
    const char* name;
    uint32_t options;
    int32_t expected;
    bool remains;
  };
  const uint32_t itself = DELETE_ENTRY_ITSELF | DELETE_MAKE_NORMAL;
  // Both options are needed to remove the link to the read-only file: with DELETE_ENTRY_ITSELF
  // alone the answer is 2 and the link stays. The FIFO shows the opposite dependence: without
  // DELETE_ENTRY_ITSELF it is no file, answer 1, and remains.
  const Case cases[] = {
      {"link to a read-only file", "link", itself, 0, false},
      {"link, nothing made normal", "link", DELETE_ENTRY_ITSELF, 2, true},
      {"dangling link", "dangling", itself, 0, false},
      {"link to a directory", "to-sub", itself, 0, false},
      {"FIFO", "fifo", itself, 0, false},
      {"FIFO without the option", "fifo", DELETE_MAKE_NORMAL, 1, true},
      {"directory", "sub", itself, 1, true},
      {"missing", "missing", itself, 1, false},
      {"read-only file", "plain.txt", itself, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.path(c.name);
    // Several rows share a name and some leave their entry behind, so each starts by clearing it.
    // The result is ignored on purpose: "missing" has nothing to remove, and unlink does not
    // remove a directory, so "sub" from above stays for its row.
    unlink(path.c_str());
    if (std::strcmp(c.name, "link") == 0) {
      ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    } else if (std::strcmp(c.name, "dangling") == 0) {
      ASSERT_EQ(symlink(dir.path("nothing").c_str(), path.c_str()), 0);
    } else if (std::strcmp(c.name, "to-sub") == 0) {
      ASSERT_EQ(symlink(dir.path("sub").c_str(), path.c_str()), 0);
    } else if (std::strcmp(c.name, "fifo") == 0) {
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    } else if (std::strcmp(c.name, "plain.txt") == 0) {
      dir.write(c.name, "x", 0444);
    }
    SleepCounter sleeps;
    EXPECT_EQ(deleteWithRetry(path.c_str(), 30, c.options), c.expected);
    struct stat info {};
    // lstat looks at the entry itself. With stat, a dangling link would seem to be gone even if it
    // had been left in place.
    EXPECT_EQ(lstat(path.c_str(), &info) == 0, c.remains);
    EXPECT_EQ(sleeps.count(), 0);
    // Checked after every row, since changing the mode through a link would reach this file: its
    // 0444 must survive even where the link was made normal and deleted.
    ASSERT_EQ(stat(target.c_str(), &info), 0) << "a link's target stays";
    EXPECT_EQ(info.st_mode & 0777, 0444u) << "and keeps its mode";
  }
  // Without the option the attributes are those of the link's target, made normal through it.
  const std::string link = dir.path("link");
  unlink(link.c_str());
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // The link is followed to the target with mode 0444, so the answer is the 2 of a read-only file.
  EXPECT_EQ(deleteWithRetry(link.c_str(), 30, 0), 2);
}

// A file that cannot be deleted by anyone, root included: an entry of the process file
// system. Every kind of failure is retried: R retries, one second apart, then 3.
TEST(DeleteWithRetryTest, UndeletableFileIsTriedRetriesPlusOneTimes) {
  // This entry probes as a file and is not read-only, so neither answer 1 nor answer 2 applies and
  // the deletion itself is attempted and fails.
  const char* undeletable = "/proc/self/comm";
  if ((probePath(undeletable) & PROBE_FILE) == 0) {
    GTEST_SKIP() << "no process file system";
  }
  struct Case {
    int32_t retries;
    uint32_t options;
    int expectedSleeps;
  };
  // As with opening, the pauses equal the retries, and -1 counts as 0: one attempt, no pause, and
  // still the answer 3.
  for (const Case c : {Case{30, 0, 30}, Case{30, DELETE_MAKE_NORMAL, 30}, Case{2, 0, 2},
                       Case{0, 0, 0}, Case{-1, DELETE_MAKE_NORMAL, 0}}) {
    SleepCounter sleeps;
    EXPECT_EQ(deleteWithRetry(undeletable, c.retries, c.options), 3) << c.retries;
    EXPECT_EQ(sleeps.count(), c.expectedSleeps) << c.retries;
    EXPECT_TRUE(sleeps.allPausesWere(ONE_SECOND));
  }
}

// ---- namePart and splitPath -------------------------------------------------------------

TEST(PathSplitTest, NamePartAndDirectory) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
  };
  // The name starts after the last "/", and the directory keeps that "/", so the two parts joined
  // give the path again: "a//" and "b" make "a//b". A path that ends in "/" has an empty name, and
  // one without any "/" has an empty directory.
  const Case cases[] = {
      {"/areas/files/report.zip", "/areas/files/", "report.zip"},
      {"files/report.zip", "files/", "report.zip"},
      {"report.zip", "", "report.zip"},
      {"/areas/files/", "/areas/files/", ""},
      {"/", "/", ""},
      {"/report.zip", "/", "report.zip"},
      {"", "", ""},
      {"c:report.zip", "", "c:report.zip"},  // a colon is an ordinary character
      {"a//b", "a//", "b"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(namePart(c.path), c.name) << c.path;
    char directory[CCHMAXPATH];
    // The fill shows whether the buffer is written when there is no directory part: for
    // "report.zip" it must become an empty string, not stay as it was.
    std::memset(directory, 'X', sizeof directory);
    const char* name = nullptr;
    EXPECT_EQ(splitPath(c.path, directory, &name), directory);
    EXPECT_STREQ(directory, c.directory) << c.path;
    // EXPECT_EQ compares the two pointers, not the characters. The name is therefore no copy and
    // is valid only as long as the path is.
    EXPECT_EQ(name, namePart(c.path)) << c.path << ": the position within the path itself";
  }
}

// Without a third argument only the directory is delivered. The function returns the caller's
// buffer, so the call can stand directly in an expression.
TEST(PathSplitTest, NamePositionIsOptional) {
  char directory[CCHMAXPATH];
  EXPECT_STREQ(splitPath("/a/b", directory), "/a/");
}

// splitPath is not told a size, so its callers must provide CCHMAXPATH bytes. The directory part
// here has 401 characters; it is cut to CCHMAXPATH - 1 and the NUL takes the last byte, leaving
// the 'X' at index CCHMAXPATH untouched. The name is still right, because it is found in the path
// and not in the shortened copy.
TEST(PathSplitTest, OverlongDirectoryStaysWithinItsBuffer) {
  const std::string path = std::string(400, 'd') + "/name";
  char directory[CCHMAXPATH + 8];
  std::memset(directory, 'X', sizeof directory);
  const char* name = nullptr;
  splitPath(path.c_str(), directory, &name);
  EXPECT_EQ(std::strlen(directory), static_cast<size_t>(CCHMAXPATH - 1));
  EXPECT_EQ(directory[CCHMAXPATH], 'X');
  EXPECT_STREQ(name, "name");
}

// ---- findNameIgnoringCase --------------------------------------------------------------

TEST(FindNameIgnoringCaseTest, TheNameThatAnswers) {
  ScratchDir dir;
  // Two entries that differ only in case, so the file system under the scratch directory has to
  // tell them apart.
  dir.write("FILE_ID.DIZ", "x");
  dir.write("file_id.diz", "x");
  dir.write("Only.Upper", "x");
  dir.makeDirectory("SubDir");
  mkfifo(dir.path("FIFO.BBS").c_str(), 0644);
  struct Case {
    std::string path;
    bool found;
    std::string result;
  };
  // The exact spelling wins; only then do other spellings count. "File_Id.Diz" matches both
  // entries and gets "FILE_ID.DIZ", since capitals come before small letters in byte order. When
  // nothing answers, the result holds the path as it was asked, so it is filled in either way.
  const Case cases[] = {
      {dir.path("file_id.diz"), true, dir.path("file_id.diz")},  // as spelled first
      {dir.path("File_Id.Diz"), true, dir.path("FILE_ID.DIZ")},  // the first in byte order
      {dir.path("only.upper"), true, dir.path("Only.Upper")},
      {dir.path("SubDir"), true, dir.path("SubDir")},
      {dir.path("subdir"), false, dir.path("subdir")},  // directories only as spelled
      {dir.path("fifo.bbs"), false, dir.path("fifo.bbs")},
      {dir.path("missing"), false, dir.path("missing")},
      {dir.path("*.diz"), false, dir.path("*.diz")},  // never a pattern
      {dir.path("nodir/file_id.diz"), false, dir.path("nodir/file_id.diz")},
  };
  for (const Case& c : cases) {
    char result[CCHMAXPATH];
    EXPECT_EQ(findNameIgnoringCase(c.path.c_str(), result, sizeof result), c.found) << c.path;
    EXPECT_EQ(std::string(result), c.result) << c.path;
  }
}

// Looking for the entry itself: entries of every kind answer, examined without following
// links, so the name found is the one that a deletion of the entry itself removes.
TEST(FindNameIgnoringCaseTest, EntryItselfFindsLinksAndFifosInAnyCase) {
  ScratchDir dir;
  const std::string outside = dir.write("outside.txt", "x");
  ASSERT_EQ(mkfifo(dir.path("FIFO.DIZ").c_str(), 0644), 0);
  ASSERT_EQ(symlink(dir.path("nothing").c_str(), dir.path("DANGLING.DIZ").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), dir.path("LINK.DIZ").c_str()), 0);
  dir.makeDirectory("SUB.DIZ");
  struct Case {
    std::string path;
    bool found;
    std::string result;
  };
  // With the last argument true, the FIFO and the dangling link answer, which they would not do if
  // links were followed or regular files alone counted. Directories keep their rule: "sub.diz"
  // does not find "SUB.DIZ".
  const Case cases[] = {
      {dir.path("fifo.diz"), true, dir.path("FIFO.DIZ")},
      {dir.path("Dangling.Diz"), true, dir.path("DANGLING.DIZ")},
      {dir.path("link.diz"), true, dir.path("LINK.DIZ")},
      {dir.path("DANGLING.DIZ"), true, dir.path("DANGLING.DIZ")},  // as spelled
      {dir.path("sub.diz"), false, dir.path("sub.diz")},           // directories only as spelled
      {dir.path("missing.diz"), false, dir.path("missing.diz")},
  };
  for (const Case& c : cases) {
    char result[CCHMAXPATH];
    EXPECT_EQ(findNameIgnoringCase(c.path.c_str(), result, sizeof result, true), c.found) << c.path;
    EXPECT_EQ(std::string(result), c.result) << c.path;
  }
  char result[CCHMAXPATH];
  EXPECT_FALSE(findNameIgnoringCase(dir.path("fifo.diz").c_str(), result, sizeof result))
      << "without it a FIFO is no answer";
}

TEST(FindNameIgnoringCaseTest, ResultThatDoesNotFitIsNoAnswer) {
  ScratchDir dir;
  dir.write("LONGNAME.TXT", "x");
  const std::string asked = dir.path("longname.txt");
  std::vector<char> result(asked.size(), 'X');  // one byte short of the answer and its NUL
  // Names that differ only in case have the same length, so a buffer of asked.size() bytes lacks
  // just the one for the NUL. The failure leaves the asked spelling, cut by one character and
  // terminated, and not a part of the name on disk: the text compared is in small letters.
  EXPECT_FALSE(findNameIgnoringCase(asked.c_str(), result.data(), result.size()));
  EXPECT_EQ(std::string(result.data()), asked.substr(0, asked.size() - 1));
}

// ---- copyBounded, copyUpTo, appendIfFits ------------------------------------------------

TEST(BoundedCopyTest, CopiesAtMostSizeLessOne) {
  struct Case {
    const char* source;
    size_t size;
    const char* expected;
  };
  // The size includes the NUL: "hello" needs 6, and with 5 it is cut to "hell". A size of 1 leaves
  // room for the NUL alone.
  const Case cases[] = {
      {"hello", 10, "hello"}, {"hello", 6, "hello"}, {"hello", 5, "hell"},
      {"hello", 1, ""},       {"", 4, ""},
  };
  for (const Case& c : cases) {
    // The largest size in the table is 10, so the byte at target[c.size] lies within these 16 and
    // can be checked.
    char target[16];
    std::memset(target, 'X', sizeof target);
    EXPECT_EQ(copyBounded(target, c.source, c.size), target);
    EXPECT_STREQ(target, c.expected) << c.source << " in " << c.size;
    EXPECT_EQ(target[c.size], 'X') << "nothing written beyond the size";

    std::memset(target, 'X', sizeof target);
    // copyBounded returns the start of the target, while copyUpTo returns where the text ended, so
    // that a next piece can be put there without searching for the NUL.
    char* end = copyUpTo(target, c.source, c.size);
    EXPECT_STREQ(target, c.expected);
    EXPECT_EQ(end, target + std::strlen(c.expected)) << "the position of the NUL";
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(target[c.size], 'X');
  }
}

// With size 0 there is no byte even for the NUL, so the target is not terminated and must not be
// read as a string afterwards.
TEST(BoundedCopyTest, SizeZeroWritesNothing) {
  char target[4] = {'X', 'X', 'X', 'X'};
  EXPECT_EQ(copyUpTo(target, "abc", 0), target);
  EXPECT_EQ(copyBounded(target, "abc", 0), target);
  EXPECT_EQ(target[0], 'X');
}

TEST(AppendIfFitsTest, AppendsOnlyWhatFitsWhole) {
  struct Case {
    const char* start;
    const char* text;
    size_t size;
    bool appended;
  };
  // The last row has its NUL at index 3, outside the 3 bytes allowed. The search for the end of
  // the text must stop at the size and report that nothing fits, even though a longer look would
  // find the NUL.
  const Case cases[] = {
      {"abc", "def", 7, true},   // joined length 6 = size - 1
      {"abc", "def", 6, false},  // joined length 6 = size
      {"abc", "", 4, true},      // nothing to add, the NUL still fits
      {"", "abcdef", 7, true},  {"", "abcdef", 6, false},
      {"abc", "d", 3, false},  // destination already fills the buffer (no NUL within)
  };
  for (const Case& c : cases) {
    char target[16];
    std::memset(target, 'X', sizeof target);
    std::memcpy(target, c.start, std::strlen(c.start) + 1);
    char before[16];
    // The whole array is kept, not just the string, so a partial append that was cut off again by
    // a NUL would still show in the comparison.
    std::memcpy(before, target, sizeof target);
    // The result tells the cases apart: the target when the whole text was added, null when
    // nothing was.
    char* result = appendIfFits(target, c.text, c.size);
    if (c.appended) {
      EXPECT_EQ(result, target) << c.start << "+" << c.text;
      EXPECT_EQ(std::string(target), std::string(c.start) + c.text);
    } else {
      EXPECT_EQ(result, nullptr) << c.start << "+" << c.text;
      EXPECT_EQ(std::memcmp(target, before, sizeof target), 0) << "left exactly as it was";
    }
  }
}

}  // namespace
