// Drawing into the cell grid: text bytes through the active code page, box lines (Unicode or
// ASCII), fills, control texts with their "~" mnemonic marker, and the caret of the focus.
#pragma once

#include <string>
#include <string_view>

#include "platform/pm/window.h"
#include "platform/term/display.h"

namespace pm::detail {

class Painter {
 public:
  // `grid` must outlive the painter.
  Painter(term::Grid& grid, bool unicodeLines);

  int rows() const { return grid_.rows(); }
  int columns() const { return grid_.columns(); }
  bool unicodeLines() const { return unicode_; }

  // Drawing outside the clip is dropped; the clip starts as the whole grid. The clip is kept
  // as its part inside the grid, so that a cell inside it is inside the grid too.
  void setClip(const CellRect& clip);
  void clearClip();

  void put(int row, int column, char32_t ch, term::Role role, bool standIn = false);
  void fill(const CellRect& rect, term::Role role);
  // Text bytes in the code page, at most `width` cells; returns the cells written.
  int text(int row, int column, std::string_view bytes, term::Role role, int width);
  // File names, at most `width` cells; returns the cells written. In a UTF-8 locale the bytes
  // are UTF-8: a wide character takes two cells (a blank where only one is left), a byte
  // that is no part of a character shows as its code-page glyph marked as a stand-in.
  // Elsewhere they are code-page text, as text() draws it.
  int names(int row, int column, std::string_view bytes, term::Role role, int width);
  // A Unicode string (the layer's own marks and notices), at most `width` cells.
  int glyphs(int row, int column, std::u32string_view chars, term::Role role, int width);
  // A control text: "~x" shows x in the mnemonic role (when `mnemonics`), "~~" shows one "~".
  int markedText(int row, int column, std::string_view bytes, term::Role role,
                 term::Role mnemonicRole, int width, bool mnemonics = true);
  void box(const CellRect& rect, term::Role role);
  void horizontalLine(int row, int column, int width, term::Role role);

  // Line characters of the active style.
  char32_t lineH() const;
  char32_t lineV() const;
  char32_t cornerTL() const;
  char32_t cornerTR() const;
  char32_t cornerBL() const;
  char32_t cornerBR() const;
  char32_t bullet() const;

  void setCaret(int row, int column) {
    caretRow_ = row;
    caretColumn_ = column;
  }
  int caretRow() const { return caretRow_; }
  int caretColumn() const { return caretColumn_; }

 private:
  term::Grid& grid_;
  bool unicode_;
  CellRect clip_;
  int caretRow_ = -1;
  int caretColumn_ = -1;
};

// One character of a control text written with "~" markers: "~x" marks x, "~~" stands for
// one "~", and a "~" at the end stands for itself. The first marked character is the text's
// mnemonic; any later marker is dropped and its character shown plainly.
struct MarkedChar {
  unsigned char byte = 0;
  bool marked = false;
};
// Reads the character that starts at bytes[at] and moves `at` past it (and its marker).
MarkedChar readMarkedChar(std::string_view bytes, std::size_t& at);

// The visible width of a control text once its "~" markers are taken out.
int markedTextWidth(std::string_view bytes, bool mnemonics = true);
// The marked letter of a control text (0 when none).
unsigned char mnemonicOf(std::string_view bytes);

}  // namespace pm::detail
