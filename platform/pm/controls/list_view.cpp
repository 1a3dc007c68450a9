// The items of a list with its cursor, scrolling and marks.
#include "platform/pm/controls/list_view.h"

#include <algorithm>

#include "platform/dos/ascii_case.h"

namespace pm::detail {
namespace {

// Items are compared and found by letter with the system's letter case (A-Z and a-z only): a
// byte of the code page from 0x80 on is only itself, whatever the process's locale would make
// of it as a byte of its own character set.
unsigned char fold(unsigned char c) {
  // The result goes back to unsigned char so that bytes from 0x80 on sort after the ASCII ones,
  // even where plain char is signed.
  return static_cast<unsigned char>(lowerAscii(static_cast<char>(c)));
}

// When one text is the start of the other, the shorter sorts first: "ab" comes before "ABC". Texts
// that differ only in letter case are equal here, since neither is less.
bool lessFolded(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return fold(static_cast<unsigned char>(x)) < fold(static_cast<unsigned char>(y));
  });
}

// An empty prefix matches every text, so a caller that wants no match for it has to test for that
// itself.
bool startsWithFolded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (fold(static_cast<unsigned char>(text[i])) != fold(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

void ListView::setMulti(bool multi) {
  multi_ = multi;
  if (!multi_) {
    // The marks are zeroed, not removed, so that marks_ keeps one entry per item and marks
    // switched on again start out clear.
    std::fill(marks_.begin(), marks_.end(), 0);
  }
}

void ListView::setMarked(std::size_t index, bool marked) {
  if (index < marks_.size()) {
    marks_[index] = marked ? 1 : 0;
  }
}

std::size_t ListView::insert(std::size_t index, std::string_view text) {
  // NONE is the largest size_t, so it lands here as an append. Nothing shifts, so the cursor needs
  // no change.
  if (index >= items_.size()) {
    items_.insert(items_.size(), text);
    // The entry is added even while marks are off, because marks_ is indexed by item number.
    marks_.push_back(0);
    return items_.size() - 1;
  }
  const auto at = static_cast<std::ptrdiff_t>(index);
  items_.insert(index, text);
  marks_.insert(marks_.begin() + at, 0);
  // The cursor stays with its item, not its number: with the cursor on 3, an insert at 3 moves it
  // to 4. top_ is left as it is.
  if (cursor_ != NONE && cursor_ >= index) {
    ++cursor_;
  }
  return index;
}

// This relies on the items already being in folded order. An equal text goes behind those present:
// putting "C" into "a", "c", "e" tries item 1 (not less, low = 2), then item 2 (less, high = 2),
// and inserts at 2.
std::size_t ListView::insertSorted(std::string_view text) {
  // The first item that the text sorts before, by halving.
  std::size_t low = 0;
  std::size_t high = items_.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (lessFolded(text, items_[mid])) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return insert(low, text);
}

void ListView::clear() {
  items_.clear();
  marks_.clear();
  // The cursor and top_ are item numbers, so they have to go with the items. The multi and names
  // settings stay.
  cursor_ = NONE;
  top_ = 0;
}

// Keeps cursor_ either NONE or below the item count. The view does not follow here; the caller
// runs keepCursorVisible for that.
void ListView::setCursor(std::size_t index) { cursor_ = index < items_.size() ? index : NONE; }

bool ListView::moveKey(term::Key key, int rows) {
  if (items_.empty()) {
    // An empty list still claims its keys, but leaves the cursor at NONE. Returning here also
    // keeps size() - 1 below from wrapping around.
    return key == term::Key::Up || key == term::Key::Down || key == term::Key::PageUp ||
           key == term::Key::PageDown || key == term::Key::Home || key == term::Key::End;
  }
  const std::size_t last = items_.size() - 1;
  // A page is one row less than the view, so that one row of the old page stays visible: 10 rows
  // move by 9, and a single row still moves by 1.
  const std::size_t page = static_cast<std::size_t>(std::max(1, rows - 1));
  const std::size_t at = cursor_ == NONE ? 0 : cursor_;
  std::size_t next = at;
  switch (key) {
    case term::Key::Up:
      // Without a cursor, the first Up or Down lands on item 0 instead of moving past it.
      next = cursor_ == NONE ? 0 : (at > 0 ? at - 1 : 0);
      break;
    case term::Key::Down:
      next = cursor_ == NONE ? 0 : std::min(at + 1, last);
      break;
    case term::Key::PageUp:
      next = at > page ? at - page : 0;
      break;
    case term::Key::PageDown:
      next = std::min(at + page, last);
      break;
    case term::Key::Home:
      next = 0;
      break;
    case term::Key::End:
      next = last;
      break;
    default:
      return false;
  }
  cursor_ = next;
  keepCursorVisible(rows);
  return true;
}

std::size_t ListView::nextStartingWith(unsigned char letter) const {
  const std::size_t n = items_.size();
  // Without a cursor, the search starts at the last item, so that step 1 wraps to item 0. In an
  // empty list n - 1 wraps around, but the loop does not run and % n is not reached.
  const std::size_t start = cursor_ == NONE ? n - 1 : cursor_;
  // Running to step n tries the cursor's own item last: with 5 items and the cursor on 3, the
  // order is 4, 0, 1, 2, 3.
  for (std::size_t step = 1; step <= n; ++step) {
    const std::size_t k = (start + step) % n;
    if (!items_[k].empty() && fold(static_cast<unsigned char>(items_[k][0])) == fold(letter)) {
      return k;
    }
  }
  return NONE;
}

std::size_t ListView::nextStartingWith(std::string_view prefix) const {
  const std::size_t n = items_.size();
  const std::size_t start = cursor_ == NONE ? n - 1 : cursor_;
  for (std::size_t step = 1; step <= n && !prefix.empty(); ++step) {
    const std::size_t k = (start + step) % n;
    if (startsWithFolded(items_[k], prefix)) {
      return k;
    }
  }
  return NONE;
}

std::size_t ListView::firstWithPrefix(std::string_view prefix) const {
  for (std::size_t k = 0; k < items_.size(); ++k) {
    if (startsWithFolded(items_[k], prefix)) {
      return k;
    }
  }
  return NONE;
}

void ListView::scroll(int delta, int rows) {
  const std::size_t visible = static_cast<std::size_t>(std::max(1, rows));
  // The last top that still fills the view: 100 items in 10 rows give 90, and a list that fits
  // gives 0.
  const std::size_t maxTop = items_.size() > visible ? items_.size() - visible : 0;
  if (delta < 0) {
    const auto up = static_cast<std::size_t>(-delta);
    top_ = top_ > up ? top_ - up : 0;
  } else {
    top_ = std::min(top_ + static_cast<std::size_t>(delta), maxTop);
  }
}

void ListView::keepCursorVisible(int rows) {
  const std::size_t visible = static_cast<std::size_t>(std::max(1, rows));
  if (cursor_ != NONE) {
    if (cursor_ < top_) {
      top_ = cursor_;
    } else if (cursor_ >= top_ + visible) {
      // Puts the cursor on the bottom row: cursor 25 with 10 rows gives top 16, showing 16 to 25.
      top_ = cursor_ - visible + 1;
    }
  }
  // After the view has grown, this pulls top_ back so that no blank rows show below the last item.
  // The cursor stays in view, as it is below the item count.
  const std::size_t maxTop = items_.size() > visible ? items_.size() - visible : 0;
  top_ = std::min(top_, maxTop);
}

void ListView::paint(Painter& painter, const CellRect& rect, bool focused, bool enabled,
                     bool markOnBorder) const {
  const term::Role base = enabled ? term::Role::List : term::Role::Disabled;
  painter.fill(rect, base);
  if (rect.rows <= 0 || rect.columns <= 0) {
    return;
  }
  const bool tooMany = items_.size() > static_cast<std::size_t>(rect.rows);
  const bool scrollbar = tooMany && !markOnBorder && rect.columns > 2;
  const int markColumns = multi_ ? 2 : 0;
  const int textColumn = rect.column + markColumns;
  const int textWidth = rect.columns - markColumns - (scrollbar ? 1 : 0);
  for (int r = 0; r < rect.rows; ++r) {
    const std::size_t k = top_ + static_cast<std::size_t>(r);
    if (k >= items_.size()) {
      break;
    }
    term::Role role = base;
    if (enabled && marked(k)) {
      role = term::Role::ListSelected;
    }
    // Tested after the mark, so the cursor's role wins on a marked row; the bullet still shows the
    // mark.
    if (enabled && k == cursor_) {
      role = focused ? term::Role::ListCursor : term::Role::ListSelected;
    }
    const int row = rect.row + r;
    painter.fill(CellRect{row, rect.column, 1, rect.columns - (scrollbar ? 1 : 0)}, role);
    if (multi_ && marked(k)) {
      painter.put(row, rect.column, painter.bullet(), role);
    }
    if (names_) {
      painter.names(row, textColumn, items_[k], role, std::max(0, textWidth));
    } else {
      painter.text(row, textColumn, items_[k], role, std::max(0, textWidth));
    }
    if (focused && k == cursor_) {
      painter.setCaret(row, textColumn);
    }
  }
  if (tooMany && (scrollbar || markOnBorder)) {
    const int column = scrollbar ? rect.column + rect.columns - 1 : rect.column + rect.columns;
    const std::size_t visible = static_cast<std::size_t>(rect.rows);
    const std::size_t maxTop = items_.size() - visible;
    // Scales top_ to the rows: 100 items in 10 rows with top 45 give 45 * 9 / 90 = 4. Rounding
    // down leaves the bottom row for the very end of the list.
    const int thumb =
        maxTop == 0 ? 0 : static_cast<int>(top_ * static_cast<std::size_t>(rect.rows - 1) / maxTop);
    for (int r = 0; r < rect.rows; ++r) {
      painter.put(rect.row + r, column, r == thumb ? U'#' : painter.lineV(),
                  scrollbar ? base : term::Role::Border);
    }
  }
}

std::size_t ListView::itemAt(const CellRect& rect, int row) const {
  if (row < rect.row || row >= rect.row + rect.rows) {
    return NONE;
  }
  // Counts from top_ as paint() does, so `rect` has to be the one the rows were painted into.
  const std::size_t k = top_ + static_cast<std::size_t>(row - rect.row);
  return k < items_.size() ? k : NONE;
}

long listIndexOf(MPARAM mp) {
  const ULONG raw = LONGFROMMP(mp);
  // Values from 0x8000 to 0xFFFF are taken as negative shorts, so 0xFFFF and 0xFFFFFFFF both give
  // -1, while 0x10000 stays 65536.
  if (raw <= 0x7FFFu || (raw > 0xFFFFu && raw <= 0x7FFFFFFFu)) {
    return static_cast<long>(raw);
  }
  // A negative short or long: the LIT_* values.
  return raw <= 0xFFFFu ? static_cast<long>(static_cast<SHORT>(raw))
                        : static_cast<long>(static_cast<LONG>(raw));
}

bool listItemMessage(ListView& list, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT& result) {
  switch (msg) {
    case LM_INSERTITEM: {
      const char* text = static_cast<const char*>(PVOIDFROMMP(mp2));
      const long index = listIndexOf(mp1);
      std::size_t at = 0;
      // Has to be tested before the sign, since this value is negative too and would otherwise
      // append.
      if (index == LIT_SORTASCENDING) {
        at = list.insertSorted(text != nullptr ? text : "");
      } else {
        // LIT_END and any index at or past the end append in constant time.
        at = list.insert(index < 0 ? ListView::NONE : static_cast<std::size_t>(index),
                         text != nullptr ? text : "");
      }
      result = MRFROMLONG(static_cast<ULONG>(at));
      return true;
    }
    case LM_QUERYITEMCOUNT:
      result = MRFROMLONG(static_cast<ULONG>(list.count()));
      return true;
    case LM_QUERYITEMTEXT: {
      const std::size_t index = SHORT1FROMMP(mp1);
      const std::size_t size = SHORT2FROMMP(mp1);
      char* buffer = static_cast<char*>(PVOIDFROMMP(mp2));
      if (buffer == nullptr || size == 0 || index >= list.count()) {
        // A buffer with room gets an empty string even on failure, so the caller does not read old
        // contents.
        if (buffer != nullptr && size > 0) {
          buffer[0] = '\0';
        }
        result = MRFROMLONG(0);
        return true;
      }
      // The text is cut to the buffer, which always ends with its NUL.
      const std::string_view item = list.item(index);
      // size is at least 1 here, so size - 1 cannot wrap. With size 5, "abcdef" is cut to "abcd"
      // and the result is 4, the NUL not counted.
      const std::size_t n = std::min(item.size(), size - 1);
      std::copy_n(item.data(), n, buffer);
      buffer[n] = '\0';
      result = MRFROMLONG(static_cast<ULONG>(n));
      return true;
    }
    case LM_DELETEALL:
      list.clear();
      result = MRFROMLONG(TRUE);
      return true;
    default:
      // `result` is left untouched, and the caller goes on to its own handling of the message.
      return false;
  }
}

}  // namespace pm::detail
