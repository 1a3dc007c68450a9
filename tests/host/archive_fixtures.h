// Archives for the extraction tests, made here: with libarchive's writer (any format and
// chain of compression filters), and byte by byte where the writer will not make them (a tar
// whose sparse member reads as far more zeros than the file holds, the signatures of formats
// that libarchive can only hand to an external program), and archives whose headers make a
// reader allocate without bound: a GNU sparse 1.0 map of millions of entries, a 7z whose
// decoder asks for a dictionary of 4 GiB.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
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
                             std::uint64_t sparseSize, bool posix = false) {
  std::string h(512, '\0');
  h.replace(0, name.size(), name);
  putOctal(h, 100, 8, 0644);
  putOctal(h, 108, 8, 0);
  putOctal(h, 116, 8, 0);
  putOctal(h, 124, 12, stored);
  putOctal(h, 136, 12, 0);
  h[156] = type;
  // The old GNU magic has the sparse fields; a pax member needs the POSIX one.
  h.replace(257, 8,
            posix ? std::string("ustar\0"
                                "00",
                                8)
                  : std::string("ustar  \0", 8));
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

namespace detail {

// A pax record: its own length in decimal, a blank, key=value and a line end.
inline std::string paxRecord(const std::string& key, const std::string& value) {
  const std::string body = " " + key + "=" + value + "\n";
  std::size_t length = body.size() + 1;
  while (std::to_string(length).size() + body.size() != length) ++length;
  return std::to_string(length) + body;
}

inline std::string padded(std::string bytes) {
  bytes.append((512 - bytes.size() % 512) % 512, '\0');
  return bytes;
}

}  // namespace detail

// A tar.xz of a few dozen KB: a GNU sparse 1.0 member whose map holds `entries` empty regions
// (each "0\n0\n", which the reader keeps as one allocation), then FILE_ID.DIZ holding "diz\n".
// Reading the map takes one archive_read_data call and about 48 bytes an entry.
inline bool writeSparseMapBomb(const std::string& path, std::uint64_t entries) {
  struct Closer {
    void operator()(archive* a) const { archive_write_free(a); }
  };
  std::unique_ptr<archive, Closer> a(archive_write_new());
  if (archive_write_set_format_raw(a.get()) != ARCHIVE_OK ||
      archive_write_add_filter_xz(a.get()) != ARCHIVE_OK ||
      archive_write_set_filter_option(a.get(), "xz", "compression-level", "0") != ARCHIVE_OK ||
      archive_write_open_filename(a.get(), path.c_str()) != ARCHIVE_OK)
    return false;
  archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, "bomb.tar");
  archive_entry_set_filetype(e, AE_IFREG);
  const bool opened = archive_write_header(a.get(), e) == ARCHIVE_OK;
  archive_entry_free(e);
  if (!opened) return false;
  const auto put = [&a](const std::string& bytes) {
    return archive_write_data(a.get(), bytes.data(), bytes.size()) ==
           static_cast<la_ssize_t>(bytes.size());
  };
  const std::string count = std::to_string(entries) + "\n";
  const std::uint64_t mapSize = count.size() + 4 * entries;
  const std::uint64_t storedSize = (mapSize + 511) / 512 * 512;
  const std::string pax = detail::paxRecord("GNU.sparse.major", "1") +
                          detail::paxRecord("GNU.sparse.minor", "0") +
                          detail::paxRecord("GNU.sparse.name", "BOMB.BIN") +
                          detail::paxRecord("GNU.sparse.realsize", "1");
  if (!put(detail::tarHeader("PaxHeaders/BOMB.BIN", pax.size(), 'x', 0, true) +
           detail::padded(pax) +
           detail::tarHeader("GNUSparseFile.0/BOMB.BIN", storedSize, '0', 0, true) + count))
    return false;
  std::string block;
  for (int i = 0; i < 65536; ++i) block += "0\n0\n";
  const std::uint64_t perBlock = 65536;
  for (std::uint64_t done = 0; done < entries; done += perBlock) {
    const std::uint64_t n = std::min(perBlock, entries - done);
    if (!put(block.substr(0, 4 * n))) return false;
  }
  const std::string diz = "diz\n";
  if (!put(std::string(storedSize - mapSize, '\0') +
           detail::tarHeader("FILE_ID.DIZ", diz.size(), '0', 0, true) + detail::padded(diz) +
           std::string(1024, '\0')))
    return false;
  return archive_write_close(a.get()) == ARCHIVE_OK;
}

// A 7z of FILE_ID.DIZ compressed with LZMA whose coder properties ask for a dictionary of
// 4 GiB - 1, which the decoder allocates before it reads a byte; both CRCs of the start
// header are made right, so only the allocation can fail. Empty when it cannot be made.
inline std::string sevenZipDictionaryBomb(const std::string& scratchPath) {
  struct Closer {
    void operator()(archive* a) const { archive_write_free(a); }
  };
  {
    std::unique_ptr<archive, Closer> a(archive_write_new());
    if (archive_write_set_format_7zip(a.get()) != ARCHIVE_OK ||
        archive_write_set_format_option(a.get(), "7zip", "compression", "lzma1") != ARCHIVE_OK ||
        archive_write_open_filename(a.get(), scratchPath.c_str()) != ARCHIVE_OK)
      return {};
    archive_entry* e = archive_entry_new();
    const std::string diz = "diz\n";
    archive_entry_set_pathname(e, "FILE_ID.DIZ");
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(diz.size()));
    const bool ok =
        archive_write_header(a.get(), e) == ARCHIVE_OK &&
        archive_write_data(a.get(), diz.data(), diz.size()) == static_cast<la_ssize_t>(diz.size());
    archive_entry_free(e);
    if (!ok || archive_write_close(a.get()) != ARCHIVE_OK) return {};
  }
  std::FILE* f = std::fopen(scratchPath.c_str(), "rb");
  if (f == nullptr) return {};
  std::string bytes;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  const auto le = [&bytes](std::size_t at, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = width; i > 0; --i)
      v = v << 8 | static_cast<unsigned char>(bytes[at + i - 1]);
    return v;
  };
  const auto putLe32 = [&bytes](std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
  };
  const auto crc = [&bytes](std::size_t at, std::size_t size) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(size)));
  };
  if (bytes.size() < 32) return {};
  const std::size_t header = 32 + le(12, 8);
  const std::size_t headerSize = le(20, 8);
  if (header + headerSize > bytes.size()) return {};
  // The coder: LZMA's id 03 01 01 with 5 bytes of properties, the last four the dictionary.
  const std::string coder("\x23\x03\x01\x01\x05", 5);
  const auto at = bytes.find(coder, header);
  if (at == std::string::npos || at + coder.size() + 5 > header + headerSize) return {};
  putLe32(at + coder.size() + 1, 0xFFFFFFFFU);
  putLe32(28, crc(header, headerSize));
  putLe32(8, crc(12, 20));
  return bytes;
}

}  // namespace hosttest
