// Text of several lines with its line index, updated in place by each edit.
#include "platform/pm/controls/text_lines.h"

#include <algorithm>

namespace pm::detail {

std::size_t TextLines::lineLength(std::size_t line) const {
  const std::size_t end = line + 1 < starts_.size() ? starts_[line + 1] - 1 : text_.size();
  return end - starts_[line];
}

std::string_view TextLines::line(std::size_t line) const {
  return std::string_view(text_).substr(starts_[line], lineLength(line));
}

std::size_t TextLines::lineOf(std::size_t offset) const {
  // The last line start at or before the offset.
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::size_t>(it - starts_.begin()) - 1;
}

void TextLines::assign(std::string_view text) {
  text_.assign(text);
  starts_.assign(1, 0);
  for (std::size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] == '\n') {
      starts_.push_back(i + 1);
    }
  }
}

void TextLines::insert(std::size_t offset, std::string_view bytes) {
  offset = std::min(offset, text_.size());
  if (bytes.empty()) {
    return;
  }
  const std::size_t line = lineOf(offset);
  text_.insert(offset, bytes);
  // Lines after the insertion move by its length; its own line feeds start new lines.
  for (std::size_t k = line + 1; k < starts_.size(); ++k) {
    starts_[k] += bytes.size();
  }
  std::vector<std::size_t> added;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      added.push_back(offset + i + 1);
    }
  }
  starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(line + 1), added.begin(),
                 added.end());
}

std::size_t TextLines::erase(std::size_t offset, std::size_t count) {
  offset = std::min(offset, text_.size());
  count = std::min(count, text_.size() - offset);
  if (count == 0) {
    return 0;
  }
  const std::size_t end = offset + count;
  // The line starts inside (offset, end] go with the line feeds before them.
  const auto first = std::upper_bound(starts_.begin(), starts_.end(), offset);
  const auto last = std::upper_bound(first, starts_.end(), end);
  const auto kept = starts_.erase(first, last);
  for (auto it = kept; it != starts_.end(); ++it) {
    *it -= count;
  }
  text_.erase(offset, count);
  return count;
}

}  // namespace pm::detail
