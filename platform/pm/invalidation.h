// What must be painted again: the cells of windows whose look a message may have changed,
// and the whole screen when the layout changed (windows made or destroyed, moved, shown,
// hidden, enabled or disabled, the focus or the modal windows changed, a drop-down opened or
// closed, the desktop resized). Painting and comparing then cover only those cells.
#pragma once

#include "platform/pm/window.h"

namespace pm::detail {

// The cells a window shows (and those of its open drop-down) are painted again.
void invalidateWindow(HWND hwnd);
// The whole screen is painted again: called where the layout changes (a window made,
// destroyed, moved, shown, hidden, enabled, disabled or raised, the focus, the modal windows
// or the drop-down changed, the desktop resized).
void invalidateScreen();
// Called for every message a window was sent: one that may change how the window looks
// (anything but a query or the paint itself) invalidates it. A frame's own look beyond its
// title bar changes only with the layout, so a frame told something has its title bar
// painted again, not the controls inside it.
void noteMessage(HWND hwnd, ULONG msg);

// The cells the next repaint paints, and the record cleared: true (and `region` the whole
// desktop) when everything is painted (the screen invalidated, or the desktop too small); otherwise
// what was invalidated with the open drop-down. `region` has no rows when nothing needs painting;
// the focused window is painted all the same (clipped to the region), since its painting places the
// caret.
bool takeRepaintRegion(CellRect& region);

// The bounding rectangle of both (an empty one counts as none).
CellRect unite(const CellRect& a, const CellRect& b);
CellRect intersect(const CellRect& a, const CellRect& b);
inline bool isEmpty(const CellRect& r) { return r.rows <= 0 || r.columns <= 0; }

}  // namespace pm::detail
