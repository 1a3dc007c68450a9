// The libarchive side of the extraction: the enabled formats, the root member, the byte bound.
#include "host/diz_unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "fdio/write_all.h"
#include "host/archive_support.h"
#include "host/wire.h"

namespace host {
namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

constexpr std::size_t CHUNK = 65536;

std::string archiveError(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unknown error";
}

// What one extraction has decompressed so far: the output of every compression layer (the
// one nearest the format reads as much as the format is given, so it and the members' data
// count once, as whichever is larger) plus the members' data.
class Budget {
 public:
  Budget(archive* a, std::uint64_t limit) : a_(a), limit_(limit) {}

  void addData(std::size_t n) { data_ += n; }

  std::uint64_t spent() const {
    const int filters = archive_filter_count(a_);  // the last one reads the file itself
    std::uint64_t nearest = 0;
    std::uint64_t layers = 0;
    for (int i = 0; i + 1 < filters; ++i) {
      const la_int64_t bytes = archive_filter_bytes(a_, i);
      const std::uint64_t b = bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
      if (i == 0) {
        nearest = b;
      } else {
        layers += b;
      }
    }
    return std::max(data_, nearest) + layers;
  }

  bool exceeded() const { return spent() > limit_; }

  std::string overrun() const {
    return "more than " + std::to_string(limit_) +
           " bytes decompressed before the description was reached";
  }

 private:
  archive* a_;
  std::uint64_t limit_;
  std::uint64_t data_ = 0;
};

// A failure that libarchive reported. One for want of memory (ENOMEM, which libarchive also
// gives for its decoders' allocations) is marked, so that the memory limit can be named.
DizResult archiveFailure(archive* a, std::string detail) {
  DizResult r{DIZ_UNPACK_FAILED, std::move(detail)};
  r.outOfMemory = archive_errno(a) == ENOMEM;
  return r;
}

enum class Drained { End, MemberUnreadable, Failed };

// Reads a member that is not the description to its end, for the bound's sake. A member the
// format cannot decode (an encrypted one, say) is passed over; a damaged stream ends it all.
Drained drainMember(archive* a, Budget& budget, std::string& failure) {
  static char buffer[CHUNK];
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
    if (n == 0) {
      return Drained::End;
    }
    if (n < 0) {
      if (n == ARCHIVE_FATAL) {
        failure = "reading the archive failed: " + archiveError(a);
        return Drained::Failed;
      }
      return Drained::MemberUnreadable;
    }
    budget.addData(static_cast<std::size_t>(n));
    if (budget.exceeded()) {
      failure = budget.overrun();
      return Drained::Failed;
    }
  }
}

DizResult copyMember(archive* a, int outFd, Budget& budget) {
  static char buffer[CHUNK];
  std::uint64_t total = 0;
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
    if (n == 0) {
      break;
    }
    if (n < 0) {
      return archiveFailure(a, "reading the member failed: " + archiveError(a));
    }
    total += static_cast<std::uint64_t>(n);
    budget.addData(static_cast<std::size_t>(n));
    if (total > DIZ_SIZE_LIMIT) {
      return {DIZ_UNPACK_FAILED,
              "the member is larger than " + std::to_string(DIZ_SIZE_LIMIT) + " bytes"};
    }
    if (budget.exceeded()) {
      return {DIZ_UNPACK_FAILED, budget.overrun()};
    }
    if (const int error = fdio::writeAll(outFd, buffer, static_cast<std::size_t>(n)); error != 0) {
      return {DIZ_UNPACK_FAILED,
              std::string("writing the description failed: ") + std::strerror(error)};
    }
  }
  return {DIZ_OK, "unpacked " + std::to_string(total) + " bytes"};
}

// No format took the file, or a compression filter failed while the formats looked at it.
// The file is read again with the filters alone, as one raw stream to its end: a stream that
// breaks off or is damaged is an unpack failure, while an intact one (a compressed text, say)
// holds no archive, and a file that no filter takes is no archive at all.
DizResult classifyUnrecognised(int archiveFd, std::uint64_t maxBytes, const std::string& why) {
  if (::lseek(archiveFd, 0, SEEK_SET) != 0) {
    return {DIZ_UNKNOWN_ARCHIVE, why};
  }
  ArchivePtr a(archive_read_new());
  std::string problem;
  if (!a || !enableStrangersFiltersRaw(a.get(), problem)) {
    return {DIZ_UNPACK_FAILED, problem.empty() ? "out of memory" : problem};
  }
  // The raw format takes any stream, so an open that fails now failed in a compression
  // filter, which saw its signature and then could not decode what follows.
  if (archive_read_open_fd(a.get(), archiveFd, 16384) != ARCHIVE_OK) {
    return archiveFailure(a.get(), "the compressed stream is damaged: " + archiveError(a.get()));
  }
  if (archive_filter_count(a.get()) < 2) {
    return {DIZ_UNKNOWN_ARCHIVE, why};
  }
  const std::string filter = archive_filter_name(a.get(), 0);
  archive_entry* entry = nullptr;
  if (archive_read_next_header(a.get(), &entry) != ARCHIVE_OK) {
    return archiveFailure(a.get(),
                          "the " + filter + " stream is damaged: " + archiveError(a.get()));
  }
  Budget budget(a.get(), maxBytes);
  std::string failure;
  if (drainMember(a.get(), budget, failure) == Drained::End) {
    return {DIZ_UNKNOWN_ARCHIVE, "a " + filter + " stream that holds no archive"};
  }
  if (budget.exceeded()) {
    return {DIZ_UNPACK_FAILED, budget.overrun()};
  }
  return archiveFailure(a.get(), "the " + filter + " stream is damaged: " + archiveError(a.get()));
}

}  // namespace

bool isRootDizName(const char* path) {
  if (path == nullptr) {
    return false;
  }
  while (path[0] == '.' && (path[1] == '/' || path[1] == '\\')) {
    path += 2;
  }
  if (std::strpbrk(path, "/\\") != nullptr) {
    return false;
  }
  return strcasecmp(path, "FILE_ID.DIZ") == 0;
}

DizResult unpackDiz(int archiveFd, int outFd, std::uint64_t maxBytes) {
  ArchivePtr a(archive_read_new());
  if (!a) {
    return {DIZ_UNPACK_FAILED, "out of memory"};
  }
  std::string problem;
  if (!enableStrangersFormats(a.get(), problem)) {
    return {DIZ_UNPACK_FAILED, problem};
  }
  if (archive_read_open_fd(a.get(), archiveFd, 16384) != ARCHIVE_OK) {
    const std::string why = archiveError(a.get());
    if (archive_errno(a.get()) == ENOMEM) {
      return archiveFailure(a.get(), why);
    }
    a.reset();
    return classifyUnrecognised(archiveFd, maxBytes, why);
  }
  Budget budget(a.get(), maxBytes);
  bool first = true;
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) {
      // An empty file is an "empty archive" to libarchive, but no archive to an operator.
      if (first && archive_format(a.get()) == ARCHIVE_FORMAT_EMPTY) {
        return {DIZ_UNKNOWN_ARCHIVE, "empty file"};
      }
      return {DIZ_NOT_FOUND, "no FILE_ID.DIZ member at the archive's root"};
    }
    if (r < ARCHIVE_WARN) {
      return archiveFailure(a.get(), archiveError(a.get()));
    }
    first = false;
    if (budget.exceeded()) {
      return {DIZ_UNPACK_FAILED, budget.overrun()};
    }
    if (archive_entry_filetype(entry) == AE_IFREG && isRootDizName(archive_entry_pathname(entry))) {
      return copyMember(a.get(), outFd, budget);
    }
    std::string failure;
    if (drainMember(a.get(), budget, failure) == Drained::Failed) {
      return budget.exceeded() ? DizResult{DIZ_UNPACK_FAILED, failure}
                               : archiveFailure(a.get(), failure);
    }
  }
}

}  // namespace host
