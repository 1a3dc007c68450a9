// UTF-8 encoding and decoding: strict (no overlong forms, no surrogates), one replacement
// character per bad byte, so that bad input can neither hide characters nor smuggle controls.
#include "platform/term/utf8.h"

namespace term {

// decodeUtf8 does the decoding for the whole file: fromUtf8, isValidUtf8 and nameUnitAt call it at
// a byte position and move on by the bytes it took. They differ on its 0 for an unfinished
// sequence: one replacement character, not valid, or a single byte alone. nameUnitAt in turn
// carries the stepping and the cell count of names, so these agree on where units begin.
// appendUtf8 is the way back, from character to bytes.
void appendUtf8(std::string& out, char32_t ch) {
  if ((ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) {
    ch = REPLACEMENT_CHARACTER;
  }
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    // The lead byte holds the top 4 bits and each later byte 6 more: U+20AC becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

std::string toUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t ch : text) {
    appendUtf8(out, ch);
  }
  return out;
}

std::size_t decodeUtf8(const unsigned char* data, std::size_t size, char32_t& ch) {
  if (size == 0) {
    return 0;
  }
  const unsigned char lead = data[0];
  if (lead < 0x80) {
    ch = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // C0 and C1 are left out because they could only start overlong forms; 80 to BF are continuation
  // bytes and fall to the last branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1FU;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0FU;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07U;
    minimum = 0x10000;
  } else {
    ch = REPLACEMENT_CHARACTER;
    return 1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    // Reached only when the bytes so far fit: E2 82 gives 0 and leaves ch untouched, while E2 41
    // is refused at once.
    if (i >= size) {
      return 0;
    }
    if ((data[i] & 0xC0U) != 0x80U) {
      ch = REPLACEMENT_CHARACTER;
      // Only the lead byte is consumed, so the byte that broke the sequence is decoded afresh: E2
      // 41 gives U+FFFD, then 'A'.
      return 1;
    }
    // For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (data[i] & 0x3FU);
    // Reject as early as possible, so that an overlong or out-of-range form is not held
    // back waiting for bytes that cannot make it valid.
    if (i == 1) {
      const bool overlong3 = length == 3 && lead == 0xE0 && data[1] < 0xA0;
      // ED A0 would begin U+D800, the first surrogate; likewise F4 90 below would begin 0x110000,
      // just past the last code point.
      const bool surrogate = length == 3 && lead == 0xED && data[1] >= 0xA0;
      const bool overlong4 = length == 4 && lead == 0xF0 && data[1] < 0x90;
      const bool tooBig = length == 4 && lead == 0xF4 && data[1] >= 0x90;
      if (overlong3 || surrogate || overlong4 || tooBig) {
        ch = REPLACEMENT_CHARACTER;
        return 1;
      }
    }
  }
  if (value < minimum) {
    ch = REPLACEMENT_CHARACTER;
    return 1;
  }
  ch = value;
  return length;
}

bool isValidUtf8(std::string_view text) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t ch = 0;
    const std::size_t used = decodeUtf8(data + pos, text.size() - pos, ch);
    // One byte used for a byte of 0x80 or more can only mean a refusal. Testing ch instead would
    // also reject a properly encoded U+FFFD, which takes three bytes.
    if (used == 0 || (used == 1 && data[pos] >= 0x80)) {
      return false;
    }
    pos += used;
  }
  return true;
}

NameUnit nameUnitAt(std::string_view text, std::size_t pos) {
  NameUnit unit;
  if (pos >= text.size()) {
    return unit;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  char32_t ch = 0;
  const std::size_t used = decodeUtf8(data, text.size() - pos, ch);
  // A C1 control such as C2 85 decodes well but falls through, so C2 is one unit and 85, a stray
  // continuation byte, the next.
  if (used > 1 && !isControl(ch)) {
    unit.bytes = used;
    unit.ch = ch;
    unit.cells = cellWidth(ch);
    return unit;
  }
  // ASCII, or a byte alone (a sequence cut by the end included).
  unit.bytes = 1;
  unit.ch = data[0];
  unit.standAlone = data[0] >= 0x80;
  unit.cells = 1;
  return unit;
}

std::size_t utf8Step(std::string_view text, std::size_t pos) { return nameUnitAt(text, pos).bytes; }

int nameCells(std::string_view text) {
  int cells = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const NameUnit unit = nameUnitAt(text, pos);
    cells += unit.cells;
    // Inside the text a unit has at least 1 byte, so the loop always ends.
    pos += unit.bytes;
  }
  return cells;
}

std::size_t utf8StepBack(std::string_view text, std::size_t pos) {
  if (pos == 0) {
    return 0;
  }
  pos = pos < text.size() ? pos : text.size();
  // A character is at most 4 bytes: the one that ends here starts at most 3 bytes before.
  for (std::size_t back = 4; back >= 2; --back) {
    if (pos >= back && utf8Step(text, pos - back) == back) {
      return pos - back;
    }
  }
  // No longer unit ends here, so the byte before pos is a unit by itself: ASCII or a byte alone.
  return pos - 1;
}

int cellWidth(char32_t ch) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  // East Asian wide and fullwidth blocks.
  static constexpr Range wide[] = {
      {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
      {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
      {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD},
      {0x30000, 0x3FFFD},
  };
  // The table starts at 0x1100, so most Western text skips the search. Gaps between ranges are
  // narrow: U+303F takes 1 cell, U+4E00 takes 2.
  if (ch < 0x1100) {
    return 1;
  }
  for (const Range& r : wide) {
    if (ch >= r.first && ch <= r.last) {
      return 2;
    }
  }
  return 1;
}

std::u32string fromUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t ch = 0;
    std::size_t used = decodeUtf8(data + pos, text.size() - pos, ch);
    // The whole unfinished tail becomes one replacement: E2 82 at the end gives one U+FFFD, not
    // two.
    if (used == 0) {  // truncated at the end of the string
      out.push_back(REPLACEMENT_CHARACTER);
      break;
    }
    out.push_back(ch);
    pos += used;
  }
  return out;
}

}  // namespace term
