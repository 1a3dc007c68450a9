// The static class: text labels (aligned, cut at their end, broken into lines where the
// label has several rows) and group boxes with their title in the box line.
#include <string>
#include <string_view>
#include <vector>

#include "platform/pm/controls/controls.h"
#include "platform/pm/paint.h"
#include "platform/pm/screen.h"

namespace pm::detail {
namespace {

// Breaks a text into lines of at most `width` cells: at its line ends, and at blanks where a
// line is too long (a word longer than the line is cut).
std::vector<std::string> breakLines(std::string_view text, int width, bool mnemonics) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    while (markedTextWidth(line, mnemonics) > width && width > 0) {
      std::size_t cut = line.size();
      while (cut > 0 && markedTextWidth(line.substr(0, cut), mnemonics) > width) {
        --cut;
      }
      const std::size_t blank = line.substr(0, cut + 1).rfind(' ');
      if (blank != std::string_view::npos && blank > 0) {
        cut = blank;
      }
      if (cut == 0) {
        cut = 1;
      }
      lines.emplace_back(line.substr(0, cut));
      line = line.substr(cut);
      while (!line.empty() && line.front() == ' ') {
        line.remove_prefix(1);
      }
    }
    lines.emplace_back(line);
    if (end == text.size()) {
      break;
    }
    start = end + 1;
  }
  return lines;
}

// The title sits in the top line. A box of two rows has no bottom line: on a character grid
// its one inner row is the row of the controls it frames, which the line would cover.
void paintGroupBox(const Window* w, const CellRect& r, Painter& p, term::Role role) {
  if (r.rows >= 3) {
    p.box(r, term::Role::Window);
  } else if (r.columns >= 2) {
    p.horizontalLine(r.row, r.column, r.columns, term::Role::Window);
    p.put(r.row, r.column, p.cornerTL(), term::Role::Window);
    p.put(r.row, r.column + r.columns - 1, p.cornerTR(), term::Role::Window);
    for (int row = r.row + 1; row < r.row + r.rows; ++row) {
      p.put(row, r.column, p.lineV(), term::Role::Window);
      p.put(row, r.column + r.columns - 1, p.lineV(), term::Role::Window);
    }
  }
  if (r.rows >= 1 && r.columns > 4 && !w->text.empty()) {
    const int width = std::min(markedTextWidth(w->text), r.columns - 4);
    p.put(r.row, r.column + 1, U' ', role);
    p.markedText(r.row, r.column + 2, w->text, role, term::Role::Mnemonic, width);
    p.put(r.row, r.column + 2 + width, U' ', role);
  }
}

void paintText(const Window* w, const CellRect& r, Painter& p, term::Role role) {
  if (namesAsUtf8(w->hwnd)) {
    // A name (a directory shown): one line from the left, no mnemonic, cut at its end.
    p.names(r.row, r.column, std::string_view(w->text).substr(0, w->text.find('\n')), role,
            r.columns);
    return;
  }
  const bool mnemonics = (w->style & SS_LITERAL) == 0;
  std::vector<std::string> lines =
      r.rows > 1 ? breakLines(w->text, r.columns, mnemonics)
                 : std::vector<std::string>{w->text.substr(0, w->text.find('\n'))};
  if (static_cast<int>(lines.size()) > r.rows) {
    lines.resize(static_cast<std::size_t>(r.rows));
  }
  const int count = static_cast<int>(lines.size());
  int top = r.row;
  if ((w->style & DT_VCENTER) != 0) {
    top += (r.rows - count) / 2;
  } else if ((w->style & DT_BOTTOM) != 0) {
    top += r.rows - count;
  }
  const term::Role mark = role == term::Role::Disabled ? role : term::Role::Mnemonic;
  for (int i = 0; i < count; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    const int width = std::min(markedTextWidth(line, mnemonics), r.columns);
    int column = r.column;
    if ((w->style & DT_CENTER) != 0) {
      column += (r.columns - width) / 2;
    } else if ((w->style & DT_RIGHT) != 0) {
      column += r.columns - width;
    }
    p.markedText(top + i, column, line, role, mark, width, mnemonics);
  }
}

void onPaint(HWND hwnd, Painter& p) {
  const Window* w = findWindow(hwnd);
  if (w == nullptr) {
    return;
  }
  const CellRect r = screenRect(hwnd);
  term::Role role = term::Role::Window;
  if (!isEnabled(hwnd)) {
    role = term::Role::Disabled;
  } else if ((w->style & SS_ERRORMARK) != 0) {
    role = term::Role::Error;
  }
  if ((w->style & SS_GROUPBOX) != 0) {
    paintGroupBox(w, r, p, role);
  } else {
    paintText(w, r, p, role);
  }
}

// A group box stretches over the rows and columns it frames; a label's marked letter answers
// Alt+letter unless it shows "~" as it stands, and its rows are as the default rule has them.
MRESULT onQueryNeeds(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  const Window* w = findWindow(hwnd);
  if (w == nullptr) {
    return MRFROMLONG(0);
  }
  if ((w->style & SS_GROUPBOX) != 0) {
    return MRFROMLONG(NEEDS_STRETCH | NEEDS_ROWS);
  }
  const ULONG rows = LONGFROMMR(WinDefWindowProc(hwnd, PM_QUERYNEEDS, mp1, mp2));
  return MRFROMLONG(((w->style & SS_LITERAL) != 0 ? 0 : NEEDS_MNEMONIC) | rows);
}

}  // namespace

MRESULT staticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_PAINT:
      if (Painter* p = windowPainterOf(mp1, mp2); p != nullptr) {
        onPaint(hwnd, *p);
      }
      return nullptr;
    case WM_QUERYDLGCODE:
      return MRFROMLONG(DLGC_STATIC);
    case PM_QUERYNEEDS:
      return onQueryNeeds(hwnd, mp1, mp2);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace pm::detail
