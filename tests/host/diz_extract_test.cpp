// FILE_ID.DIZ extraction on real archives made here with libarchive: each status, the
// unpacked "File_Id.Diz" and what is left behind when unpacking fails.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/demo_tree.h"
#include "host/diz_extract.h"
#include "host/wire.h"
#include "tests/host/host_runner.h"

namespace {

using hosttest::readFile;
using hosttest::Scratch;
using hosttest::writeFile;
using Members = std::vector<std::pair<std::string, std::string>>;

// A gzip-compressed tar, to show that the format is not limited to ZIP.
bool writeTarGz(const std::string& path, const Members& members) {
  struct Closer {
    void operator()(archive* a) const { archive_write_free(a); }
  };
  std::unique_ptr<archive, Closer> a(archive_write_new());
  if (archive_write_set_format_pax_restricted(a.get()) != ARCHIVE_OK ||
      archive_write_add_filter_gzip(a.get()) != ARCHIVE_OK ||
      archive_write_open_filename(a.get(), path.c_str()) != ARCHIVE_OK)
    return false;
  for (const auto& [name, content] : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    const bool ok = archive_write_header(a.get(), e) == ARCHIVE_OK &&
                    archive_write_data(a.get(), content.data(), content.size()) ==
                        static_cast<la_ssize_t>(content.size());
    archive_entry_free(e);
    if (!ok) return false;
  }
  return archive_write_close(a.get()) == ARCHIVE_OK;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

class DizExtraction : public ::testing::Test {
 protected:
  Scratch dir;
  std::string work() const { return dir / "work"; }
  std::string unpacked() const { return dir / "work/File_Id.Diz"; }
  void SetUp() override { ASSERT_EQ(::mkdir(work().c_str(), 0755), 0); }
};

TEST_F(DizExtraction, TheMemberInAnyLetterCaseIsUnpackedAsFileIdDiz) {
  const struct {
    const char* what;
    Members members;
    const char* content;
  } cases[] = {
      {"upper case", {{"PROGRAM.EXE", "MZ"}, {"FILE_ID.DIZ", "Upper\r\n"}}, "Upper\r\n"},
      {"lower case", {{"file_id.diz", "lower"}}, "lower"},
      {"mixed case in a folder", {{"docs/", ""}, {"docs/File_ID.diz", "nested"}}, "nested"},
      {"the first of two", {{"FILE_ID.DIZ", "first"}, {"x/FILE_ID.DIZ", "second"}}, "first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(unpacked().c_str());
    ASSERT_TRUE(host::writeZip(dir / "a.zip", c.members));
    const host::DizResult r = host::extractDiz(dir / "a.zip", work());
    EXPECT_EQ(r.status, host::DIZ_OK) << r.detail;
    EXPECT_EQ(readFile(unpacked()), c.content);
  }
}

TEST_F(DizExtraction, ACompressedTarServesAsWell) {
  ASSERT_TRUE(writeTarGz(dir / "a.tgz", {{"pkg/FILE_ID.DIZ", "from tar"}}));
  EXPECT_EQ(host::extractDiz(dir / "a.tgz", work()).status, host::DIZ_OK);
  EXPECT_EQ(readFile(unpacked()), "from tar");
}

TEST_F(DizExtraction, AnOlderFileIdDizIsReplaced) {
  writeFile(unpacked(), "an old and much longer description");
  ASSERT_TRUE(host::writeZip(dir / "a.zip", {{"FILE_ID.DIZ", "new"}}));
  EXPECT_EQ(host::extractDiz(dir / "a.zip", work()).status, host::DIZ_OK);
  EXPECT_EQ(readFile(unpacked()), "new");
}

TEST_F(DizExtraction, EachFailureHasItsStatusAndLeavesNoFileIdDiz) {
  ASSERT_TRUE(host::writeZip(dir / "none.zip", {{"README.TXT", "no description"}, {"FILE_ID.DIZ.BAK", "x"}}));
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
  ASSERT_TRUE(host::writeZip(dir / "huge.zip", {{"FILE_ID.DIZ", std::string(host::DIZ_SIZE_LIMIT + 1, 'h')}}));
  ASSERT_EQ(::mkdir((dir / "folder.zip").c_str(), 0755), 0);

  const struct {
    const char* file;
    std::uint8_t status;
  } cases[] = {
      {"none.zip", host::DIZ_NOT_FOUND},       {"plain.txt", host::DIZ_UNKNOWN_ARCHIVE},
      {"empty", host::DIZ_UNKNOWN_ARCHIVE},    {"missing.zip", host::DIZ_UNPACK_FAILED},
      {"folder.zip", host::DIZ_UNPACK_FAILED}, {"cut.zip", host::DIZ_UNPACK_FAILED},
      {"huge.zip", host::DIZ_UNPACK_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const host::DizResult r = host::extractDiz(dir / c.file, work());
    EXPECT_EQ(int{r.status}, int{c.status}) << r.detail;
    EXPECT_FALSE(r.detail.empty());
    EXPECT_FALSE(exists(unpacked())) << "no partial or stale File_Id.Diz";
  }
}

TEST_F(DizExtraction, ALinkInPlaceOfFileIdDizIsNotFollowed) {
  writeFile(dir / "precious", "keep me");
  ASSERT_EQ(::symlink((dir / "precious").c_str(), unpacked().c_str()), 0);
  ASSERT_TRUE(host::writeZip(dir / "a.zip", {{"FILE_ID.DIZ", "overwrite?"}}));
  EXPECT_EQ(host::extractDiz(dir / "a.zip", work()).status, host::DIZ_UNPACK_FAILED);
  EXPECT_EQ(readFile(dir / "precious"), "keep me");
}

}  // namespace
