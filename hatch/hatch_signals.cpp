// Noting velmo-hatch's stop signals through a flag and a wake descriptor that stays readable.
#include "hatch/hatch_signals.h"

#include <signal.h>

#include <csignal>
#include <initializer_list>

#include "fdio/wake_fd.h"
#include "host/stop_signals.h"

namespace hatch {
namespace {

// Above the standard handles and the few a hatch command's child is given.
constexpr int WAKE_FD_FLOOR = 10;

volatile std::sig_atomic_t stopSignalSeen = 0;
int stopWake = -1;

void noteStop(int signal) {
  if (stopSignalSeen == 0) {
    stopSignalSeen = signal;
  }
  fdio::pokeWakeFd(stopWake);
}

}  // namespace

void installHatchSignals() {
  if (stopWake < 0) {
    stopWake = fdio::openWakeFd(WAKE_FD_FLOOR);
  }
  struct sigaction action {};
  action.sa_handler = noteStop;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signal, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

int hatchStopSignal() { return stopSignalSeen; }

int hatchStopFd() { return stopWake; }

bool hatchStopped() { return stopSignalSeen != 0; }

const char* hatchSignalName(int signal) { return host::stopSignalName(signal); }

}  // namespace hatch
