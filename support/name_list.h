// The token reader (blank-separated, quote-aware tokens) and NameList, a bounded list of names
// kept as one blank-separated text in its caller's buffer. Neither allocates.
#pragma once

#include <cstdint>

// Skips blanks, tabs and newlines, reads one token into destination (at most size - 1
// characters, NUL-terminated; size below 1 stores nothing), and leaves cursor on the next
// token or the end of the text. Double quotes group blanks (a tab inside quotes is stored as
// a blank; "" inside quotes stores one quote); a newline or the end of the text ends a token
// even inside quotes. The rest of an over-long token is read and dropped. Returns the count
// of characters stored; 0 means no token.
int32_t readToken(const char*& cursor, char* destination, int32_t size);

class NameList {
 public:
  static constexpr uint32_t MODE_KEEP = 1;  // bit 0 of mode: keep the buffer's text
  static constexpr int32_t TOKEN_SIZE = 260;

  // size counts the NUL; 0 gives a read-only list over an existing NUL-terminated text. With
  // size above 0 the text is emptied unless mode holds MODE_KEEP; a kept text that is not
  // terminated within size is cut to size - 1 characters. buffer outlives the list.
  NameList(char* buffer, int32_t size, uint32_t mode);
  NameList(const NameList&) = delete;
  NameList& operator=(const NameList&) = delete;

  // Appends name behind one blank (none when the list is empty), unquoted: 0; -1 and the
  // text unchanged when it does not fit or the list is read-only.
  int32_t addName(const char* name);
  // Restarts the walk and returns the first name, or nullptr.
  const char* firstName();
  // The next name, or nullptr at the end (and on an empty quoted token); the text returned is
  // the list's own and stays valid until the next call.
  const char* nextName();

 private:
  char* buffer;
  char token[TOKEN_SIZE];
  int32_t capacity;
  int32_t length;
  const char* cursor;
  const char* tokenStart;
  uint32_t mode;
};
