// The desktop on the terminal: dialog units to cells at the scale that fits, screen places of
// windows, hit testing, the too-small notice, and presenting the painted grid.
#include "platform/pm/screen.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <vector>

#include "platform/pm/invalidation.h"
#include "platform/pm/messages.h"
#include "platform/pm/paint.h"

namespace pm::detail {

int desktopColumns() {
  const System& s = sys();
  return s.display != nullptr ? s.display->columns() : MIN_COLUMNS;
}

int terminalRows() {
  const System& s = sys();
  return s.display != nullptr ? s.display->rows() : MIN_ROWS;
}

int desktopRows() { return std::max(0, terminalRows() - KEY_LINE_ROWS); }

bool desktopTooSmall() { return desktopColumns() < MIN_COLUMNS || terminalRows() < MIN_ROWS; }

namespace {

int toInt(LONG v) { return static_cast<int>(v); }

}  // namespace

int frameExtraRows(HWND frame) {
  const Window* w = findWindow(frame);
  return 2 + ((w != nullptr && (w->frameFlags & FCF_TITLEBAR) != 0) ? 1 : 0);
}

namespace {

// The screen rectangle and client rectangle of `w` worked out afresh from its place and that
// of its parent (whose own are taken as remembered, or worked out in turn).
void placeOnScreen(const Window& w, CellRect& screen, CellRect& client) {
  const CellRect outer = clientRect(w.parent);
  screen = CellRect{outer.row + outer.rows - toInt(w.y + w.cy), outer.column + toInt(w.x),
                    toInt(w.cy), toInt(w.cx)};
  client = screen;
  if (isFrame(&w)) {
    const int top = frameExtraRows(w.hwnd) - 1;
    client = CellRect{screen.row + top, screen.column + 1, std::max(0, screen.rows - top - 1),
                      std::max(0, screen.columns - 2)};
  }
}

// Brings the window's remembered places on the screen up to date and returns the window
// (null for no window). They are remembered until a place changes (setPlace) or the desktop
// takes another size: nearly every step of painting, hit testing and invalidation asks for
// them, and each would otherwise walk up the window's parents.
const Window* refreshPlaces(HWND hwnd) {
  Window* w = findWindow(hwnd);
  if (w == nullptr) {
    return nullptr;
  }
  System& s = sys();
  const int columns = desktopColumns();
  const int rows = desktopRows();
  if (columns != s.placesColumns || rows != s.placesRows) {
    s.placesColumns = columns;
    s.placesRows = rows;
    forgetPlaces();
  }
  if (w->placesSeen != s.placeGeneration) {
    placeOnScreen(*w, w->screenPlace, w->clientPlace);
    w->placesSeen = s.placeGeneration;
  }
#ifndef NDEBUG
  // A place changed behind setPlace's back would leave a stale rectangle here.
  CellRect screen;
  CellRect client;
  placeOnScreen(*w, screen, client);
  assert(screen == w->screenPlace && client == w->clientPlace);
#endif
  return w;
}

}  // namespace

CellRect screenRect(HWND hwnd) {
  if (hwnd == HWND_DESKTOP) {
    return CellRect{0, 0, desktopRows(), desktopColumns()};
  }
  const Window* w = refreshPlaces(hwnd);
  return w != nullptr ? w->screenPlace : CellRect{};
}

CellRect clientRect(HWND hwnd) {
  if (hwnd == HWND_DESKTOP) {
    return CellRect{0, 0, desktopRows(), desktopColumns()};
  }
  const Window* w = refreshPlaces(hwnd);
  return w != nullptr ? w->clientPlace : CellRect{};
}

CellRect closeMarkRect(HWND frame) {
  const Window* w = findWindow(frame);
  if (!isFrame(w) || (w->frameFlags & FCF_TITLEBAR) == 0 || (w->frameFlags & FCF_SYSMENU) == 0) {
    return CellRect{};
  }
  const CellRect r = screenRect(frame);
  if (r.columns < 6) {
    return CellRect{};
  }
  return CellRect{r.row + 1, r.column + r.columns - 4, 1, 3};
}

namespace {

// One axis of the layout: dialog units to cells, exact quarters/eighths at the natural size.
// When the dialog has to shrink, the natural cell edges of the controls are moved through
// `edges` -> `placed` where a fitting found room in fields and gaps, else proportionally.
struct Axis {
  LONG units = 1;    // the dialog's extent in dialog units
  LONG perCell = 4;  // units per cell at the natural size
  int cells = 1;     // cells the inside has
  int natural = 1;
  std::vector<int> edges;   // natural cell edges, ascending (0 and `natural` included)
  std::vector<int> placed;  // where each edge lands
  int at(LONG u) const {
    if (cells == natural) {
      return toInt(u / perCell);
    }
    if (!edges.empty()) {
      const int n = std::clamp(toInt(u / perCell), 0, natural);
      const auto it = std::lower_bound(edges.begin(), edges.end(), n);
      const auto i = static_cast<std::size_t>(it - edges.begin());
      if (*it == n) {
        return placed[i];
      }
      // Between two edges (a place no control edge has): in proportion inside the segment.
      const int e0 = edges[i - 1];
      const int e1 = edges[i];
      return placed[i - 1] + (n - e0) * (placed[i] - placed[i - 1]) / (e1 - e0);
    }
    // Rounded, and the same for both edges of a control, so that controls that do not
    // overlap in dialog units do not overlap in cells either.
    const long long scaled = static_cast<long long>(u) * cells * 2 + units;
    return static_cast<int>(scaled / (2LL * units));
  }
};

// Whether a control may become narrower than its natural width: fields, lists and group
// boxes can; labels and buttons keep their width, so that their texts stay whole.
bool stretches(HWND hwnd) { return (needsOf(hwnd) & NEEDS_STRETCH) != 0; }

// Fits the columns of a dialog that is too wide by taking the missing columns from the
// column ranges where every control is a field, a list or a group box, or where there is
// none: labels and buttons keep their natural width. When those ranges are too narrow, the
// axis stays proportional.
void fitColumns(const Window* frame, Axis& h) {
  struct Span {
    int from, to;
    bool rigid;
  };
  std::vector<Span> spans;
  std::vector<int> edges{0, h.natural};
  for (HWND child : frame->children) {
    const Window* c = findWindow(child);
    if (c == nullptr || !c->units.valid) {
      continue;
    }
    const int from = std::clamp(toInt(c->units.x / 4), 0, h.natural);
    const int to = std::clamp(toInt((c->units.x + c->units.cx) / 4), from, h.natural);
    spans.push_back(Span{from, to, !stretches(child)});
    edges.push_back(from);
    edges.push_back(to);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<bool> rigid(edges.size() - 1, false);
  int room = 0;
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    for (const Span& span : spans) {
      rigid[i] = rigid[i] || (span.rigid && span.from <= edges[i] && edges[i + 1] <= span.to);
    }
    if (!rigid[i]) {
      room += edges[i + 1] - edges[i];
    }
  }
  const int missing = h.natural - h.cells;
  if (room < missing || room == 0) {
    return;
  }
  h.placed.assign(edges.size(), 0);
  int fixed = 0;
  int flexible = 0;
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    (rigid[i] ? fixed : flexible) += edges[i + 1] - edges[i];
    // Rounded on the running total, so that the shrunk ranges add up exactly.
    h.placed[i + 1] = fixed + (flexible * (room - missing) * 2 + room) / (2 * room);
  }
  h.edges = std::move(edges);
}

bool spansRows(const Window* w) { return (needsOf(w->hwnd) & NEEDS_ROWS) != 0; }

void placeControl(Window* w, const Axis& h, const Axis& v) {
  const DialogUnits& u = w->units;
  int column = std::clamp(h.at(u.x), 0, std::max(0, h.cells - 1));
  int width = std::max(1, h.at(u.x + u.cx) - h.at(u.x));
  width = std::min(width, h.cells - column);
  int bottom = 0;
  int top = 0;
  if (spansRows(w)) {
    top = std::clamp(v.at(u.y + u.cy - 4), 0, v.cells - 1);
    bottom = std::clamp(v.at(u.y + 4), 0, top);
  } else {
    top = std::clamp(v.at(u.y + u.cy / 2), 0, v.cells - 1);
    bottom = top;
  }
  setPlace(*w, column, bottom, std::max(width, 0), top - bottom + 1);
}

}  // namespace

void layoutDialog(HWND frame) {
  Window* f = findWindow(frame);
  if (f == nullptr || !f->units.valid) {
    return;
  }
  Axis h;
  h.units = std::max<LONG>(f->units.cx, 1);
  h.perCell = 4;
  h.natural = std::max(1, toInt(f->units.cx / 4));
  h.cells = std::max(1, std::min(h.natural, desktopColumns() - 2));
  if (h.cells < h.natural) {
    fitColumns(f, h);
  }
  Axis v;
  v.units = std::max<LONG>(f->units.cy, 1);
  v.perCell = 8;
  v.natural = std::max(1, toInt(f->units.cy / 8));
  v.cells = std::max(1, std::min(v.natural, desktopRows() - frameExtraRows(frame)));
  setPlace(*f, f->x, f->y, h.cells + 2, v.cells + frameExtraRows(frame));
  for (HWND child : f->children) {
    Window* c = findWindow(child);
    if (c != nullptr && c->units.valid) {
      placeControl(c, h, v);
    }
  }
  const std::vector<HWND> children = f->children;
  for (HWND child : children) {
    WinSendMsg(child, PM_LAYOUT, MPVOID, MPVOID);
  }
}

void centreOnDesktop(HWND hwnd) {
  Window* w = findWindow(hwnd);
  if (w == nullptr) {
    return;
  }
  setPlace(*w, (desktopColumns() - w->cx) / 2, (desktopRows() - w->cy) / 2, w->cx, w->cy);
}

void desktopResized() {
  System& s = sys();
  if (s.display != nullptr) {
    s.grid.resize(s.display->columns(), s.display->rows());
  }
  // The terminal may have dropped its contents, whatever its size is now: the whole picture
  // is painted and presented again.
  invalidateScreen();
  const std::vector<HWND> tops = s.topLevel;
  for (HWND top : tops) {
    Window* w = findWindow(top);
    if (w == nullptr) {
      continue;
    }
    if (w->units.valid) {
      layoutDialog(top);
    }
    centreOnDesktop(top);
  }
  if (s.popup != 0) {
    WinSendMsg(s.popup, PM_CLOSEPOPUP, MPVOID, MPVOID);
  }
}

CellRect shownRect(HWND hwnd) {
  CellRect r = screenRect(hwnd);
  const Window* w = findWindow(hwnd);
  // A combination box shows its entry row; the rest of its rectangle is room for its list,
  // which is drawn (and hit) as the drop-down.
  if (w != nullptr && r.rows > 1 && (needsOf(hwnd) & NEEDS_ONE_ROW) != 0) {
    r.rows = 1;
  }
  return r;
}

HWND windowAt(HWND top, int row, int column) {
  const Window* w = findWindow(top);
  if (w == nullptr || (w->style & WS_VISIBLE) == 0 || !shownRect(top).contains(row, column)) {
    return 0;
  }
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    const HWND hit = windowAt(*it, row, column);
    if (hit != 0) {
      return hit;
    }
  }
  return top;
}

namespace {

// Paints a window and its children inside `clip`. Within a repaint of part of the screen,
// a window outside `region` is passed over with its children, unless it holds the focus
// (whose painting places the caret).
// `shown` is the window's shownRect, `clip` that cut to where its parents show it.
void paintTree(Painter& painter, HWND hwnd, const CellRect& shown, const CellRect& clip,
               const CellRect& region) {
  const Window* w = findWindow(hwnd);
  if (w == nullptr || (w->style & WS_VISIBLE) == 0) {
    return;
  }
  if (isEmpty(intersect(shown, region)) && !isWithin(sys().focus, hwnd)) {
    return;
  }
  painter.setClip(clip);
  WinSendMsg(hwnd, WM_PAINT, MPFROMP(&painter), MPFROMSHORT(0));
  const CellRect inside = intersect(clientRect(hwnd), clip);
  // By position, each looked up again: a paint may not change the tree, but must not break
  // this walk if it did.
  for (std::size_t k = 0;; ++k) {
    w = findWindow(hwnd);
    if (w == nullptr || k >= w->children.size()) {
      return;
    }
    const HWND child = w->children[k];
    const CellRect childShown = shownRect(child);
    paintTree(painter, child, childShown, intersect(childShown, inside), region);
  }
}

void paintNotice(Painter& painter) {
  const std::u32string lines[] = {U"The terminal is too small.", U"Velmo needs at least 80 x 24."};
  const int top = std::max(0, painter.rows() / 2 - 1);
  for (int i = 0; i < 2; ++i) {
    const int width = static_cast<int>(lines[i].size());
    const int column = std::max(0, (painter.columns() - width) / 2);
    painter.glyphs(top + i, column, lines[i], term::Role::Window, painter.columns());
  }
}

}  // namespace

namespace {

// Paints the cells of `region` of a grid the terminal's size: the desktop, then every window
// that reaches into it, bottom first, then the open drop-down; cells outside stay as they
// are. Windows are drawn on the desktop alone: the key line below it is never covered. The
// caret is that of the focused window (-1 when none shows one).
void paintRegion(term::Grid& grid, const CellRect& region, int& caretRow, int& caretColumn) {
  const System& s = sys();
  Painter painter(grid, s.display != nullptr && s.display->utf8Locale());
  painter.setClip(region);
  painter.fill(region, term::Role::Desktop);
  if (desktopTooSmall()) {
    paintNotice(painter);
    caretRow = -1;
    caretColumn = -1;
    return;
  }
  const CellRect onDesktop = intersect(region, CellRect{0, 0, desktopRows(), desktopColumns()});
  for (std::size_t k = 0; k < s.topLevel.size(); ++k) {
    const HWND top = s.topLevel[k];
    paintTree(painter, top, shownRect(top), onDesktop, onDesktop);
  }
  if (s.popup != 0) {
    painter.setClip(onDesktop);
    WinSendMsg(s.popup, WM_PAINT, MPFROMP(&painter), MPFROMSHORT(1));
  }
  caretRow = painter.caretRow();
  caretColumn = painter.caretColumn();
}

// The key line follows the focus, the windows' mnemonics and hints and the wait on the
// parent, which no window's invalidation covers: it is painted with every picture.
void paintKeyLineRow(term::Grid& grid) {
  if (desktopTooSmall()) {
    return;
  }
  const System& s = sys();
  Painter painter(grid, s.display != nullptr && s.display->utf8Locale());
  paintKeyLine(painter, grid.rows() - KEY_LINE_ROWS);
}

}  // namespace

void paintScreen(term::Grid& grid, int& caretRow, int& caretColumn) {
  const int columns = desktopColumns();
  const int rows = terminalRows();
  if (grid.columns() != columns || grid.rows() != rows) {
    grid.resize(columns, rows);
  }
  paintRegion(grid, CellRect{0, 0, rows, columns}, caretRow, caretColumn);
  paintKeyLineRow(grid);
}

namespace {

// Paints what was invalidated (everything after a change of layout) into the composed screen
// and takes over into the display's grid only the cells of that region that differ, so that
// both the work and the grid's damage follow what really changed since the last present.
void repaint(int& row, int& column) {
  System& s = sys();
  term::Grid& composed = s.composed;
  CellRect region;
  bool whole = takeRepaintRegion(region);
  if (composed.columns() != desktopColumns() || composed.rows() != terminalRows()) {
    composed.resize(desktopColumns(), terminalRows());
    composed.keepNoDamage();  // only the display's grid follows what changed
    whole = true;
  }
  if (whole) {
    region = CellRect{0, 0, composed.rows(), composed.columns()};
  }
  const CellRect dropBefore = s.popupRect;
  paintRegion(composed, region, row, column);
  // A drop-down that came out another size as it was painted reaches beyond the region.
  const CellRect& drop = s.popupRect;
  if (!whole && (drop.row != dropBefore.row || drop.column != dropBefore.column ||
                 drop.rows != dropBefore.rows || drop.columns != dropBefore.columns)) {
    region = CellRect{0, 0, composed.rows(), composed.columns()};
    paintRegion(composed, region, row, column);
  }
  paintKeyLineRow(composed);
  if (s.grid.columns() != composed.columns() || s.grid.rows() != composed.rows()) {
    s.grid.resize(composed.columns(), composed.rows());
  }
  s.grid.take(composed, region.row, region.column, region.rows, region.columns);
  const int keyRow = composed.rows() - KEY_LINE_ROWS;
  s.grid.take(composed, keyRow, 0, KEY_LINE_ROWS, composed.columns());
}

}  // namespace

void presentKeyLine() {
  System& s = sys();
  if (s.display == nullptr || desktopTooSmall() || s.grid.rows() != terminalRows() ||
      s.grid.columns() != desktopColumns()) {
    return;
  }
  Painter painter(s.grid, s.display->utf8Locale());
  paintKeyLine(painter, s.grid.rows() - KEY_LINE_ROWS);
  s.display->present(s.grid, s.caretShownRow, s.caretShownColumn);
  s.grid.clearDamage();
}

void present() {
  System& s = sys();
  int row = -1;
  int column = -1;
  repaint(row, column);
  if (s.display == nullptr) {
    return;
  }
  ringPendingBell();
  bool damaged = row != s.caretShownRow || column != s.caretShownColumn;
  for (int r = 0; r < s.grid.rows() && !damaged; ++r) {
    damaged = s.grid.rowDamaged(r);
  }
  if (!damaged) {
    return;
  }
  s.display->present(s.grid, row, column);
  s.grid.clearDamage();
  s.caretShownRow = row;
  s.caretShownColumn = column;
}

}  // namespace pm::detail

namespace pm {

std::string screenText() {
  int row = -1;
  int column = -1;
  detail::repaint(row, column);
  return detail::sys().grid.text();
}

}  // namespace pm
