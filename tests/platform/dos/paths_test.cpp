// Path information, attributes, deletion, handle types and the replaceable sleeper of the
// base services, on Linux objects.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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
      {"rw", 0644, FILE_NORMAL},      {"ro", 0444, FILE_READONLY},
      {"none", 0000, FILE_READONLY},  {"group", 0460, FILE_NORMAL},
      {"other", 0402, FILE_NORMAL},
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
      {0444, FILE_NORMAL, 0644},  {0400, FILE_NORMAL, 0600},   {0666, FILE_READONLY, 0444},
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
  EXPECT_NE(DosQueryPathInfo(dir.path("missing").c_str(), FIL_STANDARD_NOFOLLOW, &status,
                             sizeof status),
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
    ASSERT_EQ(DosOpen(c.path.c_str(), &handle, &action, 0, FILE_NORMAL,
                      OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE,
                      nullptr),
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
  EXPECT_NE(DosOpen(dir.path("missing").c_str(), &handle, &action, 0, FILE_NORMAL,
                    OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE,
                    nullptr),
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

}  // namespace
