// The code pages 437, 850 and 866 as tables to Unicode, their reverse look-up, the choice by
// VELMO_CODEPAGE, and the key-position map from the Russian layout to the US one.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "platform/term/codepage.h"
#include "platform/term/utf8.h"

namespace term {

namespace {

// Bytes 0x00-0x1F and 0x7F are the classic glyphs of the PC character set (0x00 the NUL
// symbol, so that every byte keeps a glyph of its own and maps back to itself) in every
// table: text from a file or the parent can never reach the terminal as a control.
const char32_t CP437[256] = {
    U'\u2400', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',  // 00
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',  // 08
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',  // 10
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',  // 18
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',      // 20
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',       // 28
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',       // 30
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',       // 38
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',       // 40
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',       // 48
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',       // 50
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',       // 58
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',       // 60
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',       // 68
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',       // 70
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',  // 78
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',  // 80
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',  // 88
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',  // 90
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',  // 98
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',  // A0
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',  // A8
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',  // B0
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',  // B8
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',  // C0
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',  // C8
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',  // D0
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',  // D8
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',  // E0
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',  // E8
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',  // F0
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',  // F8
};

// The first 128 entries are those of CP437. The upper half trades some line-drawing glyphs for
// accented letters: 0xB5 is U+00C1 here and U+2561 in CP437. The pilcrow and the section sign
// appear twice, at 0x14 and 0x15 and again at 0xF4 and 0xF5, which is why the reverse look-up
// needs a rule for duplicates.
const char32_t CP850[256] = {
    U'\u2400', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',  // 00
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',  // 08
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',  // 10
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',  // 18
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',      // 20
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',       // 28
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',       // 30
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',       // 38
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',       // 40
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',       // 48
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',       // 50
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',       // 58
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',       // 60
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',       // 68
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',       // 70
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',  // 78
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',  // 80
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',  // 88
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',  // 90
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00F8', U'\u00A3', U'\u00D8', U'\u00D7', U'\u0192',  // 98
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',  // A0
    U'\u00BF', U'\u00AE', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',  // A8
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u00C1', U'\u00C2', U'\u00C0',  // B0
    U'\u00A9', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u00A2', U'\u00A5', U'\u2510',  // B8
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u00E3', U'\u00C3',  // C0
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u00A4',  // C8
    U'\u00F0', U'\u00D0', U'\u00CA', U'\u00CB', U'\u00C8', U'\u0131', U'\u00CD', U'\u00CE',  // D0
    U'\u00CF', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u00A6', U'\u00CC', U'\u2580',  // D8
    U'\u00D3', U'\u00DF', U'\u00D4', U'\u00D2', U'\u00F5', U'\u00D5', U'\u00B5', U'\u00FE',  // E0
    U'\u00DE', U'\u00DA', U'\u00DB', U'\u00D9', U'\u00FD', U'\u00DD', U'\u00AF', U'\u00B4',  // E8
    U'\u00AD', U'\u00B1', U'\u2017', U'\u00BE', U'\u00B6', U'\u00A7', U'\u00F7', U'\u00B8',  // F0
    U'\u00B0', U'\u00A8', U'\u00B7', U'\u00B9', U'\u00B3', U'\u00B2', U'\u25A0', U'\u00A0',  // F8
};

// The small Cyrillic letters are split: U+0430 to U+043F lie at 0xA0 to 0xAF, but U+0440 to U+044F
// at 0xE0 to 0xEF. Between them, 0xB0 to 0xDF hold the same shades and line-drawing glyphs as
// CP437, so frames drawn with those bytes look alike in both pages. No single offset turns a
// letter into its byte.
const char32_t CP866[256] = {
    U'\u2400', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',  // 00
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',  // 08
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',  // 10
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',  // 18
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',      // 20
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',       // 28
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',       // 30
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',       // 38
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',       // 40
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',       // 48
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',       // 50
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',       // 58
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',       // 60
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',       // 68
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',       // 70
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',  // 78
    U'\u0410', U'\u0411', U'\u0412', U'\u0413', U'\u0414', U'\u0415', U'\u0416', U'\u0417',  // 80
    U'\u0418', U'\u0419', U'\u041A', U'\u041B', U'\u041C', U'\u041D', U'\u041E', U'\u041F',  // 88
    U'\u0420', U'\u0421', U'\u0422', U'\u0423', U'\u0424', U'\u0425', U'\u0426', U'\u0427',  // 90
    U'\u0428', U'\u0429', U'\u042A', U'\u042B', U'\u042C', U'\u042D', U'\u042E', U'\u042F',  // 98
    U'\u0430', U'\u0431', U'\u0432', U'\u0433', U'\u0434', U'\u0435', U'\u0436', U'\u0437',  // A0
    U'\u0438', U'\u0439', U'\u043A', U'\u043B', U'\u043C', U'\u043D', U'\u043E', U'\u043F',  // A8
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',  // B0
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',  // B8
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',  // C0
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',  // C8
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',  // D0
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',  // D8
    U'\u0440', U'\u0441', U'\u0442', U'\u0443', U'\u0444', U'\u0445', U'\u0446', U'\u0447',  // E0
    U'\u0448', U'\u0449', U'\u044A', U'\u044B', U'\u044C', U'\u044D', U'\u044E', U'\u044F',  // E8
    U'\u0401', U'\u0451', U'\u0404', U'\u0454', U'\u0407', U'\u0457', U'\u040E', U'\u045E',  // F0
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u2116', U'\u00A4', U'\u25A0', U'\u00A0',  // F8
};

// One reverse table per code page: pairs (character, byte) sorted by character. Where two
// bytes show the same glyph (850's 0x14 and 0xF4 are both the pilcrow), the byte of the
// printable range wins, so that typing gives the character the code page really means.
class ReverseTable {
 public:
  // Builds the pairs in order of preference, then sorts them for the binary search in `find`. Each
  // of the 256 bytes is offered once, and a character keeps the first byte offered for it. For
  // CP850 the pilcrow is added with 0xF4, so the later offer of 0x14 is dropped.
  explicit ReverseTable(const char32_t (&table)[256]) {
    std::size_t n = 0;
    // The scan is linear because the pairs are still in order of preference here and cannot be
    // searched by halves. It covers at most 256 entries, and `fromUnicode` builds each table only
    // once.
    auto add = [&](int byte) {
      const char32_t ch = table[byte];
      for (std::size_t i = 0; i < n; ++i) {
        if (pairs_[i].first == ch) {
          return;
        }
      }
      pairs_[n++] = {ch, static_cast<unsigned char>(byte)};
    };
    // The order of these passes decides which byte wins a duplicate: 0x20 to 0xFF first, then the
    // control range. 0x7F is held back to the very end because it is a control position as well,
    // although it lies among the printable bytes.
    for (int byte = 0x20; byte < 0x100; ++byte) {
      if (byte != 0x7F) {
        add(byte);
      }
    }
    for (int byte = 0x00; byte < 0x20; ++byte) {
      add(byte);
    }
    add(0x7F);
    size_ = n;
    // Only the `n` filled pairs are sorted. The unused ones hold character 0 and would otherwise
    // move to the front and push real pairs out of the searched range. The characters are unique
    // by now, so the byte never decides the order.
    std::sort(pairs_.begin(), pairs_.begin() + static_cast<std::ptrdiff_t>(n));
  }

  // Returns the byte, or -1 when the page lacks the character. Byte 0 is a valid answer (U+2400
  // gives 0), so a caller must test for a negative result and not for zero.
  int find(char32_t ch) const {
    const auto end = pairs_.begin() + static_cast<std::ptrdiff_t>(size_);
    // Paired with byte 0, the key sorts no later than the stored pair of the same character, so
    // the search cannot step past it. It stops at the first character not below `ch`, which may be
    // a different one; hence the comparison that follows.
    const auto it =
        std::lower_bound(pairs_.begin(), end, std::pair<char32_t, unsigned char>{ch, 0});
    if (it == end || it->first != ch) {
      return -1;
    }
    return it->second;
  }

 private:
  // Has room for one pair per byte, which is the most the constructor can add; duplicates leave
  // the tail unused.
  std::array<std::pair<char32_t, unsigned char>, 256> pairs_{};
  // Number of pairs in use; `find` must not look beyond it.
  std::size_t size_ = 0;
};

// The shared instances that the look-ups below hand out; callers get pointers or references to
// them and own nothing. Each keeps a reference to its table, not a copy, and `fromUnicode`
// recognises a built-in page by that table's address.
const Codepage page437(437, CP437);
const Codepage page850(850, CP850);
const Codepage page866(866, CP866);

// True when the whole text is decimal digits with the value `number`. A sign, a blank or a
// trailing letter makes it false, as does null or empty text; leading zeros are accepted, so
// "0866" equals 866.
bool asciiDigitsEqual(const char* text, int number) {
  if (text == nullptr || *text == '\0') {
    return false;
  }
  long value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    // The limit is tested before the next digit is added, so `value` is at most 100000 when
    // multiplied and can reach no more than 1000009, which fits a `long` of 32 bits. Longer digit
    // strings are refused before they can overflow.
    if (*p < '0' || *p > '9' || value > 100000) {
      return false;
    }
    value = value * 10 + (*p - '0');
  }
  return value == number;
}

}  // namespace

// Gives the shared instance, so two calls with the same number return the same pointer. A page
// added here must also join the list in `byName`, or its name will not be recognised. In
// `fromUnicode` it would get the slower direct search until it has a branch there.
const Codepage* Codepage::byNumber(int number) {
  switch (number) {
    case 437:
      return &page437;
    case 850:
      return &page850;
    case 866:
      return &page866;
    default:
      return nullptr;
  }
}

// Skips an optional "cp" prefix in any mix of cases, then compares the rest with the number of
// each page. The rest must be the number alone: "cp866" is found, while "cp866x" and "ibm866" give
// nullptr.
const Codepage* Codepage::byName(const char* value) {
  if (value == nullptr) {
    return nullptr;
  }
  // "866", "cp866" and "CP866" are all taken.
  if ((value[0] == 'c' || value[0] == 'C') && (value[1] == 'p' || value[1] == 'P')) {
    // Both prefix characters have been matched, so this lands at most on the terminating zero. A
    // bare "cp" leaves empty text, which `asciiDigitsEqual` refuses.
    value += 2;
  }
  for (const Codepage* page : {&page437, &page850, &page866}) {
    if (asciiDigitsEqual(value, page->number())) {
      return page;
    }
  }
  return nullptr;
}

// Cannot fail: whatever `byName` does not recognise becomes page 437, so the caller needs no null
// check.
const Codepage& Codepage::fromSetting(const char* value) {
  const Codepage* page = byName(value);
  return page != nullptr ? *page : page437;
}

const Codepage& Codepage::active() {
  // The environment is read once, on the first call, and the choice then holds for the rest of the
  // process; changing the variable later has no effect. `getenv` returns null for an unset
  // variable, which `fromSetting` accepts.
  static const Codepage& chosen = fromSetting(std::getenv("VELMO_CODEPAGE"));
  return chosen;
}

// Maps a typed character back to a byte of this page. U+00E9 gives 0x82 in pages 437 and 850 and
// -1 in 866. Real control characters are refused in the built-in pages: their low bytes stand for
// glyphs, so U+000A is in none of the tables, while the glyph U+25D9 gives 0x0A.
int Codepage::fromUnicode(char32_t ch) const {
  // Printable ASCII is answered without a search, since the built-in tables hold it at its own
  // positions. A caller's own table must do the same, because it is not consulted for this range.
  // 0x7F is left out: its byte shows U+2302, so U+007F itself has no byte.
  if (ch >= 0x20 && ch < 0x7F) {
    return static_cast<int>(ch);
  }
  // Compares addresses, not contents: a copy of this table would take the direct search at the
  // end. The reverse table is a local static, so it is built at the first look-up that needs it,
  // and pages not in use cost nothing.
  if (&table_ == &CP437) {
    static const ReverseTable reverse(CP437);
    return reverse.find(ch);
  }
  if (&table_ == &CP850) {
    static const ReverseTable reverse(CP850);
    return reverse.find(ch);
  }
  if (&table_ == &CP866) {
    static const ReverseTable reverse(CP866);
    return reverse.find(ch);
  }
  // A table of the caller's own: looked up directly.
  for (int byte = 0x20; byte < 0x100; ++byte) {
    if (table_[byte] == ch) {
      return byte;
    }
  }
  // The control range comes second, as in `ReverseTable`, so a glyph that is also found at 0x20 or
  // above gets that higher byte.
  for (int byte = 0; byte < 0x20; ++byte) {
    if (table_[byte] == ch) {
      return byte;
    }
  }
  return -1;
}

// Converts byte by byte, so embedded zero bytes are converted too (to U+2400) and do not end the
// text. Bytes above 0x7F and control bytes grow to two or three bytes: 0x82 in page 437 becomes
// the two-byte form of U+00E9. The reserved size is therefore only a starting point.
std::string codepageToUtf8(const Codepage& page, std::string_view bytes, bool keepNewline) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    // Only the line feed is exempt. A carriage return still becomes its glyph U+266A, and without
    // `keepNewline` a line feed becomes U+25D9.
    if (keepNewline && c == '\n') {
      out.push_back('\n');
    } else {
      appendUtf8(out, page.toUnicode(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

// Looks the character up in a fixed table of key positions. Capital letters give what the shifted
// US key gives, so U+0424 becomes 'A'. The result need not be a letter: U+0431 becomes a comma and
// U+0416 a colon.
char32_t latinKeyEquivalent(char32_t ch) {
  // Key by key, left to right, top row to bottom row: the Russian letter, then what the US
  // layout has on that key (lower case; upper case follows from the shifted US key).
  struct KeyPosition {
    char32_t lower;
    char32_t upper;
    char32_t latinLower;
    char32_t latinUpper;
  };
  // No Cyrillic character appears in two rows, so the order of the rows does not affect the
  // result. Several may share a US key: U+044B and U+0456 both give 's', which means the mapping
  // cannot be reversed.
  static constexpr KeyPosition positions[] = {
      {U'\u0451', U'\u0401', U'`', U'~'},   // ё
      {U'\u0439', U'\u0419', U'q', U'Q'},   // й
      {U'\u0446', U'\u0426', U'w', U'W'},   // ц
      {U'\u0443', U'\u0423', U'e', U'E'},   // у
      {U'\u043A', U'\u041A', U'r', U'R'},   // к
      {U'\u0435', U'\u0415', U't', U'T'},   // е
      {U'\u043D', U'\u041D', U'y', U'Y'},   // н
      {U'\u0433', U'\u0413', U'u', U'U'},   // г
      {U'\u0448', U'\u0428', U'i', U'I'},   // ш
      {U'\u0449', U'\u0429', U'o', U'O'},   // щ
      {U'\u0437', U'\u0417', U'p', U'P'},   // з
      {U'\u0445', U'\u0425', U'[', U'{'},   // х
      {U'\u044A', U'\u042A', U']', U'}'},   // ъ
      {U'\u0444', U'\u0424', U'a', U'A'},   // ф
      {U'\u044B', U'\u042B', U's', U'S'},   // ы
      {U'\u0432', U'\u0412', U'd', U'D'},   // в
      {U'\u0430', U'\u0410', U'f', U'F'},   // а
      {U'\u043F', U'\u041F', U'g', U'G'},   // п
      {U'\u0440', U'\u0420', U'h', U'H'},   // р
      {U'\u043E', U'\u041E', U'j', U'J'},   // о
      {U'\u043B', U'\u041B', U'k', U'K'},   // л
      {U'\u0434', U'\u0414', U'l', U'L'},   // д
      {U'\u0436', U'\u0416', U';', U':'},   // ж
      {U'\u044D', U'\u042D', U'\'', U'"'},  // э
      {U'\u044F', U'\u042F', U'z', U'Z'},   // я
      {U'\u0447', U'\u0427', U'x', U'X'},   // ч
      {U'\u0441', U'\u0421', U'c', U'C'},   // с
      {U'\u043C', U'\u041C', U'v', U'V'},   // м
      {U'\u0438', U'\u0418', U'b', U'B'},   // и
      {U'\u0442', U'\u0422', U'n', U'N'},   // т
      {U'\u044C', U'\u042C', U'm', U'M'},   // ь
      {U'\u0431', U'\u0411', U',', U'<'},   // б
      {U'\u044E', U'\u042E', U'.', U'>'},   // ю
      // The Ukrainian letters on the keys where the Russian layout has ы, ъ and э.
      {U'\u0456', U'\u0406', U's', U'S'},   // і
      {U'\u0457', U'\u0407', U']', U'}'},   // ї
      {U'\u0454', U'\u0404', U'\'', U'"'},  // є
  };
  // Both cases are compared as stored code points, so the result does not depend on the process
  // locale.
  for (const KeyPosition& key : positions) {
    if (ch == key.lower) {
      return key.latinLower;
    }
    if (ch == key.upper) {
      return key.latinUpper;
    }
  }
  // Latin letters, digits and Cyrillic letters without a row end here, so a caller can pass every
  // typed character through without checking its script first.
  return ch;
}

}  // namespace term
