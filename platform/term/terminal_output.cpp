// The terminal display's output with its palette: the grid's damaged cells drawn through
// curses in the dialog's colours (or attributes alone), the caret, the bell and the title.
#include "platform/term/terminal_output.h"

#include <sys/ioctl.h>

#include <climits>
#include <cstdlib>
#include <cwchar>

#include "platform/term/hand_back.h"
#include "platform/term/signal_hand_back.h"
#include "platform/term/utf8.h"

namespace term {

namespace {

// How cells of one role look: their colours (a bright foreground where `bright`), and the
// attributes that tell them apart without colour.
struct Look {
  Role role;
  short fg;
  short bg;
  bool bright;
  attr_t mono;
};

// The dialog look: grey windows on a blue desktop, cyan fields and lists, controls in the
// window's grey with red marked letters, and blue for what has the focus. Without colour,
// the same distinctions by attributes alone. One row for each role, in the roles' order.
constexpr Look LOOKS[] = {
    {Role::Desktop, COLOR_WHITE, COLOR_BLUE, false, A_NORMAL},
    {Role::Window, COLOR_BLACK, COLOR_WHITE, false, A_NORMAL},
    {Role::Title, COLOR_BLACK, COLOR_WHITE, false, A_BOLD},
    {Role::TitleActive, COLOR_WHITE, COLOR_CYAN, true, A_REVERSE | A_BOLD},
    {Role::Border, COLOR_WHITE, COLOR_WHITE, true, A_NORMAL},
    {Role::Disabled, COLOR_BLACK, COLOR_WHITE, true, A_DIM},
    {Role::Field, COLOR_BLACK, COLOR_CYAN, false, A_UNDERLINE},
    {Role::FieldFocus, COLOR_WHITE, COLOR_BLUE, true, A_REVERSE},
    {Role::Selection, COLOR_WHITE, COLOR_BLACK, true, A_BOLD | A_UNDERLINE},
    {Role::Button, COLOR_BLACK, COLOR_WHITE, false, A_NORMAL},
    {Role::ButtonFocus, COLOR_WHITE, COLOR_BLUE, true, A_REVERSE},
    {Role::Mnemonic, COLOR_RED, COLOR_WHITE, false, A_BOLD | A_UNDERLINE},
    {Role::MnemonicFocus, COLOR_YELLOW, COLOR_BLUE, true, A_REVERSE | A_BOLD | A_UNDERLINE},
    {Role::List, COLOR_BLACK, COLOR_CYAN, false, A_NORMAL},
    {Role::ListCursor, COLOR_WHITE, COLOR_BLUE, true, A_REVERSE},
    {Role::ListSelected, COLOR_YELLOW, COLOR_CYAN, true, A_BOLD},
    {Role::Error, COLOR_WHITE, COLOR_RED, true, A_BOLD | A_REVERSE},
    {Role::Shadow, COLOR_WHITE, COLOR_BLACK, false, A_DIM},
    {Role::KeyLine, COLOR_BLACK, COLOR_WHITE, false, A_REVERSE},
    {Role::KeyLineKey, COLOR_RED, COLOR_WHITE, false, A_REVERSE | A_BOLD | A_UNDERLINE},
};

constexpr bool inRoleOrder() {
  int i = 0;
  for (const Look& look : LOOKS) {
    if (static_cast<int>(look.role) != i++) {
      return false;
    }
  }
  return i == static_cast<int>(Role::Count);
}
static_assert(inRoleOrder(), "one look for each role, in the roles' order");

}  // namespace

void TerminalOutput::start() {
  curs_set(0);
  caretShown_ = false;
  getmaxyx(stdscr, rows_, columns_);
}

void TerminalOutput::present(const Grid& grid, int caretRow, int caretColumn) {
  if (handBack.released != 0) {
    return;
  }
  const int rowLimit = grid.rows() < rows_ ? grid.rows() : rows_;
  const int columnLimit = grid.columns() < columns_ ? grid.columns() : columns_;
  for (int row = 0; row < rowLimit; ++row) {
    if (!grid.rowDamaged(row)) {
      continue;
    }
    const int last =
        grid.damageLast(row) < columnLimit - 1 ? grid.damageLast(row) : columnLimit - 1;
    for (int column = grid.damageFirst(row); column <= last; ++column) {
      writeGridCell(grid, row, column, columnLimit);
    }
  }
  const bool caret =
      caretRow >= 0 && caretColumn >= 0 && caretRow < rows_ && caretColumn < columns_;
  if (caret) {
    wmove(stdscr, caretRow, caretColumn);
  }
  if (caret != caretShown_) {
    curs_set(caret ? 1 : 0);
    caretShown_ = caret;
  }
  leaveok(stdscr, caret ? FALSE : TRUE);
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalOutput::bell() {
  if (handBack.released == 0) {
    beep();
  }
}

void TerminalOutput::setTitle(const std::string& utf8) {
  if (!xterm_ || handBack.released != 0) {
    return;
  }
  std::string sequence;
  if (handBack.titlePushed == 0) {
    sequence += HAND_BACK_TITLE_PUSH;  // the title the terminal had, for restoreTitle
  }
  sequence += "\033]2;";
  std::size_t count = 0;
  for (char32_t ch : fromUtf8(utf8)) {
    if (isControl(ch) || ++count > 200) {
      continue;  // nothing in a title may end or extend the sequence
    }
    if (unicode_) {
      appendUtf8(sequence, ch);
    } else {
      // The terminal reads its title in the locale's encoding.
      char bytes[MB_LEN_MAX];
      std::mbstate_t state{};
      const std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(ch), &state);
      if (n == static_cast<std::size_t>(-1)) {
        sequence.push_back('?');
      } else {
        sequence.append(bytes, n);
      }
    }
  }
  sequence += "\007";
  writeAll(fd_, sequence.data(), sequence.size());
  handBack.titlePushed = 1;
  // Kept for taking the terminal again after a stop.
  const std::size_t set = sequence.rfind("\033]2;");
  handBack.titleSize = 0;
  std::size_t size = 0;
  appendTo(handBack.title, size, sequence.c_str() + set);
  handBack.titleSize = size;
}

void TerminalOutput::restoreTitle() {
  handBack.titleSize = 0;
  if (handBack.titlePushed != 0 && handBack.released == 0) {
    writeAll(fd_, HAND_BACK_TITLE_POP, sizeof HAND_BACK_TITLE_POP - 1);
    handBack.titlePushed = 0;
  }
}

void TerminalOutput::setUpPalette() {
  const char* noColor = std::getenv("NO_COLOR");
  colour_ = (noColor == nullptr || *noColor == '\0') && has_colors() && start_color() == OK &&
            COLOR_PAIRS > static_cast<int>(Role::Count);
  for (int i = 0; i < static_cast<int>(Role::Count); ++i) {
    const Look& look = LOOKS[i];
    if (colour_) {
      short fg = look.fg;
      attr_t attr = A_NORMAL;
      if (look.bright) {
        if (COLORS >= 16) {
          fg = static_cast<short>(fg + 8);
        } else {
          attr = A_BOLD;
        }
      }
      init_pair(static_cast<short>(i + 1), fg, look.bg);
      attrs_[i] = attr;
      pairs_[i] = static_cast<short>(i + 1);
    } else {
      attrs_[i] = look.mono;
      pairs_[i] = 0;
    }
  }
}

// The character a cell may put on the terminal: one column wide, no control, and in a
// locale that is not UTF-8 one the locale can encode.
char32_t TerminalOutput::displayable(char32_t ch) const {
  if (ch >= 0x20 && ch < 0x7F) {
    return ch;
  }
  if (isControl(ch) || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
    return U'?';
  }
  const auto wide = static_cast<wchar_t>(ch);
  if (::wcwidth(wide) != 1) {
    return U'?';
  }
  if (!unicode_) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    if (std::wcrtomb(bytes, wide, &state) == static_cast<std::size_t>(-1)) {
      return U'?';
    }
  }
  return ch;
}

void TerminalOutput::writeCell(int row, int column, const Cell& cell, char32_t shown) {
  const int role = static_cast<int>(cell.role) < static_cast<int>(Role::Count)
                       ? static_cast<int>(cell.role)
                       : static_cast<int>(Role::Window);
  wchar_t text[2] = {static_cast<wchar_t>(shown), L'\0'};
  cchar_t out{};
  const attr_t attrs = cell.standIn ? attrs_[role] ^ A_REVERSE : attrs_[role];
  setcchar(&out, text, attrs, pairs_[role], nullptr);
  mvwadd_wch(stdscr, row, column, &out);
}

// A wide character takes its cell and the tail right of it in one write, and only where the
// terminal agrees that it is two columns wide; otherwise each of the two cells shows "?".
bool TerminalOutput::wideShown(const Grid& grid, int row, int column, int columnLimit) const {
  return unicode_ && column + 1 < columnLimit && grid.wideAt(row, column) &&
         ::wcwidth(static_cast<wchar_t>(grid.at(row, column).ch)) == 2;
}

void TerminalOutput::writeGridCell(const Grid& grid, int row, int column, int columnLimit) {
  const Cell& cell = grid.at(row, column);
  if (cell.ch == WIDE_TAIL) {
    if (column > 0 && wideShown(grid, row, column - 1, columnLimit)) {
      writeGridCell(grid, row, column - 1, columnLimit);  // the character covers this cell
    } else {
      writeCell(row, column, cell, column > 0 && grid.wideAt(row, column - 1) ? U'?' : U' ');
    }
    return;
  }
  if (cellWidth(cell.ch) == 2) {
    writeCell(row, column, cell, wideShown(grid, row, column, columnLimit) ? cell.ch : U'?');
    return;
  }
  writeCell(row, column, cell, displayable(cell.ch));
}

// The terminal taken again after a stop shows the caret (and nothing of the picture, which
// takeSize tells curses): where the caret is hidden, curses hides it again.
void TerminalOutput::hideCaretAgain() {
  if (!caretShown_) {
    curs_set(1);
    curs_set(0);
  }
}

// The terminal's size after a window change. Whatever it is, also the size known before (a
// resize away and back, or a burst whose signals came together), the terminal may have
// dropped or moved its contents meanwhile: the next update writes the whole screen. False
// when no usable size can be read.
bool TerminalOutput::takeSize() {
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return false;
  }
  if (size.ws_row != rows_ || size.ws_col != columns_) {
    resize_term(size.ws_row, size.ws_col);
    getmaxyx(stdscr, rows_, columns_);
  }
  clearok(curscr, TRUE);
  return true;
}

}  // namespace term
