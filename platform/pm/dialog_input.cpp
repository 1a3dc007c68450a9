// Input for the innermost modal window: the dialog manager's keyboard rules (tab order,
// groups, mnemonics, Enter, Esc, close keys), mouse clicks and the wheel, pasted text, resizes.
#include <string>

#include "platform/dos/ascii_case.h"
#include "platform/pm/dialog_manager.h"
#include "platform/pm/messages.h"
#include "platform/pm/paint.h"
#include "platform/pm/screen.h"
#include "platform/term/codepage.h"
#include "platform/term/utf8.h"

namespace pm::detail {
namespace {

HWND activeWindow() {
  const System& s = sys();
  return s.modal.empty() ? 0 : s.modal.back()->window;
}

bool isButton(ULONG code) {
  return (code & (DLGC_BUTTON | DLGC_PUSHBUTTON | DLGC_CHECKBOX | DLGC_RADIOBUTTON)) != 0;
}

// The direct child of `dialog` that holds `hwnd` (a control inside a control counts as the
// outer one), or 0.
HWND controlOf(HWND dialog, HWND hwnd) {
  for (const Window* w = findWindow(hwnd); w != nullptr; w = findWindow(w->parent)) {
    if (w->parent == dialog) {
      return w->hwnd;
    }
  }
  return 0;
}

const std::vector<HWND>& controlsOf(HWND dialog) {
  static const std::vector<HWND> none;
  const Window* d = findWindow(dialog);
  return d != nullptr ? d->children : none;
}

// The bounds [first, end) of the group that holds controls[at]: from its WS_GROUP control up
// to the next one.
void groupBounds(const std::vector<HWND>& controls, std::size_t at, std::size_t& first,
                 std::size_t& end) {
  first = at;
  while (first > 0 && (styleOf(controls[first]) & WS_GROUP) == 0) {
    --first;
  }
  end = at + 1;
  while (end < controls.size() && (styleOf(controls[end]) & WS_GROUP) == 0) {
    ++end;
  }
}

// Tab and BackTab: the next (previous) control with WS_TABSTOP that can take the focus,
// counted from the focused control itself in template order and wrapping around. A radio
// group is one stop: from any of its buttons the search passes over the group's other
// buttons, so it is left in either direction, and it is entered at its WS_TABSTOP button.
// Without a focused control the search starts before the first control (Tab) or after the
// last one (BackTab).
void moveTab(HWND dialog, bool forward) {
  const HWND current = controlOf(dialog, sys().focus);
  const std::vector<HWND>& controls = controlsOf(dialog);
  const std::size_t n = controls.size();
  if (n == 0) {
    return;
  }
  std::size_t at = n;
  for (std::size_t k = 0; k < n; ++k) {
    if (controls[k] == current) {
      at = k;
    }
  }
  std::size_t skipFirst = 0;
  std::size_t skipEnd = 0;
  if (at != n && (dialogCode(current) & DLGC_RADIOBUTTON) != 0) {
    groupBounds(controls, at, skipFirst, skipEnd);
  }
  // Visit every other control once, nearest first; with no focused control, all of them
  // from the first (Tab) or the last (BackTab).
  const std::size_t count = at == n ? n : n - 1;
  for (std::size_t step = 1; step <= count; ++step) {
    std::size_t k = 0;
    if (at == n) {
      k = forward ? step - 1 : n - step;
    } else {
      k = forward ? (at + step) % n : (at + n - step) % n;
    }
    const HWND c = controls[k];
    const bool sameRadioGroup =
        k >= skipFirst && k < skipEnd && (dialogCode(c) & DLGC_RADIOBUTTON) != 0;
    if (!sameRadioGroup && (styleOf(c) & WS_TABSTOP) != 0 && canTakeFocus(c)) {
      WinSetFocus(HWND_DESKTOP, c);
      return;
    }
  }
}

// Arrow keys inside a group of buttons: from one WS_GROUP control up to the next, wrapping.
bool moveInGroup(HWND dialog, bool forward) {
  const HWND current = controlOf(dialog, sys().focus);
  const std::vector<HWND>& controls = controlsOf(dialog);
  std::size_t at = controls.size();
  for (std::size_t k = 0; k < controls.size(); ++k) {
    if (controls[k] == current) {
      at = k;
    }
  }
  if (at == controls.size()) {
    return false;
  }
  std::size_t first = 0;
  std::size_t end = 0;
  groupBounds(controls, at, first, end);
  const std::size_t n = end - first;
  for (std::size_t step = 1; step < n; ++step) {
    const std::size_t k =
        forward ? first + (at - first + step) % n : first + (at - first + n - step) % n;
    const HWND c = controls[k];
    if (canTakeFocus(c)) {
      WinSetFocus(HWND_DESKTOP, c);
      WinSendMsg(c, PM_CURSORSELECT, MPVOID, MPVOID);
      return true;
    }
  }
  return true;
}

// The letter a character stands for as a mnemonic, whichever keyboard layout typed it: the
// Latin letter on its key, folded by the ASCII letter-case rule (ascii_case.h), never by the
// locale's, so that a mnemonic answers the same in every locale. Any other character is only
// itself.
char32_t mnemonicLetter(char32_t ch) {
  ch = term::latinKeyEquivalent(ch);
  return ch < 0x80 ? static_cast<char32_t>(lowerAscii(static_cast<char>(ch))) : ch;
}

}  // namespace

bool pressMnemonic(HWND dialog, char32_t typed) {
  const term::Codepage& cp = term::Codepage::active();
  const char32_t wanted = mnemonicLetter(typed);
  const std::vector<HWND> controls = controlsOf(dialog);
  for (std::size_t k = 0; k < controls.size(); ++k) {
    const HWND c = controls[k];
    if (!isShown(c) || !isEnabled(c)) {
      continue;
    }
    // Only labels and buttons carry mnemonics; a field's text is what the operator typed.
    const ULONG code = dialogCode(c);
    if (!isButton(code) && ((code & DLGC_STATIC) == 0 || (styleOf(c) & SS_LITERAL) != 0)) {
      continue;
    }
    const unsigned char mark = mnemonicOf(windowText(c));
    if (mark == 0 || mnemonicLetter(cp.toUnicode(mark)) != wanted) {
      continue;
    }
    if ((code & DLGC_STATIC) != 0) {
      for (std::size_t j = k + 1; j < controls.size(); ++j) {
        if (canTakeFocus(controls[j])) {
          WinSetFocus(HWND_DESKTOP, controls[j]);
          return true;
        }
      }
      return true;
    }
    // The focus moves first, then the button is pressed.
    WinSetFocus(HWND_DESKTOP, c);
    if (isButton(code) && findWindow(c) != nullptr) {
      WinSendMsg(c, BM_CLICK, MPVOID, MPVOID);
    }
    return true;
  }
  return false;
}

namespace {

HWND defaultPushButton(HWND dialog) {
  for (HWND c : controlsOf(dialog)) {
    if (canTakeFocus(c) && (dialogCode(c) & DLGC_DEFAULT) != 0) {
      return c;
    }
  }
  return 0;
}

void closePopup() {
  if (sys().popup != 0) {
    WinSendMsg(sys().popup, PM_CLOSEPOPUP, MPVOID, MPVOID);
  }
}

// The close request; an open drop-down goes first.
void sendClose(HWND dialog) {
  closePopup();
  WinSendMsg(dialog, WM_CLOSE, MPVOID, MPVOID);
}

bool deliverKey(HWND target, const term::Event& event) {
  ULONG byte = NO_BYTE;
  if (event.key == term::Key::Char) {
    const int b = term::Codepage::active().fromUnicode(event.ch);
    if (b > 0) {  // byte 0 ends every text: its glyph is refused like a character without one
      byte = static_cast<ULONG>(b);
    }
  }
  return LONGFROMMR(WinSendMsg(target, WM_CHAR, MPFROMP(&event), MPFROMLONG(byte))) != 0;
}

void handleKey(HWND dialog, const term::Event& event) {
  System& s = sys();
  const bool alt = (event.mods & term::MOD_ALT) != 0;
  const HWND focus = isWithin(s.focus, dialog) ? s.focus : 0;
  const ULONG code = focus != 0 ? dialogCode(focus) : 0;

  // A drop-down that is open takes the keys first; Tab and Esc close it.
  bool offered = false;  // the focus control has seen the key already (it owns the drop-down)
  if (s.popup != 0 && isWithin(s.popup, dialog)) {
    if (event.key == term::Key::Tab || event.key == term::Key::BackTab ||
        event.key == term::Key::Escape) {
      WinSendMsg(s.popup, PM_CLOSEPOPUP, MPVOID, MPVOID);
      if (event.key == term::Key::Escape) {
        return;
      }
    } else {
      offered = s.popup == focus;
      if (deliverKey(s.popup, event)) {
        return;
      }
    }
  }

  // Before the control.
  switch (event.key) {
    case term::Key::Tab:
    case term::Key::BackTab:
      if ((code & DLGC_WANTTAB) == 0) {
        const bool back = event.key == term::Key::BackTab || (event.mods & term::MOD_SHIFT) != 0;
        moveTab(dialog, !back);
        return;
      }
      break;
    case term::Key::F4:
      if (alt) {
        sendClose(dialog);
        return;
      }
      break;
    case term::Key::F3:
      sendClose(dialog);
      return;
    case term::Key::Escape:
      WinSendMsg(dialog, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      return;
    case term::Key::Char:
      if (alt) {
        closePopup();
        pressMnemonic(dialog, event.ch);
        return;
      }
      break;
    default:
      break;
  }
  if (alt && event.key != term::Key::Down && event.key != term::Key::Up) {
    return;
  }

  if (focus != 0 && !offered && deliverKey(focus, event)) {
    return;
  }

  // After the control declined.
  switch (event.key) {
    case term::Key::Up:
    case term::Key::Left:
    case term::Key::Down:
    case term::Key::Right:
      if (focus != 0 && isButton(code) && (code & DLGC_WANTARROWS) == 0) {
        moveInGroup(dialog, event.key == term::Key::Down || event.key == term::Key::Right);
      }
      return;
    case term::Key::Enter: {
      const HWND button = defaultPushButton(dialog);
      if (button != 0) {
        WinSendMsg(button, BM_CLICK, MPVOID, MPVOID);
      }
      return;
    }
    case term::Key::Char:
      // A plain letter on a button is no mnemonic: text typed after the focus wandered onto
      // OK must never hatch. It is refused like a character a field cannot take.
      if (focus != 0 && isButton(code) && (event.mods & (term::MOD_ALT | term::MOD_CTRL)) == 0) {
        beep();
      }
      return;
    default:
      return;
  }
}

void handleMouse(HWND dialog, const term::Event& event) {
  System& s = sys();
  const bool wheel =
      event.action == term::MouseAction::WheelUp || event.action == term::MouseAction::WheelDown;
  const MPARAM where = MPFROM2SHORT(event.column, event.row);
  if (s.popup != 0 && s.popupRect.contains(event.row, event.column)) {
    if (wheel) {
      WinSendMsg(s.popup, WM_MOUSEWHEEL, where,
                 MPFROMSHORT(event.action == term::MouseAction::WheelUp ? WHEEL_UP : WHEEL_DOWN));
    } else if (event.action == term::MouseAction::Press && event.button == 1) {
      WinSendMsg(s.popup, WM_BUTTON1DOWN, where, MPVOID);
    }
    return;
  }
  if (wheel) {
    const HWND target = windowAt(dialog, event.row, event.column);
    if (target != 0 && target != dialog) {
      WinSendMsg(target, WM_MOUSEWHEEL, where,
                 MPFROMSHORT(event.action == term::MouseAction::WheelUp ? WHEEL_UP : WHEEL_DOWN));
    }
    return;
  }
  if (event.action != term::MouseAction::Press || event.button != 1) {
    return;
  }
  if (s.popup != 0) {
    WinSendMsg(s.popup, PM_CLOSEPOPUP, MPVOID, MPVOID);
  }
  if (closeMarkRect(dialog).contains(event.row, event.column)) {
    sendClose(dialog);
    return;
  }
  const HWND target = windowAt(dialog, event.row, event.column);
  if (target == 0 || target == dialog || !isEnabled(target)) {
    return;
  }
  const HWND control = controlOf(dialog, target);
  const ULONG code = dialogCode(control);
  if ((code & DLGC_STATIC) != 0) {
    return;
  }
  if ((styleOf(control) & BS_NOPOINTERFOCUS) == 0 || !isButton(code)) {
    WinSetFocus(HWND_DESKTOP, control);
  }
  WinSendMsg(target, WM_BUTTON1DOWN, where, MPVOID);
}

// Pasted text for a field of names, as UTF-8, into `bytes`: every character a name takes
// when typed. A control other than a line end or tab, byte 0, and what the terminal could not
// read (U+FFFD) are dropped. Returns whether anything was dropped.
bool pastedName(std::u32string_view paste, std::string& bytes) {
  bool dropped = false;
  bytes.reserve(paste.size());
  for (char32_t ch : paste) {
    if (ch == U'\n' || ch == U'\t') {
      bytes += static_cast<char>(ch);
    } else if (ch == 0 || term::isControl(ch) || ch == term::REPLACEMENT_CHARACTER) {
      dropped = true;
    } else {
      term::appendUtf8(bytes, ch);
    }
  }
  return dropped;
}

// Pasted text for a field of code-page text, into `bytes`: every character the code page
// holds. One it has no byte for, and byte 0 (which would end the text), are dropped.
// Returns whether anything was dropped.
bool pastedCodepageText(std::u32string_view paste, std::string& bytes) {
  const term::Codepage& cp = term::Codepage::active();
  bool dropped = false;
  bytes.reserve(paste.size());
  for (char32_t ch : paste) {
    if (ch == U'\n' || ch == U'\t') {
      bytes += static_cast<char>(ch);
      continue;
    }
    const int b = cp.fromUnicode(ch);
    if (b <= 0) {
      dropped = true;
    } else {
      bytes += static_cast<char>(b);
    }
  }
  return dropped;
}

// A paste keeps what the focused field can take and drops the rest: a character the field's
// text cannot hold here, and beyond its limit what the field itself leaves out. The alarm
// then rings once for the paste (the input burst holds it), whatever was dropped and where.
void handlePaste(HWND dialog, const term::Event& event) {
  const HWND focus = isWithin(sys().focus, dialog) ? sys().focus : 0;
  if (focus == 0) {
    return;
  }
  std::string bytes;
  const bool dropped =
      namesAsUtf8(focus) ? pastedName(event.paste, bytes) : pastedCodepageText(event.paste, bytes);
  if (dropped) {
    WinAlarm(HWND_DESKTOP, WA_WARNING);
  }
  if (!bytes.empty() || !dropped) {
    WinSendMsg(focus, WM_PASTE, MPFROMP(bytes.data()), MPFROMLONG(bytes.size()));
  }
}

// A key that commands the dialog rather than edits or moves in it.
bool blindCommand(const term::Event& event) {
  return (event.mods & term::MOD_ALT) != 0 || event.key == term::Key::Escape ||
         (event.key >= term::Key::F1 && event.key <= term::Key::F12);
}

}  // namespace

void dispatchEvent(const term::Event& event) {
  System& s = sys();
  if (event.type == term::Event::Type::Resize) {
    desktopResized();
    return;
  }
  if (event.type == term::Event::Type::Hangup) {
    s.hungUp = true;
    return;
  }
  if (event.type == term::Event::Type::Close) {
    s.closeRequested = true;  // the modal loops take it, the innermost window first
    return;
  }
  const HWND dialog = activeWindow();
  if (dialog == 0) {
    return;
  }
  // Nothing is shown on a desktop too small for it, so nothing takes input there either: what
  // is typed meanwhile is held for the windows until they show again, except a command typed
  // blind (a mnemonic, Esc, a function key: it could confirm, drop or close), which is
  // refused with the alarm. A click names no place on the notice and goes.
  if (desktopTooSmall()) {
    if (event.type == term::Event::Type::Paste ||
        (event.type == term::Event::Type::Key && !blindCommand(event))) {
      holdInput(event);
    } else if (event.type == term::Event::Type::Key) {
      WinAlarm(HWND_DESKTOP, WA_WARNING);
    }
    return;
  }
  switch (event.type) {
    case term::Event::Type::Key:
      handleKey(dialog, event);
      break;
    case term::Event::Type::Mouse:
      handleMouse(dialog, event);
      break;
    case term::Event::Type::Paste:
      handlePaste(dialog, event);
      break;
    default:
      break;
  }
}

}  // namespace pm::detail
