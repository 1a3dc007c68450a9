// The small window routines of the dialog's start and end: the switch-list entry and the
// centring of the dialog.
#include <cstring>

#include "dialog/dialog_commands.h"
#include "run/fatal_stop.h"

void addToSwitchList(DialogState& state) {
  SWCNTRL entry;
  std::memset(&entry, 0, sizeof entry);
  entry.hwnd = state.hwnd;
  entry.uchVisibility = SWL_VISIBLE;
  entry.fbJump = SWL_JUMPABLE;
  static const char title[] = "Velmo";
  std::memcpy(entry.szSwtitle, title, sizeof title);
  WinAddSwitchEntry(&entry);
}

void removeFromSwitchList(DialogState& state) {
  const HSWITCH handle = WinQuerySwitchHandle(state.hwnd, 0);
  if (handle != 0) {
    WinRemoveSwitchEntry(handle);
  }
}

void centreWindow(HWND over, HWND window) {
  SWP overPos;
  SWP windowPos;
  if (WinQueryWindowPos(over, &overPos) == 0 || WinQueryWindowPos(window, &windowPos) == 0) {
    fatalStop();
  }
  // Relative to over's origin; signed halves, truncated towards zero.
  const LONG x = (overPos.cx - windowPos.cx) / 2;
  const LONG y = (overPos.cy - windowPos.cy) / 2;
  if (WinSetWindowPos(window, HWND_TOP, x, y, 0, 0, SWP_MOVE) == 0) {
    fatalStop();
  }
}
