// The dialog manager inside the window system: dialogs from templates, the modal loop that
// every modal window (dialog, message box, file dialog) runs in, and input dispatch.
#pragma once

#include "platform/pm/window.h"

namespace pm::detail {

// Creates the frame (with `proc` as its procedure when given) and the controls of `dialog` in
// template order, lays it out, and sends WM_INITDLG (mp1 = the first control, mp2 =
// `createParams`). When WM_INITDLG answers FALSE and the dialog did not place the focus
// inside itself, the first enabled WS_TABSTOP control gets it. Returns 0 when the template
// has no frame or a control cannot be created.
HWND createDialog(HWND parent, HWND owner, const DLGTEMPLATE& dialog, PFNWP proc,
                  PVOID createParams);

// Runs input until `window` is dismissed (dismissModal) and returns its result. While it
// runs, only `window` and what lies inside it take input. The focus held before is given
// back at the end. When the terminal goes away the window gets WM_CLOSE once; when that did
// not dismiss it, the loop ends with `cancelResult`, as it does when the window is destroyed
// without a dismissal. Never waits on a terminal that is gone. A Close event (an interrupt or
// hang-up from outside) sends WM_CLOSE to every modal window in turn, innermost first. While
// any modal loop runs, the display knows that a window is up (Display::setWindowsUp).
ULONG runModal(HWND window, ULONG cancelResult);
// Ends the modal loop of `window` with `result`; FALSE when `window` runs no modal loop
// (the result is then kept for a loop that starts later).
BOOL dismissModal(HWND window, ULONG result);

// Waits for the next input event and handles it with every event pending after it (see
// Display::inputPending), as one burst: until the burst is over the alarm only notes that it
// is to ring, and the screen is not presented. Stops early once `run` is dismissed or its
// window destroyed. Returns false when no input can come any more.
bool takeInputBurst(const ModalRun& run);

// Holds a key or paste typed while the desktop is too small, for takeInputBurst to hand on
// once the windows show again; past HELD_INPUT_LIMIT events it is refused with the alarm.
constexpr std::size_t HELD_INPUT_LIMIT = 4096;
void holdInput(const term::Event& event);

// Hands one input event to the innermost modal window (tests drive the loop through the
// display; this is the step it takes for each event).
void dispatchEvent(const term::Event& event);

// Alt+letter in `dialog`: the first enabled control whose text marks the letter (letter case
// and keyboard layout aside) gets the focus and is pressed, toggled or checked; a label passes
// the focus on to the next control that takes it. Returns whether a control answered.
bool pressMnemonic(HWND dialog, char32_t typed);

// The first enabled, visible WS_TABSTOP control of a dialog (0 when none).
HWND firstTabStop(HWND dialog);

}  // namespace pm::detail
