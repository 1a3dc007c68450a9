// The run's steps in their fixed order: out-of-memory handler, window system, exit hook,
// command-line check, channel and settings, the modal dialog, delivery, destruction, exit 0.
#include "run/run.h"

#include <cstdint>
#include <new>

#include "dialog/dialog_commands.h"
#include "dialog/dialog_state.h"
#include "dialog/hatch_dialog_resource.h"
#include "dialog/hatchdlg.h"
#include "link/parent_channel.h"
#include "link/records.h"
#include "platform/dos/dos.h"
#include "platform/pm/pm_host.h"
#include "run/fatal_stop.h"

namespace {

// Where the exit hook finds the window system's handles.
HAB runAnchor = 0;
HMQ runQueue = 0;

// Memory for one of the program's own objects could not be had: end through the normal exit
// (the exit hook runs) with code 8, so that no allocation ever returns to its caller empty.
void outOfMemory() { DosExit(EXIT_PROCESS, 8); }

void exitHook(ULONG) {
  WinDestroyMsgQueue(runQueue);
  WinTerminate(runAnchor);
}

[[noreturn]] void refuseCommandLine() {
  WinAlarm(HWND_DESKTOP, WA_ERROR);
  WinMessageBox(HWND_DESKTOP, HWND_DESKTOP,
                "This program is part of QUARN\nIt cannot be invoked by the user.", nullptr, 0,
                MB_ERROR | MB_ENTER);
  DosExit(EXIT_PROCESS, 1);
}

// Frees what the state owns, in this order: the settings, every node from head along next,
// then the record itself.
void destroyState(DialogState* state) {
  delete state->settings;
  RequestNode* node = state->head;
  while (node != nullptr) {
    RequestNode* next = node->next;
    delete node;
    node = next;
  }
  delete state;
}

}  // namespace

LONG handleArgument(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
    ++p;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  std::int64_t value = 0;
  constexpr std::int64_t limit = std::int64_t{INT32_MAX} + 1;
  while (*p >= '0' && *p <= '9') {
    if (value < limit) {
      value = value * 10 + (*p - '0');
    }
    ++p;
  }
  if (negative) {
    value = -value;
  }
  if (value > INT32_MAX) {
    value = INT32_MAX;
  } else if (value < INT32_MIN) {
    value = INT32_MIN;
  }
  return static_cast<LONG>(value);
}

void velmoRun(int argc, char** argv) { velmoRun(argc, argv, hatchDialogTemplate); }

void velmoRun(int argc, char** argv, const DLGTEMPLATE& dialog) {
  std::set_new_handler(outOfMemory);
  dosInitProcess();

  runAnchor = WinInitialize(0);
  if (runAnchor == 0) {
    fatalStop();
  }
  runQueue = WinCreateMsgQueue(runAnchor, 0);
  if (runQueue == 0) {
    fatalStop();
  }
  DosExitList(EXLST_ADD, exitHook);

  if (argc != 3) {
    refuseCommandLine();
  }

  const auto readHandle = static_cast<HFILE>(handleArgument(argv[1]));
  const auto writeHandle = static_cast<HFILE>(handleArgument(argv[2]));
  auto* channel = new ParentChannel(readHandle, writeHandle);

  auto* state = new DialogState;
  state->link = channel;
  state->hab = runAnchor;
  state->settings = new BbsSettings{};
  channel->fetchSettings(*state->settings);

  if (WinRegisterClass(runAnchor, "DLGPROC", hatchDlgProc, 0, sizeof(void*)) == 0) {
    fatalStop();
  }
  pm::addModuleDialog(dialog);
  DialogCreateParams params;
  params.size = sizeof(DialogCreateParams);
  params.state = state;
  if (WinDlgBox(HWND_DESKTOP, 0, hatchDlgProc, 0, DLG_HATCH, &params) == DID_ERROR) {
    fatalStop();
  }

  for (const RequestNode* node = state->head; node != nullptr; node = node->next) {
    channel->sendHatch(node->request);
  }

  destroyState(state);
  delete channel;
  DosExit(EXIT_PROCESS, 0);
}
