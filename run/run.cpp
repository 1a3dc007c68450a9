// The run's steps in their fixed order: out-of-memory handler, window system, exit hook,
// command-line check, channel and settings, the modal dialog, delivery, destruction, exit 0.
#include "run/run.h"

#include <cstdint>
#include <new>

#include "dialog/hatch_dialog_resource.h"
#include "link/parent_channel.h"
#include "platform/dos/dos.h"
#include "run/fatal_stop.h"
#include "run/run_steps.h"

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

  DialogState* state = createRunState(*channel, runAnchor);

  if (!registerHatchDialog(runAnchor, dialog)) {
    fatalStop();
  }
  if (runHatchDialog(*state) == DID_ERROR) {
    fatalStop();
  }

  deliverRequests(*channel, *state);

  destroyRunState(state);
  delete channel;
  DosExit(EXIT_PROCESS, 0);
}
