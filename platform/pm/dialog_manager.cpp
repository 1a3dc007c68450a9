// The dialog manager: dialogs from templates, the modal loop, dismissal, the default dialog
// procedure and the dialog item calls.
#include "platform/pm/dialog_manager.h"

#include <algorithm>
#include <cstring>

#include "platform/pm/invalidation.h"
#include "platform/pm/messages.h"
#include "platform/pm/screen.h"

namespace pm::detail {

namespace {

const DLGTEMPLATE* moduleDialog(ULONG id) {
  for (const DLGTEMPLATE* d : sys().moduleDialogs) {
    if (d != nullptr && d->id == id) {
      return d;
    }
  }
  return nullptr;
}

// A close asked for from outside the windows (an interrupt or a hang-up): the window of this
// modal loop gets WM_CLOSE, an open drop-down closing first, and gives its cancel answer; the
// request stays for the loops outside it. A window that stays up after WM_CLOSE has spent the
// request. True when WM_CLOSE was sent.
bool takeCloseRequest(ModalRun& run, bool& closeSent) {
  System& s = sys();
  if (!s.closeRequested || closeSent) {
    return false;
  }
  closeSent = true;
  if (s.popup != 0) {
    WinSendMsg(s.popup, PM_CLOSEPOPUP, MPVOID, MPVOID);
  }
  WinSendMsg(run.window, WM_CLOSE, MPVOID, MPVOID);
  if (!run.dismissed && findWindow(run.window) != nullptr) {
    s.closeRequested = false;
  }
  return true;
}

// Whether a window of the program is up, for the display: interrupts and hang-ups are close
// requests while one is.
void windowsUp(bool up) {
  if (sys().display != nullptr) {
    sys().display->setWindowsUp(up);
  }
}

}  // namespace

HWND firstTabStop(HWND dialog) {
  const Window* d = findWindow(dialog);
  if (d == nullptr) {
    return 0;
  }
  for (HWND child : d->children) {
    const Window* c = findWindow(child);
    if (c != nullptr && (c->style & WS_TABSTOP) != 0 && canTakeFocus(child)) {
      return child;
    }
  }
  return 0;
}

HWND createDialog(HWND parent, HWND owner, const DLGTEMPLATE& dialog, PFNWP proc,
                  PVOID createParams) {
  if (dialog.items == nullptr || dialog.itemCount == 0 ||
      std::strcmp(dialog.items[0].className != nullptr ? dialog.items[0].className : "",
                  WC_FRAME) != 0) {
    return 0;
  }
  const DLGITEM& f = dialog.items[0];
  // The frame stays hidden until its controls exist and the dialog has started.
  const HWND frame = createWindow(parent, owner, WC_FRAME, f.text, f.style & ~WS_VISIBLE, f.x / 4,
                                  f.y / 8, f.cx / 4, f.cy / 8, f.id, f.frameFlags, proc);
  if (frame == 0) {
    return 0;
  }
  Window* fw = findWindow(frame);
  fw->focusBefore = sys().focus;
  fw->units = DialogUnits{true, f.x, f.y, f.cx, f.cy};
  for (ULONG i = 1; i < dialog.itemCount; ++i) {
    const DLGITEM& item = dialog.items[i];
    const HWND control =
        createWindow(frame, frame, item.className, item.text, item.style, item.x / 4, item.y / 8,
                     item.cx / 4, item.cy / 8, item.id, 0, nullptr);
    if (control == 0) {
      WinDestroyWindow(frame);
      return 0;
    }
    findWindow(control)->units = DialogUnits{true, item.x, item.y, item.cx, item.cy};
  }
  layoutDialog(frame);
  Window* w = findWindow(frame);
  if (w == nullptr) {
    return 0;
  }
  setPlace(*w, std::clamp<LONG>(w->x, 0, std::max(0, desktopColumns() - static_cast<int>(w->cx))),
           std::clamp<LONG>(w->y, 0, std::max(0, desktopRows() - static_cast<int>(w->cy))), w->cx,
           w->cy);
  const HWND first = w->children.empty() ? 0 : w->children.front();
  const bool focusSet =
      LONGFROMMR(WinSendMsg(frame, WM_INITDLG, MPFROMHWND(first), createParams)) != 0;
  if (findWindow(frame) == nullptr) {
    return 0;
  }
  if (!focusSet && !isWithin(sys().focus, frame)) {
    const HWND tab = firstTabStop(frame);
    WinSetFocus(HWND_DESKTOP, tab != 0 ? tab : frame);
  }
  if ((f.style & WS_VISIBLE) != 0) {
    findWindow(frame)->style |= WS_VISIBLE;
    invalidateScreen();
  }
  return frame;
}

BOOL dismissModal(HWND window, ULONG result) {
  Window* w = findWindow(window);
  if (w == nullptr) {
    return FALSE;
  }
  w->dismissed = true;
  w->dismissResult = result;
  for (ModalRun* run : sys().modal) {
    if (run->window == window) {
      run->dismissed = true;
      run->result = result;
      return TRUE;
    }
  }
  return FALSE;
}

ULONG runModal(HWND window, ULONG cancelResult) {
  System& s = sys();
  Window* w = findWindow(window);
  if (w == nullptr) {
    return cancelResult;
  }
  w->style |= WS_VISIBLE;  // a modal window is always shown: it alone takes input
  invalidateScreen();
  ModalRun run;
  run.window = window;
  run.dismissed = w->dismissed;
  run.result = w->dismissResult;
  const HWND focusBefore =
      w->focusBefore != 0 || isWithin(s.focus, window) ? w->focusBefore : s.focus;
  if (s.modal.empty()) {
    windowsUp(true);
  }
  s.modal.push_back(&run);
  invalidateScreen();
  if (!isWithin(s.focus, window)) {
    const HWND tab = firstTabStop(window);
    WinSetFocus(HWND_DESKTOP, tab != 0 ? tab : window);
  }
  bool closeSent = false;
  while (!run.dismissed && findWindow(window) != nullptr) {
    if (s.hungUp || s.display == nullptr) {
      // Nothing can come in any more: the window may tidy up on WM_CLOSE, then the loop ends.
      s.hungUp = true;
      if (!closeSent) {
        closeSent = true;
        WinSendMsg(window, WM_CLOSE, MPVOID, MPVOID);
        continue;
      }
      run.dismissed = true;
      run.result = cancelResult;
      break;
    }
    if (takeCloseRequest(run, closeSent)) {
      continue;
    }
    present();
    if (!takeInputBurst(run)) {
      s.hungUp = true;
      continue;
    }
  }
  if (!run.dismissed) {
    run.result = cancelResult;  // the window went away without being dismissed
  }
  std::erase(s.modal, &run);
  invalidateScreen();
  if (s.modal.empty()) {
    s.closeRequested = false;
    windowsUp(false);
  }
  if (Window* still = findWindow(window); still != nullptr) {
    still->dismissed = false;
  }
  if (focusBefore != 0 && findWindow(focusBefore) != nullptr && focusBefore != s.focus) {
    WinSetFocus(HWND_DESKTOP, focusBefore);
  }
  // The ended window leaves the screen at once: what the program does next (delivering the
  // requests to a slow parent, say) must not happen under a dialog that still looks live.
  if (!s.hungUp) {
    present();
  }
  return run.result;
}

}  // namespace pm::detail

using pm::detail::findWindow;
using pm::detail::sys;

HWND WinLoadDlg(HWND parent, HWND owner, PFNWP proc, HMODULE module, ULONG id, PVOID createParams) {
  if (module != 0 || sys().hab == 0) {
    return 0;
  }
  const DLGTEMPLATE* dialog = pm::detail::moduleDialog(id);
  if (dialog == nullptr) {
    return 0;
  }
  return pm::detail::createDialog(parent, owner, *dialog, proc, createParams);
}

ULONG WinProcessDlg(HWND dialog) {
  pm::detail::Window* w = findWindow(dialog);
  if (w == nullptr) {
    return DID_ERROR;
  }
  w->style |= WS_VISIBLE;
  pm::detail::invalidateScreen();
  return pm::detail::runModal(dialog, DID_CANCEL);
}

ULONG WinDlgBox(HWND parent, HWND owner, PFNWP proc, HMODULE module, ULONG id, PVOID createParams) {
  const HWND dialog = WinLoadDlg(parent, owner, proc, module, id, createParams);
  if (dialog == 0) {
    return DID_ERROR;
  }
  const ULONG result = WinProcessDlg(dialog);
  WinDestroyWindow(dialog);
  return result;
}

BOOL WinDismissDlg(HWND dialog, ULONG result) {
  pm::detail::Window* w = findWindow(dialog);
  if (w == nullptr) {
    return FALSE;
  }
  pm::detail::dismissModal(dialog, result);
  w->style &= ~WS_VISIBLE;
  pm::detail::invalidateScreen();
  return TRUE;
}

MRESULT WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  pm::detail::Window* w = findWindow(hwnd);
  if (w == nullptr) {
    return nullptr;
  }
  switch (msg) {
    case WM_INITDLG:
      return MRFROMLONG(FALSE);
    case WM_COMMAND:
      // OK and Cancel end a dialog whose procedure leaves them to the default.
      if (SHORT1FROMMP(mp1) == DID_OK || SHORT1FROMMP(mp1) == DID_CANCEL) {
        WinDismissDlg(hwnd, SHORT1FROMMP(mp1));
      }
      return nullptr;
    case WM_CLOSE:
      // The system menu's Close ends a dialog that leaves it to the default, as cancelled.
      WinDismissDlg(hwnd, DID_CANCEL);
      return nullptr;
    default:
      if (const PFNWP frame = pm::detail::classProc(WC_FRAME); frame != nullptr) {
        return frame(hwnd, msg, mp1, mp2);
      }
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

MRESULT WinSendDlgItemMsg(HWND dialog, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const HWND item = WinWindowFromID(dialog, id);
  return item != 0 ? WinSendMsg(item, msg, mp1, mp2) : nullptr;
}

ULONG WinQueryDlgItemText(HWND dialog, ULONG id, LONG cchBufferMax, PSZ buffer) {
  const HWND item = WinWindowFromID(dialog, id);
  if (item == 0) {
    if (buffer != nullptr && cchBufferMax > 0) {
      buffer[0] = '\0';
    }
    return 0;
  }
  return static_cast<ULONG>(WinQueryWindowText(item, cchBufferMax, buffer));
}

BOOL WinSetDlgItemText(HWND dialog, ULONG id, PCSZ text) {
  const HWND item = WinWindowFromID(dialog, id);
  return item != 0 ? WinSetWindowText(item, text) : FALSE;
}

LONG WinQueryDlgItemTextLength(HWND dialog, ULONG id) {
  const HWND item = WinWindowFromID(dialog, id);
  return item != 0 ? WinQueryWindowTextLength(item) : 0;
}
