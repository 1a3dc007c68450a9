// The desktop on the terminal: dialog units to cells at the scale that fits, screen places of
// windows, hit testing, the too-small notice, and presenting the painted grid.
#pragma once

#include <string>

#include "platform/pm/window.h"

namespace pm::detail {

class Painter;

// The smallest terminal every window is laid out for; below it a notice is shown instead.
constexpr int MIN_COLUMNS = 80;
constexpr int MIN_ROWS = 24;
// The terminal's bottom row is the key line; windows live on the rows above it.
constexpr int KEY_LINE_ROWS = 1;
constexpr int MIN_DESKTOP_ROWS = MIN_ROWS - KEY_LINE_ROWS;

// The desktop's size in cells: the terminal's width, and its height without the key line
// (80 x 23 while there is no display).
int desktopColumns();
int desktopRows();
// The terminal's own height, key line included.
int terminalRows();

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
// Repaints only the key line and hands it to the display, the caret left where it was: safe
// while a window procedure is half-way through a command.
void presentKeyLine();
// Paints the key line (keys of the focus, the windows' mnemonics and hints, or the notice
// that Velmo is waiting for the processor) into the row.
void paintKeyLine(Painter& painter, int row);
// The key line's text as paintKeyLine draws it, for `columns` cells.
std::u32string keyLineText(int columns);
// The parent is slow to answer: the key line says so until it is switched off.
void setWaitingForPeer(bool waiting);
// Paints everything into `grid` (sized to the desktop); returns the caret through the painter.
void paintScreen(term::Grid& grid, int& caretRow, int& caretColumn);

}  // namespace pm::detail
