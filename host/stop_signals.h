// SIGINT, SIGTERM and SIGHUP end velmo-host in whatever it is doing: the signal is noted, the
// program is told to end, and every wait of the host (a read, an open, an extraction, the wait
// for the program) returns so that the run can end in order with its own exit code.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace host {

// Installs the handlers. A hangup that velmo-host's own parent ignores (nohup) stays ignored,
// for the host and for the processes it starts. SIGPIPE and SIGXFSZ are ignored, so that a
// write to a reader that has gone or past a file size limit fails instead of ending the host;
// SIGQUIT is ignored (the terminal sends it to the program as well, which ends by it).
void installStopSignals();

// The first stop signal received, or 0.
int stopSignal();

// A descriptor that becomes readable when a stop signal arrives and stays readable: poll it
// beside what a wait is for. -1 before installStopSignals.
int stopFd();

// The program to end when a stop signal arrives (0: none). A signal that came before the
// program was named is passed on here.
void setStopTarget(pid_t pid);

// What the program is sent for a stop signal: a hangup as a hangup, anything else as SIGTERM.
int signalForProgram(int stopSignal);

// "SIGINT", "SIGTERM", "SIGHUP" or "signal N".
const char* stopSignalName(int signal);

// Blocks the stop signals for its lifetime, so that a child forked meanwhile never runs the
// host's handlers.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked();
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;
  ~StopSignalsBlocked();

 private:
  sigset_t saved_;
};

// In a forked child before it does anything else: the signals the host changed get their
// default action back (a hangup that was ignored from the start stays ignored) and nothing is
// blocked. Only async-signal-safe calls.
void resetSignalsInChild();

}  // namespace host
