// The built-in control classes and the window system's private message conventions between
// the modal loop, the layout and the controls.
#pragma once

#include "platform/pm/window.h"

namespace pm::detail {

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
constexpr USHORT WHEEL_UP = 1;
constexpr USHORT WHEEL_DOWN = 2;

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

MRESULT frameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT staticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT buttonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT entryFieldProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT comboBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT listBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT mleProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Whether the window is the focus and its dialog is the innermost modal window.
bool hasFocus(HWND hwnd);
bool isEnabled(HWND hwnd);

// The key event a WM_CHAR carries in mp1, or nullptr when it carries none.
inline const term::Event* keyOf(MPARAM mp1) {
  const auto* event = static_cast<const term::Event*>(PVOIDFROMMP(mp1));
  return event != nullptr && event->type == term::Event::Type::Key ? event : nullptr;
}

// The click position of WM_BUTTON1DOWN / WM_MOUSEWHEEL.
inline int clickColumn(MPARAM mp1) { return SHORT1FROMMP(mp1); }
inline int clickRow(MPARAM mp1) { return SHORT2FROMMP(mp1); }

}  // namespace pm::detail
