// Placing a hatched file: where each hatch type puts it, what stays behind, the figures it
// reports, and what a repeated or hostile run finds.
#include "hatch/file_placement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/temp_tree_fixture.h"
#include "tests/fdio/file_contents.h"
#include "tests/hatch/directory_names.h"
#include "tests/hatch/gone_process.h"

namespace {

using hatch_test::namesIn;

using hatch::HatchType;

// "123456789" is the check string of CRC-32: its CRC is CBF43926 for every correct
// implementation.
constexpr char CHECK[] = "123456789";
constexpr std::uint32_t CHECK_CRC = 0xCBF43926;
constexpr std::int64_t SOURCE_TIME = 1000000000;

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::int64_t mtimeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mtim.tv_sec : -1;
}

void setMtime(const std::string& path, std::int64_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct Tree {
  velmo_test::TempTree tree;
  std::string area = tree.addDirectory("area");
  std::string pass = tree.addDirectory("pass");
  std::string incoming = tree.addDirectory("incoming");

  hatch::PlacementRequest request(const std::string& source, HatchType type, bool noLoc = false,
                                  bool passthrough = false) const {
    hatch::PlacementRequest r;
    r.source = source;
    r.areaDirectory = passthrough ? "" : area;
    r.passDirectory = pass;
    r.type = type;
    r.noLoc = noLoc;
    return r;
  }
};

TEST(FilePlacement, EachHatchTypePutsTheFileWhereItBelongs) {
  struct Case {
    const char* what;
    HatchType type;
    bool noLoc;
    bool passthrough;
    bool inArea;  // placed into the area (else into the passthrough directory)
    bool sourceStays;
  };
  const Case cases[] = {
      {"copy", HatchType::Copy, false, false, true, true},
      {"move", HatchType::Move, false, false, true, false},
      {"normal, from elsewhere", HatchType::Normal, false, false, true, true},
      {"no type, from elsewhere", HatchType::None, false, false, true, true},
      {"NoLoc copy", HatchType::Copy, true, false, false, true},
      {"NoLoc move", HatchType::Move, true, false, false, false},
      {"NoLoc normal", HatchType::Normal, true, false, false, true},
      {"passthrough area, move", HatchType::Move, false, true, false, false},
      {"passthrough area, normal", HatchType::Normal, false, true, false, true},
  };
  for (const Case& c : cases) {
    Tree t;
    const std::string source = t.tree.addFile("incoming/NEW.ZIP", CHECK);
    setMtime(source, SOURCE_TIME);
    hatch::PlacedFile placed;
    ASSERT_EQ(hatch::placeFile(t.request(source, c.type, c.noLoc, c.passthrough), placed),
              hatch::PLACE_OK)
        << c.what;
    const std::string expected = (c.inArea ? t.area : t.pass) + "NEW.ZIP";
    EXPECT_EQ(placed.path, expected) << c.what;
    EXPECT_EQ(placed.name, "NEW.ZIP") << c.what;
    EXPECT_EQ(placed.inArea, c.inArea) << c.what;
    EXPECT_EQ(fdio_test::contents(expected), CHECK) << c.what;
    EXPECT_EQ(exists(source), c.sourceStays) << c.what;
    EXPECT_EQ(exists((c.inArea ? t.pass : t.area) + "NEW.ZIP"), false) << c.what;
    EXPECT_EQ(placed.size, 9u) << c.what;
    EXPECT_EQ(placed.crc32, CHECK_CRC) << c.what;
    EXPECT_EQ(placed.mtime, SOURCE_TIME) << c.what;
    EXPECT_EQ(mtimeOf(expected), SOURCE_TIME) << c.what;
    EXPECT_EQ(namesIn(c.inArea ? t.area : t.pass), std::vector<std::string>{"NEW.ZIP"}) << c.what;
  }
}

TEST(FilePlacement, AFileAlreadyInTheAreaIsOnlyRead) {
  for (const HatchType type : {HatchType::Normal, HatchType::None, HatchType::Copy}) {
    Tree t;
    const std::string source = t.tree.addFile("area/NEW.ZIP", CHECK);
    struct stat before {};
    ASSERT_EQ(::stat(source.c_str(), &before), 0);
    hatch::PlacedFile placed;
    ASSERT_EQ(hatch::placeFile(t.request(source, type), placed), hatch::PLACE_OK);
    EXPECT_EQ(placed.path, source);
    EXPECT_EQ(placed.crc32, CHECK_CRC);
    struct stat after {};
    ASSERT_EQ(::stat(source.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // not copied over itself
    EXPECT_EQ(namesIn(t.area), std::vector<std::string>{"NEW.ZIP"});
  }
}

TEST(FilePlacement, AFileOfTheSameNameInTheAreaIsReplacedAndALinkThereIsNotFollowed) {
  Tree t;
  const std::string source = t.tree.addFile("incoming/NEW.ZIP", CHECK);
  t.tree.addFile("area/NEW.ZIP", "the old release");
  hatch::PlacedFile placed;
  ASSERT_EQ(hatch::placeFile(t.request(source, HatchType::Copy), placed), hatch::PLACE_OK);
  EXPECT_EQ(fdio_test::contents(t.area + "NEW.ZIP"), CHECK);

  const std::string elsewhere = t.tree.addFile("elsewhere", "not ours");
  ASSERT_EQ(::unlink((t.area + "NEW.ZIP").c_str()), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), (t.area + "NEW.ZIP").c_str()), 0);
  ASSERT_EQ(hatch::placeFile(t.request(source, HatchType::Copy), placed), hatch::PLACE_OK);
  EXPECT_EQ(fdio_test::contents(elsewhere), "not ours");
  struct stat info {};
  ASSERT_EQ(::lstat((t.area + "NEW.ZIP").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(namesIn(t.area), std::vector<std::string>{"NEW.ZIP"});
}

TEST(FilePlacement, ASourceThatIsNoRegularFileIsRefusedWithoutBlocking) {
  struct Case {
    const char* what;
    int expected;
  };
  const Case cases[] = {{"symbolic link", hatch::PLACE_SOURCE_NOT_REGULAR},
                        {"fifo", hatch::PLACE_SOURCE_NOT_REGULAR},
                        {"directory", hatch::PLACE_SOURCE_NOT_REGULAR},
                        {"missing", hatch::PLACE_SOURCE_MISSING}};
  for (const Case& c : cases) {
    Tree t;
    const std::string target = t.tree.addFile("secret", "SECRET");
    const std::string source = t.incoming + "NEW.ZIP";
    const std::string what = c.what;
    if (what == "symbolic link") {
      ASSERT_EQ(::symlink(target.c_str(), source.c_str()), 0);
    } else if (what == "fifo") {
      ASSERT_EQ(::mkfifo(source.c_str(), 0644), 0);
    } else if (what == "directory") {
      ASSERT_EQ(::mkdir(source.c_str(), 0755), 0);
    }
    for (const HatchType type : {HatchType::Copy, HatchType::Move}) {
      hatch::PlacedFile placed;
      EXPECT_EQ(hatch::placeFile(t.request(source, type), placed), c.expected) << c.what;
      EXPECT_EQ(placed.failedPath, source) << c.what;
      EXPECT_TRUE(namesIn(t.area).empty()) << c.what;
    }
    EXPECT_EQ(fdio_test::contents(target), "SECRET");
  }
}

TEST(FilePlacement, AMoveRepeatedAfterItsSourceWentAcceptsWhatItPlaced) {
  Tree t;
  const std::string source = t.tree.addFile("incoming/NEW.ZIP", CHECK);
  setMtime(source, SOURCE_TIME);
  hatch::PlacementRequest request = t.request(source, HatchType::Move);
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  int error = 0;
  ASSERT_EQ(hatch::probeSource(source, size, mtime, error), hatch::PLACE_OK);
  request.expectedKnown = true;
  request.expectedSize = size;
  request.expectedMtime = mtime;
  hatch::PlacedFile first;
  ASSERT_EQ(hatch::placeFile(request, first), hatch::PLACE_OK);
  ASSERT_FALSE(exists(source));

  hatch::PlacedFile again;
  ASSERT_EQ(hatch::placeFile(request, again), hatch::PLACE_OK);
  EXPECT_EQ(again.path, first.path);
  EXPECT_EQ(again.crc32, CHECK_CRC);
  EXPECT_EQ(again.size, 9u);

  // Without the record, or with another file's, a missing source stays missing.
  request.expectedKnown = false;
  EXPECT_EQ(hatch::placeFile(request, again), hatch::PLACE_SOURCE_MISSING);
  request.expectedKnown = true;
  request.expectedMtime = SOURCE_TIME + 1;
  EXPECT_EQ(hatch::placeFile(request, again), hatch::PLACE_SOURCE_MISSING);
}

TEST(FilePlacement, ASourceThatIsNoLongerTheRecordedFileIsNotHatched) {
  for (const HatchType type : {HatchType::Copy, HatchType::Move}) {
    Tree t;
    const std::string source = t.tree.addFile("incoming/NEW.ZIP", CHECK);
    setMtime(source, SOURCE_TIME);
    hatch::PlacementRequest request = t.request(source, type);
    request.expectedKnown = true;
    request.expectedSize = 9;
    request.expectedMtime = SOURCE_TIME - 60;  // what the first attempt set out with
    hatch::PlacedFile placed;
    EXPECT_EQ(hatch::placeFile(request, placed), hatch::PLACE_CHANGED);
    EXPECT_EQ(placed.failedPath, source);
    EXPECT_TRUE(exists(source));
    EXPECT_TRUE(namesIn(t.area).empty());
  }
}

TEST(FilePlacement, ARepeatedCopyEndsTheSameAndClearsWhatAKilledOneLeft) {
  Tree t;
  const std::string source = t.tree.addFile("incoming/NEW.ZIP", CHECK);
  // What copies killed in a crash left: one of an earlier process with our id, one of a
  // process that is gone; a copy still running elsewhere and another file's stay.
  const std::string ours = ".NEW.ZIP." + std::to_string(::getpid()) + ".hatch-tmp";
  const std::string gone = ".NEW.ZIP." + std::to_string(hatch_test::goneProcess()) + ".hatch-tmp";
  const std::string running = ".NEW.ZIP." + std::to_string(::getppid()) + ".hatch-tmp";
  const std::string other = ".OTHER.ZIP.1.hatch-tmp";
  for (const std::string& name : {ours, gone, running, other}) {
    t.tree.addFile("area/" + name, "half");
  }
  hatch::PlacedFile placed;
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(hatch::placeFile(t.request(source, HatchType::Copy), placed), hatch::PLACE_OK);
    std::vector<std::string> names = namesIn(t.area);
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"NEW.ZIP", running, other};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(fdio_test::contents(t.area + "NEW.ZIP"), CHECK);
  }
}

TEST(FilePlacement, AMoveAcrossFileSystemsCopiesThenRemovesTheSource) {
  char pattern[] = "/dev/shm/velmo-hatch-test-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const std::string other = std::string(pattern) + "/";
  Tree t;
  struct stat a {};
  struct stat b {};
  ASSERT_EQ(::stat(other.c_str(), &a), 0);
  ASSERT_EQ(::stat(t.area.c_str(), &b), 0);
  const std::string source = other + "BIG.BIN";
  // Larger than the copy buffer, and no multiple of it.
  std::string bytes(3 * (1 << 20) + 17, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((i * 7919) >> 3);
  }
  {
    const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(::close(fd), 0);
  }
  setMtime(source, SOURCE_TIME);
  hatch::PlacedFile placed;
  const int result = hatch::placeFile(t.request(source, HatchType::Move), placed);
  const bool sourceLeft = exists(source);
  ::unlink(source.c_str());
  ::rmdir(pattern);
  ASSERT_NE(a.st_dev, b.st_dev);
  ASSERT_EQ(result, hatch::PLACE_OK);
  EXPECT_FALSE(sourceLeft);
  EXPECT_EQ(fdio_test::contents(t.area + "BIG.BIN"), bytes);
  const uLong expected =
      ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uInt>(bytes.size()));
  EXPECT_EQ(placed.crc32, static_cast<std::uint32_t>(expected));
  EXPECT_EQ(placed.size, bytes.size());
  EXPECT_EQ(mtimeOf(t.area + "BIG.BIN"), SOURCE_TIME);
}

TEST(FilePlacement, AMovedFileWithOtherHardLinksBecomesAFileOfItsOwn) {
  Tree t;
  const std::string source = t.tree.addFile("incoming/NEW.ZIP", CHECK);
  const std::string other = t.incoming + "OTHER-NAME";
  ASSERT_EQ(::link(source.c_str(), other.c_str()), 0);
  hatch::PlacedFile placed;
  ASSERT_EQ(hatch::placeFile(t.request(source, HatchType::Move), placed), hatch::PLACE_OK);
  EXPECT_FALSE(exists(source));
  struct stat placedInfo {};
  struct stat otherInfo {};
  ASSERT_EQ(::stat(placed.path.c_str(), &placedInfo), 0);
  ASSERT_EQ(::stat(other.c_str(), &otherInfo), 0);
  EXPECT_NE(placedInfo.st_ino, otherInfo.st_ino);
  EXPECT_EQ(placedInfo.st_nlink, 1u);
  EXPECT_EQ(fdio_test::contents(other), CHECK);
}

TEST(FilePlacement, NoLocWithoutAPassthroughDirectoryIsRefused) {
  Tree t;
  const std::string source = t.tree.addFile("incoming/NEW.ZIP", CHECK);
  hatch::PlacementRequest request = t.request(source, HatchType::Copy, true);
  request.passDirectory.clear();
  hatch::PlacedFile placed;
  EXPECT_EQ(hatch::placeFile(request, placed), hatch::PLACE_NO_DIRECTORY);
  EXPECT_TRUE(exists(source));
}

TEST(FilePlacement, ReplacedNamesAreRemovedButNeverThroughALink) {
  Tree t;
  t.tree.addFile("area/OLD1.ZIP", "1");
  t.tree.addFile("area/NEW.ZIP", "new");
  const std::string elsewhere = t.tree.addFile("elsewhere", "stays");
  ASSERT_EQ(::symlink(elsewhere.c_str(), (t.area + "LINKED.ZIP").c_str()), 0);
  std::string failed;
  int error = 0;
  // A name already gone counts as removed; the new file is never taken for an old one.
  ASSERT_EQ(hatch::removeReplacedFiles(t.area, {"OLD1.ZIP", "GONE.ZIP", "LINKED.ZIP", "NEW.ZIP"},
                                       "NEW.ZIP", failed, error),
            hatch::PLACE_OK);
  EXPECT_EQ(namesIn(t.area), std::vector<std::string>{"NEW.ZIP"});
  EXPECT_EQ(fdio_test::contents(elsewhere), "stays");

  t.tree.addFile("area/OLD2.ZIP", "2");
  for (const char* bad : {"../elsewhere", ".", "..", "sub/OLD2.ZIP", ""}) {
    EXPECT_EQ(hatch::removeReplacedFiles(t.area, {"OLD2.ZIP", bad}, "NEW.ZIP", failed, error),
              hatch::PLACE_BAD_NAME)
        << bad;
    EXPECT_EQ(failed, bad);
    EXPECT_TRUE(exists(t.area + "OLD2.ZIP")) << bad;  // checked before anything goes
  }
  EXPECT_EQ(fdio_test::contents(elsewhere), "stays");
  t.tree.addDirectory("area/ADIR");
  EXPECT_EQ(hatch::removeReplacedFiles(t.area, {"ADIR"}, "NEW.ZIP", failed, error),
            hatch::PLACE_REMOVE_FAILED);
  EXPECT_EQ(failed, "ADIR");
  EXPECT_NE(error, 0);
}

}  // namespace
