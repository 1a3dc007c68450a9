// The seam between the window system and a terminal: a grid of cells to present, a caret,
// and a source of input events. The ncurses display and the scripted display implement it;
// nothing above this seam knows about curses, escape sequences or descriptors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/term/line_ends.h"

namespace term {

// How a cell is drawn; the display maps roles to colours or, under NO_COLOR or a
// monochrome terminal, to bold/reverse/underline.
enum class Role : std::uint8_t {
  Desktop,
  Window,       // dialog background and labels
  Title,        // title bar of an inactive window
  TitleActive,  // title bar of the window with the focus
  Border,
  Disabled,    // dimmed text of a disabled control
  Field,       // entry field, combo entry, MLE
  FieldFocus,  // the same with the focus
  Selection,   // selected text
  Button,
  ButtonFocus,
  Mnemonic,       // the marked letter of a control text
  MnemonicFocus,  // the same on the bar of the focused button
  List,
  ListCursor,    // the highlighted row of a list
  ListSelected,  // a selected row of a multiple-selection list
  Error,         // the error/warning/query marker of a message box
  Shadow,
  KeyLine,     // the key line at the bottom of the terminal
  KeyLineKey,  // a key named on it (its mnemonic letters marked as on the buttons)
  Count
};

// The cell right of a wide character holds this in place of a character of its own.
inline constexpr char32_t WIDE_TAIL = 0x110000;

struct Cell {
  char32_t ch = U' ';  // a Unicode code point; text bytes are mapped through the code page
  Role role = Role::Desktop;
  // A byte of a name that is no part of a character: its code-page glyph, shown in reverse so
  // that it cannot be taken for the character itself.
  bool standIn = false;
  // Always 0: a cell has no padding, so that it is copied and compared as one word.
  std::uint16_t spare = 0;
  bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == sizeof(std::uint64_t), "a cell is one word without padding");

// Cells in rows, with the damaged column range of each row, so that a display writes out
// only what changed.
class Grid {
 public:
  Grid() = default;
  Grid(int columns, int rows) { resize(columns, rows); }
  void resize(int columns, int rows);
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // Out-of-range positions are ignored.
  void put(int row, int column, char32_t ch, Role role, bool standIn = false);
  // True when the cell holds a wide character with its tail right of it.
  bool wideAt(int row, int column) const;
  const Cell& at(int row, int column) const;
  void fill(Role role);
  // Sets the cells of a rectangle (rows from `row`, columns from `column`, kept inside the
  // grid) to `ch` in `role`; only the cells that change are damaged.
  void fill(int row, int column, int rows, int columns, char32_t ch, Role role);
  // Takes over the cells of a rectangle from `other`, a grid of the same size (nothing when
  // the sizes differ); only the cells that differ are damaged.
  void take(const Grid& other, int row, int column, int rows, int columns);
  // Damage: [first, last] columns of a row changed since the last clearDamage; first > last
  // when the row is clean.
  bool rowDamaged(int row) const;
  int damageFirst(int row) const;
  int damageLast(int row) const;
  void damageAll();
  void clearDamage();
  // A grid only painted into and read from (a picture composed before it is compared with
  // what the display shows): from now on its cells are written without comparing them, and
  // its damage means nothing.
  void keepNoDamage() { tracked_ = false; }
  // Rows as UTF-8, trailing blanks removed, joined with '\n'; a wide character is written
  // once (a tail without its character reads as a blank).
  std::string text() const;

 private:
  // Sets each row of the rectangle, kept inside the grid, to the cells source(index of the
  // row's first cell) gives, and damages the span of those that change; the one walk behind
  // both rectangle operations.
  struct RowSource;
  template <typename Source>
  void setRect(int row, int column, int rows, int columns, Source source);

  int columns_ = 0;
  int rows_ = 0;
  bool tracked_ = true;  // damage is kept
  std::vector<Cell> cells_;
  std::vector<int> first_;
  std::vector<int> last_;
};

enum class Key : std::uint8_t {
  None,
  Char,  // a printable character in `ch`
  Enter,
  Tab,
  BackTab,
  Backspace,
  Escape,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

enum Modifier : std::uint8_t { MOD_NONE = 0, MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4 };

enum class MouseAction : std::uint8_t { Press, Release, WheelUp, WheelDown };

struct Event {
  // Close: the operator asked from outside the window for the program to close (an interrupt
  // or a hang-up signal while a window was up).
  enum class Type : std::uint8_t { None, Key, Paste, Mouse, Resize, Hangup, Close };
  Type type = Type::None;
  Key key = Key::None;
  std::uint8_t mods = MOD_NONE;
  char32_t ch = 0;       // Key::Char: the Unicode character typed
  std::u32string paste;  // Paste: the pasted text, line ends as '\n' (pastedText)
  int row = 0;           // Mouse: 0-based cell, top row 0
  int column = 0;
  int button = 0;  // Mouse: 1 left, 2 middle, 3 right
  MouseAction action = MouseAction::Press;
};

class Display {
 public:
  virtual ~Display() = default;
  virtual int columns() const = 0;
  virtual int rows() const = 0;
  // Writes the damaged cells of the grid out and places the caret (row/column < 0: hidden).
  virtual void present(const Grid& grid, int caretRow, int caretColumn) = 0;
  // Waits for the next input event. A Resize event comes after every change of the terminal's
  // size (also one back to the size before) and after the process was continued from a stop:
  // the terminal's contents are gone then, and the whole grid must be presented again.
  // Returns false when no input can ever come again (terminal gone, script exhausted).
  virtual bool nextEvent(Event& event) = 0;
  // Whether nextEvent has an event to give at once, without waiting: input that arrived
  // together with what was taken (typed faster than it is handled, or sent by a program).
  // Such input is handled before the screen is presented again.
  virtual bool inputPending() = 0;
  virtual void bell() = 0;
  virtual void setTitle(const std::string& utf8) = 0;
  virtual void restoreTitle() = 0;
  // Whether the terminal's locale is UTF-8. The one fact two rules follow from: lines and
  // marks are drawn with Unicode characters (else ASCII), and names (the file system's bytes)
  // are shown and typed as UTF-8 (else as code-page text).
  virtual bool utf8Locale() const = 0;
  // Gives the terminal back (screen, modes, title, pending input dropped); further calls do
  // nothing.
  virtual void release() = 0;
  // Whether a window of the program is up. While one is, an interrupt (unless the process is
  // waiting on its parent) and a hang-up come as Close events instead of ending the process;
  // from the first window on, a hang-up never ends it.
  virtual void setWindowsUp(bool up) { (void)up; }
  // While the process waits on its parent, what the terminal sends is read into the display's
  // own queue (nextEvent hands it on later, in order), so that nothing typed waits in the
  // terminal where the next program on it would take it. The descriptor to watch for it
  // (-1: none); takeWaitingInput reads what is there without waiting, and answers false once
  // it takes no more during this wait (the terminal ended, or the bound of what it holds).
  virtual int waitInputDescriptor() const { return -1; }
  virtual bool takeWaitingInput() { return false; }
  // Whether the confirmed requests are being handed to the parent. Meanwhile the first
  // interrupt is only noted (interruptNoted) and the delivery goes on; a second one ends the
  // process as an interrupt does outside a window.
  virtual void setDelivering(bool delivering) { (void)delivering; }
  virtual bool interruptNoted() const { return false; }
};

}  // namespace term
