// Text of several lines (a line feed ends a line) with an index of where each line starts,
// kept up to date by every insertion and deletion instead of being rebuilt from the text:
// the model of the multi-line entry field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pm::detail {

class TextLines {
 public:
  TextLines() : starts_{0} {}

  const std::string& text() const { return text_; }
  std::size_t size() const { return text_.size(); }
  std::size_t lineCount() const { return starts_.size(); }
  std::size_t lineStart(std::size_t line) const { return starts_[line]; }
  // Without its line feed.
  std::size_t lineLength(std::size_t line) const;
  std::string_view line(std::size_t line) const;
  // The line that holds the offset (the end of the text lies on the last line).
  std::size_t lineOf(std::size_t offset) const;

  void assign(std::string_view text);
  // `offset` is kept inside the text.
  void insert(std::size_t offset, std::string_view bytes);
  // Removes up to `count` bytes from `offset`; returns how many went.
  std::size_t erase(std::size_t offset, std::size_t count);

 private:
  std::string text_;
  std::vector<std::size_t> starts_;  // starts_[0] == 0; one entry per line
};

}  // namespace pm::detail
