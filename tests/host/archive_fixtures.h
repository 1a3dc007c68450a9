// Archives for the extraction tests, made here: with libarchive's writer (any format and
// chain of compression filters), and byte by byte where the writer will not make them (a tar
// whose sparse member reads as far more zeros than the file holds, the signatures of formats
// that libarchive can only hand to an external program).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hosttest {

using Members = std::vector<std::pair<std::string, std::string>>;

enum class ArchiveFormat { Zip, Tar, SevenZip };

using WriteFilter = int (*)(archive*);

// Writes `members` (a name ending in "/" is a folder) in `format`; the filters are applied
// in the order given, the first nearest the archive (tar, gzip, xz gives a .tar.gz.xz).
inline bool writeArchive(const std::string& path, ArchiveFormat format,
                         const std::vector<WriteFilter>& filters, const Members& members) {
  struct Closer {
    void operator()(archive* a) const { archive_write_free(a); }
  };
  std::unique_ptr<archive, Closer> a(archive_write_new());
  int r = ARCHIVE_OK;
  switch (format) {
    case ArchiveFormat::Zip:
      r = archive_write_set_format_zip(a.get());
      break;
    case ArchiveFormat::Tar:
      r = archive_write_set_format_pax_restricted(a.get());
      break;
    case ArchiveFormat::SevenZip:
      r = archive_write_set_format_7zip(a.get());
      break;
  }
  if (r != ARCHIVE_OK) return false;
  for (WriteFilter f : filters) {
    if (f(a.get()) != ARCHIVE_OK) return false;
  }
  if (archive_write_open_filename(a.get(), path.c_str()) != ARCHIVE_OK) return false;
  for (const auto& [name, content] : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    const bool folder = !name.empty() && name.back() == '/';
    archive_entry_set_filetype(e, folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e, folder ? 0755 : 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(folder ? 0 : content.size()));
    bool ok = archive_write_header(a.get(), e) == ARCHIVE_OK;
    if (ok && !folder && !content.empty())
      ok = archive_write_data(a.get(), content.data(), content.size()) ==
           static_cast<la_ssize_t>(content.size());
    archive_entry_free(e);
    if (!ok) return false;
  }
  return archive_write_close(a.get()) == ARCHIVE_OK;
}

namespace detail {

inline void putOctal(std::string& block, std::size_t at, std::size_t width, std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llo", static_cast<int>(width - 1),
                static_cast<unsigned long long>(value));
  block.replace(at, width - 1, text);
}

// Numbers too large for octal digits: a leading 0x80, then big-endian bytes.
inline void putBase256(std::string& block, std::size_t at, std::size_t width, std::uint64_t value) {
  block[at] = static_cast<char>(0x80);
  for (std::size_t i = width - 1; i > 0; --i) {
    block[at + i] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
}

inline std::string tarHeader(const std::string& name, std::uint64_t stored, char type,
                             std::uint64_t sparseSize) {
  std::string h(512, '\0');
  h.replace(0, name.size(), name);
  putOctal(h, 100, 8, 0644);
  putOctal(h, 108, 8, 0);
  putOctal(h, 116, 8, 0);
  putOctal(h, 124, 12, stored);
  putOctal(h, 136, 12, 0);
  h[156] = type;
  h.replace(257, 8, std::string("ustar  \0", 8));  // the old GNU magic, which has sparse fields
  if (type == 'S') {
    // One data region of 512 bytes at the very end; everything before it is a hole.
    putBase256(h, 386, 12, sparseSize - 512);
    putOctal(h, 398, 12, 512);
    putBase256(h, 483, 12, sparseSize);
  }
  h.replace(148, 8, "        ");
  unsigned sum = 0;
  for (char c : h) sum += static_cast<unsigned char>(c);
  char check[8];
  std::snprintf(check, sizeof check, "%06o", sum);
  h.replace(148, 7, std::string(check, 6) + '\0');
  return h;
}

}  // namespace detail

// A 3 KB tar whose first member reads as `hugeSize` bytes (zeros but for the last 512), then
// FILE_ID.DIZ holding "diz\n".
inline std::string sparseTar(std::uint64_t hugeSize) {
  std::string diz = "diz\n";
  return detail::tarHeader("HUGE.BIN", 512, 'S', hugeSize) + std::string(512, 'x') +
         detail::tarHeader("FILE_ID.DIZ", diz.size(), '0', 0) + diz +
         std::string(512 - diz.size(), '\0') + std::string(1024, '\0');
}

}  // namespace hosttest
