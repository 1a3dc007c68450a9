// The combination box class (drop-down kind): an entry line at the top of its rectangle with
// its own limit, a list of items that Up and Down step through, and a drop-down of that list
// drawn over the dialog, where an item is taken with Enter or a click.
#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/pm/controls/control_state.h"
#include "platform/pm/controls/controls.h"
#include "platform/pm/controls/edit_line.h"
#include "platform/pm/controls/field_role.h"
#include "platform/pm/controls/list_view.h"
#include "platform/pm/invalidation.h"
#include "platform/pm/paint.h"
#include "platform/pm/screen.h"

namespace pm::detail {
namespace {

// Rows a drop-down shows at most when the box's rectangle is a single row.
constexpr int SINGLE_ROW_DROP = 8;

struct ComboBoxState : WindowState {
  EditLine line;
  ListView list;  // the list's cursor is the drop-down's highlight
  std::size_t selection = ListView::NONE;
  bool open = false;
  // Set when the window system closed the drop-down and nothing was painted since: a click
  // outside an open list closes it first, so a click on the mark must not open it again.
  bool justClosed = false;
};

// The entry row: the top row of the box, less the drop-down mark at its right end.
CellRect entryArea(HWND hwnd) {
  const CellRect r = screenRect(hwnd);
  return CellRect{r.row, r.column, 1, std::max(0, r.columns - 1)};
}

// Where the drop-down lies: below the entry row inside the box's rectangle (or, for a box of
// one row, a few rows below it), inside the screen, with a border when there is room.
struct DropArea {
  CellRect outer;
  CellRect items;
};

DropArea dropArea(HWND hwnd, const ComboBoxState& s) {
  const CellRect r = screenRect(hwnd);
  const int wantedItems =
      std::max<int>(1, static_cast<int>(std::min<std::size_t>(
                           s.list.count(), static_cast<std::size_t>(desktopRows()))));
  int room = r.rows > 1 ? r.rows - 1 : SINGLE_ROW_DROP + 2;
  room = std::min(room, desktopRows() - (r.row + 1));
  room = std::max(room, 1);
  DropArea a;
  if (room >= 3) {
    const int shown = std::min(wantedItems, room - 2);
    a.outer = CellRect{r.row + 1, r.column, shown + 2, r.columns};
    a.items = CellRect{r.row + 2, r.column + 1, shown, std::max(0, r.columns - 2)};
  } else {
    const int shown = std::min(wantedItems, room);
    a.outer = CellRect{r.row + 1, r.column, shown, r.columns};
    a.items = a.outer;
  }
  return a;
}

void closeDrop(HWND hwnd, ComboBoxState& s) {
  s.open = false;
  System& sy = sys();
  if (sy.popup == hwnd) {
    sy.popup = 0;
    sy.popupRect = CellRect{};
    invalidateScreen();
  }
}

void openDrop(HWND hwnd, ComboBoxState& s) {
  System& sy = sys();
  if (sy.popup != 0 && sy.popup != hwnd) {
    WinSendMsg(sy.popup, PM_CLOSEPOPUP, MPVOID, MPVOID);
  }
  s.open = true;
  std::size_t at = s.selection;
  if (at == ListView::NONE && !s.line.text().empty()) {
    at = s.list.firstWithPrefix(s.line.text());
  }
  s.list.setCursor(at == ListView::NONE ? 0 : at);
  const DropArea a = dropArea(hwnd, s);
  s.list.keepCursorVisible(a.items.rows);
  sy.popup = hwnd;
  sy.popupRect = a.outer;
  invalidateScreen();
}

// Puts an item into the entry, all of it selected, so that typing replaces it.
void takeItem(HWND hwnd, ComboBoxState& s, std::size_t index) {
  if (index >= s.list.count()) {
    return;
  }
  s.selection = index;
  s.line.setText(s.list.item(index));
  s.line.selectAll();
  s.line.keepCursorVisible(entryArea(hwnd).columns);
}

void afterEdit(HWND hwnd, ComboBoxState& s, EditResult result) {
  alarmIfRefused(result);
  s.line.keepCursorVisible(entryArea(hwnd).columns);
  if (s.open) {
    // The drop-down follows what is typed to the first item that begins with it.
    const std::size_t match = s.list.firstWithPrefix(s.line.text());
    if (match != ListView::NONE) {
      s.list.setCursor(match);
      s.list.keepCursorVisible(dropArea(hwnd, s).items.rows);
    }
  }
}

bool isDropKey(const term::Event& e) {
  const bool alt = (e.mods & term::MOD_ALT) != 0;
  return (alt && e.key == term::Key::Down) || (e.key == term::Key::F4 && e.mods == 0);
}

// Keys of the open drop-down; false for keys it leaves to the entry line.
bool dropKey(HWND hwnd, ComboBoxState& s, const term::Event& e) {
  if (isDropKey(e) || ((e.mods & term::MOD_ALT) != 0 && e.key == term::Key::Up)) {
    closeDrop(hwnd, s);
    return true;
  }
  switch (e.key) {
    case term::Key::Enter: {
      const std::size_t at = s.list.cursor();
      closeDrop(hwnd, s);
      takeItem(hwnd, s, at);
      return true;
    }
    case term::Key::Up:
    case term::Key::Down:
    case term::Key::PageUp:
    case term::Key::PageDown:
    case term::Key::Home:
    case term::Key::End:
      s.list.moveKey(e.key, dropArea(hwnd, s).items.rows);
      return true;
    default:
      return false;
  }
}

MRESULT onChar(HWND hwnd, ComboBoxState& s, MPARAM mp1, MPARAM mp2) {
  const term::Event* e = keyOf(mp1);
  if (e == nullptr) {
    return MRFROMLONG(FALSE);
  }
  if (s.open) {
    if (dropKey(hwnd, s, *e)) {
      return MRFROMLONG(TRUE);
    }
  } else if (isDropKey(*e)) {
    openDrop(hwnd, s);
    return MRFROMLONG(TRUE);
  } else if ((e->key == term::Key::Up || e->key == term::Key::Down) && e->mods == 0) {
    if (s.list.count() > 0) {
      const std::size_t at = s.selection;
      std::size_t next = 0;
      if (at != ListView::NONE) {
        next =
            e->key == term::Key::Up ? (at > 0 ? at - 1 : 0) : std::min(at + 1, s.list.count() - 1);
      }
      takeItem(hwnd, s, next);
    }
    return MRFROMLONG(TRUE);
  }
  const EditResult result = s.line.keyEvent(*e, LONGFROMMP(mp2));
  if (result == EditResult::Ignored) {
    return MRFROMLONG(FALSE);
  }
  afterEdit(hwnd, s, result);
  return MRFROMLONG(TRUE);
}

MRESULT onClick(HWND hwnd, ComboBoxState& s, MPARAM mp1) {
  const int row = clickRow(mp1);
  const int column = clickColumn(mp1);
  if (s.open) {
    const DropArea a = dropArea(hwnd, s);
    if (a.outer.contains(row, column)) {
      const std::size_t at = s.list.itemAt(a.items, row);
      if (at != ListView::NONE) {
        closeDrop(hwnd, s);
        takeItem(hwnd, s, at);
      }
      return MRFROMLONG(TRUE);
    }
  }
  const CellRect entry = entryArea(hwnd);
  if (row != entry.row) {
    return MRFROMLONG(FALSE);  // the empty part of the box's rectangle
  }
  if (column >= entry.column + entry.columns) {
    if (s.open) {
      closeDrop(hwnd, s);
    } else if (!s.justClosed) {
      openDrop(hwnd, s);
    }
    s.justClosed = false;
    return MRFROMLONG(TRUE);
  }
  const std::size_t at = s.line.offsetAt(column, entry.column, entry.columns, false);
  s.line.setSelection(at, at);
  return MRFROMLONG(TRUE);
}

MRESULT onPaste(HWND hwnd, ComboBoxState& s, MPARAM mp1, MPARAM mp2) {
  const std::optional<std::string_view> bytes = pastedBytesOf(mp1, mp2);
  if (!bytes) {
    return MRFROMLONG(FALSE);
  }
  afterEdit(hwnd, s, s.line.paste(*bytes));
  return MRFROMLONG(TRUE);
}

MRESULT onMouseWheel(HWND hwnd, ComboBoxState& s, MPARAM mp2) {
  if (s.open) {
    s.list.scroll(wheelRows(mp2), dropArea(hwnd, s).items.rows);
  }
  return MRFROMLONG(TRUE);
}

// The drop-down's pass draws the open list over the dialog.
void paintDropDown(HWND hwnd, const ComboBoxState& s, Painter& p) {
  if (!s.open) {
    return;
  }
  const DropArea a = dropArea(hwnd, s);
  sys().popupRect = a.outer;
  p.fill(a.outer, term::Role::List);
  if (a.outer.rows > a.items.rows) {
    p.box(a.outer, term::Role::Border);
  }
  s.list.paint(p, a.items, hasFocus(hwnd), isEnabled(hwnd), a.outer.rows > a.items.rows);
}

void paintEntry(HWND hwnd, const ComboBoxState& s, Painter& p) {
  const CellRect entry = entryArea(hwnd);
  s.line.paint(p, entry.row, entry.column, entry.columns, false, hasFocus(hwnd), fieldRole(hwnd));
  const CellRect r = screenRect(hwnd);
  if (r.columns > 0) {
    p.put(r.row, r.column + r.columns - 1, p.unicodeLines() ? U'\u25BC' : U'v',
          isEnabled(hwnd) ? term::Role::Button : term::Role::Disabled);
  }
}

// The window's own pass ends the short while after the window system closed the drop-down.
MRESULT onPaint(HWND hwnd, ComboBoxState& s, MPARAM mp1, MPARAM mp2) {
  if (isWindowPass(mp2)) {
    s.justClosed = false;
  }
  Painter* p = painterOf(mp1);
  if (p == nullptr) {
    return nullptr;
  }
  if (isDropDownPass(mp2)) {
    paintDropDown(hwnd, s, *p);
  } else {
    paintEntry(hwnd, s, *p);
  }
  return nullptr;
}

MRESULT onClosePopup(HWND hwnd, ComboBoxState& s) {
  s.justClosed = s.open;
  closeDrop(hwnd, s);
  return MRFROMLONG(TRUE);
}

// Losing the focus closes the drop-down; the owner hears of the change as from any control.
MRESULT onFocusChange(HWND hwnd, ComboBoxState& s, MPARAM mp1, MPARAM mp2) {
  if (SHORT1FROMMP(mp2) == FALSE) {
    closeDrop(hwnd, s);
  }
  return WinDefWindowProc(hwnd, WM_FOCUSCHANGE, mp1, mp2);
}

// An item put in at or before the selected one moves the selection down with it.
MRESULT onInsertItem(ComboBoxState& s, MPARAM mp1, MPARAM mp2) {
  const std::size_t before = s.list.count();
  MRESULT result = nullptr;
  listItemMessage(s.list, LM_INSERTITEM, mp1, mp2, result);
  if (s.selection != ListView::NONE && s.list.count() > before &&
      LONGFROMMR(result) <= s.selection) {
    ++s.selection;
  }
  return result;
}

MRESULT onDeleteAll(HWND hwnd, ComboBoxState& s, MPARAM mp1, MPARAM mp2) {
  closeDrop(hwnd, s);
  s.selection = ListView::NONE;
  MRESULT result = nullptr;
  listItemMessage(s.list, LM_DELETEALL, mp1, mp2, result);
  return result;
}

MRESULT onSelectItem(HWND hwnd, ComboBoxState& s, MPARAM mp1, MPARAM mp2) {
  const long index = listIndexOf(mp1);
  if (index == LIT_NONE || SHORT1FROMMP(mp2) == 0) {
    if (index == LIT_NONE || (index >= 0 && static_cast<std::size_t>(index) == s.selection)) {
      s.selection = ListView::NONE;
    }
    return MRFROMLONG(TRUE);
  }
  if (index < 0 || static_cast<std::size_t>(index) >= s.list.count()) {
    return MRFROMLONG(FALSE);
  }
  takeItem(hwnd, s, static_cast<std::size_t>(index));
  return MRFROMLONG(TRUE);
}

MRESULT onQuerySelection(const ComboBoxState& s) {
  return MRFROMLONG(s.selection == ListView::NONE ? static_cast<ULONG>(LIT_NONE)
                                                  : static_cast<ULONG>(s.selection));
}

// The item messages of the list and the text and edit messages of the entry line, or the
// default.
MRESULT onOtherMessage(HWND hwnd, ComboBoxState& s, ULONG msg, MPARAM mp1, MPARAM mp2) {
  MRESULT result = nullptr;
  if (listItemMessage(s.list, msg, mp1, mp2, result) ||
      answerLineMessage(s.line, entryArea(hwnd).columns, msg, mp1, result)) {
    return result;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT onCreate(HWND hwnd) {
  return createState<ComboBoxState>(
      hwnd, [](ComboBoxState& s, const Window& w) { s.line.startWith(w.text); });
}

}  // namespace

MRESULT comboBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) {
    return onCreate(hwnd);
  }
  if (msg == PM_QUERYNEEDS) {
    return MRFROMLONG(NEEDS_STRETCH | NEEDS_ROWS | NEEDS_ONE_ROW);
  }
  if (msg == PM_QUERYKEYWORDS) {
    KeyWords& words = *static_cast<KeyWords*>(PVOIDFROMMP(mp1));
    words.add(words.altDown(), U"list");
    return MRFROMLONG(TRUE);
  }
  ComboBoxState* s = stateOf<ComboBoxState>(hwnd);
  if (s == nullptr) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
  switch (msg) {
    case WM_QUERYDLGCODE:
      return MRFROMLONG(DLGC_ENTRYFIELD);
    case WM_CHAR:
      return onChar(hwnd, *s, mp1, mp2);
    case WM_PASTE:
      return onPaste(hwnd, *s, mp1, mp2);
    case WM_BUTTON1DOWN:
      return onClick(hwnd, *s, mp1);
    case WM_MOUSEWHEEL:
      return onMouseWheel(hwnd, *s, mp2);
    case PM_CLOSEPOPUP:
      return onClosePopup(hwnd, *s);
    case WM_FOCUSCHANGE:
      return onFocusChange(hwnd, *s, mp1, mp2);
    case WM_DESTROY:
      closeDrop(hwnd, *s);
      return nullptr;
    case WM_PAINT:
      return onPaint(hwnd, *s, mp1, mp2);
    case LM_INSERTITEM:
      return onInsertItem(*s, mp1, mp2);
    case LM_DELETEALL:
      return onDeleteAll(hwnd, *s, mp1, mp2);
    case LM_SELECTITEM:
      return onSelectItem(hwnd, *s, mp1, mp2);
    case LM_QUERYSELECTION:
      return onQuerySelection(*s);
    default:
      return onOtherMessage(hwnd, *s, msg, mp1, mp2);
  }
}

}  // namespace pm::detail
