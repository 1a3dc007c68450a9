// The alarm: the terminal bell (once for a burst of input), and the journal's record of every
// alarm rung.
#include "platform/pm/window.h"

namespace pm::detail {

void beep() {
  System& s = sys();
  if (s.inputBurst > 0) {
    s.bellPending = true;
    return;
  }
  if (s.display != nullptr) {
    s.display->bell();
  }
}

void ringPendingBell() {
  System& s = sys();
  if (s.bellPending) {
    s.bellPending = false;
    if (s.display != nullptr) {
      s.display->bell();
    }
  }
}

}  // namespace pm::detail

BOOL WinAlarm(HWND, ULONG style) {
  pm::detail::sys().journal.alarms.push_back(style);
  pm::detail::beep();
  return TRUE;
}
