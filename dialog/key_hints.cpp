// What the dialog tells the key line at the bottom of the terminal: the words for its keys,
// and which description an import would fill now. The window system draws the line.
#include <cstring>

#include "dialog/dialog_commands.h"
#include "dialog/hatchdlg.h"

namespace {

void setHint(HWND window, ULONG id, const char* text) {
  // Presentation parameters are copied by the window system; the NUL is part of the value.
  WinSetPresParam(window, id, static_cast<ULONG>(std::strlen(text) + 1), const_cast<char*>(text));
}

constexpr ULONG IMPORT_BUTTONS[] = {PB_ARCDIZ, PB_FILESBBS, PB_FILE};

}  // namespace

void setKeyHints(DialogState& state) {
  const HWND hwnd = state.hwnd;
  setHint(WinWindowFromID(hwnd, PB_BROWSE), PP_KEYHINT, "browse");
  setHint(WinWindowFromID(hwnd, PB_NEXT), PP_KEYHINT, "next");
  setHint(WinWindowFromID(hwnd, DID_OK), PP_KEYHINT, "hatch all\nhatch");
  setHint(hwnd, PP_KEYHINT, "drop request");
  showImportTarget(state);
}

void showImportTarget(DialogState& state) {
  // Pressing an import button moves the focus to it, so the field left is the one in focus
  // now; pressed while it already has the focus, the field left before it counts.
  HWND before = WinQueryFocus(HWND_DESKTOP);
  for (ULONG id : IMPORT_BUTTONS) {
    if (before != 0 && before == WinWindowFromID(state.hwnd, id)) {
      before = state.lastFocus;
    }
  }
  // The words, then their short form for a short line.
  const char* words = importFillsLongDesc(state, before)
                          ? "description \x1A Long Desc\ndesc \x1A Long Desc"
                          : "description \x1A Desc\ndesc \x1A Desc";
  for (ULONG id : IMPORT_BUTTONS) {
    setHint(WinWindowFromID(state.hwnd, id), PP_KEYHINT, words);
  }
}
