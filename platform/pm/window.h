// The window tree inside the window system: window records with their class, procedure,
// owner, place and per-window state, the handle table, and the system-wide state (display,
// focus, modal windows, switch list) that every part of the window system shares.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/pm/key_line.h"
#include "platform/pm/pm.h"
#include "platform/pm/pm_host.h"
#include "platform/term/display.h"

namespace pm::detail {

// Per-window state owned by the window record: created by a control's WM_CREATE (or by the
// dialog manager for a dialog frame) and destroyed with the window.
struct WindowState {
  virtual ~WindowState() = default;
};

// A rectangle of screen cells: top row, left column, size. Top-left origin, rows down.
struct CellRect {
  int row = 0;
  int column = 0;
  int rows = 0;
  int columns = 0;
  bool contains(int r, int c) const {
    return r >= row && r < row + rows && c >= column && c < column + columns;
  }
  bool operator==(const CellRect&) const = default;
};

// Place of a control in dialog units as its template gave it; the layout turns it into cells
// again whenever the scale changes.
struct DialogUnits {
  bool valid = false;
  LONG x = 0, y = 0, cx = 0, cy = 0;
};

struct Window {
  HWND hwnd = 0;
  std::string className;
  ULONG classStyle = 0;  // the style its class was registered with (CS_*)
  PFNWP proc = nullptr;
  HWND parent = 0;
  HWND owner = 0;
  ULONG id = 0;
  ULONG style = 0;
  ULONG frameFlags = 0;
  std::string text;
  // Place in cells, y up, from the lower left corner of where the parent holds its children
  // (a frame: its inside, within the border and below the title bar; the desktop: itself).
  // Read freely; written only through setPlace, which keeps the screen places below true.
  LONG x = 0, y = 0, cx = 0, cy = 0;
  // The window's screen rectangle and where its children lie, as worked out for the places
  // of generation `placesSeen` (0: not yet); see screenRect.
  unsigned long placesSeen = 0;
  CellRect screenPlace;
  CellRect clientPlace;
  DialogUnits units;
  PVOID user = nullptr;        // QWL_USER
  std::vector<HWND> children;  // in creation order: z-order and tab order
  std::unique_ptr<WindowState> state;
  std::map<ULONG, std::vector<unsigned char>> presParams;
  // A dialog's end: set by WinDismissDlg, read by its modal loop (even one that starts later).
  bool dismissed = false;
  ULONG dismissResult = 0;
  // The focus when a dialog was created; given back when its modal loop ends.
  HWND focusBefore = 0;
};

struct WindowClass {
  PFNWP proc = nullptr;
  ULONG style = 0;
  ULONG cbWindowData = 0;
};

struct SwitchEntry {
  HSWITCH handle = 0;
  SWCNTRL control{};
};

// One modal window being run: the dialog manager's loop ends when `dismissed` is set.
struct ModalRun {
  HWND window = 0;
  bool dismissed = false;
  ULONG result = 0;
};

// What must be painted again before the next present (invalidation.h keeps it).
struct Damage {
  bool whole = true;  // the whole screen
  CellRect rect;      // else the bounding rectangle of what changed (none: no rows)
};

// The windows found last, by handle: looking a window up is the commonest step of every
// message, and handles are handed out in turn, so that a dialog's windows rarely share a slot.
struct WindowCacheSlot {
  HWND hwnd = 0;
  Window* window = nullptr;
};
constexpr std::size_t WINDOW_CACHE_SLOTS = 64;

struct System {
  term::Display* chosenDisplay = nullptr;       // pm::useDisplay
  std::unique_ptr<term::Display> ownedDisplay;  // the terminal, when opened here
  pm::TerminalOpener terminalOpener = nullptr;  // pm::useTerminalOpener
  term::Display* display = nullptr;             // in use between WinInitialize and WinTerminate
  bool hungUp = false;                          // the terminal went away
  bool closeRequested =
      false;  // a close from outside (Close event) not yet taken by every modal window
  HAB hab = 0;
  HMQ hmq = 0;
  std::map<HWND, std::unique_ptr<Window>> windows;
  WindowCacheSlot windowCache[WINDOW_CACHE_SLOTS];  // of `windows`, emptied as one goes
  std::vector<HWND> topLevel;                       // children of the desktop, bottom first
  std::vector<std::unique_ptr<Window>> graveyard;   // destroyed, freed when no call is running
  int callDepth = 0;
  HWND nextHandle = 0x100;
  // The generation of every window's place: a window's remembered screen rectangle holds
  // while it is this one and the desktop is still the size it was then.
  unsigned long placeGeneration = 1;
  int placesColumns = -1;  // the desktop's size for that generation
  int placesRows = -1;
  std::map<std::string, WindowClass, std::less<>> classes;  // looked up by C string as it is
  HWND focus = 0;
  std::vector<ModalRun*> modal;  // innermost last
  HWND popup = 0;                // a control whose drop-down is open, drawn above everything
  CellRect popupRect;            // where the drop-down was drawn
  std::vector<SwitchEntry> switchEntries;
  HSWITCH nextSwitch = 1;
  std::vector<const DLGTEMPLATE*> moduleDialogs;
  Journal journal;
  MessageBoxResponder messageBoxResponder;
  FileDialogResponder fileDialogResponder;
  term::Grid grid;                   // what the display shows
  bool waitingForPeer = false;       // a read from the parent is taking long: the key line says so
  bool delivering = false;           // the confirmed requests are being handed to the parent
  bool deliveryInterrupted = false;  // meanwhile an interrupt came: the key line says so
  term::Grid composed;  // the screen as painted last; only invalidated cells are painted anew
  Damage damage;
  // The key line's rooms, one for each depth of painting it (each on its own, so that a room
  // stays where it is while a deeper one is added; a vector, which takes no memory before its
  // first use).
  std::vector<std::unique_ptr<KeyLineRoom>> keyLineRooms;
  std::size_t keyLineDepth = 0;
  // The caret as the display last placed it (-2: not placed since the window system started).
  int caretShownRow = -2;
  int caretShownColumn = -2;
  // Keys and pastes that came while the desktop was too small to show the windows, in the
  // order typed: handed on once they show again (input_burst.cpp). A vector, which takes no
  // memory before its first use: the system is made before the run can handle a failure.
  std::vector<term::Event> heldInput;
  int inputBurst = 0;        // input bursts being taken (nested modal windows take their own)
  bool bellPending = false;  // the alarm rang during a burst: it sounds once, when it is over
};

inline System& sys() {
  static System system;
  return system;
}

Window* findWindow(HWND hwnd);

// Sets a window's place and size (y up, in cells, inside its parent's client rectangle). A
// window's screen rectangle follows from its own place and those of every window it lies
// in, so any change of any of them makes every remembered screen rectangle stale: this, and
// forgetPlaces, are the only ways a place changes.
void setPlace(Window& w, LONG x, LONG y, LONG cx, LONG cy);
// Every remembered screen rectangle is stale (a window was made or re-parented, or the
// desktop changed).
inline void forgetPlaces() { ++sys().placeGeneration; }
// The window's style bits, or 0 when hwnd names no window.
inline ULONG styleOf(HWND hwnd) {
  const Window* w = findWindow(hwnd);
  return w != nullptr ? w->style : 0;
}
// Whether `hwnd` is `ancestor` or lies below it in the window tree.
bool isWithin(HWND hwnd, HWND ancestor);
// The top-level window (child of the desktop) that holds `hwnd`, or 0.
HWND topLevelOf(HWND hwnd);
// Whether the window holds file names (PP_FILENAMES set non-zero) and the display's locale is
// UTF-8: its text is then shown and taken as UTF-8, not through the code page.
bool namesAsUtf8(HWND hwnd);

// Creates a window of a registered class (or with `procOverride` as its procedure) and sends
// it WM_CREATE. The window's text is set before WM_CREATE, so that a control that keeps its
// own text takes it from the record there. Returns 0 for an unknown class or parent, or when
// WM_CREATE answered TRUE (refused).
HWND createWindow(HWND parent, HWND owner, PCSZ className, PCSZ text, ULONG style, LONG x, LONG y,
                  LONG cx, LONG cy, ULONG id, ULONG frameFlags, PFNWP procOverride);

// The state of the given type, or nullptr when the window has none (or another kind).
template <typename T>
T* stateOf(HWND hwnd) {
  Window* w = findWindow(hwnd);
  return w != nullptr ? dynamic_cast<T*>(w->state.get()) : nullptr;
}

// The text through the window's own procedure (WM_QUERYWINDOWPARAMS).
std::string windowText(HWND hwnd);

// The window's WM_QUERYDLGCODE answer.
ULONG dialogCode(HWND hwnd);

// The procedure registered for the class, or nullptr: a window system dialog that handles a
// few keys of one of its controls itself passes the rest on to it.
PFNWP classProc(PCSZ className);

// Whether the window is the focus and its dialog is the innermost modal window.
bool hasFocus(HWND hwnd);
bool isEnabled(HWND hwnd);
// Whether the window and every window it lies in are visible (false for no window).
bool isShown(HWND hwnd);
// Whether the focus may be put on the control: it is enabled, is no label or group box, and it
// and every window it lies in up to its dialog are visible. The dialog's own visibility does
// not count, so that a dialog can choose its first focus before it is shown.
bool canTakeFocus(HWND hwnd);

// Registers the built-in control classes (once).
void registerBuiltinClasses();

// Rings the terminal bell without an entry in the journal: a control refusing a keystroke.
// During a burst of input the bell sounds once, after the burst.
void beep();
// Rings the bell noted during a burst, once: the screen is being presented (after the burst,
// or as a modal window opened by it starts).
void ringPendingBell();

}  // namespace pm::detail
