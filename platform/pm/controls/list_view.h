// The items of a list with its cursor, scrolling and optional marks: the model of the list
// box and of a combination box's drop-down. Appending is constant time; moving and painting
// touch only the rows in view, whatever the number of items.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/pm/controls/item_store.h"
#include "platform/pm/paint.h"
#include "platform/pm/pm.h"
#include "platform/term/display.h"

namespace pm::detail {

class ListView {
 public:
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

  std::size_t count() const { return items_.size(); }
  std::string_view item(std::size_t index) const { return items_[index]; }
  std::size_t cursor() const { return cursor_; }
  std::size_t top() const { return top_; }
  bool multi() const { return multi_; }
  // Items are file names, drawn as Painter::names draws them.
  void setNames(bool names) { names_ = names; }
  void setMulti(bool multi);
  bool marked(std::size_t index) const { return index < marks_.size() && marks_[index] != 0; }
  void setMarked(std::size_t index, bool marked);

  // Inserts at `index` (an index past the end appends); returns where the item went.
  std::size_t insert(std::size_t index, std::string_view text);
  // Inserts in ascending order (byte order, letter case ignored).
  std::size_t insertSorted(std::string_view text);
  void clear();

  // NONE clears the cursor.
  void setCursor(std::size_t index);
  // Keys of a list: Up, Down, PgUp, PgDn, Home, End move the cursor over `rows` rows in
  // view; returns whether the key was one of them.
  bool moveKey(term::Key key, int rows);
  // The next item after the cursor whose text starts with the letter (case ignored),
  // wrapping; NONE when there is none.
  std::size_t nextStartingWith(unsigned char letter) const;
  // The same for a character of several bytes (a name's UTF-8), ASCII letters folded.
  std::size_t nextStartingWith(std::string_view prefix) const;
  // The first item whose text starts with `prefix` (case ignored), or NONE.
  std::size_t firstWithPrefix(std::string_view prefix) const;
  // Scrolls the view by `delta` rows without moving the cursor.
  void scroll(int delta, int rows);
  void keepCursorVisible(int rows);

  // Draws the rows in view into `rect`; `focused` shows the cursor row as the focus's. A list
  // longer than the rows in view gets a scroll mark in its last column, or, with
  // `markOnBorder`, in the column right of `rect` (the border of a framed list).
  void paint(Painter& painter, const CellRect& rect, bool focused, bool enabled,
             bool markOnBorder = false) const;
  // The item under a row of `rect` as paint() draws it, or NONE.
  std::size_t itemAt(const CellRect& rect, int row) const;

 private:
  ItemStore items_;
  std::vector<unsigned char> marks_;  // kept as long as items_ while marks are used
  std::size_t cursor_ = NONE;
  std::size_t top_ = 0;
  bool multi_ = false;
  bool names_ = false;
};

// The list messages that the list box and the combination box answer alike: LM_INSERTITEM,
// LM_QUERYITEMCOUNT, LM_QUERYITEMTEXT and LM_DELETEALL. Returns whether `msg` was one of them.
bool listItemMessage(ListView& list, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT& result);

// An item index as the program passes it, in a short or a long: LIT_END, LIT_SORTASCENDING
// (and LIT_NONE / LIT_FIRST) come back negative.
long listIndexOf(MPARAM mp);

}  // namespace pm::detail
