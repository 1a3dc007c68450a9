// The one letter-case rule of the file names and lists the base services compare: A-Z and
// a-z are the same letter, every other byte is only itself; no locale is consulted.
#pragma once

inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

inline char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The bit that joins a letter's two cases: a letter OR-ed with it is its lower case; 0 for any
// other byte, which only matches itself. For the scans that test many bytes at once.
inline char asciiCaseBit(char c) { return isAsciiLetter(c) ? 0x20 : 0; }

// The rule as a test that a vector of bytes takes in two steps: a byte b is c, or c's letter
// in the other case, exactly when (b | fold) == value. Only the two cases of a letter give
// its lower case when OR-ed with 0x20, so no other byte slips through.
struct AsciiFoldProbe {
  char fold;
  char value;
};
inline AsciiFoldProbe asciiFoldProbe(char c, bool anyLetterCase) {
  const char fold = anyLetterCase ? asciiCaseBit(c) : 0;
  return AsciiFoldProbe{fold, static_cast<char>(c | fold)};
}

// a and b are the same byte, or the same letter in either case.
inline bool sameAsciiLetterBlind(char a, char b) {
  const AsciiFoldProbe probe = asciiFoldProbe(b, true);
  return static_cast<char>(a | probe.fold) == probe.value;
}
