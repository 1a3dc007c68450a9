// The steps of the run that the program and the dialog's tests share.
#include "run/run_steps.h"

#include "dialog/dialog_commands.h"
#include "dialog/hatchdlg.h"
#include "link/records.h"
#include "platform/pm/pm_host.h"

DialogState* createRunState(ParentChannel& channel, HAB hab) {
  auto* state = new DialogState;
  state->link = &channel;
  state->hab = hab;
  state->settings = new BbsSettings{};
  channel.fetchSettings(*state->settings);
  return state;
}

bool registerHatchDialog(HAB hab, const DLGTEMPLATE& dialog) {
  if (WinRegisterClass(hab, "DLGPROC", hatchDlgProc, 0, sizeof(void*)) == 0) {
    return false;
  }
  pm::addModuleDialog(dialog);
  return true;
}

ULONG runHatchDialog(DialogState& state) {
  DialogCreateParams params;
  params.size = sizeof(DialogCreateParams);
  params.state = &state;
  return WinDlgBox(HWND_DESKTOP, 0, hatchDlgProc, 0, DLG_HATCH, &params);
}

void deliverRequests(ParentChannel& channel, const DialogState& state) {
  pm::setDelivering(true);
  for (const RequestNode* node = state.head; node != nullptr; node = node->next) {
    channel.sendHatch(node->request);
  }
  pm::setDelivering(false);
}

void destroyRunState(DialogState* state) {
  delete state->settings;
  RequestNode* node = state->head;
  while (node != nullptr) {
    RequestNode* next = node->next;
    delete node;
    node = next;
  }
  delete state;
}
