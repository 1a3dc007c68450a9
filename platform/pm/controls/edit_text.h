// The text a field edits and where the operator stands in it: the bytes with their line index,
// the cursor and the anchor of the selection, insert or overwrite mode, and the one character
// step over the bytes. The entry line (entry field, combination box) and the multi-line field
// keep their text in it and edit it through it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/pm/controls/text_lines.h"
#include "platform/term/utf8.h"

namespace pm::detail {

// The character step over edited bytes: the character that starts at `pos` of `text` (bytes 0
// at the end). With `utf8` (names in a UTF-8 locale) a unit of a name: a character of UTF-8,
// or a byte outside one; otherwise one byte of one cell.
term::NameUnit characterAt(std::string_view text, std::size_t pos, bool utf8);

class EditText {
 public:
  const std::string& text() const { return lines_.text(); }
  const TextLines& lines() const { return lines_; }
  std::size_t size() const { return lines_.size(); }

  // Both always lie inside the text; the selection is what lies between them.
  std::size_t cursor() const { return cursor_; }
  std::size_t anchor() const { return anchor_; }
  bool hasSelection() const { return anchor_ != cursor_; }
  std::size_t selectionStart() const { return anchor_ < cursor_ ? anchor_ : cursor_; }
  std::size_t selectionEnd() const { return anchor_ < cursor_ ? cursor_ : anchor_; }

  bool insertMode() const { return insert_; }
  void setInsertMode(bool insert) { insert_ = insert; }

  // Names in a UTF-8 locale: a character is a unit of a name (a character of UTF-8, or a byte
  // outside one), and its cells are the cells it takes. Otherwise a character is one byte of
  // one cell.
  void setUtf8(bool utf8) { utf8_ = utf8; }
  bool utf8() const { return utf8_; }

  // The character that starts at pos (characterAt); every step, count and drawing of an
  // edited text goes through it.
  term::NameUnit unitAt(std::size_t pos) const { return characterAt(text(), pos, utf8_); }
  // One character on from pos (the end stays the end), and the inverse, so that stepping
  // back and forth visits the same places.
  std::size_t next(std::size_t pos) const;
  std::size_t prev(std::size_t pos) const;
  // The cells of the character at pos (1 at the end), and of the characters in [from, to).
  int cellsAt(std::size_t pos) const;
  int cellsOf(std::size_t from, std::size_t to) const;

  // The whole text anew; the cursor and the anchor at its start.
  void assign(std::string_view text);
  void select(std::size_t anchor, std::size_t cursor);
  // The cursor to pos (kept inside the text); the anchor goes with it unless `extend`.
  void moveTo(std::size_t pos, bool extend);
  // Left and Right: one character, or without `extend` to the selection's end on that side.
  void stepLeft(bool extend);
  void stepRight(bool extend);

  // The operator's edits at the cursor. [from, from + count) becomes `bytes`, and the cursor
  // and the anchor stand after them.
  void replace(std::size_t from, std::size_t count, std::string_view bytes);
  void deleteSelection();
  // Backspace and Delete without a selection: the character before or at the cursor; false
  // when there is none.
  bool deleteBefore();
  bool deleteAt();
  // What a character typed in overwrite mode replaces: the bytes of the character at the
  // cursor (none at the end).
  std::size_t overwritten() const { return next(cursor_) - cursor_; }

  // The program's edits anywhere in the text: the cursor and the anchor keep their places in
  // what is around them. eraseAt removes up to `count` bytes and returns how many went.
  void insertAt(std::size_t at, std::string_view bytes);
  std::size_t eraseAt(std::size_t from, std::size_t count);

 private:
  TextLines lines_;
  std::size_t cursor_ = 0;
  std::size_t anchor_ = 0;
  bool insert_ = true;
  bool utf8_ = false;
};

}  // namespace pm::detail
