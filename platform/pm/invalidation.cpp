// The record of what must be painted again, kept by every message that may change a window's
// look and by every change of the layout, which marks the whole screen.
#include "platform/pm/invalidation.h"

#include <algorithm>
#include <vector>

#include "platform/pm/messages.h"
#include "platform/pm/screen.h"

namespace pm::detail {
namespace {

// Messages that only ask, or paint: they never change how a window looks.
bool onlyAsks(ULONG msg) {
  switch (msg) {
    case WM_PAINT:
    case WM_QUERYWINDOWPARAMS:
    case WM_QUERYDLGCODE:
    case PM_QUERYNEEDS:
    case PM_QUERYKEYWORDS:
    case EM_QUERYCHANGED:
    case EM_QUERYSEL:
    case EM_QUERYFIRSTCHAR:
    case LM_QUERYITEMCOUNT:
    case LM_QUERYSELECTION:
    case LM_QUERYITEMTEXT:
    case BM_QUERYCHECKINDEX:
    case BM_QUERYHILITE:
    case BM_QUERYCHECK:
    case MLM_QUERYTEXTLIMIT:
    case MLM_QUERYTEXTLENGTH:
    case MLM_QUERYSEL:
    case MLM_SETIMPORTEXPORT:
    case MLM_EXPORT:
      return true;
    default:
      return false;
  }
}

void add(const CellRect& r) {
  Damage& d = sys().damage;
  d.rect = unite(d.rect, r);
}

}  // namespace

CellRect unite(const CellRect& a, const CellRect& b) {
  if (isEmpty(a)) {
    return b;
  }
  if (isEmpty(b)) {
    return a;
  }
  const int top = std::min(a.row, b.row);
  const int left = std::min(a.column, b.column);
  const int bottom = std::max(a.row + a.rows, b.row + b.rows);
  const int right = std::max(a.column + a.columns, b.column + b.columns);
  return CellRect{top, left, bottom - top, right - left};
}

CellRect intersect(const CellRect& a, const CellRect& b) {
  const int top = std::max(a.row, b.row);
  const int left = std::max(a.column, b.column);
  const int bottom = std::min(a.row + a.rows, b.row + b.rows);
  const int right = std::min(a.column + a.columns, b.column + b.columns);
  return CellRect{top, left, std::max(0, bottom - top), std::max(0, right - left)};
}

void invalidateWindow(HWND hwnd) {
  const System& s = sys();
  if (s.damage.whole) {
    return;
  }
  // A hidden window shows nothing; showing it is a change of layout.
  if (!isShown(hwnd)) {
    return;
  }
  add(shownRect(hwnd));
  if (hwnd == s.popup) {
    add(s.popupRect);
  }
}

void invalidateScreen() { sys().damage.whole = true; }

void noteMessage(HWND hwnd, ULONG msg) {
  const System& s = sys();
  if (s.damage.whole || onlyAsks(msg)) {
    return;
  }
  const Window* w = findWindow(hwnd);
  if (w == nullptr) {
    return;
  }
  if (isFrame(w)) {
    const CellRect r = screenRect(hwnd);
    add(CellRect{r.row, r.column, std::max(0, clientRect(hwnd).row - r.row), r.columns});
    return;
  }
  invalidateWindow(hwnd);
}

bool takeRepaintRegion(CellRect& region) {
  System& s = sys();
  Damage& d = s.damage;
  const CellRect all{0, 0, desktopRows(), desktopColumns()};
  const bool whole = d.whole || desktopTooSmall();
  if (whole) {
    region = all;
  } else {
    region = d.rect;
    if (s.popup != 0) {
      region = unite(region, s.popupRect);
    }
    region = intersect(region, all);
  }
  d.whole = false;
  d.rect = CellRect{};
  return whole;
}

}  // namespace pm::detail
