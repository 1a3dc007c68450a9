// The filter and format lists, and the test that tells a built-in filter from a program.
#include "host/archive_support.h"

#include <archive.h>

namespace host {
namespace {

struct Filter {
  const char* name;
  int (*enable)(archive*);
};

// Every filter libarchive has, except the ones that exist only as external programs (lrzip,
// grzip) and the "program" filter itself; each is still checked below.
constexpr Filter FILTERS[] = {
    {"bzip2", archive_read_support_filter_bzip2},
    {"compress", archive_read_support_filter_compress},
    {"gzip", archive_read_support_filter_gzip},
    {"lz4", archive_read_support_filter_lz4},
    {"lzip", archive_read_support_filter_lzip},
    {"lzma", archive_read_support_filter_lzma},
    {"lzop", archive_read_support_filter_lzop},
    {"rpm", archive_read_support_filter_rpm},
    {"uu", archive_read_support_filter_uu},
    {"xz", archive_read_support_filter_xz},
    {"zstd", archive_read_support_filter_zstd},
};

struct Format {
  const char* name;
  int (*enable)(archive*);
};

constexpr Format FORMATS[] = {
    {"7zip", archive_read_support_format_7zip},   {"ar", archive_read_support_format_ar},
    {"cab", archive_read_support_format_cab},     {"cpio", archive_read_support_format_cpio},
    {"empty", archive_read_support_format_empty}, {"iso9660", archive_read_support_format_iso9660},
    {"lha", archive_read_support_format_lha},     {"rar", archive_read_support_format_rar},
    {"rar5", archive_read_support_format_rar5},   {"tar", archive_read_support_format_tar},
    {"warc", archive_read_support_format_warc},   {"xar", archive_read_support_format_xar},
    {"zip", archive_read_support_format_zip},
};

// libarchive answers ARCHIVE_OK for a filter it decodes itself and ARCHIVE_WARN ("Using
// external ... program") for one it would hand to a program. Once enabled a filter cannot be
// taken back, so each is tried on a reader of its own first.
bool builtIn(const Filter& filter) {
  archive* probe = archive_read_new();
  if (probe == nullptr) {
    return false;
  }
  const bool ok = filter.enable(probe) == ARCHIVE_OK;
  archive_read_free(probe);
  return ok;
}

bool enableFilters(archive* reader, std::string& problem) {
  for (const Filter& filter : FILTERS) {
    if (!builtIn(filter)) {
      continue;
    }
    if (filter.enable(reader) != ARCHIVE_OK) {
      problem = std::string("libarchive refused the ") + filter.name + " filter";
      return false;
    }
  }
  return true;
}

}  // namespace

bool enableStrangersFormats(archive* reader, std::string& problem) {
  if (!enableFilters(reader, problem)) {
    return false;
  }
  for (const Format& format : FORMATS) {
    // A format this build lacks (xar without its XML library) answers ARCHIVE_WARN: it is
    // simply not there.
    if (format.enable(reader) < ARCHIVE_WARN) {
      problem = std::string("libarchive refused the ") + format.name + " format";
      return false;
    }
  }
  return true;
}

bool enableStrangersFiltersRaw(archive* reader, std::string& problem) {
  if (!enableFilters(reader, problem)) {
    return false;
  }
  if (archive_read_support_format_raw(reader) != ARCHIVE_OK) {
    problem = "libarchive refused the raw format";
    return false;
  }
  return true;
}

}  // namespace host
