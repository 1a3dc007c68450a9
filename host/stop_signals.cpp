// The stop signals: a flag, a descriptor that wakes every wait, and the signal passed on to
// the program.
#include "host/stop_signals.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <initializer_list>

namespace host {
namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t stopped = 0;
volatile std::sig_atomic_t target = 0;
// One descriptor for both ends (an eventfd rather than a pipe), moved above the low numbers:
// those go to the program's pipe ends, which some programs (a shell's redirections) can only
// take as a single digit.
constexpr int WAKE_FD_FLOOR = 100;
int wake = -1;
bool hangupWasIgnored = false;

extern "C" void onStopSignal(int sig) {
  const int savedErrno = errno;
  if (stopped == 0) {
    stopped = sig;
    if (wake >= 0) {
      const std::uint64_t one = 1;
      ssize_t ignored = ::write(wake, &one, sizeof one);
      (void)ignored;
    }
  }
  if (target > 0) ::kill(static_cast<pid_t>(target), signalForProgram(sig));
  errno = savedErrno;
}

void setDisposition(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // No SA_RESTART: a blocking call returns with EINTR and its caller sees the stop.
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  for (int s : STOP_SIGNALS) sigaddset(&action.sa_mask, s);
  ::sigaction(sig, &action, nullptr);
}

}  // namespace

void installStopSignals() {
  struct sigaction current {};
  hangupWasIgnored = ::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
  if (wake < 0) {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int high = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, WAKE_FD_FLOOR) : -1;
    if (high >= 0) ::close(fd);
    wake = high >= 0 ? high : fd;
  }
  for (int sig : STOP_SIGNALS) {
    if (sig != SIGHUP || !hangupWasIgnored) setDisposition(sig, onStopSignal);
  }
  for (int sig : {SIGPIPE, SIGXFSZ, SIGQUIT}) setDisposition(sig, SIG_IGN);
}

int stopSignal() { return stopped; }

int stopFd() { return wake; }

void setStopTarget(pid_t pid) {
  target = pid;
  const int sig = stopped;
  if (pid > 0 && sig != 0) ::kill(pid, signalForProgram(sig));
}

int signalForProgram(int stopSignal) { return stopSignal == SIGHUP ? SIGHUP : SIGTERM; }

const char* stopSignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a stop signal";
  }
}

StopSignalsBlocked::StopSignalsBlocked() {
  sigset_t block;
  sigemptyset(&block);
  for (int s : STOP_SIGNALS) sigaddset(&block, s);
  ::sigprocmask(SIG_BLOCK, &block, &saved_);
}

StopSignalsBlocked::~StopSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

void resetSignalsInChild() {
  for (int sig : {SIGPIPE, SIGXFSZ, SIGQUIT, SIGINT, SIGTERM, SIGHUP}) {
    if (sig != SIGHUP || !hangupWasIgnored) ::signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace host
