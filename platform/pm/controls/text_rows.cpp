// The rows in which a multi-line text is shown, with or without word wrapping.
#include "platform/pm/controls/text_rows.h"

#include <algorithm>

namespace pm::detail {

std::vector<std::size_t> TextRows::starts(std::size_t line) const {
  std::vector<std::size_t> rows{0};
  if (width_ == 0) {
    return rows;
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
    rows.push_back(next);
    at = next;
  }
  return rows;
}

RowPos TextRows::posOf(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  RowPos pos;
  pos.line = text_.lineOf(offset);
  const std::vector<std::size_t> rows = starts(pos.line);
  const std::size_t inLine = offset - text_.lineStart(pos.line);
  const auto it = std::upper_bound(rows.begin(), rows.end(), inLine);
  pos.row = static_cast<std::size_t>(it - rows.begin()) - 1;
  return pos;
}

std::size_t TextRows::columnOf(std::size_t offset) const {
  return std::min(offset, text_.size()) - rowStart(posOf(offset));
}

std::size_t TextRows::rowStart(RowPos pos) const {
  const std::vector<std::size_t> rows = starts(pos.line);
  return text_.lineStart(pos.line) + rows[std::min(pos.row, rows.size() - 1)];
}

std::string_view TextRows::rowText(RowPos pos) const {
  const std::vector<std::size_t> rows = starts(pos.line);
  const std::size_t row = std::min(pos.row, rows.size() - 1);
  const std::size_t end = row + 1 < rows.size() ? rows[row + 1] : text_.lineLength(pos.line);
  return text_.line(pos.line).substr(rows[row], end - rows[row]);
}

std::size_t TextRows::offsetAt(RowPos pos, std::size_t column) const {
  const std::vector<std::size_t> rows = starts(pos.line);
  const std::size_t row = std::min(pos.row, rows.size() - 1);
  const bool last = row + 1 == rows.size();
  const std::size_t end = last ? text_.lineLength(pos.line) : rows[row + 1] - 1;
  return text_.lineStart(pos.line) + std::min(rows[row] + column, end);
}

bool TextRows::next(RowPos& pos) const {
  if (pos.row + 1 < starts(pos.line).size()) {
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
    pos.row = starts(pos.line).size() - 1;
    return true;
  }
  return false;
}

}  // namespace pm::detail
