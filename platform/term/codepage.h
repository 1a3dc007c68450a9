// Single-byte code pages of the window system: every byte has a glyph (control bytes
// included, so no text byte ever reaches the terminal as a control), and typed Unicode maps
// back to a byte or is refused.
#pragma once

#include <string>
#include <string_view>

namespace term {

class Codepage {
 public:
  // The code page chosen by VELMO_CODEPAGE (437 when unset or unknown).
  static const Codepage& active();
  // A supported code page (437, 850, 866), or nullptr.
  static const Codepage* byNumber(int number);
  // The code page a VELMO_CODEPAGE value names ("866", "cp866", "CP866"), or nullptr.
  static const Codepage* byName(const char* value);
  // The same with 437 for nullptr or an unknown value.
  static const Codepage& fromSetting(const char* value);

  int number() const { return number_; }
  char32_t toUnicode(unsigned char byte) const { return table_[byte]; }
  // The byte for a Unicode character, or -1 when the code page has none.
  int fromUnicode(char32_t ch) const;

  Codepage(int number, const char32_t (&table)[256]) : number_(number), table_(table) {}

 private:
  int number_;
  const char32_t (&table_)[256];
};

// Code-page text as UTF-8, every byte through the table (control bytes as their glyphs, so
// that no byte becomes a control on a terminal or in a reader); with `keepNewline` a line
// feed stays a line feed (the line separator of a long description).
std::string codepageToUtf8(const Codepage& page, std::string_view bytes, bool keepNewline);

// The Latin letter on the same key of a US keyboard for a letter of the Russian (JCUKEN)
// layout, so that Alt+letter mnemonics work whatever layout is active; other characters
// come back unchanged.
char32_t latinKeyEquivalent(char32_t ch);

}  // namespace term
