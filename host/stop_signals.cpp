// The stop signals: a hard stop (SIGTERM, or an interrupt the program did not answer) with a
// descriptor that wakes every wait, and the interrupts (SIGINT, SIGHUP) with a count and a
// descriptor of their own.
#include "host/stop_signals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "fdio/wake_fd.h"

namespace host {
namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t stopped = 0;
volatile std::sig_atomic_t target = 0;
volatile std::sig_atomic_t interrupted = 0;         // the first interrupt, or 0
volatile std::sig_atomic_t interrupts = 0;          // how many came
volatile std::sig_atomic_t terminalInterrupts = 0;  // of them, SIGINT typed on the terminal
// One descriptor for both ends (an eventfd rather than a pipe), moved above the low numbers:
// those go to the program's pipe ends, which some programs (a shell's redirections) can only
// take as a single digit.
constexpr int WAKE_FD_FLOOR = 100;
int wake = -1;
int interruptWake = -1;
bool hangupWasIgnored = false;

// Async-signal-safe: the hard stop, noted once; the program is told to end.
void stopHard(int sig) {
  if (stopped == 0) {
    stopped = sig;
    fdio::pokeWakeFd(wake);
  }
  if (target > 0) {
    ::kill(static_cast<pid_t>(target), signalForProgram(sig));
  }
}

extern "C" void onStopSignal(int sig, siginfo_t* info, void*) {
  const int savedErrno = errno;
  if (sig == SIGTERM) {
    stopHard(sig);
  } else {
    // A SIGINT typed on the terminal reached the program too (one process group); one sent to
    // velmo-host alone, and every hang-up, is passed on. A second typed SIGINT insists.
    const bool typed = sig == SIGINT && info != nullptr && info->si_code == SI_KERNEL;
    if (interrupted == 0) {
      interrupted = sig;
    }
    interrupts = interrupts + 1;
    if (typed) {
      terminalInterrupts = terminalInterrupts + 1;
    }
    // Before the program is started and after it has ended there is no dialog to close.
    if (target <= 0 || (typed && terminalInterrupts > 1)) {
      stopHard(sig);
    } else {
      if (!typed && target > 0) {
        ::kill(static_cast<pid_t>(target), sig);
      }
      fdio::pokeWakeFd(interruptWake);
    }
  }
  errno = savedErrno;
}

void setDisposition(int sig, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (int s : STOP_SIGNALS) {
    sigaddset(&action.sa_mask, s);
  }
  ::sigaction(sig, &action, nullptr);
}

void setDisposition(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // No SA_RESTART: a blocking call returns with EINTR and its caller sees the stop.
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  for (int s : STOP_SIGNALS) {
    sigaddset(&action.sa_mask, s);
  }
  ::sigaction(sig, &action, nullptr);
}

}  // namespace

void installStopSignals() {
  struct sigaction current {};
  hangupWasIgnored = ::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
  if (wake < 0) {
    wake = fdio::openWakeFd(WAKE_FD_FLOOR);
  }
  if (interruptWake < 0) {
    interruptWake = fdio::openWakeFd(WAKE_FD_FLOOR);
  }
  for (int sig : STOP_SIGNALS) {
    if (sig != SIGHUP || !hangupWasIgnored) {
      setDisposition(sig, onStopSignal);
    }
  }
  for (int sig : {SIGPIPE, SIGXFSZ, SIGQUIT}) {
    setDisposition(sig, SIG_IGN);
  }
}

int stopSignal() { return stopped; }

bool stopRequested() { return stopped != 0; }

int stopFd() { return wake; }

int interruptSignal() { return interrupted; }

int interruptCount() { return interrupts; }

int interruptFd() { return interruptWake; }

void drainInterruptFd() { fdio::drainWakeFd(interruptWake); }

fdio::StopFds stopFds() { return {wake, interruptWake}; }

void stopAfterInterrupt() {
  StopSignalsBlocked blocked;
  const int sig = interrupted;
  stopHard(sig != 0 ? sig : SIGTERM);
}

void setStopTarget(pid_t pid) {
  target = pid;
  const int sig = stopped;
  if (pid > 0 && sig != 0) {
    ::kill(pid, signalForProgram(sig));
  }
}

int signalForProgram(int) { return SIGTERM; }

const char* stopSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a stop signal";
  }
}

StopSignalsBlocked::StopSignalsBlocked() {
  sigset_t block;
  sigemptyset(&block);
  for (int s : STOP_SIGNALS) {
    sigaddset(&block, s);
  }
  ::sigprocmask(SIG_BLOCK, &block, &saved_);
}

StopSignalsBlocked::~StopSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

void resetSignalsInChild() {
  for (int sig : {SIGPIPE, SIGXFSZ, SIGQUIT, SIGINT, SIGTERM, SIGHUP}) {
    if (sig != SIGHUP || !hangupWasIgnored) {
      ::signal(sig, SIG_DFL);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace host
