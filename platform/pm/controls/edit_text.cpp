// The edited text, its cursor and selection: every position kept inside the text by each edit.
#include "platform/pm/controls/edit_text.h"

#include <algorithm>

namespace pm::detail {

term::NameUnit characterAt(std::string_view text, std::size_t pos, bool utf8) {
  if (pos >= text.size()) {
    return term::NameUnit{};
  }
  if (utf8) {
    return term::nameUnitAt(text, pos);
  }
  return term::NameUnit{1, static_cast<unsigned char>(text[pos]), false, 1};
}

std::size_t EditText::next(std::size_t pos) const {
  return pos >= size() ? size() : pos + unitAt(pos).bytes;
}

std::size_t EditText::prev(std::size_t pos) const {
  if (pos == 0) {
    return 0;
  }
  return utf8_ ? term::utf8StepBack(text(), pos) : std::min(pos, size()) - 1;
}

int EditText::cellsAt(std::size_t pos) const { return pos >= size() ? 1 : unitAt(pos).cells; }

int EditText::cellsOf(std::size_t from, std::size_t to) const {
  to = std::min(to, size());
  int cells = 0;
  for (std::size_t p = from; p < to; p = next(p)) {
    cells += cellsAt(p);
  }
  return cells;
}

void EditText::assign(std::string_view text) {
  lines_.assign(text);
  cursor_ = 0;
  anchor_ = 0;
}

void EditText::select(std::size_t anchor, std::size_t cursor) {
  anchor_ = std::min(anchor, size());
  cursor_ = std::min(cursor, size());
}

void EditText::moveTo(std::size_t pos, bool extend) {
  cursor_ = std::min(pos, size());
  if (!extend) {
    anchor_ = cursor_;
  }
}

void EditText::stepLeft(bool extend) {
  if (!extend && hasSelection()) {
    moveTo(selectionStart(), false);
  } else {
    moveTo(prev(cursor_), extend);
  }
}

void EditText::stepRight(bool extend) {
  if (!extend && hasSelection()) {
    moveTo(selectionEnd(), false);
  } else {
    moveTo(next(cursor_), extend);
  }
}

void EditText::replace(std::size_t from, std::size_t count, std::string_view bytes) {
  from = std::min(from, size());
  lines_.erase(from, count);
  lines_.insert(from, bytes);
  cursor_ = from + bytes.size();
  anchor_ = cursor_;
}

void EditText::deleteSelection() {
  const std::size_t from = selectionStart();
  lines_.erase(from, selectionEnd() - from);
  cursor_ = from;
  anchor_ = from;
}

bool EditText::deleteBefore() {
  if (cursor_ == 0) {
    return false;
  }
  const std::size_t from = prev(cursor_);
  lines_.erase(from, cursor_ - from);
  moveTo(from, false);
  return true;
}

bool EditText::deleteAt() {
  if (cursor_ >= size()) {
    return false;
  }
  lines_.erase(cursor_, next(cursor_) - cursor_);
  return true;
}

void EditText::insertAt(std::size_t at, std::string_view bytes) {
  at = std::min(at, size());
  lines_.insert(at, bytes);
  if (cursor_ > at) {
    cursor_ += bytes.size();
  }
  if (anchor_ > at) {
    anchor_ += bytes.size();
  }
}

std::size_t EditText::eraseAt(std::size_t from, std::size_t count) {
  const std::size_t gone = lines_.erase(from, count);
  const auto keep = [from, gone](std::size_t& p) {
    if (p >= from + gone) {
      p -= gone;
    } else if (p > from) {
      p = from;
    }
  };
  keep(cursor_);
  keep(anchor_);
  return gone;
}

}  // namespace pm::detail
