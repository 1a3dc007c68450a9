// The process's ways out and its start-up: the exit list, DosExit, SIGPIPE ignored, and the
// hook through which the display gives the terminal back before anything ends or is reported.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdlib>

#include "platform/dos/dos.h"

namespace {

// The exit list is a fixed table, so that registering never allocates and running it works
// when memory is exhausted (the out-of-memory exit goes through it).
constexpr std::size_t EXIT_LIST_CAPACITY = 16;
PFNEXITLIST exitList[EXIT_LIST_CAPACITY] = {};
std::size_t exitListCount = 0;

// Read from signal handlers too, hence atomics (lock-free, so safe there).
std::atomic<DosTerminalRelease> terminalRelease{nullptr};
std::atomic<bool> releasing{false};

}  // namespace

APIRET DosExitList(ULONG orderCode, PFNEXITLIST routine) {
  if (routine == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  switch (orderCode & 0xFFU) {
    case EXLST_ADD:
      for (std::size_t i = 0; i < exitListCount; ++i) {
        if (exitList[i] == routine) {
          return NO_ERROR;  // registered once, runs once
        }
      }
      if (exitListCount == EXIT_LIST_CAPACITY) {
        return ERROR_NOT_ENOUGH_MEMORY;
      }
      exitList[exitListCount++] = routine;
      return NO_ERROR;
    case EXLST_REMOVE:
      for (std::size_t i = 0; i < exitListCount; ++i) {
        if (exitList[i] == routine) {
          for (std::size_t j = i + 1; j < exitListCount; ++j) {
            exitList[j - 1] = exitList[j];
          }
          exitList[--exitListCount] = nullptr;
          return NO_ERROR;
        }
      }
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

// Every action but EXIT_IMMEDIATE ends the whole process: it has one thread, so ending the
// thread ends the process as well.
void DosExit(ULONG action, ULONG result) {
  const int code = static_cast<int>(result & 0xFFU);
  if (action == EXIT_IMMEDIATE) {
    dosReleaseTerminal();
    _exit(code);
  }
  // Each routine leaves the list before it runs, so that a routine which itself ends the
  // process does not run again and the rest still run, most recent first.
  while (exitListCount > 0) {
    const PFNEXITLIST routine = exitList[--exitListCount];
    exitList[exitListCount] = nullptr;
    routine(TC_EXIT);
  }
  dosReleaseTerminal();
  std::exit(code);
}

void dosInitProcess() { std::signal(SIGPIPE, SIG_IGN); }

void dosSetTerminalRelease(DosTerminalRelease release) { terminalRelease.store(release); }

// A release that itself writes to handle 2 would come back here; that inner call does
// nothing. The display's release function is called each time and decides itself whether it
// still holds the terminal.
void dosReleaseTerminal() {
  const DosTerminalRelease release = terminalRelease.load();
  if (release == nullptr || releasing.exchange(true)) {
    return;
  }
  release();
  releasing.store(false);
}
