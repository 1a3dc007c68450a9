// One line of editable text: the limit is never exceeded, whatever way text comes in.
#include "platform/pm/controls/edit_line.h"

#include <algorithm>

#include "platform/term/line_ends.h"
#include "platform/term/utf8.h"

namespace pm::detail {

term::NameUnit EditLine::unitAt(std::size_t pos) const {
  if (pos >= text_.size()) {
    return term::NameUnit{};
  }
  if (utf8_) {
    return term::nameUnitAt(text_, pos);
  }
  const auto byte = static_cast<unsigned char>(text_[pos]);
  return term::NameUnit{1, byte, false, 1};
}

std::size_t EditLine::nextPos(std::size_t pos) const {
  return pos >= text_.size() ? text_.size() : pos + unitAt(pos).bytes;
}

std::size_t EditLine::prevPos(std::size_t pos) const {
  if (pos == 0) {
    return 0;
  }
  return utf8_ ? term::utf8StepBack(text_, pos) : std::min(pos, text_.size()) - 1;
}

int EditLine::cellsAt(std::size_t pos) const { return pos >= text_.size() ? 1 : unitAt(pos).cells; }

int EditLine::cellsOf(std::size_t from, std::size_t to) const {
  to = std::min(to, text_.size());
  int cells = 0;
  for (std::size_t p = from; p < to; p = nextPos(p)) {
    cells += cellsAt(p);
  }
  return cells;
}

EditResult EditLine::typeBytes(std::string_view bytes) {
  std::size_t from = cursor_;
  std::size_t to = cursor_;
  if (hasSelection()) {
    from = std::min(anchor_, cursor_);
    to = std::max(anchor_, cursor_);
  } else if (!insert_ && cursor_ < text_.size()) {
    to = nextPos(cursor_);
  }
  // The whole character or nothing: the field never holds part of one that was typed.
  if (text_.size() - (to - from) + bytes.size() > limit_) {
    return EditResult::Refused;
  }
  text_.replace(from, to - from, bytes);
  cursor_ = from + bytes.size();
  anchor_ = cursor_;
  changed_ = true;
  return EditResult::Done;
}

void EditLine::setText(std::string_view text) {
  text_.assign(text.substr(0, std::min(text.size(), limit_)));
  cursor_ = 0;
  anchor_ = 0;
  first_ = 0;
  changed_ = true;
}

void EditLine::setLimit(std::size_t limit) {
  limit_ = limit;
  if (text_.size() > limit_) {
    text_.resize(limit_);
    changed_ = true;
  }
  setSelection(anchor_, cursor_);
  first_ = std::min(first_, text_.size());
}

void EditLine::setSelection(std::size_t anchor, std::size_t cursor) {
  anchor_ = std::min(anchor, text_.size());
  cursor_ = std::min(cursor, text_.size());
}

void EditLine::setFirstChar(std::size_t first) { first_ = std::min(first, text_.size()); }

void EditLine::deleteSelection() {
  const std::size_t from = std::min(anchor_, cursor_);
  const std::size_t to = std::max(anchor_, cursor_);
  text_.erase(from, to - from);
  cursor_ = from;
  anchor_ = from;
  changed_ = true;
}

void EditLine::moveTo(std::size_t position, bool extend) {
  cursor_ = std::min(position, text_.size());
  if (!extend) {
    anchor_ = cursor_;
  }
}

EditResult EditLine::paste(std::string_view bytes) {
  if (readOnly_ || bytes.find('\0') != std::string_view::npos) {
    return EditResult::Refused;
  }
  // Each line end and tab becomes one blank: the line stays one line.
  std::string line = term::pastedText(bytes);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\n' || c == '\t'; }, ' ');
  if (line.empty()) {
    return EditResult::Done;
  }
  if (hasSelection()) {
    deleteSelection();
  }
  // Character by character, as typing goes (overwriting up to the text's end), so that what
  // is in when the limit is reached is whole characters.
  for (std::size_t pos = 0; pos < line.size();) {
    const std::size_t length = utf8_ ? term::utf8Step(line, pos) : 1;
    const std::size_t over = !insert_ && cursor_ < text_.size() ? nextPos(cursor_) - cursor_ : 0;
    if (text_.size() - over + length > limit_) {
      changed_ = true;
      return EditResult::Refused;  // what is in stays; the rest would cross the limit
    }
    text_.replace(cursor_, over, line, pos, length);
    cursor_ += length;
    anchor_ = cursor_;
    pos += length;
  }
  changed_ = true;
  return EditResult::Done;
}

namespace {

bool isBlank(char c) { return c == ' '; }

}  // namespace

EditResult EditLine::key(const term::Event& event) {
  const bool shift = (event.mods & term::MOD_SHIFT) != 0;
  const bool ctrl = (event.mods & term::MOD_CTRL) != 0;
  switch (event.key) {
    case term::Key::Left:
      if (ctrl) {
        std::size_t p = cursor_;
        while (p > 0 && isBlank(text_[p - 1])) {
          --p;
        }
        while (p > 0 && !isBlank(text_[p - 1])) {
          --p;
        }
        moveTo(p, shift);
      } else if (!shift && hasSelection()) {
        moveTo(std::min(anchor_, cursor_), false);
      } else {
        moveTo(prevPos(cursor_), shift);
      }
      return EditResult::Done;
    case term::Key::Right:
      if (ctrl) {
        std::size_t p = cursor_;
        while (p < text_.size() && !isBlank(text_[p])) {
          ++p;
        }
        while (p < text_.size() && isBlank(text_[p])) {
          ++p;
        }
        moveTo(p, shift);
      } else if (!shift && hasSelection()) {
        moveTo(std::max(anchor_, cursor_), false);
      } else {
        moveTo(nextPos(cursor_), shift);
      }
      return EditResult::Done;
    case term::Key::Home:
      moveTo(0, shift);
      return EditResult::Done;
    case term::Key::End:
      moveTo(text_.size(), shift);
      return EditResult::Done;
    case term::Key::Backspace:
      if (readOnly_) {
        return EditResult::Refused;
      }
      if (hasSelection()) {
        deleteSelection();
      } else if (cursor_ > 0) {
        const std::size_t from = prevPos(cursor_);
        text_.erase(from, cursor_ - from);
        moveTo(from, false);
        changed_ = true;
      }
      return EditResult::Done;
    case term::Key::Delete:
      if (readOnly_) {
        return EditResult::Refused;
      }
      if (hasSelection()) {
        deleteSelection();
      } else if (cursor_ < text_.size()) {
        text_.erase(cursor_, nextPos(cursor_) - cursor_);
        changed_ = true;
      }
      return EditResult::Done;
    case term::Key::Insert:
      if (event.mods == term::MOD_NONE) {
        insert_ = !insert_;
        return EditResult::Done;
      }
      return EditResult::Ignored;
    default:
      return EditResult::Ignored;
  }
}

void EditLine::keepCursorVisible(int width) {
  if (width <= 0) {
    return;
  }
  // In cells: the character at the cursor fits in view, and no room is wasted behind the
  // text's end while a part of it lies left of the view.
  first_ = std::min(first_, cursor_);
  for (int cells = cellsOf(first_, cursor_) + cellsAt(cursor_); first_ < cursor_ && cells > width;
       first_ = nextPos(first_)) {
    cells -= cellsAt(first_);
  }
  for (int cells = cellsOf(first_, text_.size()) + 1; first_ > 0;) {
    const std::size_t before = prevPos(first_);
    cells += cellsOf(before, first_);
    if (cells > width) {
      break;
    }
    first_ = before;
  }
  first_ = std::min(first_, text_.size());
}

int EditLine::startColumn(int left, int width, bool centre) const {
  const int cells = cellsOf(0, text_.size());
  if (centre && first_ == 0 && cells < width) {
    return left + (width - cells) / 2;
  }
  return left;
}

void EditLine::paint(Painter& painter, int row, int column, int width, bool centre, bool focused,
                     term::Role role) const {
  if (width <= 0) {
    return;
  }
  // Names are drawn as names (UTF-8 with stand-ins), other text through the code page.
  const auto draw = [&](int at, std::string_view bytes, term::Role as, int room) {
    if (utf8_) {
      painter.names(row, at, bytes, as, room);
    } else {
      painter.text(row, at, bytes, as, room);
    }
  };
  painter.fill(CellRect{row, column, 1, width}, role);
  const int start = startColumn(column, width, centre);
  const std::size_t from = std::min(first_, text_.size());
  const int room = column + width - start;
  draw(start, std::string_view(text_).substr(from), role, room);
  if (hasSelection() && focused) {
    // Shown over whole characters: an end that the program put inside one takes it in.
    std::size_t lo = from;
    for (std::size_t next = nextPos(lo);
         lo < std::min(anchor_, cursor_) && next <= std::min(anchor_, cursor_);
         next = nextPos(lo)) {
      lo = next;
    }
    std::size_t hi = lo;
    while (hi < std::max(anchor_, cursor_)) {
      hi = nextPos(hi);
    }
    const int at = cellsOf(from, lo);
    if (lo < hi && at < room) {
      draw(start + at, std::string_view(text_).substr(lo, hi - lo), term::Role::Selection,
           room - at);
    }
  }
  if (focused) {
    const int caret = start + cellsOf(from, std::max(cursor_, from));
    if (caret < column + width) {
      painter.setCaret(row, caret);
    }
  }
}

std::size_t EditLine::offsetAt(int column, int left, int width, bool centre) const {
  const int start = startColumn(left, width, centre);
  if (column <= start) {
    return first_;
  }
  int x = start;
  for (std::size_t p = first_; p < text_.size(); p = nextPos(p)) {
    x += cellsAt(p);
    if (column < x) {
      return p;
    }
  }
  return text_.size();
}

EditResult EditLine::keyEvent(const term::Event& event, ULONG byte) {
  if (event.key != term::Key::Char) {
    return key(event);
  }
  if ((event.mods & (term::MOD_ALT | term::MOD_CTRL)) != 0) {
    return EditResult::Ignored;
  }
  if (readOnly_) {
    return EditResult::Refused;
  }
  std::string bytes;
  if (utf8_) {
    // Controls would act as ends, line breaks or escapes wherever the name goes; U+FFFD is
    // what the terminal makes of bytes it could not read, never a character the operator
    // meant.
    const char32_t ch = event.ch;
    if (ch == 0 || term::isControl(ch) || ch == term::REPLACEMENT_CHARACTER) {
      return EditResult::Refused;
    }
    term::appendUtf8(bytes, ch);
  } else {
    // Byte 0 would end the text wherever a program reads it. A line end or tab typed by its
    // glyph becomes one blank, as in a paste: the line is one line wherever it goes (a list
    // entry, a description line).
    if (byte == NO_BYTE || byte == 0) {
      return EditResult::Refused;
    }
    const bool blank = byte == '\r' || byte == '\n' || byte == '\t';
    bytes.push_back(blank ? ' ' : static_cast<char>(byte));
  }
  return typeBytes(bytes);
}

bool answerLineMessage(EditLine& line, int visibleColumns, ULONG msg, MPARAM mp1, MRESULT& result) {
  switch (msg) {
    case WM_SETWINDOWPARAMS:
      line.setText(mp1 != nullptr ? static_cast<const char*>(PVOIDFROMMP(mp1)) : "");
      result = MRFROMLONG(TRUE);
      return true;
    case WM_QUERYWINDOWPARAMS:
      if (mp1 != nullptr) {
        *static_cast<std::string*>(PVOIDFROMMP(mp1)) = line.text();
      }
      result = MRFROMLONG(TRUE);
      return true;
    case EM_SETTEXTLIMIT:
      line.setLimit(SHORT1FROMMP(mp1));
      result = MRFROMLONG(TRUE);
      return true;
    case EM_SETSEL:
      line.setSelection(SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
      line.keepCursorVisible(visibleColumns);
      result = MRFROMLONG(TRUE);
      return true;
    case EM_QUERYSEL: {
      const std::size_t a = line.anchor();
      const std::size_t c = line.cursor();
      result = MRFROMLONG(static_cast<ULONG>(std::min(a, c)) |
                          (static_cast<ULONG>(std::max(a, c)) << 16));
      return true;
    }
    case EM_SETFIRSTCHAR:
      line.setFirstChar(SHORT1FROMMP(mp1));
      result = MRFROMLONG(TRUE);
      return true;
    case EM_QUERYFIRSTCHAR:
      result = MRFROMLONG(line.firstChar());
      return true;
    case EM_SETINSERTMODE: {
      const bool before = line.insertMode();
      line.setInsertMode(SHORT1FROMMP(mp1) != 0);
      result = MRFROMLONG(before ? TRUE : FALSE);
      return true;
    }
    case EM_QUERYCHANGED: {
      const bool changed = line.changed();
      line.clearChanged();
      result = MRFROMLONG(changed ? TRUE : FALSE);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace pm::detail
