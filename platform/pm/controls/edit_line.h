// One line of editable text on the edit model (EditText: cursor, selection, typing mode,
// deletion): its limit, read-only state, changed flag and horizontal scrolling, and the keys,
// pastes and painting of the entry field and of a combination box's entry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/pm/controls/controls.h"
#include "platform/pm/controls/edit_text.h"
#include "platform/pm/paint.h"
#include "platform/pm/pm.h"
#include "platform/term/display.h"

namespace pm::detail {

// What an edit asked of the line did.
enum class EditResult { Ignored, Done, Refused };

// A refused edit sounds the alarm: the operator hears that the key or the paste was not taken.
inline void alarmIfRefused(EditResult result) {
  if (result == EditResult::Refused) {
    beep();
  }
}

class EditLine {
 public:
  // The default limit of an entry field; the NUL of a buffer is not counted.
  static constexpr std::size_t DEFAULT_LIMIT = 32;

  const std::string& text() const { return edit_.text(); }
  std::size_t limit() const { return limit_; }
  std::size_t cursor() const { return edit_.cursor(); }
  std::size_t anchor() const { return edit_.anchor(); }
  std::size_t selectionStart() const { return edit_.selectionStart(); }
  std::size_t selectionEnd() const { return edit_.selectionEnd(); }
  std::size_t firstChar() const { return first_; }
  bool insertMode() const { return edit_.insertMode(); }
  bool changed() const { return changed_; }
  void clearChanged() { changed_ = false; }

  // The text is cut at the limit; the cursor goes to its start, nothing selected.
  void setText(std::string_view text);
  // The text a new field starts with (its template text): set, and not counted as a change.
  void startWith(std::string_view text) {
    setText(text);
    clearChanged();
  }
  // A text longer than the new limit is cut to it.
  void setLimit(std::size_t limit);
  // Both ends are kept inside the text.
  void setSelection(std::size_t anchor, std::size_t cursor) { edit_.select(anchor, cursor); }
  void selectAll() { setSelection(0, edit_.size()); }
  void setFirstChar(std::size_t first);
  void setInsertMode(bool insert) { edit_.setInsertMode(insert); }

  // Pasted bytes: each line end becomes one blank; what goes beyond the limit is dropped
  // and reported as Refused (the rest is still inserted).
  EditResult paste(std::string_view bytes);
  // The keys of a single-line field: movement (Shift selects), Backspace, Delete, Insert.
  // Ignored for any other key.
  EditResult key(const term::Event& event);
  // A key as the window system delivers it to a control: a typed character by its code-page
  // byte (`byte` is NO_BYTE when the character has none: refused), any other key through
  // key(). Alt and Ctrl letters are left to the dialog (Ignored).
  EditResult keyEvent(const term::Event& event, ULONG byte);
  void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
  // Names in a UTF-8 locale: the text is UTF-8. A typed character enters as its UTF-8 bytes,
  // whole or not at all (the limit stays a byte limit); movement, deletion and selection step
  // over whole characters (a byte outside UTF-8 is one step), and the view counts cells (a
  // wide character takes two). Without it every byte is one character of one cell.
  void setUtf8(bool utf8) { edit_.setUtf8(utf8); }
  bool utf8() const { return edit_.utf8(); }

  // Scrolls so that the cursor lies within `width` visible cells.
  void keepCursorVisible(int width);
  // Draws the line into one row of `width` cells from `column`: centred when `centre` and
  // it fits; the selection and the caret are shown when `focused`.
  void paint(Painter& painter, int row, int column, int width, bool centre, bool focused,
             term::Role role) const;
  // The text offset under a cell of a row drawn as paint() draws it.
  std::size_t offsetAt(int column, int left, int width, bool centre) const;

 private:
  int startColumn(int left, int width, bool centre) const;
  // Typed bytes (one character) at the cursor in place of the selection, or over the
  // character under the cursor in overwrite mode: whole or, past the limit, refused.
  EditResult typeBytes(std::string_view bytes);

  EditText edit_;
  std::size_t limit_ = DEFAULT_LIMIT;
  std::size_t first_ = 0;
  bool readOnly_ = false;
  bool changed_ = false;
};

// The text and edit messages that an entry field and a combination box's entry answer alike
// (window text, text limit, selection, first character, insert mode, the changed flag).
// `visibleColumns` is the width the line is shown in. Returns false for any other message.
bool answerLineMessage(EditLine& line, int visibleColumns, ULONG msg, MPARAM mp1, MRESULT& result);

}  // namespace pm::detail
