// readToken and NameList on arbitrary text: the cursor always ends past the whole token (on
// the next token or the end), nothing is stored beyond the destination's size, a walk never
// writes the list text, and an append never lets the text grow beyond its size or changes
// it when refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "support/name_list.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using fuzztest::require;

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

void checkTokens(const char* text, int32_t size) {
  const size_t room = size > 0 ? static_cast<size_t>(size) : 0;
  // Exactly `room` bytes, so that any store beyond them is caught.
  std::unique_ptr<char[]> destination(new char[room]);
  const char* const end = text + std::strlen(text);
  const char* cursor = text;
  while (*cursor != '\0') {
    const char* before = cursor;
    const int32_t stored = readToken(cursor, destination.get(), size);
    require(cursor > before && cursor <= end);
    require(*cursor == '\0' || !isSeparator(*cursor));
    require(stored >= 0 && (room == 0 ? stored == 0 : stored < size));
    if (room > 0) {
      require(destination[static_cast<size_t>(stored)] == '\0');
      require(std::memchr(destination.get(), '\t', static_cast<size_t>(stored)) == nullptr);
      require(std::memchr(destination.get(), '\n', static_cast<size_t>(stored)) == nullptr);
    }
  }
}

void checkWalk(char* text) {
  const std::vector<char> before(text, text + std::strlen(text) + 1);
  NameList list(text, 0, 0);
  require(list.addName("x") == -1);
  int names = 0;
  for (const char* name = list.firstName(); name != nullptr; name = list.nextName()) {
    require(std::strlen(name) > 0 && std::strlen(name) < NameList::TOKEN_SIZE);
    require(++names <= static_cast<int>(before.size()));
  }
  require(std::memcmp(text, before.data(), before.size()) == 0);
}

void checkAppend(const char* text, int32_t size, bool keep) {
  const size_t room = static_cast<size_t>(size);
  std::unique_ptr<char[]> buffer(new char[room]);
  std::memset(buffer.get(), 'k', room);  // a kept text that is not terminated within size
  NameList list(buffer.get(), size, keep ? NameList::MODE_KEEP : 0);
  require(std::strlen(buffer.get()) < room);
  std::vector<char> token(64);
  const char* cursor = text;
  while (*cursor != '\0') {
    readToken(cursor, token.data(), static_cast<int32_t>(token.size()));
    const std::vector<char> before(buffer.get(), buffer.get() + room);
    const size_t had = std::strlen(buffer.get());
    const int32_t result = list.addName(token.data());
    if (result == 0) {
      require(std::strlen(buffer.get()) == had + std::strlen(token.data()) + (had > 0 ? 1 : 0));
    } else {
      require(result == -1 && std::memcmp(buffer.get(), before.data(), room) == 0);
    }
    require(std::strlen(buffer.get()) < room);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  const int32_t tokenSize = static_cast<int32_t>(data[0]) - 8;      // -8 .. 247
  const int32_t listSize = static_cast<int32_t>(data[1] % 64) + 1;  // 1 .. 64
  std::vector<char> text(data + 2, data + size);
  text.push_back('\0');
  checkTokens(text.data(), tokenSize);
  checkWalk(text.data());
  checkAppend(text.data(), listSize, (data[1] & 0x80) != 0);
  return 0;
}
