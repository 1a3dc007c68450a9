// The multi-line entry field class: text of line-feed lines under a byte limit, a cursor and
// selection, scrolling both ways, import and export through a transfer buffer in the chosen
// line-end format, and the editing keys of a text area.
#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/pm/controls/control_state.h"
#include "platform/pm/controls/controls.h"
#include "platform/pm/controls/edit_text.h"
#include "platform/pm/controls/field_role.h"
#include "platform/pm/controls/text_lines.h"
#include "platform/pm/controls/text_rows.h"
#include "platform/pm/paint.h"
#include "platform/pm/screen.h"
#include "platform/term/line_ends.h"

namespace pm::detail {
namespace {

// A field whose program sets no limit holds up to 64 KiB.
constexpr std::size_t DEFAULT_LIMIT = 65535;

struct MleState : WindowState {
  EditText edit;  // always bytes: the field holds code-page text
  std::size_t limit = DEFAULT_LIMIT;
  std::size_t wantedColumn = 0;  // kept over Up and Down through shorter rows
  bool columnStale = false;      // wantedColumn is worked out again before its next use
  RowPos top;                    // the first row in view
  std::size_t leftColumn = 0;    // without word wrapping: the first column in view
  ULONG format = MLFIE_CFTEXT;
  char* transfer = nullptr;
  std::size_t transferSize = 0;
};

bool hasBorder(HWND hwnd, const CellRect& r) {
  return (styleOf(hwnd) & MLS_BORDER) != 0 && r.rows >= 3 && r.columns >= 3;
}

// The cells that show text: the field less its border.
CellRect textArea(HWND hwnd) {
  CellRect r = screenRect(hwnd);
  if (hasBorder(hwnd, r)) {
    r = CellRect{r.row + 1, r.column + 1, r.rows - 2, r.columns - 2};
  }
  r.rows = std::max(r.rows, 1);
  r.columns = std::max(r.columns, 1);
  return r;
}

bool wraps(HWND hwnd) { return (styleOf(hwnd) & MLS_WORDWRAP) != 0; }

// The rows of the text as the field shows them now.
TextRows rowsOf(HWND hwnd, const MleState& s) {
  return TextRows(s.edit.lines(),
                  wraps(hwnd) ? static_cast<std::size_t>(textArea(hwnd).columns) : 0);
}

std::size_t lineColumnOf(const MleState& s, std::size_t offset) {
  const TextLines& lines = s.edit.lines();
  return offset - lines.lineStart(lines.lineOf(offset));
}

void clampTop(const TextRows& rows, MleState& s) {
  s.top.line = std::min(s.top.line, s.edit.lines().lineCount() - 1);
  s.top.row = std::min(s.top.row, rows.rowCount(s.top.line) - 1);
}

// How many rows lie from `from` down to `to`, counting at most `most`.
std::size_t rowsBetween(const TextRows& rows, RowPos from, RowPos to, std::size_t most) {
  std::size_t k = 0;
  while (from < to && k < most && rows.next(from)) {
    ++k;
  }
  return from < to ? most : k;
}

void keepCursorVisible(HWND hwnd, MleState& s) {
  const CellRect a = textArea(hwnd);
  const auto visible = static_cast<std::size_t>(a.rows);
  const TextRows rows = rowsOf(hwnd, s);
  clampTop(rows, s);
  const RowPos cursor = rows.posOf(s.edit.cursor());
  if (cursor < s.top) {
    s.top = cursor;
  } else if (rowsBetween(rows, s.top, cursor, visible) >= visible) {
    s.top = cursor;
    for (std::size_t k = 1; k < visible && rows.prev(s.top); ++k) {
    }
  }
  if (wraps(hwnd)) {
    s.leftColumn = 0;
    return;
  }
  const std::size_t columns = static_cast<std::size_t>(a.columns);
  const std::size_t column = lineColumnOf(s, s.edit.cursor());
  if (column < s.leftColumn) {
    s.leftColumn = column;
  } else if (column >= s.leftColumn + columns) {
    s.leftColumn = column - columns + 1;
  }
}

// The row in view kept inside the text, after the program changed it.
void clampTopLine(MleState& s) {
  s.top.line = std::min(s.top.line, s.edit.lines().lineCount() - 1);
}

// Inserts typed or pasted bytes at the cursor in place of the selection; what would go
// beyond the limit is dropped. Returns false when anything was dropped.
bool insertAtCursor(MleState& s, std::string_view bytes) {
  EditText& edit = s.edit;
  if (edit.hasSelection()) {
    edit.deleteSelection();
  }
  // Overwrite replaces the character under the cursor, never a line end, and only for one
  // typed character.
  std::size_t over = 0;
  if (!edit.insertMode() && bytes.size() == 1 && bytes[0] != '\n' && edit.cursor() < edit.size() &&
      edit.text()[edit.cursor()] != '\n') {
    over = edit.overwritten();
  }
  // Counted without adding to the limit, which is the largest size when there is none.
  const std::size_t held = edit.size() - over;
  const std::size_t room = s.limit > held ? s.limit - held : 0;
  const std::size_t taken = std::min(room, bytes.size());
  if (taken > 0) {
    edit.replace(edit.cursor(), over, bytes.substr(0, taken));
  }
  s.columnStale = true;
  return taken == bytes.size();
}

void moveTo(MleState& s, std::size_t offset, bool extend, bool keepColumn = false) {
  s.edit.moveTo(offset, extend);
  if (!keepColumn) {
    s.columnStale = true;
  }
}

bool isReadOnly(HWND hwnd) { return (styleOf(hwnd) & MLS_READONLY) != 0; }

// The keys that move the cursor (with Shift extending the selection) or the view; returns
// whether the key was one of them.
bool moveKey(HWND hwnd, MleState& s, const term::Event& e, const TextRows& rows) {
  const bool shift = (e.mods & term::MOD_SHIFT) != 0;
  const bool ctrl = (e.mods & term::MOD_CTRL) != 0;
  const TextLines& lines = s.edit.lines();
  const std::size_t line = lines.lineOf(s.edit.cursor());
  const std::size_t page = static_cast<std::size_t>(std::max(1, textArea(hwnd).rows - 1));
  // The cursor `count` rows up or down at the column it keeps; at the text's first or last
  // row it goes to the text's start or end.
  const auto vertical = [&](std::size_t count, bool down) {
    RowPos pos = rows.posOf(s.edit.cursor());
    std::size_t moved = 0;
    while (moved < count && (down ? rows.next(pos) : rows.prev(pos))) {
      ++moved;
    }
    if (moved == 0) {
      moveTo(s, down ? s.edit.size() : 0, shift);
    } else {
      moveTo(s, rows.offsetAt(pos, s.wantedColumn), shift, true);
    }
    return moved;
  };
  switch (e.key) {
    case term::Key::Left:
      s.edit.stepLeft(shift);
      s.columnStale = true;
      return true;
    case term::Key::Right:
      s.edit.stepRight(shift);
      s.columnStale = true;
      return true;
    case term::Key::Up:
      vertical(1, false);
      return true;
    case term::Key::Down:
      vertical(1, true);
      return true;
    case term::Key::PageUp: {
      // The view moves with the cursor, a page at a time.
      const std::size_t moved = vertical(page, false);
      for (std::size_t k = 0; k < moved && rows.prev(s.top); ++k) {
      }
      return true;
    }
    case term::Key::PageDown: {
      const std::size_t moved = vertical(page, true);
      for (std::size_t k = 0; k < moved && rows.next(s.top); ++k) {
      }
      return true;
    }
    case term::Key::Home:
      moveTo(s, ctrl ? 0 : lines.lineStart(line), shift);
      return true;
    case term::Key::End:
      moveTo(s, ctrl ? s.edit.size() : lines.lineStart(line) + lines.lineLength(line), shift);
      return true;
    default:
      return false;
  }
}

// The keys that change the text or the typing mode; a read-only field refuses the changes with
// the alarm. Returns whether the key was one of them.
bool changeKey(HWND hwnd, MleState& s, const term::Event& e, ULONG byte) {
  const bool readOnly = isReadOnly(hwnd);
  switch (e.key) {
    case term::Key::Char:
      if ((e.mods & (term::MOD_ALT | term::MOD_CTRL)) != 0) {
        return false;
      }
      // Byte 0 would end the text wherever a program reads it.
      if (byte == NO_BYTE || byte == 0 || readOnly) {
        beep();
        return true;
      }
      if (!insertAtCursor(s, std::string(1, static_cast<char>(byte)))) {
        beep();
      }
      return true;
    case term::Key::Enter:
    case term::Key::Tab:
      if (e.mods != 0 && e.key == term::Key::Tab) {
        return false;
      }
      if (readOnly || !insertAtCursor(s, e.key == term::Key::Enter ? "\n" : "\t")) {
        beep();
      }
      return true;
    case term::Key::Backspace:
      if (readOnly) {
        beep();
      } else if (s.edit.hasSelection()) {
        s.edit.deleteSelection();
      } else if (s.edit.deleteBefore()) {  // at a line's start this joins it to the line before
        s.columnStale = true;
      }
      return true;
    case term::Key::Delete:
      if (readOnly) {
        beep();
      } else if (s.edit.hasSelection()) {
        s.edit.deleteSelection();
      } else {
        s.edit.deleteAt();  // at a line's end this joins the next line to it
      }
      s.columnStale = true;
      return true;
    case term::Key::Insert:
      if (e.mods != 0) {
        return false;
      }
      s.edit.setInsertMode(!s.edit.insertMode());
      return true;
    default:
      return false;
  }
}

// Returns whether the key was one of the field's. The column the cursor keeps on vertical
// moves is brought up to date first, whatever the key.
bool editKey(HWND hwnd, MleState& s, const term::Event& e, ULONG byte) {
  const TextRows rows = rowsOf(hwnd, s);
  if (s.columnStale) {
    s.wantedColumn = rows.columnOf(s.edit.cursor());
    s.columnStale = false;
  }
  return moveKey(hwnd, s, e, rows) || changeKey(hwnd, s, e, byte);
}

MRESULT onChar(HWND hwnd, MleState& s, MPARAM mp1, MPARAM mp2) {
  const term::Event* e = keyOf(mp1);
  if (e == nullptr) {
    return MRFROMLONG(FALSE);
  }
  if (e->key == term::Key::Tab && (styleOf(hwnd) & MLS_IGNORETAB) != 0) {
    return MRFROMLONG(FALSE);
  }
  if (!editKey(hwnd, s, *e, LONGFROMMP(mp2))) {
    return MRFROMLONG(FALSE);
  }
  keepCursorVisible(hwnd, s);
  return MRFROMLONG(TRUE);
}

// Text from the transfer buffer in the field's format, at most `most` characters: the line
// ends of the CF text and Windows formats (CR LF, or a lone CR or LF) arrive as one line
// feed. A NUL ends the text. `consumed` tells how many transfer bytes gave the text.
std::string fromTransfer(const MleState& s, std::size_t count, std::size_t most,
                         std::size_t& consumed) {
  std::string out;
  const std::string_view in(s.transfer, std::min(count, s.transferSize));
  consumed = 0;
  while (consumed < in.size() && out.size() < most && in[consumed] != '\0') {
    const std::size_t end = s.format != MLFIE_NOTRANS ? term::lineEndAt(in, consumed) : 0;
    if (end > 0) {
      out += '\n';
      consumed += end;
    } else {
      out += in[consumed++];
    }
  }
  return out;
}

// Takes text from the transfer buffer; returns the transfer bytes used. An insertion point
// below 0 (-1) names the cursor.
ULONG importText(MleState& s, MPARAM mp1, MPARAM mp2) {
  auto* point = static_cast<IPT*>(PVOIDFROMMP(mp1));
  if (s.transfer == nullptr || point == nullptr) {
    return 0;
  }
  EditText& edit = s.edit;
  const std::size_t at =
      *point < 0 ? edit.cursor() : std::min(static_cast<std::size_t>(*point), edit.size());
  // The limit holds for imported text too: what does not fit is not taken.
  const std::size_t room = s.limit > edit.size() ? s.limit - edit.size() : 0;
  std::size_t consumed = 0;
  const std::string bytes = fromTransfer(s, LONGFROMMP(mp2), room, consumed);
  edit.insertAt(at, bytes);
  *point = static_cast<IPT>(at + bytes.size());
  clampTopLine(s);
  return static_cast<ULONG>(consumed);
}

MRESULT onImport(HWND hwnd, MleState& s, MPARAM mp1, MPARAM mp2) {
  const ULONG taken = importText(s, mp1, mp2);
  keepCursorVisible(hwnd, s);
  return MRFROMLONG(taken);
}

MRESULT onExport(MleState& s, MPARAM mp1, MPARAM mp2) {
  auto* point = static_cast<IPT*>(PVOIDFROMMP(mp1));
  auto* count = static_cast<ULONG*>(PVOIDFROMMP(mp2));
  if (s.transfer == nullptr || point == nullptr || count == nullptr) {
    return MRFROMLONG(0);
  }
  const std::string& text = s.edit.text();
  std::size_t from = *point < 0 ? 0 : std::min(static_cast<std::size_t>(*point), text.size());
  const std::size_t room = std::min<std::size_t>(*count, s.transferSize);
  std::size_t written = 0;
  while (from < text.size() && written < room) {
    const char c = text[from];
    if (c == '\n' && s.format != MLFIE_NOTRANS) {
      // A line end is never split between two exports.
      if (written + 2 > room) {
        break;
      }
      s.transfer[written++] = '\r';
    }
    s.transfer[written++] = c;
    ++from;
  }
  *point = static_cast<IPT>(from);
  *count -= static_cast<ULONG>(written);
  return MRFROMLONG(static_cast<ULONG>(written));
}

void paintScrollMarks(HWND hwnd, const MleState& s, const CellRect& r, const CellRect& a,
                      Painter& p) {
  const ULONG style = styleOf(hwnd);
  const TextLines& text = s.edit.lines();
  const std::size_t lines = text.lineCount();
  const auto rows = static_cast<std::size_t>(a.rows);
  if ((style & MLS_VSCROLL) != 0 && lines > rows) {
    const std::size_t maxTop = lines - rows;
    const int at = static_cast<int>(std::min(s.top.line, maxTop) *
                                    static_cast<std::size_t>(a.rows - 1) / maxTop);
    p.put(a.row + at, r.column + r.columns - 1, U'#', term::Role::Border);
  }
  if ((style & MLS_HSCROLL) != 0 && (style & MLS_WORDWRAP) == 0) {
    std::size_t widest = 0;
    for (std::size_t k = 0; k < lines; ++k) {
      widest = std::max(widest, text.lineLength(k));
    }
    const auto columns = static_cast<std::size_t>(a.columns);
    if (widest >= columns) {
      const std::size_t maxLeft = widest - columns + 1;
      const int at = static_cast<int>(std::min(s.leftColumn, maxLeft) *
                                      static_cast<std::size_t>(a.columns - 1) / maxLeft);
      p.put(r.row + r.rows - 1, a.column + at, U'#', term::Role::Border);
    }
  }
}

void onPaint(HWND hwnd, const MleState& s, Painter& p) {
  const CellRect r = screenRect(hwnd);
  const bool focused = hasFocus(hwnd);
  const term::Role role = fillField(hwnd, p);
  const CellRect a = textArea(hwnd);
  if (hasBorder(hwnd, r)) {
    p.box(r, term::Role::Border);
    paintScrollMarks(hwnd, s, r, a, p);
  }
  const std::size_t selLo = s.edit.selectionStart();
  const std::size_t selHi = s.edit.selectionEnd();
  const TextRows rows = rowsOf(hwnd, s);
  const RowPos cursor = rows.posOf(s.edit.cursor());
  // Only the rows in view are drawn.
  RowPos pos = s.top;
  for (int row = 0; row < a.rows; ++row) {
    const std::string_view bytes = rows.rowText(pos);
    const std::size_t start = rows.rowStart(pos) + s.leftColumn;
    const std::string_view shown =
        s.leftColumn < bytes.size() ? bytes.substr(s.leftColumn) : std::string_view();
    p.text(a.row + row, a.column, shown, role, a.columns);
    if (focused && selLo < selHi) {
      const std::size_t lo = std::max(selLo, start);
      const std::size_t hi = std::min(selHi, start + shown.size());
      if (lo < hi && lo - start < static_cast<std::size_t>(a.columns)) {
        p.text(a.row + row, a.column + static_cast<int>(lo - start),
               std::string_view(s.edit.text()).substr(lo, hi - lo), term::Role::Selection,
               a.columns - static_cast<int>(lo - start));
      }
    }
    if (focused && pos == cursor) {
      const std::size_t column = s.edit.cursor() - rows.rowStart(pos);
      const std::size_t width = static_cast<std::size_t>(a.columns);
      if (column >= s.leftColumn && column < s.leftColumn + width) {
        p.setCaret(a.row + row, a.column + static_cast<int>(column - s.leftColumn));
      } else if (column == s.leftColumn + width && width > 0) {
        // The end of a wrapped row that fills the field: the cell after it lies outside, so
        // the caret stands at the start of the next row, or on the last cell at the bottom.
        if (row + 1 < a.rows) {
          p.setCaret(a.row + row + 1, a.column);
        } else {
          p.setCaret(a.row + row, a.column + a.columns - 1);
        }
      }
    }
    if (!rows.next(pos)) {
      break;
    }
  }
}

MRESULT onClick(HWND hwnd, MleState& s, MPARAM mp1) {
  const CellRect a = textArea(hwnd);
  const int row = std::clamp(clickRow(mp1) - a.row, 0, a.rows - 1);
  const int column = std::max(0, clickColumn(mp1) - a.column);
  const TextRows rows = rowsOf(hwnd, s);
  RowPos pos = s.top;
  for (int k = 0; k < row && rows.next(pos); ++k) {
  }
  moveTo(s, rows.offsetAt(pos, s.leftColumn + static_cast<std::size_t>(column)), false);
  keepCursorVisible(hwnd, s);
  return MRFROMLONG(TRUE);
}

// The view moves by a few rows; the cursor stays. Scrolling down stops once the last row
// is at the bottom.
MRESULT onMouseWheel(HWND hwnd, MleState& s, MPARAM mp2) {
  const bool up = SHORT1FROMMP(mp2) == WHEEL_UP;
  const TextRows rows = rowsOf(hwnd, s);
  clampTop(rows, s);
  const auto visible = static_cast<std::size_t>(textArea(hwnd).rows);
  for (int k = 0; k < WHEEL_ROWS; ++k) {
    if (up) {
      rows.prev(s.top);
      continue;
    }
    RowPos next = s.top;
    RowPos last = s.top;
    if (!rows.next(next)) {
      break;
    }
    last = next;
    std::size_t below = 1;
    while (below < visible && rows.next(last)) {
      ++below;
    }
    if (below < visible) {
      break;
    }
    s.top = next;
  }
  return MRFROMLONG(TRUE);
}

std::size_t limitFrom(MPARAM mp) {
  const auto value = static_cast<LONG>(LONGFROMMP(mp));
  return value < 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(value);
}

void setText(MleState& s, std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  // A CR LF pair becomes the line feed it ends with; a lone CR stays as the program gave it.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (term::lineEndAt(text, i) != 2) {
      lines += text[i];
    }
  }
  if (lines.size() > s.limit) {
    lines.resize(s.limit);
  }
  s.edit.assign(lines);
  s.top = RowPos{};
  s.leftColumn = 0;
  s.wantedColumn = 0;
}

MRESULT onCreate(HWND hwnd) {
  return createState<MleState>(hwnd, [](MleState& s, const Window& w) { setText(s, w.text); });
}

MRESULT onQuerySel(const MleState& s, MPARAM mp1) {
  const std::size_t lo = s.edit.selectionStart();
  const std::size_t hi = s.edit.selectionEnd();
  switch (SHORT1FROMMP(mp1)) {
    case 1:
      return MRFROMLONG(static_cast<ULONG>(lo));
    case 2:
      return MRFROMLONG(static_cast<ULONG>(hi));
    case 3:
      return MRFROMLONG(static_cast<ULONG>(s.edit.anchor()));
    case 4:
      return MRFROMLONG(static_cast<ULONG>(s.edit.cursor()));
    default:
      return MRFROMLONG(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16));
  }
}

MRESULT onPaste(HWND hwnd, MleState& s, MPARAM mp1, MPARAM mp2) {
  const std::optional<std::string_view> bytes = pastedBytesOf(mp1, mp2);
  if (!bytes) {
    return MRFROMLONG(FALSE);
  }
  const std::string text = term::pastedText(*bytes);
  const bool refused = isReadOnly(hwnd) || text.find('\0') != std::string::npos;
  if (refused || !insertAtCursor(s, text)) {
    beep();
  }
  keepCursorVisible(hwnd, s);
  return MRFROMLONG(TRUE);
}

MRESULT onQueryWindowParams(const MleState& s, MPARAM mp1) {
  if (mp1 != nullptr) {
    *static_cast<std::string*>(PVOIDFROMMP(mp1)) = s.edit.text();
  }
  return MRFROMLONG(TRUE);
}

// A limit below the text already held is refused, so that no text is lost.
MRESULT onSetTextLimit(MleState& s, MPARAM mp1) {
  const std::size_t limit = limitFrom(mp1);
  if (limit < s.edit.size()) {
    return MRFROMLONG(FALSE);
  }
  s.limit = limit;
  return MRFROMLONG(TRUE);
}

MRESULT onFormat(MleState& s, MPARAM mp1) {
  const ULONG format = SHORT1FROMMP(mp1);
  if (format > MLFIE_WINFMT) {
    return MRFROMLONG(FALSE);
  }
  s.format = format;
  return MRFROMLONG(TRUE);
}

MRESULT onSetImportExport(MleState& s, MPARAM mp1, MPARAM mp2) {
  s.transfer = static_cast<char*>(PVOIDFROMMP(mp1));
  s.transferSize = s.transfer != nullptr ? LONGFROMMP(mp2) : 0;
  return MRFROMLONG(TRUE);
}

// The cursor and the anchor keep their places in the text that is left.
MRESULT onDelete(HWND hwnd, MleState& s, MPARAM mp1, MPARAM mp2) {
  const auto start = static_cast<LONG>(LONGFROMMP(mp1));
  const std::size_t from = start < 0 ? 0 : static_cast<std::size_t>(start);
  const std::size_t gone = s.edit.eraseAt(from, LONGFROMMP(mp2));
  clampTopLine(s);
  s.leftColumn = std::min(s.leftColumn, lineColumnOf(s, s.edit.cursor()));
  keepCursorVisible(hwnd, s);
  return MRFROMLONG(static_cast<ULONG>(gone));
}

MRESULT onSetSel(HWND hwnd, MleState& s, MPARAM mp1, MPARAM mp2) {
  s.edit.select(LONGFROMMP(mp1), LONGFROMMP(mp2));
  s.columnStale = true;
  keepCursorVisible(hwnd, s);
  return MRFROMLONG(TRUE);
}

}  // namespace

MRESULT mleProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) {
    return onCreate(hwnd);
  }
  if (msg == PM_QUERYNEEDS) {
    return MRFROMLONG(NEEDS_STRETCH | NEEDS_ROWS);
  }
  if (msg == PM_QUERYKEYWORDS) {
    static_cast<KeyWords*>(PVOIDFROMMP(mp1))->add(U"Enter", U"new line");
    return MRFROMLONG(TRUE);
  }
  MleState* s = stateOf<MleState>(hwnd);
  if (s == nullptr) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
  switch (msg) {
    case WM_QUERYDLGCODE:
      return MRFROMLONG(DLGC_MLE | ((styleOf(hwnd) & MLS_IGNORETAB) != 0 ? 0u : DLGC_WANTTAB));
    case WM_CHAR:
      return onChar(hwnd, *s, mp1, mp2);
    case WM_PASTE:
      return onPaste(hwnd, *s, mp1, mp2);
    case WM_BUTTON1DOWN:
      return onClick(hwnd, *s, mp1);
    case WM_MOUSEWHEEL:
      return onMouseWheel(hwnd, *s, mp2);
    case WM_PAINT:
      if (Painter* p = windowPainterOf(mp1, mp2); p != nullptr) {
        onPaint(hwnd, *s, *p);
      }
      return nullptr;
    case PM_LAYOUT:
      keepCursorVisible(hwnd, *s);
      return nullptr;
    case WM_SETWINDOWPARAMS:
      setText(*s, mp1 != nullptr ? static_cast<const char*>(PVOIDFROMMP(mp1)) : "");
      return MRFROMLONG(TRUE);
    case WM_QUERYWINDOWPARAMS:
      return onQueryWindowParams(*s, mp1);
    case MLM_SETTEXTLIMIT:
      return onSetTextLimit(*s, mp1);
    case MLM_QUERYTEXTLIMIT:
      return MRFROMLONG(static_cast<ULONG>(std::min<std::size_t>(s->limit, 0x7FFFFFFF)));
    case MLM_QUERYTEXTLENGTH:
      return MRFROMLONG(static_cast<ULONG>(s->edit.size()));
    case MLM_FORMAT:
      return onFormat(*s, mp1);
    case MLM_SETIMPORTEXPORT:
      return onSetImportExport(*s, mp1, mp2);
    case MLM_IMPORT:
      return onImport(hwnd, *s, mp1, mp2);
    case MLM_EXPORT:
      return onExport(*s, mp1, mp2);
    case MLM_DELETE:
      return onDelete(hwnd, *s, mp1, mp2);
    case MLM_SETSEL:
      return onSetSel(hwnd, *s, mp1, mp2);
    case MLM_QUERYSEL:
      return onQuerySel(*s, mp1);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace pm::detail
