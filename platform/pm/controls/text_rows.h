// The rows in which a multi-line text is shown: one row per line, or, when words wrap, each
// line broken into rows of a given width (after the last blank that fits, a word longer than
// the row cut). Rows are worked out line by line when asked for, never for the whole text.
#pragma once

#include <compare>
#include <cstddef>
#include <string_view>

#include "platform/pm/controls/text_lines.h"

namespace pm::detail {

struct RowPos {
  std::size_t line = 0;
  std::size_t row = 0;  // the row inside the line
  auto operator<=>(const RowPos&) const = default;
};

class TextRows {
 public:
  // `width` 0: no wrapping. The text must outlive this view.
  TextRows(const TextLines& text, std::size_t width) : text_(text), width_(width) {}

  // How many rows the line takes; at least 1.
  std::size_t rowCount(std::size_t line) const;
  // The row that shows the offset: a row's end belongs to the next row, except at the end
  // of its line.
  RowPos posOf(std::size_t offset) const;
  // The offset's column inside its row.
  std::size_t columnOf(std::size_t offset) const;
  // The offset at a column of a row, kept inside that row.
  std::size_t offsetAt(RowPos pos, std::size_t column) const;
  // The first offset of a row and its text.
  std::size_t rowStart(RowPos pos) const;
  std::string_view rowText(RowPos pos) const;
  // One row on or back; false (and `pos` unchanged) at the text's end or start.
  bool next(RowPos& pos) const;
  bool prev(RowPos& pos) const;

 private:
  // A row of a line: where it starts and where the next begins (the line's length for its
  // last row), counted from the line's start.
  struct Span {
    std::size_t start;
    std::size_t end;
    bool last;
  };
  template <typename Visit>
  void eachRowStart(std::size_t line, Visit visit) const;
  Span spanOf(RowPos pos) const;

  const TextLines& text_;
  std::size_t width_;
};

}  // namespace pm::detail
