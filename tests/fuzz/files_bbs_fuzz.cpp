// FilesBbsReader on arbitrary list bytes under arbitrary layout settings, those outside the
// described layouts included: no access outside the line and description buffers, a result
// of 0 or 1 for a list that exists, the description buffer written only on 0 (and then
// terminated within its size), a second find on the same reader giving the same answer, and
// whether the name is found as a reading of the list one byte at a time says (text mode, the
// line length, entry lines, letter case, and the continuation lines that a found entry takes).
//
// Input: lineLength (2 bytes), contChar, contColumn (2 bytes), bbsFlags (2 bytes),
// description size (2 bytes), name length, the name, then the list.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/files_bbs.h"
#include "tests/fuzz/scratch_list.h"

namespace {

using fuzztest::require;

constexpr char LIST_PREFIX[] = "velmo-bbs-fuzz";

int16_t signed16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

constexpr char FILL = '\x5A';

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The lines as text mode hands them out: carriage returns dropped, the data ended at the
// first Ctrl-Z, split at line feeds (a last line without one counts when it is not empty),
// each cut to `seen` characters and, as the reader sees it, at its first NUL.
std::vector<std::string> textLines(const uint8_t* bytes, size_t size, size_t seen) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (size_t i = 0; i < size && bytes[i] != 26; ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (c == '\r') {
      continue;
    }
    open = true;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
    } else {
      line += c;
    }
  }
  if (open) {
    lines.push_back(line);
  }
  for (std::string& l : lines) {
    l = l.substr(0, seen);
    l = l.substr(0, std::strlen(l.c_str()));
  }
  return lines;
}

bool sameFolded(char a, char b) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return a == b || (letter(a) && (a ^ 0x20) == b);
}

// Whether a find of name in the list returns 0, read one line and one byte at a time.
bool plainlyFound(const std::vector<std::string>& lines, const std::string& name, char contChar,
                  int32_t contColumn) {
  if (name.empty() || name.find_first_of(" \t") != std::string::npos) {
    return false;
  }
  const auto matches = [&](const std::string& l) {
    if (l.empty() || l[0] < '!' || l[0] > '~' || (l[0] == '-' && l.size() > 1 && isBlank(l[1]))) {
      return false;
    }
    if (l.size() < name.size()) {
      return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
      if (!sameFolded(l[i], name[i])) {
        return false;
      }
    }
    return l.size() == name.size() || isBlank(l[name.size()]);
  };
  const auto continues = [&](const std::string& l) {
    const size_t lead =
        l.find_first_not_of(" \t") == std::string::npos ? l.size() : l.find_first_not_of(" \t");
    if (contChar == ' ') {
      return !(lead < static_cast<size_t>(contColumn) && lead < l.size());
    }
    return contChar != '\0' && !(lead == 0 && contColumn != 0) && lead < l.size() &&
           l[lead] == contChar;
  };
  bool found = false;
  size_t i = 0;
  while (i < lines.size()) {
    if (!matches(lines[i])) {
      ++i;
      continue;
    }
    found = true;
    ++i;
    while (contColumn != -1 && i < lines.size() && continues(lines[i])) {
      ++i;
    }
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) {
    return 0;
  }
  const int32_t lineLength = signed16(data);  // -32768 .. 32767: below 2 included
  const char contChar = static_cast<char>(data[2]);
  const int32_t contColumn = signed16(data + 3);
  const uint16_t bbsFlags = static_cast<uint16_t>(signed16(data + 5));
  const int32_t descSize = signed16(data + 7) % 4096;
  const size_t nameLength = data[9] % 16;
  if (size < 10 + nameLength) {
    return 0;
  }
  const std::string name(reinterpret_cast<const char*>(data + 10), nameLength);
  fuzztest::writeList(LIST_PREFIX, data + 10 + nameLength, size - 10 - nameLength);

  // Exactly the description size, so that any store beyond it is caught.
  const size_t room = descSize > 0 ? static_cast<size_t>(descSize) : 0;
  std::unique_ptr<char[]> description(new char[room]);
  std::memset(description.get(), FILL, room);
  std::unique_ptr<char[]> first(new char[room]);

  FilesBbsReader reader(fuzztest::listDirectory(LIST_PREFIX), descSize, lineLength, contChar,
                        contColumn, bbsFlags);
  uint32_t flags = 0;
  int64_t entrySize = 0;
  time_t date = 0;
  const int32_t result = reader.find(name.c_str(), description.get(), &flags, &entrySize, &date);
  require(result == 0 || result == 1);
  const int32_t effectiveLength = lineLength < 2 ? 2 : lineLength;
  const std::vector<std::string> lines = textLines(data + 10 + nameLength, size - 10 - nameLength,
                                                   static_cast<size_t>(effectiveLength - 1));
  require((result == 0) ==
          plainlyFound(lines, name.c_str(), contChar, contColumn < -1 ? -1 : contColumn));
  if (result == 1 || room == 0) {
    for (size_t i = 0; i < room; ++i) {
      require(description[i] == FILL);
    }
  }
  if (result == 1) {
    require(flags == 0 && entrySize == -1 && date == 0);
  } else {
    require((flags & ENTRY_OPTION_BASE) != 0 && (flags & ~0x31U) == 0);
    require(entrySize >= -1 && entrySize < 4294967295LL);
    if (room > 0) {
      require(std::memchr(description.get(), '\0', room) != nullptr);
      require(std::strchr(description.get(), '\r') == nullptr);
    }
  }
  std::memcpy(first.get(), description.get(), room);

  // The same reader again: rewound, the same result and the same text.
  std::memset(description.get(), FILL, room);
  require(reader.find(name.c_str(), description.get()) == result);
  if (result == 0 && room > 0) {
    require(std::strcmp(description.get(), first.get()) == 0);
  }
  return 0;
}
