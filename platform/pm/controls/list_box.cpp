// The list box class: a list with a cursor, scrolling by keys and wheel, letter jumps, and
// optional marks toggled by Space; it tells its owner of cursor moves, choices and marks.
#include <string>

#include "platform/pm/controls/control_state.h"
#include "platform/pm/controls/controls.h"
#include "platform/pm/controls/list_view.h"
#include "platform/pm/paint.h"
#include "platform/pm/screen.h"
#include "platform/term/utf8.h"

namespace pm::detail {
namespace {

struct ListBoxState : WindowState {
  ListView list;
};

void notify(HWND hwnd, USHORT code) {
  const Window* w = findWindow(hwnd);
  if (w != nullptr && w->owner != 0) {
    WinSendMsg(w->owner, WM_CONTROL, MPFROM2SHORT(w->id, code), MPFROMHWND(hwnd));
  }
}

bool framed(HWND hwnd) {
  const Window* w = findWindow(hwnd);
  return w != nullptr && (w->style & LS_FRAMED) != 0;
}

// Where the rows are: the whole place, or inside the frame of a framed list.
CellRect rowsRect(HWND hwnd) {
  CellRect r = screenRect(hwnd);
  if (framed(hwnd) && r.rows > 2 && r.columns > 2) {
    r = CellRect{r.row + 1, r.column + 1, r.rows - 2, r.columns - 2};
  }
  return r;
}

int rowsInView(HWND hwnd) { return std::max(1, rowsRect(hwnd).rows); }

void moveCursor(HWND hwnd, ListBoxState& s, std::size_t index) {
  const std::size_t before = s.list.cursor();
  s.list.setCursor(index);
  s.list.keepCursorVisible(rowsInView(hwnd));
  if (s.list.cursor() != before) {
    notify(hwnd, LN_SELECT);
  }
}

// Space in a list with marks. A list that has the focus but no cursor yet (just tabbed into)
// toggles the first item in view, which then takes the cursor: Space is never swallowed unseen.
MRESULT toggleMark(HWND hwnd, ListBoxState& s) {
  if (s.list.cursor() == ListView::NONE && s.list.top() < s.list.count()) {
    moveCursor(hwnd, s, s.list.top());
  }
  const std::size_t at = s.list.cursor();
  if (at != ListView::NONE) {
    s.list.setMarked(at, !s.list.marked(at));
    notify(hwnd, LN_TOGGLE);
  }
  return MRFROMLONG(TRUE);
}

// A typed character moves the cursor to the next item that starts with it: names by their
// UTF-8, other items by the character's code-page byte. Space, and a character the code page
// lacks, are left to the dialog.
MRESULT jumpToLetter(HWND hwnd, ListBoxState& s, const term::Event& event, ULONG byte) {
  std::size_t next = ListView::NONE;
  if (namesAsUtf8(hwnd) && event.ch != U' ' && !term::isControl(event.ch)) {
    std::string letter;
    term::appendUtf8(letter, event.ch);
    next = s.list.nextStartingWith(std::string_view(letter));
  } else if (byte == NO_BYTE || event.ch == U' ') {
    return MRFROMLONG(FALSE);
  } else {
    next = s.list.nextStartingWith(static_cast<unsigned char>(byte));
  }
  if (next != ListView::NONE) {
    moveCursor(hwnd, s, next);
  }
  return MRFROMLONG(TRUE);
}

MRESULT onChar(HWND hwnd, ListBoxState& s, MPARAM mp1, MPARAM mp2) {
  const term::Event* event = keyOf(mp1);
  if (event == nullptr || (event->mods & (term::MOD_ALT | term::MOD_CTRL)) != 0) {
    return MRFROMLONG(FALSE);
  }
  switch (event->key) {
    case term::Key::Enter:
      if (s.list.cursor() != ListView::NONE) {
        notify(hwnd, LN_ENTER);
      }
      return MRFROMLONG(TRUE);
    case term::Key::Char:
      if (event->ch == U' ' && s.list.multi()) {
        return toggleMark(hwnd, s);
      }
      return jumpToLetter(hwnd, s, *event, LONGFROMMP(mp2));
    default: {
      const std::size_t before = s.list.cursor();
      if (!s.list.moveKey(event->key, rowsInView(hwnd))) {
        return MRFROMLONG(FALSE);
      }
      if (s.list.cursor() != before) {
        notify(hwnd, LN_SELECT);
      }
      return MRFROMLONG(TRUE);
    }
  }
}

MRESULT onClick(HWND hwnd, ListBoxState& s, MPARAM mp1) {
  const std::size_t at = s.list.itemAt(rowsRect(hwnd), clickRow(mp1));
  if (at == ListView::NONE) {
    return MRFROMLONG(TRUE);
  }
  // A click on the row that already has the cursor chooses it, like a second click.
  if (at == s.list.cursor()) {
    notify(hwnd, LN_ENTER);
  } else {
    moveCursor(hwnd, s, at);
  }
  return MRFROMLONG(TRUE);
}

void onPaint(HWND hwnd, ListBoxState& s, Painter& painter) {
  const CellRect rows = rowsRect(hwnd);
  const bool frame = framed(hwnd) && rows.rows < screenRect(hwnd).rows;
  if (frame) {
    painter.box(screenRect(hwnd), hasFocus(hwnd) ? term::Role::FieldFocus : term::Role::Border);
  }
  s.list.paint(painter, rows, hasFocus(hwnd), isEnabled(hwnd), frame);
}

MRESULT onSelectItem(HWND hwnd, ListBoxState& s, MPARAM mp1, MPARAM mp2) {
  const long index = listIndexOf(mp1);
  const bool select = SHORT1FROMMP(mp2) != 0;
  if (index == LIT_NONE) {
    if (!s.list.multi()) {
      moveCursor(hwnd, s, ListView::NONE);
    }
    return MRFROMLONG(TRUE);
  }
  if (index < 0 || static_cast<std::size_t>(index) >= s.list.count()) {
    return MRFROMLONG(FALSE);
  }
  const auto at = static_cast<std::size_t>(index);
  if (s.list.multi()) {
    s.list.setMarked(at, select);
  } else {
    moveCursor(hwnd, s, select ? at : ListView::NONE);
  }
  return MRFROMLONG(TRUE);
}

MRESULT onQuerySelection(const ListBoxState& s, MPARAM mp1) {
  if (!s.list.multi()) {
    const std::size_t at = s.list.cursor();
    return MRFROMLONG(at == ListView::NONE ? static_cast<ULONG>(LIT_NONE) : static_cast<ULONG>(at));
  }
  // Marked items one after the other: start with LIT_FIRST, then the last one found.
  const long after = listIndexOf(mp1);
  for (std::size_t k = after < 0 ? 0 : static_cast<std::size_t>(after) + 1; k < s.list.count();
       ++k) {
    if (s.list.marked(k)) {
      return MRFROMLONG(static_cast<ULONG>(k));
    }
  }
  return MRFROMLONG(static_cast<ULONG>(LIT_NONE));
}

// Many items in one message, as LM_INSERTITEM puts each: from the index on, one after the
// other (LIT_END appends, LIT_SORTASCENDING puts each in its place); a null text is empty.
MRESULT onInsertMultItems(ListBoxState& s, MPARAM mp1, MPARAM mp2) {
  const auto* info = static_cast<const LBOXINFO*>(PVOIDFROMMP(mp1));
  const auto* texts = static_cast<const PCSZ*>(PVOIDFROMMP(mp2));
  if (info == nullptr || (texts == nullptr && info->ulItemCount != 0)) {
    return MRFROMLONG(0);
  }
  const long index = info->lItemIndex;
  std::size_t at = index < 0 ? ListView::NONE : static_cast<std::size_t>(index);
  for (ULONG k = 0; k < info->ulItemCount; ++k) {
    const char* text = texts[k] != nullptr ? texts[k] : "";
    if (index == LIT_SORTASCENDING) {
      s.list.insertSorted(text);
    } else if (at == ListView::NONE) {
      s.list.insert(ListView::NONE, text);
    } else {
      s.list.insert(at++, text);
    }
  }
  return MRFROMLONG(info->ulItemCount);
}

MRESULT onCreate(HWND hwnd) { return createState<ListBoxState>(hwnd); }

}  // namespace

MRESULT listBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) {
    return onCreate(hwnd);
  }
  if (msg == PM_QUERYNEEDS) {
    return MRFROMLONG(NEEDS_STRETCH | NEEDS_ROWS);
  }
  if (msg == PM_QUERYKEYWORDS) {
    KeyWords& words = *static_cast<KeyWords*>(PVOIDFROMMP(mp1));
    words.add(words.upDown(), U"move");
    words.add(U"Enter", U"take");
    return MRFROMLONG(TRUE);
  }
  ListBoxState* s = stateOf<ListBoxState>(hwnd);
  if (s != nullptr) {
    s->list.setNames(namesAsUtf8(hwnd));
  }
  if (s == nullptr) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
  MRESULT result = nullptr;
  if (listItemMessage(s->list, msg, mp1, mp2, result)) {
    return result;
  }
  switch (msg) {
    case WM_QUERYDLGCODE:
      return MRFROMLONG(DLGC_WANTARROWS | DLGC_WANTCHARS);
    case WM_CHAR:
      return onChar(hwnd, *s, mp1, mp2);
    case WM_BUTTON1DOWN:
      return onClick(hwnd, *s, mp1);
    case WM_MOUSEWHEEL:
      s->list.scroll(wheelRows(mp2), rowsInView(hwnd));
      return MRFROMLONG(TRUE);
    case PM_LAYOUT:
      s->list.keepCursorVisible(rowsInView(hwnd));
      return nullptr;
    case WM_PAINT:
      if (Painter* p = windowPainterOf(mp1, mp2); p != nullptr) {
        onPaint(hwnd, *s, *p);
      }
      return nullptr;
    case LM_INSERTMULTITEMS:
      return onInsertMultItems(*s, mp1, mp2);
    case LM_SELECTITEM:
      return onSelectItem(hwnd, *s, mp1, mp2);
    case LM_QUERYSELECTION:
      return onQuerySelection(*s, mp1);
    case LM_QUERYCURSOR: {
      const std::size_t at = s->list.cursor();
      return MRFROMLONG(at == ListView::NONE ? static_cast<ULONG>(LIT_NONE)
                                             : static_cast<ULONG>(at));
    }
    case LM_SETCURSOR: {
      const long index = listIndexOf(mp1);
      moveCursor(hwnd, *s, index < 0 ? ListView::NONE : static_cast<std::size_t>(index));
      return MRFROMLONG(TRUE);
    }
    case LM_QUERYMARKED: {
      const long index = listIndexOf(mp1);
      return MRFROMLONG(index >= 0 && s->list.marked(static_cast<std::size_t>(index)) ? 1 : 0);
    }
    case LM_SETMULTI:
      s->list.setMulti(SHORT1FROMMP(mp1) != 0);
      return MRFROMLONG(TRUE);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace pm::detail
