// Drawing into the cell grid: every text byte goes through the active code page, so no byte
// of a text can ever reach the terminal as a control.
#include "platform/pm/paint.h"

#include <algorithm>

#include "platform/pm/invalidation.h"
#include "platform/term/codepage.h"
#include "platform/term/utf8.h"

namespace pm::detail {

// The clip starts as the whole grid, so a new painter can draw anywhere until setClip narrows it.
Painter::Painter(term::Grid& grid, bool unicodeLines) : grid_(grid), unicode_(unicodeLines) {
  clearClip();
}

// The size is read at the time of the call; the clip doesn't follow a later change of the grid's
// size.
void Painter::clearClip() { clip_ = CellRect{0, 0, grid_.rows(), grid_.columns()}; }

void Painter::setClip(const CellRect& clip) {
  // Cutting the clip to the grid here is what lets text, glyphs and horizontalLine write to the
  // grid without a check per cell.
  clip_ = intersect(clip, CellRect{0, 0, grid_.rows(), grid_.columns()});
}

void Painter::put(int row, int column, char32_t ch, term::Role role, bool standIn) {
  if (!clip_.contains(row, column)) {
    return;
  }
  grid_.put(row, column, ch, role, standIn);
}

void Painter::fill(const CellRect& rect, term::Role role) {
  // Only the cells inside the clip (which lies inside the grid) are visited.
  const int top = std::max(rect.row, clip_.row);
  const int left = std::max(rect.column, clip_.column);
  const int bottom = std::min(rect.row + rect.rows, clip_.row + clip_.rows);
  const int right = std::min(rect.column + rect.columns, clip_.column + clip_.columns);
  // A rectangle wholly outside the clip comes out with its edges crossed: with a clip of rows 0 to
  // 23, a rectangle at row 30 gives top 30 and bottom 24, and nothing is filled.
  if (top < bottom && left < right) {
    grid_.fill(top, left, bottom - top, right - left, U' ', role);
  }
}

namespace {

// The cells a run of `count` cells from `column` has on `row` inside `clip` (which lies inside
// the grid): [from, to), empty when the row is outside it.
void shownPart(const CellRect& clip, int row, int column, int count, int& from, int& to) {
  if (row < clip.row || row >= clip.row + clip.rows) {
    from = to = column;
    return;
  }
  from = std::max(column, clip.column);
  // The end never falls before the start: 5 cells from column 2 under a clip that begins at column
  // 10 would end at 7, so both become 10 and the caller's loop does not run.
  to = std::max(from, std::min(column + count, clip.column + clip.columns));
}

// The cells a run of `size` characters, one cell each, takes when at most `width` are drawn.
int cellsOf(std::size_t size, int width) {
  // A negative width has to become 0 before the cast, or it would turn into a huge unsigned limit
  // and let the whole run through.
  return static_cast<int>(std::min(size, static_cast<std::size_t>(std::max(width, 0))));
}

}  // namespace

// Returns the cells the text takes within `width`, counting those the clip hides, so that a caller
// can place what follows without knowing the clip.
int Painter::text(int row, int column, std::string_view bytes, term::Role role, int width) {
  const term::Codepage& cp = term::Codepage::active();
  const int n = cellsOf(bytes.size(), width);
  int from = 0;
  int to = 0;
  shownPart(clip_, row, column, n, from, to);
  for (int c = from; c < to; ++c) {
    // `c` starts at or after `column`, so the index is not negative even when the text begins left
    // of the clip.
    const auto b = static_cast<unsigned char>(bytes[static_cast<std::size_t>(c - column)]);
    grid_.put(row, c, cp.toUnicode(b), role);
  }
  return n;
}

int Painter::names(int row, int column, std::string_view bytes, term::Role role, int width) {
  if (!unicode_) {
    return text(row, column, bytes, role, width);
  }
  const term::Codepage& cp = term::Codepage::active();
  int n = 0;
  std::size_t pos = 0;
  // Units differ in bytes and cells, so the walk starts at the first byte even when the clip hides
  // it, and put() drops the hidden cells one by one.
  while (pos < bytes.size() && n < width) {
    const term::NameUnit unit = term::nameUnitAt(bytes, pos);
    pos += unit.bytes;
    if (unit.bytes == 1) {
      // ASCII (its controls as their glyphs), or a byte alone, marked as a stand-in.
      put(row, column + n, cp.toUnicode(static_cast<unsigned char>(unit.ch)), role,
          unit.standAlone);
      ++n;
    } else if (unit.cells == 2) {
      // A two-cell character is not split at the edge: with width 5 and 4 cells used, a blank
      // fills the last cell and 5 is returned.
      if (n + 2 > width) {
        put(row, column + n, U' ', role);
        ++n;
        break;
      }
      put(row, column + n, unit.ch, role);
      put(row, column + n + 1, term::WIDE_TAIL, role);
      n += 2;
    } else {
      put(row, column + n, unit.ch, role);
      ++n;
    }
  }
  return n;
}

int Painter::glyphs(int row, int column, std::u32string_view chars, term::Role role, int width) {
  const int n = cellsOf(chars.size(), width);
  int from = 0;
  int to = 0;
  shownPart(clip_, row, column, n, from, to);
  for (int c = from; c < to; ++c) {
    grid_.put(row, c, chars[static_cast<std::size_t>(c - column)], role);
  }
  return n;
}

// Reads one shown character and moves `at` past it; `at` must be inside `bytes`. "~Y" gives a
// marked Y, "~~" a plain "~", and a "~" at the very end stands for itself.
MarkedChar readMarkedChar(std::string_view bytes, std::size_t& at) {
  const auto b = static_cast<unsigned char>(bytes[at]);
  if (b != '~' || at + 1 >= bytes.size()) {
    ++at;
    return {b, false};
  }
  const auto next = static_cast<unsigned char>(bytes[at + 1]);
  at += 2;
  return {next, next != '~'};
}

int Painter::markedText(int row, int column, std::string_view bytes, term::Role role,
                        term::Role mnemonicRole, int width, bool mnemonics) {
  const term::Codepage& cp = term::Codepage::active();
  int n = 0;
  bool markShown = false;
  for (std::size_t i = 0; i < bytes.size() && n < width; ++n) {
    MarkedChar c{static_cast<unsigned char>(bytes[i]), false};
    if (mnemonics) {
      c = readMarkedChar(bytes, i);
    } else {
      ++i;
    }
    // Only the first marked character gets the mnemonic role, which agrees with mnemonicOf: in
    // "~Save ~As" that is the S.
    const bool isMnemonic = c.marked && !markShown;
    markShown = markShown || c.marked;
    put(row, column + n, cp.toUnicode(c.byte), isMnemonic ? mnemonicRole : role);
  }
  return n;
}

// Counts with the same reader as markedText, so that measured and drawn widths agree: "~Yes" is 3
// cells, or 4 when `mnemonics` is false.
int markedTextWidth(std::string_view bytes, bool mnemonics) {
  if (!mnemonics) {
    return static_cast<int>(bytes.size());
  }
  int n = 0;
  for (std::size_t i = 0; i < bytes.size(); ++n) {
    readMarkedChar(bytes, i);
  }
  return n;
}

// Returns the first marked byte as it stands in the text, its case unchanged, or 0 when nothing is
// marked.
unsigned char mnemonicOf(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (const MarkedChar c = readMarkedChar(bytes, i); c.marked) {
      return c.byte;
    }
  }
  return 0;
}

void Painter::horizontalLine(int row, int column, int width, term::Role role) {
  int from = 0;
  int to = 0;
  shownPart(clip_, row, column, width, from, to);
  const char32_t line = lineH();
  for (int c = from; c < to; ++c) {
    grid_.put(row, c, line, role);
  }
}

void Painter::box(const CellRect& r, term::Role role) {
  if (r.rows <= 0 || r.columns <= 0) {
    return;
  }
  const int bottom = r.row + r.rows - 1;
  const int right = r.column + r.columns - 1;
  horizontalLine(r.row, r.column, r.columns, role);
  if (r.rows > 1) {
    horizontalLine(bottom, r.column, r.columns, role);
  }
  const bool leftShown = r.column >= clip_.column && r.column < clip_.column + clip_.columns;
  const bool rightShown = right >= clip_.column && right < clip_.column + clip_.columns;
  if (leftShown || rightShown) {
    // The rows are cut to the clip before the loop, so a box much taller than the clip costs only
    // its visible rows.
    const int from = std::max(r.row, clip_.row);
    const int to = std::min(bottom, clip_.row + clip_.rows - 1);
    for (int row = from; row <= to; ++row) {
      put(row, r.column, lineV(), role);
      put(row, right, lineV(), role);
    }
  }
  // The corners come last because the lines above have already filled their cells. A box of one
  // row has only the upper two.
  put(r.row, r.column, cornerTL(), role);
  put(r.row, right, cornerTR(), role);
  if (r.rows > 1) {
    put(bottom, r.column, cornerBL(), role);
    put(bottom, right, cornerBR(), role);
  }
}

char32_t Painter::lineH() const { return unicode_ ? U'\u2500' : U'-'; }
char32_t Painter::lineV() const { return unicode_ ? U'\u2502' : U'|'; }
char32_t Painter::cornerTL() const { return unicode_ ? U'\u250C' : U'+'; }
char32_t Painter::cornerTR() const { return unicode_ ? U'\u2510' : U'+'; }
char32_t Painter::cornerBL() const { return unicode_ ? U'\u2514' : U'+'; }
char32_t Painter::cornerBR() const { return unicode_ ? U'\u2518' : U'+'; }
char32_t Painter::bullet() const { return unicode_ ? U'\u2022' : U'*'; }

}  // namespace pm::detail
