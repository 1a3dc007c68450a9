// The input focus and the enabled and visible state of windows.
#include "platform/pm/invalidation.h"
#include "platform/pm/messages.h"
#include "platform/pm/window.h"

namespace pm::detail {

bool hasFocus(HWND hwnd) {
  const System& s = sys();
  if (hwnd == 0 || s.focus != hwnd) {
    return false;
  }
  if (s.modal.empty()) {
    return true;
  }
  return isWithin(hwnd, s.modal.back()->window);
}

bool isEnabled(HWND hwnd) {
  for (Window* w = findWindow(hwnd); w != nullptr; w = findWindow(w->parent)) {
    if ((w->style & WS_DISABLED) != 0) {
      return false;
    }
  }
  return findWindow(hwnd) != nullptr;
}

bool isShown(HWND hwnd) {
  for (const Window* w = findWindow(hwnd); w != nullptr; w = findWindow(w->parent)) {
    if ((w->style & WS_VISIBLE) == 0) {
      return false;
    }
  }
  return findWindow(hwnd) != nullptr;
}

bool canTakeFocus(HWND hwnd) {
  const Window* w = findWindow(hwnd);
  if (w == nullptr) {
    return false;
  }
  for (; w != nullptr && w->parent != HWND_DESKTOP; w = findWindow(w->parent)) {
    if ((w->style & WS_VISIBLE) == 0) {
      return false;
    }
  }
  return isEnabled(hwnd) && (dialogCode(hwnd) & DLGC_STATIC) == 0;
}

}  // namespace pm::detail

using pm::detail::findWindow;
using pm::detail::sys;

BOOL WinSetFocus(HWND, HWND hwnd) {
  pm::detail::System& s = sys();
  if (hwnd == HWND_DESKTOP) {
    hwnd = 0;
  }
  if (hwnd != 0 && findWindow(hwnd) == nullptr) {
    return FALSE;
  }
  const HWND old = s.focus;
  if (old == hwnd) {
    return TRUE;
  }
  s.focus = hwnd;
  pm::detail::invalidateScreen();
  if (findWindow(old) != nullptr) {
    WinSendMsg(old, WM_FOCUSCHANGE, MPFROMHWND(hwnd), MPFROM2SHORT(FALSE, 0));
  }
  // The window losing the focus may have moved it on; the newer choice stands.
  if (s.focus == hwnd && findWindow(hwnd) != nullptr) {
    WinSendMsg(hwnd, WM_FOCUSCHANGE, MPFROMHWND(old), MPFROM2SHORT(TRUE, 0));
  }
  return TRUE;
}

HWND WinQueryFocus(HWND) { return sys().focus; }

BOOL WinEnableWindow(HWND hwnd, BOOL enable) {
  pm::detail::Window* w = findWindow(hwnd);
  if (w == nullptr) {
    return FALSE;
  }
  const ULONG before = w->style;
  if (enable != FALSE) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
  }
  if (before != w->style) {
    pm::detail::invalidateScreen();
    WinSendMsg(hwnd, WM_ENABLE, MPFROMSHORT(enable != FALSE ? TRUE : FALSE), MPVOID);
  }
  return TRUE;
}

BOOL WinIsWindowEnabled(HWND hwnd) { return pm::detail::isEnabled(hwnd) ? TRUE : FALSE; }
