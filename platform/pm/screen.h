// The desktop on the terminal: dialog units to cells at the scale that fits, screen places of
// windows, hit testing, the too-small notice, and presenting the painted grid.
#pragma once

#include "platform/pm/window.h"

namespace pm::detail {

// The smallest terminal every window is laid out for; below it a notice is shown instead.
constexpr int MIN_COLUMNS = 80;
constexpr int MIN_ROWS = 24;

// The desktop's size in cells (the terminal's; 80 x 24 while there is no display).
int desktopColumns();
int desktopRows();

// The window's place on the screen (top-left origin).
CellRect screenRect(HWND hwnd);
// The part of the window that is drawn and hit by the mouse in the window tree: its place,
// except for a combination box, whose entry row alone (its list is the drop-down).
CellRect shownRect(HWND hwnd);
// Where a window's children lie: a frame's inside (below border and title bar), otherwise the
// window's own place.
CellRect clientRect(HWND hwnd);
// The close mark in a frame's title bar (empty when the frame has none).
CellRect closeMarkRect(HWND frame);
// Rows a frame adds to its inside: the border lines and the title bar.
int frameExtraRows(HWND frame);
// Whether the desktop is too small to show windows (the notice is shown instead).
bool desktopTooSmall();
// Places a top-level window in the middle of the desktop.
void centreOnDesktop(HWND hwnd);

// Lays a dialog frame's controls out from their dialog units at the scale at which the framed
// dialog fits the desktop's width.
void layoutDialog(HWND frame);
// The desktop follows the terminal: windows are laid out again and moved back on screen.
void desktopResized();

// The innermost window under a screen cell among `top` and its descendants (0 when none).
HWND windowAt(HWND top, int row, int column);

// Paints every window into the grid and hands it to the display with the caret.
void present();
// Paints everything into `grid` (sized to the desktop); returns the caret through the painter.
void paintScreen(term::Grid& grid, int& caretRow, int& caretColumn);

}  // namespace pm::detail
