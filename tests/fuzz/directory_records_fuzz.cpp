// The walk over a directory read's records on arbitrary bytes: it never reads past them, it
// ends, and it gives exactly the records that a plain reading of the rules accepts (each
// record whole within the bytes, long enough for its fixed fields and a name of at least one
// byte, the name ending at the first NUL inside the record, whatever its length), stopping at
// the first that breaks one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/dos/directory_reader.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using fuzztest::require;

struct Expected {
  std::size_t at;
  std::size_t length;
  unsigned char type;
};

// The rules read one byte at a time; `broken` when a record breaks one.
std::vector<Expected> expectedRecords(const std::uint8_t* data, std::size_t size, bool& broken) {
  std::vector<Expected> out;
  std::size_t at = 0;
  broken = false;
  while (at < size) {
    if (size - at < 20) {
      broken = true;
      break;
    }
    const std::size_t length = data[at + 16] | static_cast<std::size_t>(data[at + 17]) << 8;
    if (length < 21 || length > size - at) {
      broken = true;
      break;
    }
    std::size_t name = 0;
    while (19 + name < length && data[at + 19 + name] != 0) {
      ++name;
    }
    if (19 + name >= length || name == 0) {
      broken = true;
      break;
    }
    out.push_back(Expected{at + 19, name, data[at + 18]});
    at += length;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bool broken = false;
  const std::vector<Expected> expected = expectedRecords(data, size, broken);
  DirectoryRecords records(reinterpret_cast<const char*>(data), size);
  DirectoryEntry entry;
  std::size_t k = 0;
  while (records.next(entry)) {
    require(k < expected.size());
    const char* base = reinterpret_cast<const char*>(data);
    require(entry.name.data() == base + expected[k].at);
    require(entry.name.size() == expected[k].length);
    require(entry.type == expected[k].type);
    require(entry.name.find('\0') == std::string_view::npos);
    require(entry.name.data()[entry.name.size()] == '\0');
    ++k;
  }
  require(k == expected.size());
  require(records.broken() == broken);
  require(!records.next(entry));
  return 0;
}
