// A hatched FILES.BBS entry read back by Velmo's own reader, over layouts, names,
// descriptions and surrounding lists the fuzzer makes: the reader finds exactly the
// description the entry was written with, whatever other bytes the list holds around it.
// The layouts are those velmo-host serves (continuation by a printable marker or by
// indentation, any column up to 40, any date order, with or without size and date columns,
// the blank after a marker kept or not, lines of 256 bytes or more), and the descriptions
// those a list can carry: no carriage return, Ctrl-Z or NUL, no leading empty line, every
// line shorter than 200 characters.
//
// Input: lineLength (1 byte, times 16, plus 256), marker choice, contColumn, bbsFlags
// (2 bytes), name length, description length (2 bytes), the description, then the list.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "hatch/files_bbs_update.h"
#include "support/files_bbs.h"
#include "tests/fuzz/scratch_list.h"

namespace {

using fuzztest::byteAt;
using fuzztest::require;
using fuzztest::take;

constexpr char LIST_PREFIX[] = "velmo-bbs-trip";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  nodeconfig::BbsSettings layout;
  layout.lineLength = static_cast<std::int32_t>(byteAt(input)) * 16 + 256;
  static const char MARKERS[] = {' ', '|', '+', '!', '#', '>', ' ', '|'};
  layout.contChar = static_cast<std::uint8_t>(MARKERS[byteAt(input) % sizeof MARKERS]);
  layout.contColumn = static_cast<std::int32_t>(byteAt(input) % 41);
  layout.bbsFlags =
      static_cast<std::uint16_t>((byteAt(input) & 0x03) | ((byteAt(input) & 0xC0) << 8));
  static const char NAME_CHARACTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";
  hatch::FilesBbsEntry entry;
  const std::size_t nameLength = byteAt(input) % 12 + 1;
  for (std::size_t i = 0; i < nameLength; ++i) {
    entry.name.push_back(NAME_CHARACTERS[(i * 7 + nameLength) % (sizeof NAME_CHARACTERS - 1)]);
  }
  if (entry.name == "-") {
    entry.name = "A";
  }
  entry.size = size * 977;
  entry.mtime = static_cast<std::int64_t>(size) * 86400 * 211;
  const std::size_t descriptionLength = (byteAt(input) | (byteAt(input) << 8)) % 1500;
  std::string description;
  std::size_t lineLength = 0;
  for (const char c : take(input, descriptionLength)) {
    if (c == '\r' || c == '\x1A' || c == '\0' || (c == '\n' && description.empty()) ||
        (c != '\n' && lineLength >= 199)) {
      continue;
    }
    description.push_back(c);
    lineLength = c == '\n' ? 0 : lineLength + 1;
  }
  entry.description = description;
  std::string list;
  require(hatch::editFilesBbs(input, layout, &entry, {}, list) == hatch::BBS_UPDATE_OK);
  require(fuzztest::writeList(LIST_PREFIX, reinterpret_cast<const std::uint8_t*>(list.data()),
                              list.size()));

  FilesBbsReader reader(fuzztest::listDirectory(LIST_PREFIX), 2048, layout.lineLength,
                        static_cast<char>(layout.contChar), layout.contColumn, layout.bbsFlags);
  char found[2048];
  require(reader.find(entry.name.c_str(), found) == 0);
  require(description == found);
  return 0;
}
