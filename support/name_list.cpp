// readToken and NameList: walking and appending to blank-separated name texts in place.
#include "support/name_list.h"

#include <cstring>

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

int32_t readToken(const char*& cursor, char* destination, int32_t size) {
  const char* p = cursor;
  // The terminating NUL is no separator, so the skip stops at the end of the text.
  while (isSeparator(*p)) {
    ++p;
  }
  const int32_t limit = size > 0 ? size - 1 : 0;
  int32_t stored = 0;
  bool quoted = false;
  for (;;) {
    const char c = *p;
    // Tested before the quote state, so an unclosed quote never carries a token past its line.
    if (c == '\0' || c == '\n') {
      break;
    }
    char keep = c;
    if (c == ' ' || c == '\t') {
      if (!quoted) {
        break;
      }
      keep = ' ';
      ++p;
    } else if (c == '"') {
      // A doubled quote falls through to the store below, while a single one only flips the state:
      // "a ""b""" is stored as a "b", 5 characters.
      if (quoted && p[1] == '"') {
        p += 2;
      } else {
        quoted = !quoted;
        ++p;
        continue;
      }
    } else {
      ++p;
    }
    if (stored < limit) {
      destination[stored++] = keep;
    }
  }
  if (size > 0) {
    destination[stored] = '\0';
  }
  while (isSeparator(*p)) {
    ++p;
  }
  cursor = p;
  return stored;
}

NameList::NameList(char* buffer_, int32_t size, uint32_t mode_)
    : buffer(buffer_),
      token{},
      capacity(0),
      length(0),
      cursor(buffer_),
      tokenStart(nullptr),
      mode(mode_) {
  if (size > 0) {
    capacity = size - 1;
    if ((mode & MODE_KEEP) == 0) {
      buffer[0] = '\0';
    } else if (strnlen(buffer, static_cast<size_t>(size)) == static_cast<size_t>(size)) {
      buffer[capacity] = '\0';
    }
  }
  length = static_cast<int32_t>(std::strlen(buffer));
}

int32_t NameList::addName(const char* name) {
  // A read-only list may have length above its capacity of 0; the difference below would then be
  // negative and turn huge as size_t.
  if (capacity == 0) {
    return -1;
  }
  const size_t nameLength = std::strlen(name);
  const size_t needed = nameLength + (length > 0 ? 1 : 0);
  // capacity leaves out the NUL: with capacity 9 and length 4, a 4-character name needs 5 and just
  // fits.
  if (needed > static_cast<size_t>(capacity - length)) {
    return -1;
  }
  if (length > 0) {
    buffer[length++] = ' ';
  }
  std::memcpy(buffer + length, name, nameLength + 1);
  length += static_cast<int32_t>(nameLength);
  return 0;
}

const char* NameList::firstName() {
  cursor = buffer;
  return nextName();
}

const char* NameList::nextName() {
  tokenStart = cursor;
  // A count of 0 stands for both the end and an empty quoted token, but in the second case cursor
  // has already moved past it, so another call goes on with the token behind.
  return readToken(cursor, token, TOKEN_SIZE) > 0 ? token : nullptr;
}
