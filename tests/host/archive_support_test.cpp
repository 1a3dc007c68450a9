// Files whose signature libarchive can only decode through an external program (lrzip, grzip,
// and lzop when built without its library) run no program, even with one of that name first
// on PATH: they are no archive to the host.
#include <archive.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/diz_extract.h"
#include "host/diz_unpack.h"
#include "host/wire.h"
#include "tests/host/host_runner.h"

namespace {

using hosttest::readFile;
using hosttest::Scratch;
using hosttest::writeFile;

// PATH set to one folder for the object's lifetime.
class PathOnly {
 public:
  explicit PathOnly(const std::string& dir) {
    const char* old = std::getenv("PATH");
    saved_ = old != nullptr ? old : "";
    ::setenv("PATH", dir.c_str(), 1);
  }
  PathOnly(const PathOnly&) = delete;
  PathOnly& operator=(const PathOnly&) = delete;
  ~PathOnly() { ::setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

// Whether this build of libarchive decodes lzop itself (with liblzo2) instead of running lzop.
bool lzopBuiltIn() {
  archive* a = archive_read_new();
  const bool builtIn = archive_read_support_filter_lzop(a) == ARCHIVE_OK;
  archive_read_free(a);
  return builtIn;
}

TEST(ArchiveSupport, ASignatureOfAnExternalProgramRunsNothing) {
  Scratch dir;
  ASSERT_EQ(::mkdir((dir / "bin").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "work").c_str(), 0755), 0);
  // A program of each name that libarchive might hand a stream to: it notes that it ran and
  // answers with what would be a tar holding a FILE_ID.DIZ, had anyone asked.
  for (const char* name :
       {"lrzip", "grzip", "lzop", "lz4", "zstd", "xz", "gzip", "bzip2", "lzip", "lzma"}) {
    const std::string path = dir / (std::string("bin/") + name);
    writeFile(path,
              "#!/bin/sh\necho \"$0 $*\" >>\"" + dir / "ran" + "\"\ncat >/dev/null\nexit 0\n");
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  }
  const std::string filler(200, '\x01');
  const struct {
    const char* name;
    std::string bytes;
    std::uint8_t status;
  } cases[] = {
      {"lrzip", std::string("LRZI\x00\x06", 6) + filler, host::DIZ_UNKNOWN_ARCHIVE},
      {"grzip", std::string("GRZipII\x00\x02\x04:)", 12) + filler, host::DIZ_UNKNOWN_ARCHIVE},
      // Decoded here when libarchive has the library: then it is a damaged lzop stream.
      {"lzop", std::string("\x89LZO\x00\r\n\x1a\n", 9) + filler,
       lzopBuiltIn() ? host::DIZ_UNPACK_FAILED : host::DIZ_UNKNOWN_ARCHIVE},
  };
  const PathOnly path(dir / "bin");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir / (std::string("a.") + c.name);
    writeFile(file, c.bytes);
    {
      SCOPED_TRACE("read here");
      const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(in, 0);
      ASSERT_GE(out, 0);
      const host::DizResult r = host::unpackDiz(in, out, host::DIZ_DEFAULT_MAX_BYTES);
      ::close(in);
      ::close(out);
      EXPECT_EQ(int{r.status}, int{c.status}) << r.detail;
    }
    {
      SCOPED_TRACE("through the unpacking process");
      const host::DizResult r = host::extractDiz(file, dir / "work");
      EXPECT_EQ(int{r.status}, int{c.status}) << r.detail;
    }
    EXPECT_EQ(readFile(dir / "ran"), "") << "a program was run";
    EXPECT_EQ(readFile(dir / "out"), "");
  }
}

}  // namespace
