// Window places and sizes, and presentation parameters.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/pm/invalidation.h"
#include "platform/pm/messages.h"
#include "platform/pm/screen.h"
#include "platform/pm/window.h"

using pm::detail::findWindow;

BOOL WinQueryWindowPos(HWND hwnd, PSWP swp) {
  if (swp == nullptr) {
    return FALSE;
  }
  *swp = SWP{};
  if (hwnd == HWND_DESKTOP) {
    swp->cx = pm::detail::desktopColumns();
    swp->cy = pm::detail::desktopRows();
    swp->hwnd = HWND_DESKTOP;
    return TRUE;
  }
  const pm::detail::Window* w = findWindow(hwnd);
  if (w == nullptr) {
    return FALSE;
  }
  swp->x = w->x;
  swp->y = w->y;
  swp->cx = w->cx;
  swp->cy = w->cy;
  swp->hwnd = hwnd;
  swp->fl = (w->style & WS_VISIBLE) != 0 ? SWP_SHOW : SWP_HIDE;
  return TRUE;
}

BOOL WinSetWindowPos(HWND hwnd, HWND insertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  pm::detail::Window* w = findWindow(hwnd);
  if (w == nullptr) {
    return FALSE;
  }
  // The place is stored exactly as given; drawing clips what lies off the screen.
  const bool move = (fl & SWP_MOVE) != 0;
  const bool size = (fl & SWP_SIZE) != 0;
  pm::detail::setPlace(*w, move ? x : w->x, move ? y : w->y, size ? std::max<LONG>(cx, 0) : w->cx,
                       size ? std::max<LONG>(cy, 0) : w->cy);
  const ULONG styleBefore = w->style;
  if ((fl & SWP_SHOW) != 0) {
    w->style |= WS_VISIBLE;
  }
  if ((fl & SWP_HIDE) != 0) {
    w->style &= ~WS_VISIBLE;
  }
  if (w->style != styleBefore) {
    pm::detail::invalidateScreen();
  }
  if ((fl & SWP_ZORDER) != 0 && (insertBehind == HWND_TOP || insertBehind == HWND_BOTTOM)) {
    std::vector<HWND>* siblings = nullptr;
    if (w->parent == HWND_DESKTOP) {
      siblings = &pm::detail::sys().topLevel;
    } else if (pm::detail::Window* p = findWindow(w->parent); p != nullptr) {
      siblings = &p->children;
    }
    if (siblings != nullptr) {
      std::erase(*siblings, hwnd);
      siblings->push_back(hwnd);
      pm::detail::invalidateScreen();
      if (insertBehind == HWND_BOTTOM) {
        std::rotate(siblings->begin(), siblings->end() - 1, siblings->end());
      }
    }
  }
  if ((fl & (SWP_MOVE | SWP_SIZE)) != 0) {
    WinSendMsg(hwnd, pm::detail::PM_LAYOUT, MPVOID, MPVOID);
  }
  return TRUE;
}

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID value) {
  pm::detail::Window* w = findWindow(hwnd);
  if (w == nullptr || (cbParam > 0 && value == nullptr)) {
    return FALSE;
  }
  std::vector<unsigned char> stored(cbParam);
  if (cbParam > 0) {
    std::memcpy(stored.data(), value, cbParam);
  }
  w->presParams[id] = std::move(stored);
  WinSendMsg(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(id), MPVOID);
  return TRUE;
}

ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG foundId, ULONG cbBuf, PVOID buffer,
                        ULONG) {
  if (foundId != nullptr) {
    *foundId = 0;
  }
  const pm::detail::Window* w = findWindow(hwnd);
  if (w == nullptr) {
    return 0;
  }
  for (ULONG id : {id1, id2}) {
    if (id == 0) {
      continue;
    }
    const auto it = w->presParams.find(id);
    if (it == w->presParams.end()) {
      continue;
    }
    if (foundId != nullptr) {
      *foundId = id;
    }
    // Copies at most the buffer; the answer is the number of bytes copied.
    const auto n = std::min<std::size_t>(it->second.size(), cbBuf);
    if (n > 0 && buffer != nullptr) {
      std::memcpy(buffer, it->second.data(), n);
    }
    return buffer != nullptr ? static_cast<ULONG>(n) : 0;
  }
  return 0;
}
