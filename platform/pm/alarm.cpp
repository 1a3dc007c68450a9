// The alarm: the terminal bell, and the journal's record of every alarm rung.
#include "platform/pm/window.h"

namespace pm::detail {

void beep() {
  if (sys().display != nullptr) {
    sys().display->bell();
  }
}

}  // namespace pm::detail

BOOL WinAlarm(HWND, ULONG style) {
  pm::detail::sys().journal.alarms.push_back(style);
  pm::detail::beep();
  return TRUE;
}
