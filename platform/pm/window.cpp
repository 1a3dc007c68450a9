// The handle table and the window tree: creating and destroying windows, sending messages,
// the default window procedure, window words, ids, relatives and window texts.
#include "platform/pm/window.h"

#include <algorithm>
#include <cstring>

#include "platform/pm/invalidation.h"
#include "platform/pm/messages.h"

namespace pm::detail {

namespace {

// The window table's answer for a handle not in its cache slot, kept in the slot. Apart from
// findWindow, so that the cached answer costs no more than a look at the slot.
[[gnu::noinline]] Window* lookUpWindow(HWND hwnd, WindowCacheSlot& slot) {
  const auto& windows = sys().windows;
  const auto it = windows.find(hwnd);
  // A handle without a window (the desktop's, say) is kept too, until one is made for it.
  slot = WindowCacheSlot{hwnd, it != windows.end() ? it->second.get() : nullptr};
  return slot.window;
}

// What the layout is told of a window that does not answer PM_QUERYNEEDS itself: a field that
// takes text (by its dialog code) may become narrower, and a window given two rows of dialog
// units or more spans its rows rather than standing on its middle one.
ULONG defaultNeeds(const Window& w) {
  ULONG needs = 0;
  if ((dialogCode(w.hwnd) & (DLGC_ENTRYFIELD | DLGC_MLE)) != 0) {
    needs |= NEEDS_STRETCH;
  }
  if (w.units.valid && w.units.cy >= 16) {
    needs |= NEEDS_ROWS;
  }
  return needs;
}

}  // namespace

// The slot is picked by the handle modulo the slot count and holds the full handle, so two handles
// sharing a slot evict each other but are never confused. Because misses are cached too, creating
// and destroying a window must both reset its slot.
Window* findWindow(HWND hwnd) {
  if (hwnd == 0) {
    return nullptr;
  }
  WindowCacheSlot& slot = sys().windowCache[hwnd % WINDOW_CACHE_SLOTS];
  return slot.hwnd == hwnd ? slot.window : lookUpWindow(hwnd, slot);
}

void setPlace(Window& w, LONG x, LONG y, LONG cx, LONG cy) {
  if (w.x == x && w.y == y && w.cx == cx && w.cy == cy) {
    return;
  }
  w.x = x;
  w.y = y;
  w.cx = cx;
  w.cy = cy;
  forgetPlaces();
  invalidateScreen();
}

bool namesAsUtf8(HWND hwnd) {
  const Window* w = findWindow(hwnd);
  if (w == nullptr || sys().display == nullptr || !sys().display->utf8Locale()) {
    return false;
  }
  const auto found = w->presParams.find(PP_FILENAMES);
  return found != w->presParams.end() && !found->second.empty() && found->second[0] != 0;
}

// A window counts as within itself. The walk follows parents, not owners, and ends at the first
// handle without a window.
bool isWithin(HWND hwnd, HWND ancestor) {
  if (ancestor == 0) {
    return false;
  }
  for (Window* w = findWindow(hwnd); w != nullptr; w = findWindow(w->parent)) {
    if (w->hwnd == ancestor) {
      return true;
    }
  }
  return false;
}

HWND topLevelOf(HWND hwnd) {
  for (Window* w = findWindow(hwnd); w != nullptr; w = findWindow(w->parent)) {
    if (w->parent == HWND_DESKTOP) {
      return w->hwnd;
    }
  }
  return 0;
}

HWND createWindow(HWND parent, HWND owner, PCSZ className, PCSZ text, ULONG style, LONG x, LONG y,
                  LONG cx, LONG cy, ULONG id, ULONG frameFlags, PFNWP procOverride) {
  System& s = sys();
  registerBuiltinClasses();
  if (className == nullptr) {
    return 0;
  }
  const auto cls = s.classes.find(className);
  if (cls == s.classes.end() && procOverride == nullptr) {
    return 0;
  }
  Window* parentWindow = nullptr;
  if (parent != HWND_DESKTOP) {
    parentWindow = findWindow(parent);
    if (parentWindow == nullptr) {
      return 0;
    }
  }
  auto window = std::make_unique<Window>();
  Window* w = window.get();
  w->hwnd = s.nextHandle++;
  w->className = className;
  w->classStyle = cls != s.classes.end() ? cls->second.style : 0;
  w->proc = procOverride != nullptr ? procOverride : cls->second.proc;
  w->parent = parent;
  w->owner = owner;
  w->id = id;
  w->style = style;
  w->frameFlags = frameFlags;
  w->text = text != nullptr ? text : "";
  setPlace(*w, x, y, cx, cy);
  const HWND hwnd = w->hwnd;
  s.windows.emplace(hwnd, std::move(window));
  s.windowCache[hwnd % WINDOW_CACHE_SLOTS] = WindowCacheSlot{};
  if (parentWindow != nullptr) {
    parentWindow->children.push_back(hwnd);
  } else {
    s.topLevel.push_back(hwnd);
  }
  invalidateScreen();
  // A window that refuses its creation (TRUE from WM_CREATE) is destroyed again at once.
  if (LONGFROMMR(WinSendMsg(hwnd, WM_CREATE, MPVOID, MPVOID)) != 0) {
    WinDestroyWindow(hwnd);
    return 0;
  }
  return hwnd;
}

// The text is asked for by message, so a procedure can answer with something other than the stored
// text. The first parameter points to a std::string here, and a procedure answering this message
// must write to it as such.
std::string windowText(HWND hwnd) {
  std::string text;
  if (findWindow(hwnd) != nullptr) {
    WinSendMsg(hwnd, WM_QUERYWINDOWPARAMS, MPFROMP(&text), MPVOID);
  }
  return text;
}

ULONG dialogCode(HWND hwnd) {
  return LONGFROMMR(WinSendMsg(hwnd, WM_QUERYDLGCODE, MPVOID, MPVOID));
}

PFNWP classProc(PCSZ className) {
  registerBuiltinClasses();
  const auto& classes = sys().classes;
  const auto cls = className != nullptr ? classes.find(className) : classes.end();
  return cls != classes.end() ? cls->second.proc : nullptr;
}

namespace {

// Records are freed only when no send or destruction is under way. A procedure that destroys its
// own window can thus still return through frames holding the old pointer.
void releaseGraveyard() {
  System& s = sys();
  if (s.callDepth == 0) {
    s.graveyard.clear();
  }
}

void destroyTree(HWND hwnd) {
  System& s = sys();
  Window* w = findWindow(hwnd);
  if (w == nullptr) {
    return;
  }
  WinSendMsg(hwnd, WM_DESTROY, MPVOID, MPVOID);
  // Children go after their parent was told, last created first.
  w = findWindow(hwnd);
  if (w == nullptr) {
    return;
  }
  const std::vector<HWND> children = w->children;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    destroyTree(*it);
  }
  w = findWindow(hwnd);
  if (w == nullptr) {
    return;
  }
  if (Window* p = findWindow(w->parent); p != nullptr) {
    std::erase(p->children, hwnd);
  } else {
    std::erase(s.topLevel, hwnd);
  }
  invalidateScreen();
  if (s.focus == hwnd) {
    s.focus = 0;
  }
  if (s.popup == hwnd) {
    s.popup = 0;
  }
  if (WindowCacheSlot& slot = s.windowCache[hwnd % WINDOW_CACHE_SLOTS]; slot.hwnd == hwnd) {
    slot = WindowCacheSlot{};
  }
  auto node = s.windows.extract(hwnd);
  // The record stays alive while a procedure that may still use it is running.
  s.graveyard.push_back(std::move(node.mapped()));
}

}  // namespace

}  // namespace pm::detail

using pm::detail::findWindow;
using pm::detail::sys;

// The procedure is called directly and its result returned, or null if there is no window or
// procedure. `w` is not touched after the call, as the window may be gone by then; noteMessage
// gets the handle instead.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  pm::detail::Window* w = findWindow(hwnd);
  if (w == nullptr || w->proc == nullptr) {
    return nullptr;
  }
  pm::detail::System& s = sys();
  ++s.callDepth;
  const MRESULT result = w->proc(hwnd, msg, mp1, mp2);
  --s.callDepth;
  pm::detail::noteMessage(hwnd, msg);
  pm::detail::releaseGraveyard();
  return result;
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  pm::detail::Window* w = findWindow(hwnd);
  if (w == nullptr) {
    return nullptr;
  }
  switch (msg) {
    case WM_FOCUSCHANGE:
      // A control tells its owner; a top-level window keeps it.
      if (w->parent != HWND_DESKTOP && w->owner != 0 && w->owner != HWND_DESKTOP) {
        return WinSendMsg(w->owner, msg, mp1, mp2);
      }
      return nullptr;
    case WM_QUERYWINDOWPARAMS:
      if (mp1 != nullptr) {
        *static_cast<std::string*>(PVOIDFROMMP(mp1)) = w->text;
      }
      return MRFROMLONG(TRUE);
    case WM_SETWINDOWPARAMS:
      w->text = mp1 != nullptr ? static_cast<const char*>(PVOIDFROMMP(mp1)) : "";
      return MRFROMLONG(TRUE);
    case pm::detail::PM_QUERYNEEDS:
      return MRFROMLONG(pm::detail::defaultNeeds(*w));
    default:
      return nullptr;
  }
}

BOOL WinDestroyWindow(HWND hwnd) {
  if (findWindow(hwnd) == nullptr) {
    return FALSE;
  }
  pm::detail::System& s = sys();
  // Holding the depth up keeps the sends inside destroyTree from emptying the graveyard: from an
  // outermost call they go from 1 to 2 and back, and the records are released together below.
  ++s.callDepth;
  pm::detail::destroyTree(hwnd);
  --s.callDepth;
  pm::detail::releaseGraveyard();
  return TRUE;
}

BOOL WinIsWindow(HAB, HWND hwnd) { return findWindow(hwnd) != nullptr ? TRUE : FALSE; }

PFNWP WinSubclassWindow(HWND hwnd, PFNWP proc) {
  pm::detail::Window* w = pm::detail::findWindow(hwnd);
  if (w == nullptr || proc == nullptr) {
    return nullptr;
  }
  const PFNWP old = w->proc;
  w->proc = proc;
  return old;
}

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p) {
  pm::detail::Window* w = findWindow(hwnd);
  if (w == nullptr || index != QWL_USER) {
    return FALSE;
  }
  w->user = p;
  return TRUE;
}

PVOID WinQueryWindowPtr(HWND hwnd, LONG index) {
  pm::detail::Window* w = findWindow(hwnd);
  if (w == nullptr || index != QWL_USER) {
    return nullptr;
  }
  return w->user;
}

// Only direct children are searched, and with duplicate ids the first in the list wins.
HWND WinWindowFromID(HWND parent, ULONG id) {
  pm::detail::Window* p = findWindow(parent);
  if (p == nullptr) {
    return 0;
  }
  for (HWND child : p->children) {
    pm::detail::Window* c = findWindow(child);
    if (c != nullptr && c->id == id) {
      return child;
    }
  }
  return 0;
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index) {
  pm::detail::Window* w = findWindow(hwnd);
  if (w == nullptr || index != QWS_ID) {
    return 0;
  }
  // The id is cut to its low 16 bits, so 0x10005 is returned as 5.
  return static_cast<USHORT>(w->id);
}

HWND WinQueryWindow(HWND hwnd, LONG cmd) {
  pm::detail::Window* w = findWindow(hwnd);
  if (w == nullptr) {
    return 0;
  }
  switch (cmd) {
    case QW_PARENT:
      return w->parent;
    case QW_OWNER:
      return w->owner;
    default:
      return 0;
  }
}

// Returns the number of bytes copied, without the NUL: "Hello" into a buffer of 4 gives "Hel" and
// 3. For an unknown window a usable buffer still becomes an empty string.
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PSZ buffer) {
  if (buffer == nullptr || cchBufferMax <= 0) {
    return 0;
  }
  buffer[0] = '\0';
  if (findWindow(hwnd) == nullptr) {
    return 0;
  }
  const std::string text = pm::detail::windowText(hwnd);
  // The text is cut to the buffer, which always ends with its NUL.
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(cchBufferMax - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<LONG>(n);
}

// The NUL is not counted, so a buffer for the whole text needs one byte more.
LONG WinQueryWindowTextLength(HWND hwnd) {
  if (findWindow(hwnd) == nullptr) {
    return 0;
  }
  return static_cast<LONG>(pm::detail::windowText(hwnd).size());
}

// Success is the procedure's own answer to the message: one that returns 0 makes this FALSE. A
// null text is sent as an empty one.
BOOL WinSetWindowText(HWND hwnd, PCSZ text) {
  if (findWindow(hwnd) == nullptr) {
    return FALSE;
  }
  const char* t = text != nullptr ? text : "";
  return LONGFROMMR(WinSendMsg(hwnd, WM_SETWINDOWPARAMS, MPFROMP(t), MPVOID)) != 0 ? TRUE : FALSE;
}

// No procedure override is passed, so the class must be registered or built in. The unnamed
// parameters are ignored.
HWND WinCreateWindow(HWND parent, PCSZ className, PCSZ text, ULONG style, LONG x, LONG y, LONG cx,
                     LONG cy, HWND owner, HWND, ULONG id, PVOID, PVOID) {
  return pm::detail::createWindow(parent, owner, className, text, style, x, y, cx, cy, id, 0,
                                  nullptr);
}
