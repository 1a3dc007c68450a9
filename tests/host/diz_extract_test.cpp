// FILE_ID.DIZ extraction on real archives made here with libarchive: each status, the
// unpacked "File_Id.Diz", what stands under that name beforehand, what is left behind when
// unpacking fails, and the bounds on what a stranger's archive may cost.
#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/demo_tree.h"
#include "host/diz_extract.h"
#include "host/wire.h"
#include "tests/host/archive_fixtures.h"
#include "tests/host/host_runner.h"

namespace {

using hosttest::ArchiveFormat;
using hosttest::Members;
using hosttest::readFile;
using hosttest::Scratch;
using hosttest::writeArchive;
using hosttest::writeFile;

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The names in a directory, "." and ".." left out.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  return names;
}

class DizExtraction : public ::testing::Test {
 protected:
  Scratch dir;
  std::string work() const { return dir / "work"; }
  std::string unpacked() const { return dir / "work/File_Id.Diz"; }
  void SetUp() override { ASSERT_EQ(::mkdir(work().c_str(), 0755), 0); }
  // Every extraction reaps its unpacking process: none is left running or unreaped.
  void TearDown() override {
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
};

TEST_F(DizExtraction, OnlyTheMemberAtTheArchivesRootCountsInAnyLetterCase) {
  const struct {
    const char* what;
    Members members;
    std::uint8_t status;
    const char* content;  // of File_Id.Diz when the status is DIZ_OK
  } cases[] = {
      {"upper case after another member",
       {{"PROGRAM.EXE", "MZ"}, {"FILE_ID.DIZ", "Upper\r\n"}},
       host::DIZ_OK,
       "Upper\r\n"},
      {"lower case", {{"file_id.diz", "lower"}}, host::DIZ_OK, "lower"},
      {"written ./File_Id.diz", {{"./File_Id.diz", "dot"}}, host::DIZ_OK, "dot"},
      {"the first of two at the root",
       {{"FILE_ID.DIZ", "first"}, {"file_id.diz", "second"}},
       host::DIZ_OK,
       "first"},
      {"one in a folder before the root one",
       {{"x/FILE_ID.DIZ", "nested"}, {"FILE_ID.DIZ", "root"}},
       host::DIZ_OK,
       "root"},
      {"only in a folder",
       {{"docs/", ""}, {"docs/File_ID.diz", "nested"}},
       host::DIZ_NOT_FOUND,
       nullptr},
      {"only in a folder, with a backslash",
       {{"DOCS\\FILE_ID.DIZ", "nested"}},
       host::DIZ_NOT_FOUND,
       nullptr},
      {"named ../File_Id.Diz", {{"../File_Id.Diz", "outside"}}, host::DIZ_NOT_FOUND, nullptr},
      {"an absolute name", {{"/FILE_ID.DIZ", "absolute"}}, host::DIZ_NOT_FOUND, nullptr},
      {"a folder of that name",
       {{"FILE_ID.DIZ/", ""}, {"FILE_ID.DIZ/A", "a"}},
       host::DIZ_NOT_FOUND,
       nullptr},
      {"a longer name",
       {{"FILE_ID.DIZ.BAK", "x"}, {"MY_FILE_ID.DIZ", "y"}},
       host::DIZ_NOT_FOUND,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(unpacked().c_str());
    for (ArchiveFormat format : {ArchiveFormat::Zip, ArchiveFormat::Tar}) {
      SCOPED_TRACE(format == ArchiveFormat::Zip ? "zip" : "tar");
      ::unlink(unpacked().c_str());
      ASSERT_TRUE(writeArchive(dir / "a.arc", format, {}, c.members));
      const host::DizResult r = host::extractDiz(dir / "a.arc", work());
      EXPECT_EQ(int{r.status}, int{c.status}) << r.detail;
      if (c.content != nullptr) {
        EXPECT_EQ(readFile(unpacked()), c.content);
        EXPECT_EQ(entries(work()), std::vector<std::string>{"File_Id.Diz"});
      } else {
        EXPECT_EQ(entries(work()), std::vector<std::string>{})
            << "nothing written for a member that does not count";
      }
      EXPECT_FALSE(exists(dir / "File_Id.Diz")) << "nothing outside the working directory";
    }
  }
}

TEST_F(DizExtraction, ACompressedTarServesAsWell) {
  ASSERT_TRUE(writeArchive(dir / "a.tgz", ArchiveFormat::Tar, {archive_write_add_filter_gzip},
                           {{"pkg/README", "read me"}, {"FILE_ID.DIZ", "from tar"}}));
  EXPECT_EQ(host::extractDiz(dir / "a.tgz", work()).status, host::DIZ_OK);
  EXPECT_EQ(readFile(unpacked()), "from tar");
}

TEST_F(DizExtraction, AnOlderFileIdDizIsReplaced) {
  writeFile(unpacked(), "an old and much longer description");
  ASSERT_TRUE(host::writeZip(dir / "a.zip", {{"FILE_ID.DIZ", "new"}}));
  EXPECT_EQ(host::extractDiz(dir / "a.zip", work()).status, host::DIZ_OK);
  EXPECT_EQ(readFile(unpacked()), "new");
}

TEST_F(DizExtraction, EachFailureHasItsStatusAndLeavesNothingBehind) {
  ASSERT_TRUE(host::writeZip(dir / "none.zip",
                             {{"README.TXT", "no description"}, {"FILE_ID.DIZ.BAK", "x"}}));
  writeFile(dir / "plain.txt", "This is only text,\r\nnot an archive.\r\n");
  writeFile(dir / "empty", "");
  std::string noise(4000, '\0');
  unsigned state = 12345;
  for (char& c : noise) {
    state = state * 1103515245U + 12345U;
    c = static_cast<char>(state >> 24U);
  }
  ASSERT_TRUE(host::writeZip(dir / "whole.zip", {{"FILE_ID.DIZ", noise}}));
  const std::string whole = readFile(dir / "whole.zip");
  writeFile(dir / "cut.zip", whole.substr(0, 60));  // the header survives, the data does not
  ASSERT_TRUE(host::writeZip(dir / "huge.zip",
                             {{"FILE_ID.DIZ", std::string(host::DIZ_SIZE_LIMIT + 1, 'h')}}));
  ASSERT_EQ(::mkdir((dir / "folder.zip").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo.zip").c_str(), 0644), 0);

  // Compressed streams cut off early, so early that no archive format can be seen in them yet,
  // and halfway.
  const Members members{{"README", noise}, {"FILE_ID.DIZ", "cut"}};
  ASSERT_TRUE(
      writeArchive(dir / "a.tar.gz", ArchiveFormat::Tar, {archive_write_add_filter_gzip}, members));
  ASSERT_TRUE(
      writeArchive(dir / "a.tar.xz", ArchiveFormat::Tar, {archive_write_add_filter_xz}, members));
  ASSERT_TRUE(writeArchive(dir / "a.7z", ArchiveFormat::SevenZip, {}, members));
  for (const char* name : {"a.tar.gz", "a.tar.xz", "a.7z"}) {
    const std::string bytes = readFile(dir / name);
    writeFile(dir / (std::string("early.") + name), bytes.substr(0, 24));
    writeFile(dir / (std::string("half.") + name), bytes.substr(0, bytes.size() / 2));
  }
  // An intact compressed file that holds no archive, and a list of files on this system that
  // a reader of that format would copy from the disk.
  ASSERT_TRUE(
      writeArchive(dir / "empty.tar.gz", ArchiveFormat::Tar, {archive_write_add_filter_gzip}, {}));
  {
    struct Closer {
      void operator()(archive* a) const { archive_write_free(a); }
    };
    std::unique_ptr<archive, Closer> a(archive_write_new());
    ASSERT_EQ(archive_write_set_format_raw(a.get()), ARCHIVE_OK);
    ASSERT_EQ(archive_write_add_filter_gzip(a.get()), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(a.get(), (dir / "text.gz").c_str()), ARCHIVE_OK);
    archive_entry* e = archive_entry_new();
    archive_entry_set_filetype(e, AE_IFREG);
    const std::string text = "just some text\n";
    ASSERT_EQ(archive_write_header(a.get(), e), ARCHIVE_OK);
    ASSERT_EQ(archive_write_data(a.get(), text.data(), text.size()),
              static_cast<la_ssize_t>(text.size()));
    archive_entry_free(e);
    ASSERT_EQ(archive_write_close(a.get()), ARCHIVE_OK);
  }
  writeFile(dir / "secret", "private key");
  writeFile(dir / "list.mtree", "#mtree\nFILE_ID.DIZ type=file contents=" + dir / "secret" + "\n");

  const struct {
    const char* file;
    std::uint8_t status;
  } cases[] = {
      {"none.zip", host::DIZ_NOT_FOUND},          {"empty.tar.gz", host::DIZ_NOT_FOUND},
      {"plain.txt", host::DIZ_UNKNOWN_ARCHIVE},   {"empty", host::DIZ_UNKNOWN_ARCHIVE},
      {"text.gz", host::DIZ_UNKNOWN_ARCHIVE},     {"list.mtree", host::DIZ_UNKNOWN_ARCHIVE},
      {"missing.zip", host::DIZ_UNPACK_FAILED},   {"folder.zip", host::DIZ_UNPACK_FAILED},
      {"fifo.zip", host::DIZ_UNPACK_FAILED},      {"cut.zip", host::DIZ_UNPACK_FAILED},
      {"huge.zip", host::DIZ_UNPACK_FAILED},      {"early.a.tar.gz", host::DIZ_UNPACK_FAILED},
      {"half.a.tar.gz", host::DIZ_UNPACK_FAILED}, {"early.a.tar.xz", host::DIZ_UNPACK_FAILED},
      {"half.a.tar.xz", host::DIZ_UNPACK_FAILED}, {"early.a.7z", host::DIZ_UNPACK_FAILED},
      {"half.a.7z", host::DIZ_UNPACK_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const host::DizResult r = host::extractDiz(dir / c.file, work());
    EXPECT_EQ(int{r.status}, int{c.status}) << r.detail;
    EXPECT_FALSE(r.detail.empty());
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(entries(work()), std::vector<std::string>{})
        << "no File_Id.Diz, partial or new, and no temporary file";
  }
  // The intact ones still unpack.
  for (const char* name : {"a.tar.gz", "a.tar.xz", "a.7z"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(host::extractDiz(dir / name, work()).status, host::DIZ_OK);
    EXPECT_EQ(readFile(unpacked()), "cut");
  }
}

// Whatever stands under the name File_Id.Diz in the working directory is replaced, not opened:
// a link is not followed, a hard link's other name keeps its content, a FIFO cannot hold the
// extraction, and a directory, which cannot be replaced, makes it fail and stays as it was.
TEST_F(DizExtraction, WhatStandsUnderTheNameIsReplacedAndNeverOpened) {
  enum class Entry {
    LinkToFile,
    DanglingLink,
    LinkToFolder,
    HardLink,
    Fifo,
    Device,
    EmptyFolder,
    Folder
  };
  const struct {
    const char* what;
    Entry entry;
    std::uint8_t status;
  } cases[] = {
      {"a symbolic link to a file outside", Entry::LinkToFile, host::DIZ_OK},
      {"a dangling symbolic link", Entry::DanglingLink, host::DIZ_OK},
      {"a symbolic link to a folder outside", Entry::LinkToFolder, host::DIZ_OK},
      {"a hard link to a file outside", Entry::HardLink, host::DIZ_OK},
      {"a FIFO", Entry::Fifo, host::DIZ_OK},
      {"a device (where one may be made)", Entry::Device, host::DIZ_OK},
      {"an empty directory", Entry::EmptyFolder, host::DIZ_UNPACK_FAILED},
      {"a directory with a file in it", Entry::Folder, host::DIZ_UNPACK_FAILED},
  };
  ASSERT_TRUE(host::writeZip(dir / "a.zip", {{"FILE_ID.DIZ", "the archive's own"}}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch outside;
    writeFile(outside / "precious", "keep me");
    ASSERT_EQ(::mkdir((outside / "folder").c_str(), 0755), 0);
    std::error_code ignored;
    std::filesystem::remove_all(unpacked(), ignored);
    switch (c.entry) {
      case Entry::LinkToFile:
        ASSERT_EQ(::symlink((outside / "precious").c_str(), unpacked().c_str()), 0);
        break;
      case Entry::DanglingLink:
        ASSERT_EQ(::symlink((outside / "made-here").c_str(), unpacked().c_str()), 0);
        break;
      case Entry::LinkToFolder:
        ASSERT_EQ(::symlink((outside / "folder").c_str(), unpacked().c_str()), 0);
        break;
      case Entry::HardLink:
        ASSERT_EQ(::link((outside / "precious").c_str(), unpacked().c_str()), 0);
        break;
      case Entry::Fifo:
        ASSERT_EQ(::mkfifo(unpacked().c_str(), 0644), 0);
        break;
      case Entry::Device:
        // The terminal device (5, 0): opened for writing it would reach the terminal.
        if (::mknod(unpacked().c_str(), S_IFCHR | 0666, makedev(5, 0)) != 0) continue;
        break;
      case Entry::EmptyFolder:
        ASSERT_EQ(::mkdir(unpacked().c_str(), 0755), 0);
        break;
      case Entry::Folder:
        ASSERT_EQ(::mkdir(unpacked().c_str(), 0755), 0);
        writeFile(unpacked() + "/inside", "inside");
        break;
    }
    const host::DizResult r = host::extractDiz(dir / "a.zip", work());
    EXPECT_EQ(int{r.status}, int{c.status}) << r.detail;
    EXPECT_EQ(readFile(outside / "precious"), "keep me");
    EXPECT_FALSE(exists(outside / "made-here"));
    EXPECT_EQ(entries(outside / "folder"), std::vector<std::string>{});
    struct stat info {};
    ASSERT_EQ(::lstat(unpacked().c_str(), &info), 0);
    if (c.status == host::DIZ_OK) {
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(info.st_nlink, 1U) << "a file of its own, not the other name's";
      EXPECT_EQ(readFile(unpacked()), "the archive's own");
      struct stat other {};
      ASSERT_EQ(::stat((outside / "precious").c_str(), &other), 0);
      EXPECT_EQ(other.st_nlink, 1U);
    } else {
      EXPECT_TRUE(S_ISDIR(info.st_mode));
      if (c.entry == Entry::Folder) {
        EXPECT_EQ(readFile(unpacked() + "/inside"), "inside");
      }
      EXPECT_EQ(entries(work()), std::vector<std::string>{"File_Id.Diz"})
          << "no temporary file left";
    }
  }
}

// The bytes decompressed to reach the description count every member read on the way and every
// compression layer; an archive past the bound fails, the same one under a larger bound does
// not.
TEST_F(DizExtraction, TheBytesDecompressedOnTheWayAreBounded) {
  const std::string zeros(8 << 20, '\0');
  const Members members{{"ZEROS.BIN", zeros}, {"FILE_ID.DIZ", "reached"}};
  ASSERT_TRUE(writeArchive(dir / "zeros.zip", ArchiveFormat::Zip, {}, members));
  ASSERT_TRUE(writeArchive(dir / "zeros.tar.gz.xz", ArchiveFormat::Tar,
                           {archive_write_add_filter_gzip, archive_write_add_filter_xz}, members));
  ASSERT_TRUE(writeArchive(dir / "zeros.7z", ArchiveFormat::SevenZip, {}, members));
  writeFile(dir / "sparse.tar", hosttest::sparseTar(1ULL << 40));  // 3 KB that read as 1 TiB
  ASSERT_LT(readFile(dir / "zeros.tar.gz.xz").size(), 4096U) << "a small archive";

  const struct {
    const char* file;
    std::uint64_t maxBytes;
    std::uint8_t status;
  } cases[] = {
      {"zeros.zip", 4 << 20, host::DIZ_UNPACK_FAILED},
      {"zeros.zip", 64 << 20, host::DIZ_OK},
      {"zeros.tar.gz.xz", 4 << 20, host::DIZ_UNPACK_FAILED},
      {"zeros.tar.gz.xz", 64 << 20, host::DIZ_OK},
      {"zeros.7z", 4 << 20, host::DIZ_UNPACK_FAILED},
      {"zeros.7z", 64 << 20, host::DIZ_OK},
      {"sparse.tar", host::DIZ_DEFAULT_MAX_BYTES, host::DIZ_UNPACK_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " under " + std::to_string(c.maxBytes));
    ::unlink(unpacked().c_str());
    host::DizLimits limits;
    limits.maxBytes = c.maxBytes;
    const host::DizResult r = host::extractDiz(dir / c.file, work(), limits);
    EXPECT_EQ(int{r.status}, int{c.status}) << r.detail;
    if (c.status == host::DIZ_OK) {
      EXPECT_EQ(readFile(unpacked()), "reached");
    } else {
      EXPECT_NE(r.detail.find("more than " + std::to_string(c.maxBytes) + " bytes"),
                std::string::npos)
          << r.detail;
      EXPECT_EQ(entries(work()), std::vector<std::string>{});
    }
  }
}

TEST_F(DizExtraction, AnExtractionPastItsTimeIsEndedAndFails) {
  // Reading 1 PiB of zeros takes hours: only the time bound can end it.
  writeFile(dir / "sparse.tar", hosttest::sparseTar(1ULL << 50));
  host::DizLimits limits;
  limits.maxBytes = 1ULL << 62;
  limits.maxSeconds = 1;
  const auto started = std::chrono::steady_clock::now();
  const host::DizResult r = host::extractDiz(dir / "sparse.tar", work(), limits);
  EXPECT_EQ(int{r.status}, int{host::DIZ_UNPACK_FAILED}) << r.detail;
  EXPECT_EQ(r.detail, "unpacking took longer than 1 seconds");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  EXPECT_EQ(entries(work()), std::vector<std::string>{});
}

// One extraction in a process of its own, whose only waited-for child is the unpacking
// process: the result, that process's peak resident memory, and what it had resident when it
// was forked (the pages of the process it is a copy of, code and libraries included).
struct Measured {
  std::uint8_t status = 0xFF;
  bool outOfMemory = false;
  long peakKiB = -1;
  long startKiB = -1;
  std::string detail;
};

Measured extractMeasured(const std::string& archive, const std::string& work,
                         const host::DizLimits& limits) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(p[0]);
    const host::DizResult r = host::extractDiz(archive, work, limits);
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const std::string line = std::to_string(r.status) + " " + (r.outOfMemory ? "1" : "0") + " " +
                             std::to_string(usage.ru_maxrss) + " " +
                             std::to_string(self.ru_maxrss) + " " + r.detail;
    const bool sent = ::write(p[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(p[1]);
  std::string line;
  char buffer[1024];
  ssize_t n;
  while ((n = ::read(p[0], buffer, sizeof buffer)) > 0)
    line.append(buffer, static_cast<std::size_t>(n));
  ::close(p[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Measured m;
  int code = 0;
  int oom = 0;
  int used = 0;
  if (std::sscanf(line.c_str(), "%d %d %ld %ld %n", &code, &oom, &m.peakKiB, &m.startKiB, &used) >=
      4) {
    m.status = static_cast<std::uint8_t>(code);
    m.outOfMemory = oom != 0;
    m.detail = line.substr(static_cast<std::size_t>(used));
  }
  return m;
}

// Headers that make the reader allocate, which the byte bound cannot see: a sparse map of
// tens of millions of entries (about 1.2 GiB for the reader, read within one call) and a 7z
// decoder asking for a 4 GiB dictionary. The unpacking stays under the memory limit and
// fails, saying so: its data stays within the limit; the same archives made harmless unpack
// under the same limit.
TEST_F(DizExtraction, HeadersThatMakeTheReaderAllocateAreHeldToTheMemoryLimit) {
  if (!host::dizMemoryLimitHolds()) {
    GTEST_SKIP() << "the sanitizers reserve the address space up front, so this build sets no "
                    "memory limit; the plain build runs this test";
  }
  ASSERT_TRUE(hosttest::writeSparseMapBomb(dir / "bomb.tar.xz", 25'000'000));
  ASSERT_LT(readFile(dir / "bomb.tar.xz").size(), 64U * 1024) << "a small archive";
  ASSERT_TRUE(hosttest::writeSparseMapBomb(dir / "small-map.tar.xz", 1000));
  const std::string dictionary = hosttest::sevenZipDictionaryBomb(dir / "plain.7z");
  ASSERT_FALSE(dictionary.empty());
  writeFile(dir / "dictionary.7z", dictionary);
  const struct {
    const char* what;
    const char* file;
    bool bomb;
  } cases[] = {
      {"a sparse map of 25 million entries", "bomb.tar.xz", true},
      {"a sparse map of 1000 entries", "small-map.tar.xz", false},
      {"a 7z asking for a 4 GiB dictionary", "dictionary.7z", true},
      {"the same 7z with its own dictionary", "plain.7z", false},
  };
  const host::DizLimits limits;  // the defaults: 256 MiB of memory
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(unpacked().c_str());
    const Measured m = extractMeasured(dir / c.file, work(), limits);
    ASSERT_GT(m.peakKiB, 0) << "no result: " << m.detail;
    // The limit holds the data; the libraries' code that the reading pages in (shared with
    // every process that maps it) comes on top: a few MiB, against 1.2 GiB without the limit.
    constexpr std::uint64_t CODE = 16ULL << 20;
    EXPECT_LT(static_cast<std::uint64_t>(m.peakKiB - m.startKiB) * 1024,
              host::DIZ_DEFAULT_MAX_MEMORY + CODE);
    if (c.bomb) {
      EXPECT_EQ(int{m.status}, int{host::DIZ_UNPACK_FAILED}) << m.detail;
      EXPECT_TRUE(m.outOfMemory) << m.detail;
      EXPECT_EQ(
          m.detail.rfind("the archive needs more memory than the 268435456 bytes allowed (", 0), 0U)
          << m.detail;
      EXPECT_EQ(entries(work()), std::vector<std::string>{});
    } else {
      EXPECT_EQ(int{m.status}, int{host::DIZ_OK}) << m.detail;
      EXPECT_FALSE(m.outOfMemory);
      EXPECT_EQ(readFile(unpacked()), "diz\n");
    }
  }
}

// velmo-host answers DIZ_UNPACK_FAILED and says on standard error why, with the option that
// would let the archive through.
TEST_F(DizExtraction, TheHostSaysWhenAnArchiveNeedsMoreMemoryThanAllowed) {
  if (!host::dizMemoryLimitHolds()) {
    GTEST_SKIP() << "the sanitizers reserve the address space up front, so this build sets no "
                    "memory limit; the plain build runs this test";
  }
  writeFile(work() + "/BOMB.7Z", hosttest::sevenZipDictionaryBomb(dir / "plain.7z"));
  hosttest::Script script;
  script.opening({}).send(hosttest::byte(6) + hosttest::framed("BOMB.7Z")).recv(1).exit(0);
  const hosttest::HostRun run =
      hosttest::runHost(dir, {"--workdir", work(), "--diz-max-memory", "33554432"}, script);
  const std::string received = readFile(dir / "received");
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(int{static_cast<std::uint8_t>(received.back())}, int{host::DIZ_UNPACK_FAILED});
  EXPECT_NE(run.err.find("velmo-host: the FILE_ID.DIZ of \"" + work() +
                         "/BOMB.7Z\" was not unpacked: it needs more memory than "
                         "--diz-max-memory allows (33554432 bytes)\n"),
            std::string::npos)
      << run.err;
}

}  // namespace
