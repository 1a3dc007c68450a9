// The frame class: a dialog's border with its shadow, the title bar with the title and the
// close mark, and the inside in the window colour.
#include "platform/pm/controls/controls.h"
#include "platform/pm/paint.h"
#include "platform/pm/screen.h"

namespace pm::detail {
namespace {

// The frame of the innermost modal window is the active one.
bool isActiveFrame(HWND hwnd) {
  const System& s = sys();
  if (!s.modal.empty()) {
    return s.modal.back()->window == hwnd;
  }
  return topLevelOf(s.focus) == hwnd;
}

void onPaint(HWND hwnd, Painter& p) {
  const Window* w = findWindow(hwnd);
  const CellRect r = screenRect(hwnd);
  if (w == nullptr || r.rows <= 0 || r.columns <= 0) {
    return;
  }
  // The shadow: one column to the right and one row below, shifted by one.
  p.fill(CellRect{r.row + 1, r.column + r.columns, r.rows, 1}, term::Role::Shadow);
  p.fill(CellRect{r.row + r.rows, r.column + 1, 1, r.columns}, term::Role::Shadow);
  p.fill(r, term::Role::Window);
  p.box(r, term::Role::Border);
  if ((w->frameFlags & FCF_TITLEBAR) == 0 || r.rows < 3 || r.columns < 3) {
    return;
  }
  const term::Role titleRole = isActiveFrame(hwnd) ? term::Role::TitleActive : term::Role::Title;
  const CellRect bar{r.row + 1, r.column + 1, 1, r.columns - 2};
  p.fill(bar, titleRole);
  const CellRect mark = closeMarkRect(hwnd);
  const int room = bar.columns - (mark.columns > 0 ? mark.columns + 1 : 0) - 2;
  const int width = std::min(markedTextWidth(w->text, false), std::max(room, 0));
  const int column = bar.column + 1 + std::max(0, (room - width) / 2);
  p.markedText(bar.row, column, w->text, titleRole, titleRole, width, false);
  if (mark.columns > 0) {
    p.glyphs(mark.row, mark.column, U"[x]", titleRole, mark.columns);
  }
}

}  // namespace

MRESULT frameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_PAINT:
      if (Painter* p = windowPainterOf(mp1, mp2); p != nullptr) {
        onPaint(hwnd, *p);
      }
      return nullptr;
    case WM_QUERYDLGCODE:
      return MRFROMLONG(0);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace pm::detail
