// The rows in which a multi-line text is shown, with or without word wrapping.
#include "platform/pm/controls/text_rows.h"

#include <algorithm>

namespace pm::detail {

// Each row start of the line, counted from the line's start and in order, handed to
// visit(start) while it answers true: the one rule of where rows break, walked as far as a
// question needs and kept nowhere.
template <typename Visit>
void TextRows::eachRowStart(std::size_t line, Visit visit) const {
  if (!visit(std::size_t{0}) || width_ == 0) {
    return;
  }
  const std::string_view bytes = text_.line(line);
  std::size_t at = 0;
  while (bytes.size() - at > width_) {
    // After the last blank that fits; a word longer than the row is cut.
    std::size_t next = at + width_;
    const std::size_t blank = bytes.substr(at, width_).rfind(' ');
    if (blank != std::string_view::npos && blank > 0) {
      next = at + blank + 1;
    }
    if (!visit(next)) {
      return;
    }
    at = next;
  }
}

std::size_t TextRows::rowCount(std::size_t line) const {
  std::size_t count = 0;
  eachRowStart(line, [&count](std::size_t) {
    ++count;
    return true;
  });
  return count;
}

TextRows::Span TextRows::spanOf(RowPos pos) const {
  // The row asked for, or the line's last when it has fewer.
  Span span{0, text_.lineLength(pos.line), true};
  std::size_t index = 0;
  eachRowStart(pos.line, [&](std::size_t start) {
    if (index > pos.row) {
      span.end = start;
      span.last = false;
      return false;
    }
    span.start = start;
    ++index;
    return true;
  });
  return span;
}

RowPos TextRows::posOf(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  RowPos pos;
  pos.line = text_.lineOf(offset);
  const std::size_t inLine = offset - text_.lineStart(pos.line);
  // The last row that starts at or before the offset.
  std::size_t begun = 0;
  eachRowStart(pos.line, [&](std::size_t start) {
    if (start > inLine) {
      return false;
    }
    ++begun;
    return true;
  });
  pos.row = begun - 1;
  return pos;
}

std::size_t TextRows::columnOf(std::size_t offset) const {
  return std::min(offset, text_.size()) - rowStart(posOf(offset));
}

std::size_t TextRows::rowStart(RowPos pos) const {
  return text_.lineStart(pos.line) + spanOf(pos).start;
}

std::string_view TextRows::rowText(RowPos pos) const {
  const Span span = spanOf(pos);
  return text_.line(pos.line).substr(span.start, span.end - span.start);
}

std::size_t TextRows::offsetAt(RowPos pos, std::size_t column) const {
  const Span span = spanOf(pos);
  const std::size_t end = span.last ? span.end : span.end - 1;
  return text_.lineStart(pos.line) + std::min(span.start + column, end);
}

bool TextRows::next(RowPos& pos) const {
  if (pos.row + 1 < rowCount(pos.line)) {
    ++pos.row;
    return true;
  }
  if (pos.line + 1 < text_.lineCount()) {
    pos = RowPos{pos.line + 1, 0};
    return true;
  }
  return false;
}

bool TextRows::prev(RowPos& pos) const {
  if (pos.row > 0) {
    --pos.row;
    return true;
  }
  if (pos.line > 0) {
    pos.line -= 1;
    pos.row = rowCount(pos.line) - 1;
    return true;
  }
  return false;
}

}  // namespace pm::detail
