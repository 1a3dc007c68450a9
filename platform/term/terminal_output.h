// The terminal display's output with its palette, drawn through curses on the screen that
// the display set up. Only the driver's own files include it: it includes curses.
#pragma once

#include <curses.h>

#include <string>

#include "platform/term/display.h"
#include "platform/term/terminal_input.h"

namespace term {

class TerminalOutput final : public InputScreen {
 public:
  // Writes the title to `fd` where the terminal keeps a stack of titles (`xterm`);
  // `unicode`: the locale is UTF-8, else only what the locale can encode is written.
  TerminalOutput(int fd, bool unicode, bool xterm) : fd_(fd), unicode_(unicode), xterm_(xterm) {}

  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // The caret hidden and the size read, as the screen starts.
  void start();
  // The dialog look's colour pairs, or its attributes where there is no colour (or NO_COLOR
  // is set).
  void setUpPalette();

  // Display::present, Display::bell, Display::setTitle and Display::restoreTitle.
  void present(const Grid& grid, int caretRow, int caretColumn);
  void bell();
  void setTitle(const std::string& utf8);
  void restoreTitle();

  void hideCaretAgain() override;
  bool takeSize() override;
  int screenRows() const override { return rows_; }
  int screenColumns() const override { return columns_; }

 private:
  char32_t displayable(char32_t ch) const;
  void writeCell(int row, int column, const Cell& cell, char32_t shown);
  bool wideShown(const Grid& grid, int row, int column, int columnLimit) const;
  void writeGridCell(const Grid& grid, int row, int column, int columnLimit);

  int fd_;
  bool unicode_;
  bool xterm_;
  bool colour_ = false;
  bool caretShown_ = false;
  int rows_ = 0;
  int columns_ = 0;
  attr_t attrs_[static_cast<int>(Role::Count)] = {};
  short pairs_[static_cast<int>(Role::Count)] = {};
};

}  // namespace term
