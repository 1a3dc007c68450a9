// The window system's private conventions between its core (the modal loop, the layout, the
// key line) and the window classes: key delivery, private messages, notifications and styles.
#pragma once

#include <optional>
#include <string_view>

#include "platform/pm/window.h"

namespace pm::detail {

class Painter;

// Key delivery. The modal loop sends the focus window
//   WM_CHAR with mp1 = MPFROMP(const term::Event*) (a Key event) and mp2 = MPFROMLONG(the
//   code-page byte of a Key::Char, or NO_BYTE when the code page has none; NO_BYTE also for
//   every other key).
// A control answers MRFROMLONG(TRUE) when it consumed the key, FALSE to leave it to the
// dialog manager. While a drop-down is open (sys().popup), its control gets every key first,
// except Tab and BackTab (which close it with PM_CLOSEPOPUP and then move on) and Esc (which
// only closes it). Then the dialog manager acts on these keys BEFORE the focus control:
//   Tab / BackTab (unless the control's WM_QUERYDLGCODE answer has DLGC_WANTTAB),
//   Alt+letter (mnemonics: the texts of labels and buttons), Alt+F4 and F3 (WM_CLOSE to the
//   dialog), Esc (WM_COMMAND DID_CANCEL); other Alt keys are dropped, except Alt+Down and
//   Alt+Up, which go to the control (a combination box opens its list);
// and AFTER the control declined them:
//   arrows on a button (move inside the group, PM_CURSORSELECT to the button reached), Enter
//   (the BS_DEFAULT push button gets BM_CLICK), a letter without Alt or Ctrl on a button
//   (acts as Alt+letter).
// A click closes an open drop-down unless it lies inside the drop-down (popupRect), which
// then gets WM_BUTTON1DOWN; a resize closes it too.
//
// Buttons: BM_CLICK presses a button as the operator does: a push button sends
// WM_COMMAND(MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE)) to its owner, an
// automatic check box toggles, an automatic radio button checks itself and clears the other
// radio buttons of its group; each then notifies its owner (WM_CONTROL, BN_CLICKED).
//
// Focus: WinSetFocus sends WM_FOCUSCHANGE to the window losing the focus (mp1 = the window
// getting it, mp2 = MPFROM2SHORT(FALSE, 0)), then to the window getting it (mp1 = the one that
// lost it, MPFROM2SHORT(TRUE, 0)); sys().focus already names the new window for both. A
// control passes WM_FOCUSCHANGE to WinDefWindowProc, which hands it to the owner (the dialog).
//
// Texts: createWindow stores the template text in Window::text before WM_CREATE. A control
// that keeps its text elsewhere answers WM_QUERYWINDOWPARAMS / WM_SETWINDOWPARAMS itself;
// otherwise WinDefWindowProc serves them from Window::text.
constexpr ULONG NO_BYTE = 0xFFFFFFFFu;
constexpr ULONG DLGC_WANTTAB = 0x8000u;  // the control takes Tab and BackTab itself
constexpr USHORT CMDSRC_PUSHBUTTON = 1;
constexpr USHORT CMDSRC_OTHER = 3;
constexpr USHORT BN_CLICKED = 1;

// Private messages (below WM_USER, not used by the program).
// WM_PAINT:        mp1 = Painter*, mp2 = MPFROMSHORT(pass): 0 the window, 1 its drop-down.
// WM_BUTTON1DOWN:  mp1 = MPFROM2SHORT(column, row) of the click in screen cells (top row 0).
// WM_MOUSEWHEEL:   mp1 as WM_BUTTON1DOWN, mp2 = MPFROMSHORT(WHEEL_UP or WHEEL_DOWN).
// WM_PASTE:        mp1 = the text's bytes in the code page, mp2 = MPFROMLONG(length); line
//                  ends arrive as '\n' and tabs as '\t' (a single-line field turns each line
//                  end into one blank). Text with a character outside the code page is refused
//                  whole with the alarm and never sent.
// WM_SETWINDOWPARAMS: mp1 = PCSZ new text.  WM_QUERYWINDOWPARAMS: mp1 = std::string* out.
constexpr ULONG PM_CURSORSELECT = 0x0F01;  // the focus arrived by an arrow key of the group
constexpr ULONG PM_CLOSEPOPUP = 0x0F02;    // close an open drop-down without taking an item
constexpr ULONG PM_LAYOUT = 0x0F03;        // the window's cell place changed
// What a window needs from the layout and the key line, so that neither asks for its class.
// PM_QUERYNEEDS returns MRFROMLONG(a set of the NEEDS_* bits). WinDefWindowProc answers for a
// window that says nothing of its own: an entry field or MLE by its dialog code stretches, and
// a window whose template gave it two rows of units or more spans its rows. A control that
// answers passes the message on too when its height is left to that rule.
constexpr ULONG PM_QUERYNEEDS = 0x0F04;
constexpr ULONG NEEDS_STRETCH = 0x0002u;   // may become narrower than its natural width
constexpr ULONG NEEDS_ROWS = 0x0004u;      // spans the rows of its rectangle, however low
constexpr ULONG NEEDS_ONE_ROW = 0x0008u;   // shows its top row; the rest is room for a drop-down
constexpr ULONG NEEDS_MNEMONIC = 0x0010u;  // its marked letter answers Alt+letter
// The keys the focused control takes itself, in its own words, for the key line: mp1 = a
// KeyWords* (key_line.h) the control adds them to; WinDefWindowProc adds none.
constexpr ULONG PM_QUERYKEYWORDS = 0x0F05;
constexpr USHORT WHEEL_UP = 1;
constexpr USHORT WHEEL_DOWN = 2;
// A turn of the wheel scrolls a list or a text by this many rows.
constexpr int WHEEL_ROWS = 3;

// Private class style: the class's windows are frames, which hold their children inside a
// border (and a title bar when they have FCF_TITLEBAR).
constexpr ULONG CS_FRAME = 0x00000020u;

inline bool isFrame(const Window* w) { return w != nullptr && (w->classStyle & CS_FRAME) != 0; }

// The window's PM_QUERYNEEDS answer.
inline ULONG needsOf(HWND hwnd) {
  return LONGFROMMR(WinSendMsg(hwnd, PM_QUERYNEEDS, MPVOID, MPVOID));
}

// WM_CONTROL notifications of the list (mp1 = MPFROM2SHORT(id, code), mp2 = the list).
constexpr USHORT LN_SELECT = 1;  // the cursor moved
constexpr USHORT LN_ENTER = 2;   // Enter or a double choice
constexpr USHORT LN_TOGGLE = 3;  // Space changed a mark

// Private list messages.
constexpr ULONG LM_QUERYCURSOR = 0x0F10;  // returns the cursor row or LIT_NONE
constexpr ULONG LM_SETCURSOR = 0x0F11;    // mp1 = index
constexpr ULONG LM_QUERYMARKED = 0x0F12;  // mp1 = index; returns 1 when marked
constexpr ULONG LM_SETMULTI = 0x0F13;     // mp1 = TRUE: Space marks rows

// Private list style: the list draws a frame on its edge and its rows inside, so that its
// extent shows without colour.
constexpr ULONG LS_FRAMED = 0x0001u;

// Private static styles.
constexpr ULONG SS_LITERAL = 0x4000u;    // "~" is shown as it stands
constexpr ULONG SS_ERRORMARK = 0x8000u;  // drawn in the error role (message box marker)

// The key event a WM_CHAR carries in mp1, or nullptr when it carries none.
inline const term::Event* keyOf(MPARAM mp1) {
  const auto* event = static_cast<const term::Event*>(PVOIDFROMMP(mp1));
  return event != nullptr && event->type == term::Event::Type::Key ? event : nullptr;
}

// The text a WM_PASTE carries, or nothing when it carries none.
inline std::optional<std::string_view> pastedBytesOf(MPARAM mp1, MPARAM mp2) {
  const auto* bytes = static_cast<const char*>(PVOIDFROMMP(mp1));
  if (bytes == nullptr) {
    return std::nullopt;
  }
  return std::string_view(bytes, LONGFROMMP(mp2));
}

// The painter a WM_PAINT carries (nullptr when none), and which pass it is.
inline Painter* painterOf(MPARAM mp1) { return static_cast<Painter*>(PVOIDFROMMP(mp1)); }
inline bool isWindowPass(MPARAM mp2) { return SHORT1FROMMP(mp2) == 0; }
inline bool isDropDownPass(MPARAM mp2) { return SHORT1FROMMP(mp2) == 1; }
// The painter of a WM_PAINT for the window itself, or nullptr for the drop-down's pass (which
// only a window with a drop-down answers) or when it carries none.
inline Painter* windowPainterOf(MPARAM mp1, MPARAM mp2) {
  return isWindowPass(mp2) ? painterOf(mp1) : nullptr;
}

// The click position of WM_BUTTON1DOWN / WM_MOUSEWHEEL.
inline int clickColumn(MPARAM mp1) { return SHORT1FROMMP(mp1); }
inline int clickRow(MPARAM mp1) { return SHORT2FROMMP(mp1); }
// The rows a WM_MOUSEWHEEL scrolls by: up is negative.
inline int wheelRows(MPARAM mp2) {
  return SHORT1FROMMP(mp2) == WHEEL_UP ? -WHEEL_ROWS : WHEEL_ROWS;
}

}  // namespace pm::detail
