// FILE_ID.DIZ extraction: every format and filter libarchive knows except the raw format.
#include "host/diz_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "host/wire.h"

namespace host {
namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

struct FdCloser {
  int fd;
  explicit FdCloser(int descriptor) : fd(descriptor) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  ~FdCloser() { ::close(fd); }
};

bool isDizName(const char* path) {
  if (path == nullptr) return false;
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return strcasecmp(name, "FILE_ID.DIZ") == 0;
}

std::string archiveError(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unknown error";
}

bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

DizResult unpackMember(archive* a, const std::string& target) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return {DIZ_UNPACK_FAILED, "cannot create " + target + ": " + std::strerror(errno)};
  std::uint64_t total = 0;
  char buffer[16384];
  std::string failure;
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      failure = "reading the member failed: " + archiveError(a);
      break;
    }
    total += static_cast<std::uint64_t>(n);
    if (total > DIZ_SIZE_LIMIT) {
      failure = "the member is larger than " + std::to_string(DIZ_SIZE_LIMIT) + " bytes";
      break;
    }
    if (!writeAll(fd, buffer, static_cast<std::size_t>(n))) {
      failure = "writing " + target + " failed: " + std::strerror(errno);
      break;
    }
  }
  if (::close(fd) != 0 && failure.empty()) failure = "closing " + target + " failed";
  if (!failure.empty()) {
    ::unlink(target.c_str());
    return {DIZ_UNPACK_FAILED, failure};
  }
  return {DIZ_OK, "unpacked " + std::to_string(total) + " bytes"};
}

}  // namespace

DizResult extractDiz(const std::string& archivePath, const std::string& directory) {
  const int fd = ::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {DIZ_UNPACK_FAILED, "cannot open " + archivePath + ": " + std::strerror(errno)};
  const FdCloser closeArchive{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return {DIZ_UNPACK_FAILED, archivePath + " is not a regular file"};
  // Declared after the descriptor's closer, so the archive is freed before the descriptor closes.
  ArchivePtr a(archive_read_new());
  if (!a) return {DIZ_UNPACK_FAILED, "out of memory"};
  archive_read_support_filter_all(a.get());
  archive_read_support_format_all(a.get());
  // The file itself is readable, so a failed open is libarchive finding no format for it.
  if (archive_read_open_fd(a.get(), fd, 16384) != ARCHIVE_OK)
    return {DIZ_UNKNOWN_ARCHIVE, archiveError(a.get())};

  std::string target = directory;
  if (target.empty() || target.back() != '/') target.push_back('/');
  target += DIZ_FILE_NAME;

  bool first = true;
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) {
      // An empty file is an "empty archive" to libarchive, but no archive to an operator.
      if (first && archive_format(a.get()) == ARCHIVE_FORMAT_EMPTY)
        return {DIZ_UNKNOWN_ARCHIVE, "empty file"};
      return {DIZ_NOT_FOUND, "no FILE_ID.DIZ member"};
    }
    if (r < ARCHIVE_WARN) {
      return {DIZ_UNPACK_FAILED, archiveError(a.get())};
    }
    first = false;
    if (archive_entry_filetype(entry) == AE_IFREG && isDizName(archive_entry_pathname(entry)))
      return unpackMember(a.get(), target);
  }
}

}  // namespace host
