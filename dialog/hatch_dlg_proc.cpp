// The dialog's window procedure: how every message finds the DialogState, the start-up at
// WM_INITDLG, and the filling of the area list.
#include <climits>
#include <cstring>

#include "dialog/dialog_commands.h"
#include "dialog/hatchdlg.h"
#include "link/parent_channel.h"
#include "link/records.h"

namespace {

// The controls' text limits, one less than the request's field widths for the NUL.
constexpr USHORT AREA_TEXT_LIMIT = HATCH_AREA_SIZE - 1;
constexpr USHORT FILE_TEXT_LIMIT = HATCH_FILE_SIZE - 1;
constexpr USHORT REPLACES_TEXT_LIMIT = HATCH_REPLACES_SIZE - 1;
constexpr USHORT SHORT_DESC_TEXT_LIMIT = HATCH_SHORT_DESC_SIZE - 1;
constexpr ULONG LONG_DESC_TEXT_LIMIT = HATCH_LONG_DESC_SIZE - 1;

void initDialog(DialogState& state) {
  const HWND hwnd = state.hwnd;
  addToSwitchList(state);
  centreWindow(HWND_DESKTOP, hwnd);

  WinSendDlgItemMsg(hwnd, CB_AREA, EM_SETTEXTLIMIT, MPFROMSHORT(AREA_TEXT_LIMIT), MPVOID);
  WinSendDlgItemMsg(hwnd, EF_FILE, EM_SETTEXTLIMIT, MPFROMSHORT(FILE_TEXT_LIMIT), MPVOID);
  WinSendDlgItemMsg(hwnd, EF_REPL, EM_SETTEXTLIMIT, MPFROMSHORT(REPLACES_TEXT_LIMIT), MPVOID);
  WinSendDlgItemMsg(hwnd, EF_DESC, EM_SETTEXTLIMIT, MPFROMSHORT(SHORT_DESC_TEXT_LIMIT), MPVOID);
  WinSendDlgItemMsg(hwnd, MLE_LONGDESC, MLM_SETTEXTLIMIT, MPFROMLONG(LONG_DESC_TEXT_LIMIT), MPVOID);
  WinSendDlgItemMsg(hwnd, MLE_LONGDESC, MLM_FORMAT, MPFROMSHORT(MLFIE_NOTRANS), MPVOID);

  // File and Repl hold names as the file system has them, not code-page text.
  for (const int id : {EF_FILE, EF_REPL}) {
    unsigned char names = 1;
    WinSetPresParam(WinWindowFromID(hwnd, static_cast<ULONG>(id)), PP_FILENAMES, sizeof names,
                    &names);
  }

  static const char fontName[] = "10.System Monospaced";
  char font[sizeof fontName];
  std::memcpy(font, fontName, sizeof font);
  WinSetPresParam(WinWindowFromID(hwnd, MLE_LONGDESC), PP_FONTNAMESIZE, sizeof font, font);

  if (state.settings->dizAvailable == 0) {
    WinEnableWindow(WinWindowFromID(hwnd, PB_ARCDIZ), FALSE);
  }

  fillAreaList(state);
  appendRequest(state, nullptr);
  showRequest(state);
  setKeyHints(state);
}

}  // namespace

void fillAreaList(DialogState& state) {
  char tag[AREA_TAG_SIZE];
  long position = 0;
  bool more = state.link->nextArea(tag, true);
  while (more) {
    // The list's index is 16-bit: past its range a wrapped index would read as "sorted" or
    // as the front of the list, so the tag is appended instead, which is the same place.
    const SHORT index = position <= SHRT_MAX ? static_cast<SHORT>(position) : SHORT{LIT_END};
    WinSendDlgItemMsg(state.hwnd, CB_AREA, LM_INSERTITEM, MPFROMSHORT(index), MPFROMP(tag));
    ++position;
    more = state.link->nextArea(tag, false);
  }
}

MRESULT hatchDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    // The creation data: a 16-bit size, then the state's pointer at byte 2.
    DialogState* state = nullptr;
    std::memcpy(&state, static_cast<const unsigned char*>(PVOIDFROMMP(mp2)) + 2, sizeof state);
    WinSetWindowPtr(hwnd, QWL_USER, state);
    state->hwnd = hwnd;
    initDialog(*state);
    return MRFROMLONG(FALSE);
  }

  auto* state = static_cast<DialogState*>(WinQueryWindowPtr(hwnd, QWL_USER));
  if (state == nullptr) {
    // Messages of the dialog's creation, before its start-up.
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
  switch (msg) {
    case WM_COMMAND:
      dialogCommand(*state, SHORT1FROMMP(mp1));
      return MRFROMLONG(0);
    case WM_CLOSE:
      dialogClose(*state);
      return MRFROMLONG(0);
    case WM_FOCUSCHANGE:
      if (SHORT1FROMMP(mp2) != 0) {
        state->lastFocus = HWNDFROMMP(mp1);
        showImportTarget(*state);
      }
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}
