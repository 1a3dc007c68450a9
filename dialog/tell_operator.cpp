// Telling the operator what stands in the way: the alarm, a message box owned by the dialog
// (an error, a warning, or the question whether to go on), then the focus where the operator
// is to put things right.
#include "dialog/dialog_commands.h"

ULONG tellOperator(const DialogState& state, const Notice& notice, const char* text,
                   ULONG focusId) {
  WinAlarm(HWND_DESKTOP, notice.alarm);
  const ULONG answer = WinMessageBox(HWND_DESKTOP, state.hwnd, text, notice.title, 0, notice.style);
  if (answer != MBID_YES && focusId != 0) {
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(state.hwnd, focusId));
  }
  return answer;
}
