// The dialog's commands: moving through the chain, growing and shrinking it, and the two
// ways of ending the dialog. A request is left only after a successful capture, unless
// Cancel or Close throws it away.
#include "dialog/dialog_commands.h"
#include "dialog/hatchdlg.h"
#include "link/parent_channel.h"

namespace {

void commandOk(DialogState& state) {
  if (captureRequest(state) == 1) {
    closeDialog(state);
  }
}

void commandCancel(DialogState& state) {
  removeRequest(state);
  if (state.current != nullptr) {
    showRequest(state);
  } else {
    closeDialog(state);
  }
}

void commandPrev(DialogState& state) {
  if (captureRequest(state) != 1) {
    return;
  }
  if (state.current->prev == nullptr) {
    WinAlarm(HWND_DESKTOP, WA_WARNING);
    return;
  }
  state.current = state.current->prev;
  state.index -= 1;
  showRequest(state);
}

void commandNext(DialogState& state) {
  if (captureRequest(state) != 1) {
    return;
  }
  if (state.current->next != nullptr) {
    state.current = state.current->next;
    state.index += 1;
  } else {
    appendRequest(state, nullptr);
  }
  showRequest(state);
}

void commandCopy(DialogState& state) {
  if (captureRequest(state) != 1) {
    return;
  }
  appendRequest(state, state.current);
  showRequest(state);
}

}  // namespace

void dialogCommand(DialogState& state, USHORT id) {
  switch (id) {
    case DID_OK:
      commandOk(state);
      break;
    case DID_CANCEL:
      commandCancel(state);
      break;
    case PB_BROWSE:
      browse(state);
      break;
    case PB_ARCDIZ:
      importDescription(state, SOURCE_ARCHIVE_DIZ);
      break;
    case PB_FILESBBS:
      importDescription(state, SOURCE_FILES_BBS);
      break;
    case PB_FILE:
      importDescription(state, SOURCE_TEXT_FILE);
      break;
    case PB_PREV:
      commandPrev(state);
      break;
    case PB_NEXT:
      commandNext(state);
      break;
    case PB_COPY:
      commandCopy(state);
      break;
    default:
      break;
  }
}

void dialogClose(DialogState& state) {
  while (state.current != nullptr) {
    removeRequest(state);
  }
  closeDialog(state);
}

void closeDialog(DialogState& state) {
  state.link->dialogDone();
  removeFromSwitchList(state);
  WinDismissDlg(state.hwnd, 1);
}
