// Path information, attributes, deletion, handle types and the replaceable sleeper of the
// base services, and the reading of directories, on Linux objects.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/directory_reader.h"
#include "platform/dos/dos.h"
#include "tests/common/file_fixture.h"

namespace {

using support_test::ScratchDir;

mode_t permissionsOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(DosPathInfoTest, AttributesFromTheKindAndTheWriteBits) {
  ScratchDir dir;
  struct Case {
    const char* name;
    mode_t permissions;
    ULONG attributes;
  };
  const Case cases[] = {
      {"rw", 0644, FILE_NORMAL},    {"ro", 0444, FILE_READONLY},  {"none", 0000, FILE_READONLY},
      {"group", 0460, FILE_NORMAL}, {"other", 0402, FILE_NORMAL},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write(c.name, "12345", c.permissions);
    FILESTATUS3 status{};
    ASSERT_EQ(DosQueryPathInfo(path.c_str(), FIL_STANDARD, &status, sizeof status),
              static_cast<APIRET>(NO_ERROR));
    EXPECT_EQ(status.attrFile, c.attributes) << c.name;
    EXPECT_EQ(status.cbFile, 5U);
  }
  FILESTATUS3 status{};
  ASSERT_EQ(DosQueryPathInfo(dir.root().c_str(), FIL_STANDARD, &status, sizeof status),
            static_cast<APIRET>(NO_ERROR));
  EXPECT_EQ(status.attrFile, static_cast<ULONG>(FILE_DIRECTORY));
}

TEST(DosPathInfoTest, OnlyFilesAndDirectoriesAnswer) {
  ScratchDir dir;
  mkfifo(dir.path("fifo").c_str(), 0644);
  FILESTATUS3 status{};
  for (const std::string& path : {dir.path("fifo"), std::string("/dev/null"), dir.path("no")}) {
    EXPECT_NE(DosQueryPathInfo(path.c_str(), FIL_STANDARD, &status, sizeof status),
              static_cast<APIRET>(NO_ERROR))
        << path;
  }
  const std::string file = dir.write("f", "x");
  EXPECT_EQ(DosQueryPathInfo(file.c_str(), FIL_STANDARD, &status, sizeof status - 1),
            static_cast<APIRET>(ERROR_INVALID_PARAMETER))
      << "a buffer too small for the record";
}

TEST(DosPathInfoTest, SettingAttributesChangesOnlyTheWriteBits) {
  ScratchDir dir;
  struct Case {
    mode_t before;
    ULONG attributes;
    mode_t after;
  };
  const Case cases[] = {
      {0444, FILE_NORMAL, 0644},   {0400, FILE_NORMAL, 0600}, {0666, FILE_READONLY, 0444},
      {0755, FILE_READONLY, 0555}, {0644, FILE_NORMAL, 0644},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write("f", "x", c.before);
    FILESTATUS3 status{};
    status.attrFile = c.attributes;
    EXPECT_EQ(DosSetPathInfo(path.c_str(), FIL_STANDARD, &status, sizeof status, 0),
              static_cast<APIRET>(NO_ERROR));
    EXPECT_EQ(permissionsOf(path), c.after) << std::oct << c.before;
  }
}

// FIL_STANDARD_NOFOLLOW describes and changes the entry itself: every kind answers, those
// that are no file or directory marked FILE_SYSTEM, and a change never reaches through a
// link; FIL_STANDARD still follows it.
TEST(DosPathInfoTest, NoFollowLevelTakesTheEntryItself) {
  ScratchDir dir;
  const std::string target = dir.write("target", "12345", 0444);
  dir.makeDirectory("sub");
  ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink(target.c_str(), dir.path("link").c_str()), 0);
  ASSERT_EQ(symlink(dir.path("nothing").c_str(), dir.path("dangling").c_str()), 0);
  const std::string shared = dir.write("shared", "123", 0444);
  ASSERT_EQ(link(shared.c_str(), dir.path("second-name").c_str()), 0);
  struct Case {
    std::string name;
    ULONG attributes;
    ULONG size;
    bool changes;  // DosSetPathInfo with FILE_NORMAL changes this entry itself
  };
  const Case cases[] = {
      {dir.path("second-name"), FILE_READONLY, 3, false},  // its mode is also the other name's
      {dir.path("sub"), FILE_DIRECTORY, 0, true},
      {dir.path("fifo"), FILE_SYSTEM, 0, false},
      {dir.path("link"), FILE_SYSTEM, 0, false},
      {dir.path("dangling"), FILE_SYSTEM, 0, false},
      {target, FILE_READONLY, 5, true},  // last: it is made normal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FILESTATUS3 status{};
    ASSERT_EQ(DosQueryPathInfo(c.name.c_str(), FIL_STANDARD_NOFOLLOW, &status, sizeof status),
              static_cast<APIRET>(NO_ERROR));
    EXPECT_EQ(status.attrFile, c.attributes);
    EXPECT_EQ(status.cbFile, c.size);
    status.attrFile = FILE_NORMAL;
    const APIRET rc =
        DosSetPathInfo(c.name.c_str(), FIL_STANDARD_NOFOLLOW, &status, sizeof status, 0);
    EXPECT_EQ(rc == NO_ERROR, c.changes);
    if (c.name != target) {
      EXPECT_EQ(permissionsOf(target), 0444u) << "nothing reaches through a link";
    }
  }
  EXPECT_EQ(permissionsOf(target), 0644u) << "the file itself was made normal last";
  EXPECT_EQ(permissionsOf(shared), 0444u) << "a hard link's mode is left alone";
  FILESTATUS3 status{};
  EXPECT_NE(
      DosQueryPathInfo(dir.path("missing").c_str(), FIL_STANDARD_NOFOLLOW, &status, sizeof status),
      static_cast<APIRET>(NO_ERROR));
  ASSERT_EQ(DosQueryPathInfo(dir.path("link").c_str(), FIL_STANDARD, &status, sizeof status),
            static_cast<APIRET>(NO_ERROR));
  EXPECT_EQ(status.attrFile, FILE_NORMAL) << "FIL_STANDARD follows the link";
}

TEST(DosDeleteTest, RemovesFilesOnly) {
  ScratchDir dir;
  const std::string file = dir.write("f", "x", 0444);
  const std::string sub = dir.makeDirectory("sub");
  EXPECT_EQ(DosDelete(file.c_str()), static_cast<APIRET>(NO_ERROR));
  EXPECT_NE(access(file.c_str(), F_OK), 0);
  EXPECT_NE(DosDelete(sub.c_str()), static_cast<APIRET>(NO_ERROR));
  EXPECT_EQ(access(sub.c_str(), F_OK), 0);
  EXPECT_NE(DosDelete(dir.path("missing").c_str()), static_cast<APIRET>(NO_ERROR));
}

TEST(DosOpenTest, HandleTypes) {
  ScratchDir dir;
  mkfifo(dir.path("fifo").c_str(), 0644);
  const std::string file = dir.write("f", "x");
  struct Case {
    std::string path;
    ULONG type;
  };
  const Case cases[] = {
      {file, HANDTYPE_FILE}, {"/dev/null", HANDTYPE_DEVICE}, {dir.path("fifo"), HANDTYPE_PIPE}};
  for (const Case& c : cases) {
    HFILE handle = 0;
    ULONG action = 0;
    ASSERT_EQ(DosOpen(c.path.c_str(), &handle, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr),
              static_cast<APIRET>(NO_ERROR))
        << c.path;
    ULONG type = 0xFFFF;
    ULONG attribute = 0;
    EXPECT_EQ(DosQueryHType(handle, &type, &attribute), static_cast<APIRET>(NO_ERROR));
    EXPECT_EQ(type & 0xFF, c.type) << c.path;
    EXPECT_EQ(DosClose(handle), static_cast<APIRET>(NO_ERROR));
  }
  HFILE handle = 0;
  ULONG action = 0;
  EXPECT_NE(
      DosOpen(dir.path("missing").c_str(), &handle, &action, 0, FILE_NORMAL,
              OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr),
      static_cast<APIRET>(NO_ERROR))
      << "open if it exists creates nothing";
  EXPECT_NE(access(dir.path("missing").c_str(), F_OK), 0);
}

ULONG lastPause = 0;
int pauses = 0;
void countPause(ULONG msec) {
  lastPause = msec;
  ++pauses;
}

TEST(DosSleepTest, GoesThroughTheReplaceableSleeper) {
  const DosSleeper previous = dosSetSleeper(countPause);
  pauses = 0;
  EXPECT_EQ(DosSleep(1000), static_cast<APIRET>(NO_ERROR));
  EXPECT_EQ(DosSleep(250), static_cast<APIRET>(NO_ERROR));
  EXPECT_EQ(pauses, 2);
  EXPECT_EQ(lastPause, 250U);
  EXPECT_EQ(dosSetSleeper(previous), countPause);
  DosSleep(0);  // the real sleeper again: returns at once for 0
  EXPECT_EQ(pauses, 2);
}

// ---- Directory reading ---------------------------------------------------------------------

// One linux_dirent64 record as the kernel lays it out: inode, offset, length, type, the name
// and its NUL, padded to `length` (the name's length plus 20, rounded up to 8, when 0).
std::string record(const std::string& name, unsigned char type, std::size_t length = 0) {
  if (length == 0) {
    length = (19 + name.size() + 1 + 7) / 8 * 8;
  }
  std::string bytes(std::max<std::size_t>(length, 19), '\0');
  const auto stored = static_cast<std::uint16_t>(length);
  std::memcpy(&bytes[16], &stored, sizeof stored);
  bytes[18] = static_cast<char>(type);
  bytes.replace(19, std::min(name.size(), bytes.size() - 19), name, 0,
                std::min(name.size(), bytes.size() - 19));
  bytes.resize(length);
  return bytes;
}

// The records are outside bytes: the walk gives the sound records before the first that
// breaks a rule, then stops, and never reads past the bytes it was given.
TEST(DirectoryRecordsTest, StopsAtTheFirstRecordThatBreaksTheRules) {
  const std::string good = record("a.zip", DT_REG) + record("sub", DT_DIR);
  const std::string longest(DirectoryRecords::MAX_NAME, 'n');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
    bool broken;
  };
  std::string zeroLength = record("x", DT_REG);
  zeroLength[16] = zeroLength[17] = 0;
  std::string noNul = record("abcd", DT_REG, 24);  // 19 + 4 + 1 = 24: the NUL is the last byte
  noNul[23] = 'e';
  std::string nulFirst = record("x", DT_REG);
  nulFirst[19] = '\0';
  const Case cases[] = {
      {"sound records", good, {"a.zip", "sub"}, false},
      {"a name of the longest length",
       good + record(longest, DT_REG),
       {"a.zip", "sub", longest},
       false},
      // Longer than the system takes in a path, as a FUSE file system may list one: given
      // whole, and the walk goes on past it.
      {"a name over the system's limit",
       good + record(longest + "n", DT_REG) + record("after", DT_REG),
       {"a.zip", "sub", longest + "n", "after"},
       false},
      {"a name of 1024 bytes",
       record(std::string(1024, 'f'), DT_REG) + good,
       {std::string(1024, 'f'), "a.zip", "sub"},
       false},
      {"a record of length 0", good + zeroLength + good, {"a.zip", "sub"}, true},
      {"a record longer than the bytes read",
       good + record("cut.zip", DT_REG).substr(0, 24),
       {"a.zip", "sub"},
       true},
      {"fixed fields cut short", good + std::string(10, '\0'), {"a.zip", "sub"}, true},
      {"a record too short for a name", good + record("", DT_REG, 20), {"a.zip", "sub"}, true},
      {"a name without its NUL", good + noNul, {"a.zip", "sub"}, true},
      {"an empty name", good + nulFirst, {"a.zip", "sub"}, true},
      {"nothing", "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy of exactly the bytes, so that a read past them is a fault the sanitizer sees.
    std::vector<char> bytes(c.bytes.begin(), c.bytes.end());
    DirectoryRecords records(bytes.data(), bytes.size());
    std::vector<std::string> names;
    DirectoryEntry entry;
    while (records.next(entry)) {
      names.emplace_back(entry.name);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(records.broken(), c.broken);
    EXPECT_FALSE(records.next(entry)) << "a stopped walk stays stopped";
  }
  DirectoryRecords types(good.data(), good.size());
  DirectoryEntry entry;
  ASSERT_TRUE(types.next(entry));
  EXPECT_EQ(entry.type, DT_REG);
  ASSERT_TRUE(types.next(entry));
  EXPECT_EQ(entry.type, DT_DIR);
}

// A directory of many more entries than one read's buffer holds gives every name once, "."
// and ".." left out, and the longest names whole.
TEST(DirectoryReaderTest, EveryNameOnceAcrossManyReads) {
  ScratchDir dir;
  std::set<std::string> made;
  for (int i = 0; i < 300; ++i) {
    made.insert(std::to_string(i) + std::string(static_cast<std::size_t>(i % 40), 'x'));
  }
  made.insert(std::string(DirectoryRecords::MAX_NAME, 'L'));
  for (const std::string& name : made) {
    dir.write(name, "");
  }
  for (const std::size_t size : {DirectoryReader::MIN_BUFFER, DirectoryReader::DEFAULT_BUFFER}) {
    SCOPED_TRACE(size);
    DirectoryReader reader(size);
    ASSERT_EQ(reader.open(dir.root().c_str()), 0);
    std::multiset<std::string> seen;
    DirectoryEntry entry;
    int got = 0;
    while ((got = reader.next(entry)) > 0) {
      seen.emplace(entry.name);
      EXPECT_EQ(entry.name.data()[entry.name.size()], '\0') << "a C string";
    }
    EXPECT_EQ(got, 0);
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), made);
    EXPECT_EQ(seen.size(), made.size()) << "no name twice";
  }
}

TEST(DirectoryReaderTest, RefusesWhatIsNoReadableDirectory) {
  ScratchDir dir;
  const std::string file = dir.write("file", "x");
  ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0644), 0);
  DirectoryReader reader;
  EXPECT_EQ(reader.open(dir.path("missing").c_str()), ENOENT);
  EXPECT_EQ(reader.open(file.c_str()), ENOTDIR);
  EXPECT_EQ(reader.open(dir.path("fifo").c_str()), ENOTDIR) << "refused, never waited on";
  DirectoryEntry entry;
  EXPECT_EQ(reader.next(entry), -EBADF);
}

// The record's type is taken at its word where it names a directory, a regular file or
// another kind; links and records of unknown type (which some file systems give for every
// entry) are looked up, following the link.
TEST(DirectoryReaderTest, KindsFromTheRecordOrLookedUp) {
  ScratchDir dir;
  dir.write("file", "x");
  dir.makeDirectory("sub");
  ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink(dir.path("sub").c_str(), dir.path("to-sub").c_str()), 0);
  ASSERT_EQ(symlink(dir.path("file").c_str(), dir.path("to-file").c_str()), 0);
  ASSERT_EQ(symlink(dir.path("fifo").c_str(), dir.path("to-fifo").c_str()), 0);
  ASSERT_EQ(symlink("/nonexistent/x", dir.path("dangling").c_str()), 0);
  ASSERT_EQ(symlink(dir.path("loop").c_str(), dir.path("loop").c_str()), 0);
  const int fd = open(dir.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct Case {
    const char* name;
    unsigned char type;
    EntryKind kind;
  };
  const Case cases[] = {
      {"file", DT_UNKNOWN, EntryKind::REGULAR_FILE},
      {"sub", DT_UNKNOWN, EntryKind::DIRECTORY},
      {"fifo", DT_UNKNOWN, EntryKind::OTHER},
      {"to-sub", DT_UNKNOWN, EntryKind::DIRECTORY},
      {"to-file", DT_UNKNOWN, EntryKind::REGULAR_FILE},
      {"to-sub", DT_LNK, EntryKind::DIRECTORY},
      {"to-file", DT_LNK, EntryKind::REGULAR_FILE},
      {"to-fifo", DT_LNK, EntryKind::OTHER},
      {"dangling", DT_LNK, EntryKind::OTHER},
      {"loop", DT_LNK, EntryKind::OTHER},
      {"gone", DT_UNKNOWN, EntryKind::OTHER},
      // Taken at the record's word: no look-up for these.
      {"gone", DT_REG, EntryKind::REGULAR_FILE},
      {"gone", DT_DIR, EntryKind::DIRECTORY},
      {"file", DT_FIFO, EntryKind::OTHER},
      {"file", DT_SOCK, EntryKind::OTHER},
      {"file", DT_CHR, EntryKind::OTHER},
      // A name no file system gives is never looked up.
      {"sub/", DT_UNKNOWN, EntryKind::OTHER},
  };
  for (const Case& c : cases) {
    DirectoryEntry entry;
    entry.name = c.name;
    entry.type = c.type;
    EXPECT_EQ(entryKind(fd, entry), c.kind) << c.name << " typed " << int{c.type};
  }
  // The name is looked up by its length, not up to a NUL: a view into a longer text.
  const std::string longer = "filex";
  DirectoryEntry part;
  part.name = std::string_view(longer).substr(0, 4);
  part.type = DT_UNKNOWN;
  EXPECT_EQ(entryKind(fd, part), EntryKind::REGULAR_FILE);
  close(fd);
}

// A search over a directory that takes many reads finds every match once, of the kinds its
// attribute asks for.
TEST(DosFindTest, EveryMatchOnceOfTheKindsAsked) {
  ScratchDir dir;
  std::set<std::string> zips;
  for (int i = 0; i < 1500; ++i) {
    // Some 80 KiB of records: the search reads its directory several times.
    const std::string stem = "entry-number-" + std::to_string(i) + "-of-the-long-list";
    dir.write(stem + (i % 100 == 0 ? ".ZIP" : ".txt"), "");
    if (i % 100 == 0) {
      zips.insert(stem + ".ZIP");
    }
  }
  dir.makeDirectory("folder.zip");
  ASSERT_EQ(mkfifo(dir.path("pipe.zip").c_str(), 0644), 0);
  const auto found = [&dir](ULONG attribute) {
    std::multiset<std::string> names;
    FILEFINDBUF3 entry{};
    HDIR search = HDIR_CREATE;
    ULONG count = 1;
    const std::string wanted = dir.root() + "*.zip";
    if (DosFindFirst(wanted.c_str(), &search, attribute, &entry, sizeof entry, &count,
                     FIL_STANDARD) != NO_ERROR) {
      return names;
    }
    do {
      names.emplace(entry.achName, entry.cchName);
      count = 1;
    } while (DosFindNext(search, &entry, sizeof entry, &count) == NO_ERROR);
    EXPECT_EQ(DosFindClose(search), static_cast<APIRET>(NO_ERROR));
    return names;
  };
  std::multiset<std::string> files(zips.begin(), zips.end());
  EXPECT_EQ(found(FILE_NORMAL), files);
  std::multiset<std::string> withFolder = files;
  withFolder.insert("folder.zip");
  EXPECT_EQ(found(FILE_DIRECTORY), withFolder);
  std::multiset<std::string> everything = withFolder;
  everything.insert("pipe.zip");
  EXPECT_EQ(found(FILE_SYSTEM | FILE_DIRECTORY), everything);
}

}  // namespace
