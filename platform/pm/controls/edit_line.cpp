// One line of editable text: the limit is never exceeded, whatever way text comes in.
#include "platform/pm/controls/edit_line.h"

#include <algorithm>

#include "platform/term/line_ends.h"
#include "platform/term/utf8.h"

namespace pm::detail {

EditResult EditLine::typeBytes(std::string_view bytes) {
  std::size_t from = edit_.cursor();
  std::size_t to = from;
  if (edit_.hasSelection()) {
    from = edit_.selectionStart();
    to = edit_.selectionEnd();
  } else if (!edit_.insertMode()) {
    to += edit_.overwritten();
  }
  // The whole character or nothing: the field never holds part of one that was typed.
  if (edit_.size() - (to - from) + bytes.size() > limit_) {
    return EditResult::Refused;
  }
  edit_.replace(from, to - from, bytes);
  changed_ = true;
  return EditResult::Done;
}

void EditLine::setText(std::string_view text) {
  edit_.assign(text.substr(0, std::min(text.size(), limit_)));
  first_ = 0;
  changed_ = true;
}

void EditLine::setLimit(std::size_t limit) {
  limit_ = limit;
  if (edit_.eraseAt(limit_, edit_.size()) > 0) {
    changed_ = true;
  }
  first_ = std::min(first_, edit_.size());
}

void EditLine::setFirstChar(std::size_t first) { first_ = std::min(first, edit_.size()); }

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
  if (edit_.hasSelection()) {
    edit_.deleteSelection();
  }
  changed_ = true;
  // Character by character, as typing goes (overwriting up to the text's end), so that what
  // is in when the limit is reached is whole characters.
  for (std::size_t pos = 0; pos < line.size();) {
    const std::size_t length = characterAt(line, pos, edit_.utf8()).bytes;
    const std::size_t over = edit_.insertMode() ? 0 : edit_.overwritten();
    if (edit_.size() - over + length > limit_) {
      return EditResult::Refused;  // what is in stays; the rest would cross the limit
    }
    edit_.replace(edit_.cursor(), over, std::string_view(line).substr(pos, length));
    pos += length;
  }
  return EditResult::Done;
}

namespace {

bool isBlank(char c) { return c == ' '; }

}  // namespace

EditResult EditLine::key(const term::Event& event) {
  const bool shift = (event.mods & term::MOD_SHIFT) != 0;
  const bool ctrl = (event.mods & term::MOD_CTRL) != 0;
  const std::string& text = edit_.text();
  switch (event.key) {
    case term::Key::Left:
      if (ctrl) {
        std::size_t p = edit_.cursor();
        while (p > 0 && isBlank(text[p - 1])) {
          --p;
        }
        while (p > 0 && !isBlank(text[p - 1])) {
          --p;
        }
        edit_.moveTo(p, shift);
      } else {
        edit_.stepLeft(shift);
      }
      return EditResult::Done;
    case term::Key::Right:
      if (ctrl) {
        std::size_t p = edit_.cursor();
        while (p < text.size() && !isBlank(text[p])) {
          ++p;
        }
        while (p < text.size() && isBlank(text[p])) {
          ++p;
        }
        edit_.moveTo(p, shift);
      } else {
        edit_.stepRight(shift);
      }
      return EditResult::Done;
    case term::Key::Home:
      edit_.moveTo(0, shift);
      return EditResult::Done;
    case term::Key::End:
      edit_.moveTo(text.size(), shift);
      return EditResult::Done;
    case term::Key::Backspace:
    case term::Key::Delete:
      if (readOnly_) {
        return EditResult::Refused;
      }
      if (edit_.hasSelection()) {
        edit_.deleteSelection();
        changed_ = true;
      } else if (event.key == term::Key::Backspace ? edit_.deleteBefore() : edit_.deleteAt()) {
        changed_ = true;
      }
      return EditResult::Done;
    case term::Key::Insert:
      if (event.mods == term::MOD_NONE) {
        edit_.setInsertMode(!edit_.insertMode());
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
  const std::size_t cursor = edit_.cursor();
  first_ = std::min(first_, cursor);
  for (int cells = edit_.cellsOf(first_, cursor) + edit_.cellsAt(cursor);
       first_ < cursor && cells > width; first_ = edit_.next(first_)) {
    cells -= edit_.cellsAt(first_);
  }
  for (int cells = edit_.cellsOf(first_, edit_.size()) + 1; first_ > 0;) {
    const std::size_t before = edit_.prev(first_);
    cells += edit_.cellsOf(before, first_);
    if (cells > width) {
      break;
    }
    first_ = before;
  }
  first_ = std::min(first_, edit_.size());
}

int EditLine::startColumn(int left, int width, bool centre) const {
  const int cells = edit_.cellsOf(0, edit_.size());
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
    if (edit_.utf8()) {
      painter.names(row, at, bytes, as, room);
    } else {
      painter.text(row, at, bytes, as, room);
    }
  };
  painter.fill(CellRect{row, column, 1, width}, role);
  const std::string_view text = edit_.text();
  const int start = startColumn(column, width, centre);
  const std::size_t from = std::min(first_, text.size());
  const int room = column + width - start;
  draw(start, text.substr(from), role, room);
  if (edit_.hasSelection() && focused) {
    // Shown over whole characters: an end that the program put inside one takes it in.
    const std::size_t selectionStart = edit_.selectionStart();
    std::size_t lo = from;
    for (std::size_t next = edit_.next(lo); lo < selectionStart && next <= selectionStart;
         next = edit_.next(lo)) {
      lo = next;
    }
    std::size_t hi = lo;
    while (hi < edit_.selectionEnd()) {
      hi = edit_.next(hi);
    }
    const int at = edit_.cellsOf(from, lo);
    if (lo < hi && at < room) {
      draw(start + at, text.substr(lo, hi - lo), term::Role::Selection, room - at);
    }
  }
  if (focused) {
    const int caret = start + edit_.cellsOf(from, std::max(edit_.cursor(), from));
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
  for (std::size_t p = first_; p < edit_.size(); p = edit_.next(p)) {
    x += edit_.cellsAt(p);
    if (column < x) {
      return p;
    }
  }
  return edit_.size();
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
  if (edit_.utf8()) {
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
    case EM_QUERYSEL:
      result = MRFROMLONG(static_cast<ULONG>(line.selectionStart()) |
                          (static_cast<ULONG>(line.selectionEnd()) << 16));
      return true;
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
