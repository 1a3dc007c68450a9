// The entry field class: one line of text with its limit, selection, insert and overwrite
// modes, horizontal scrolling, pasting and clicks; read-only and centred variants.
#include <optional>
#include <string_view>

#include "platform/pm/controls/control_state.h"
#include "platform/pm/controls/controls.h"
#include "platform/pm/controls/edit_line.h"
#include "platform/pm/controls/field_role.h"
#include "platform/pm/paint.h"
#include "platform/pm/screen.h"

namespace pm::detail {
namespace {

struct EntryFieldState : WindowState {
  EditLine line;
};

// The cells that hold the text: the field less its margin.
CellRect textArea(HWND hwnd) {
  CellRect r = screenRect(hwnd);
  if ((styleOf(hwnd) & ES_MARGIN) != 0 && r.columns > 2) {
    r.column += 1;
    r.columns -= 2;
  }
  // A field taller than one row shows its line in the middle row.
  r.row += r.rows > 1 ? (r.rows - 1) / 2 : 0;
  r.rows = 1;
  return r;
}

EntryFieldState* stateFor(HWND hwnd) {
  EntryFieldState* s = stateOf<EntryFieldState>(hwnd);
  if (s != nullptr) {
    s->line.setReadOnly((styleOf(hwnd) & ES_READONLY) != 0);
    s->line.setUtf8(namesAsUtf8(hwnd));
  }
  return s;
}

MRESULT onCreate(HWND hwnd) {
  return createState<EntryFieldState>(
      hwnd, [](EntryFieldState& s, const Window& w) { s.line.startWith(w.text); });
}

MRESULT onChar(HWND hwnd, EntryFieldState& s, MPARAM mp1, MPARAM mp2) {
  const term::Event* event = keyOf(mp1);
  if (event == nullptr) {
    return MRFROMLONG(FALSE);
  }
  const EditResult result = s.line.keyEvent(*event, LONGFROMMP(mp2));
  if (result == EditResult::Ignored) {
    return MRFROMLONG(FALSE);
  }
  alarmIfRefused(result);
  s.line.keepCursorVisible(textArea(hwnd).columns);
  return MRFROMLONG(TRUE);
}

MRESULT onPaste(HWND hwnd, EntryFieldState& s, MPARAM mp1, MPARAM mp2) {
  const std::optional<std::string_view> bytes = pastedBytesOf(mp1, mp2);
  if (!bytes) {
    return MRFROMLONG(FALSE);
  }
  alarmIfRefused(s.line.paste(*bytes));
  s.line.keepCursorVisible(textArea(hwnd).columns);
  return MRFROMLONG(TRUE);
}

void onPaint(HWND hwnd, const EntryFieldState& s, Painter& p) {
  const term::Role role = fillField(hwnd, p);
  const CellRect t = textArea(hwnd);
  s.line.paint(p, t.row, t.column, t.columns, (styleOf(hwnd) & ES_CENTER) != 0, hasFocus(hwnd),
               role);
}

MRESULT onClick(HWND hwnd, EntryFieldState& s, MPARAM mp1) {
  const CellRect t = textArea(hwnd);
  const std::size_t at =
      s.line.offsetAt(clickColumn(mp1), t.column, t.columns, (styleOf(hwnd) & ES_CENTER) != 0);
  s.line.setSelection(at, at);
  s.line.keepCursorVisible(t.columns);
  return MRFROMLONG(TRUE);
}

}  // namespace

MRESULT entryFieldProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) {
    return onCreate(hwnd);
  }
  if (msg == PM_QUERYNEEDS) {
    // Its rows as the default rule has them.
    return MRFROMLONG(NEEDS_STRETCH | LONGFROMMR(WinDefWindowProc(hwnd, msg, mp1, mp2)));
  }
  if (msg == PM_QUERYKEYWORDS) {
    static_cast<KeyWords*>(PVOIDFROMMP(mp1))->addEnterForDefault();
    return MRFROMLONG(TRUE);
  }
  EntryFieldState* s = stateFor(hwnd);
  if (s == nullptr) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
  MRESULT answer = nullptr;
  if (answerLineMessage(s->line, textArea(hwnd).columns, msg, mp1, answer)) {
    return answer;
  }
  switch (msg) {
    case WM_QUERYDLGCODE:
      return MRFROMLONG(DLGC_ENTRYFIELD);
    case WM_CHAR:
      return onChar(hwnd, *s, mp1, mp2);
    case WM_PASTE:
      return onPaste(hwnd, *s, mp1, mp2);
    case WM_PAINT:
      if (Painter* p = windowPainterOf(mp1, mp2); p != nullptr) {
        onPaint(hwnd, *s, *p);
      }
      return nullptr;
    case WM_BUTTON1DOWN:
      return onClick(hwnd, *s, mp1);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace pm::detail
