// The chain of requests the dialog edits: growing it at the tail, taking out the request on
// show, and loading the request on show into the controls.
#include <cstdio>
#include <cstring>

#include "dialog/dialog_commands.h"
#include "dialog/hatchdlg.h"
#include "link/records.h"

void appendRequest(DialogState& state, const RequestNode* source) {
  // Plain new: the run's allocation-failure handler ends the program instead of returning.
  auto* node = new RequestNode;
  state.count += 1;
  state.index = state.count;
  state.current = node;
  if (source != nullptr) {
    node->request = createRequestCopy(source->request);
  } else {
    node->request = createEmptyRequest();
  }
  node->prev = state.tail;
  node->next = nullptr;
  if (state.head == nullptr) {
    state.head = node;
  }
  if (state.tail != nullptr) {
    state.tail->next = node;
  }
  state.tail = node;
}

void removeRequest(DialogState& state) {
  RequestNode* const node = state.current;
  if (node == nullptr) {
    return;
  }
  RequestNode* const prev = node->prev;
  RequestNode* const next = node->next;
  delete node;
  state.count -= 1;

  if (prev != nullptr && next != nullptr) {
    prev->next = next;
    next->prev = prev;
    state.current = next;
  } else if (prev != nullptr) {
    prev->next = nullptr;
    state.tail = prev;
    state.current = prev;
    state.index -= 1;
  } else if (next != nullptr) {
    state.head = next;
    next->prev = nullptr;
    state.current = next;
  } else {
    state.head = nullptr;
    state.tail = nullptr;
    state.current = nullptr;
    state.index = 0;
  }
}

void loadShortDescription(HWND hwnd, const char* text) {
  WinSetDlgItemText(hwnd, EF_DESC, text);
  WinSendDlgItemMsg(hwnd, EF_DESC, EM_SETFIRSTCHAR, MPFROMSHORT(0), MPVOID);
  WinSendDlgItemMsg(hwnd, EF_DESC, EM_SETSEL, MPFROM2SHORT(0, 0), MPVOID);
}

void loadLongDescription(HWND hwnd, char* text, ULONG length) {
  WinSendDlgItemMsg(hwnd, MLE_LONGDESC, MLM_DELETE, MPFROMLONG(0), MPFROMLONG(0x7FFFFFFF));
  WinSendDlgItemMsg(hwnd, MLE_LONGDESC, MLM_SETIMPORTEXPORT, MPFROMP(text), MPFROMLONG(length + 1));
  IPT insertion = 0;
  WinSendDlgItemMsg(hwnd, MLE_LONGDESC, MLM_IMPORT, MPFROMP(&insertion), MPFROMLONG(length));
}

void showRequest(DialogState& state) {
  const HWND hwnd = state.hwnd;
  HatchRequest& request = state.current->request;

  // Two digits at least; more past 99 ("100 of 100"). Room for two full 32-bit numbers.
  char position[32];
  std::snprintf(position, sizeof position, "%02d of %02d", static_cast<int>(state.index),
                static_cast<int>(state.count));
  WinSetDlgItemText(hwnd, EF_POSITION, position);

  WinSetDlgItemText(hwnd, CB_AREA, request.area);
  WinSetDlgItemText(hwnd, EF_FILE, request.file);
  WinSetDlgItemText(hwnd, EF_REPL, request.replaces);
  loadShortDescription(hwnd, request.shortDesc);
  loadLongDescription(hwnd, request.longDesc,
                      static_cast<ULONG>(strnlen(request.longDesc, sizeof request.longDesc - 1)));

  WinSendDlgItemMsg(hwnd, CK_NOLOC, BM_SETCHECK,
                    MPFROMSHORT((request.flags & HATCH_NOLOC) != 0 ? 1 : 0), MPVOID);

  ULONG typeButton = RB_NORMAL;  // types 0 and 1
  switch (request.flags & HATCH_TYPE_MASK) {
    case HATCH_COPY:
      typeButton = RB_COPY;
      break;
    case HATCH_MOVE:
      typeButton = RB_MOVE;
      break;
    default:
      break;
  }
  // Exactly the shown type ends up checked, whatever the radio group does on its own for a
  // check that no click caused.
  const ULONG typeButtons[] = {RB_COPY, RB_MOVE, RB_NORMAL};
  for (const ULONG button : typeButtons) {
    if (button != typeButton) {
      WinSendDlgItemMsg(hwnd, button, BM_SETCHECK, MPFROMSHORT(0), MPVOID);
    }
  }
  WinSendDlgItemMsg(hwnd, typeButton, BM_SETCHECK, MPFROMSHORT(1), MPVOID);

  WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, CB_AREA));
}
