// UTF-8 encoding and decoding for the terminal side: what the display writes, what the key
// parser reads, and what the window system turns into screen text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace term {

inline constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';

// Appends ch as UTF-8; a surrogate or a value above U+10FFFF is written as U+FFFD.
void appendUtf8(std::string& out, char32_t ch);
std::string toUtf8(std::u32string_view text);

// Decodes one character from the start of [data, data + size).
// Returns the bytes it takes; 0 when the bytes so far are a valid but unfinished sequence
// (more input may complete it). Invalid input (a stray continuation byte, a bad lead byte,
// an overlong form, a surrogate, a value above U+10FFFF) takes one byte and gives U+FFFD.
std::size_t decodeUtf8(const unsigned char* data, std::size_t size, char32_t& ch);

// Decodes a whole string; invalid or truncated sequences become U+FFFD.
std::u32string fromUtf8(std::string_view text);

// True when the bytes are UTF-8 throughout, as decodeUtf8 takes it.
bool isValidUtf8(std::string_view text);

// One unit of a name (the file system's bytes) as it is shown and edited: a character of
// valid UTF-8, or a byte that stands alone: one that starts no character, or one of a C1
// control's two bytes (shown, a control would act on the terminal).
struct NameUnit {
  std::size_t bytes = 0;    // 0 at the end of the text
  char32_t ch = 0;          // the character; for a byte alone, the byte's value
  bool standAlone = false;  // a byte outside any character
  int cells = 0;            // terminal cells it takes (see cellWidth); a byte alone takes 1
};
NameUnit nameUnitAt(std::string_view text, std::size_t pos);

// The bytes of the unit that starts at `pos` of `text` (nameUnitAt); 0 at the end.
std::size_t utf8Step(std::string_view text, std::size_t pos);
// Where the unit that ends at `pos` starts: the inverse of utf8Step, so that stepping back
// and forth visits the same places; 0 at the start.
std::size_t utf8StepBack(std::string_view text, std::size_t pos);

// The cells the units of a name take.
int nameCells(std::string_view text);

// The terminal cells a character takes: 2 for the wide (East Asian wide and fullwidth)
// characters, else 1. Decided by this table, not by the locale, so that every part of the
// program lays text out alike.
int cellWidth(char32_t ch);

// True for the C0 controls, DEL and the C1 controls: code points that a terminal acts on
// instead of showing.
constexpr bool isControl(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F); }

}  // namespace term
