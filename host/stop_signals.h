// The stop signals of velmo-host: SIGTERM as a hard stop that every wait gives way to, and the
// interrupts SIGINT and SIGHUP, which are the program's Close while its dialog is up.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include "fdio/wait.h"

namespace host {

// SIGTERM ends velmo-host in whatever it is doing: the signal is noted, the program is told to
// end, and every wait of the host (a read, an open, an extraction, the wait for the program)
// returns so that the run can end in order with its own exit code.
//
// SIGINT and SIGHUP are interrupts. While the program has its dialog up they are its Close
// (and once its requests are confirmed, a hang-up must not stop their delivery), so they are
// passed on to it (a SIGINT typed on the terminal reached it already) and velmo-host serves the
// conversation to its end. What velmo-host itself is busy with (an extraction, a reply delay)
// is cut short. A program that then sends nothing for a while, a second SIGINT typed on the
// terminal, or an interrupt after the conversation has ended, turns it into a hard stop.

// Installs the handlers. A hangup that velmo-host's own parent ignores (nohup) stays ignored,
// for the host and for the processes it starts. SIGPIPE and SIGXFSZ are ignored, so that a
// write to a reader that has gone or past a file size limit fails instead of ending the host;
// SIGQUIT is ignored (the terminal sends it to the program as well, which ends by it).
void installStopSignals();

// The hard stop's signal, or 0.
int stopSignal();

// Whether a hard stop came: what fdio's writes ask when a signal interrupts them, so that a
// stop cuts a write short (fdio::StopCheck).
bool stopRequested();

// A descriptor that becomes readable when a stop signal arrives and stays readable: poll it
// beside what a wait is for. -1 before installStopSignals.
int stopFd();

// The program to end when a stop signal arrives (0: none). A signal that came before the
// program was named is passed on here.
void setStopTarget(pid_t pid);

// What the program is sent for a hard stop: SIGTERM.
int signalForProgram(int stopSignal);

// The first interrupt (SIGINT or SIGHUP) received, or 0; how many came (a waiter keeps the
// count it has seen and acts on a change); a descriptor readable after one came, which the
// waiter drains before it looks at the count again.
int interruptSignal();
int interruptCount();
int interruptFd();
void drainInterruptFd();

// Both descriptors, for fdio::waitFor: a wait that ends by an interrupt has drained it.
fdio::StopFds stopFds();

// Makes the interrupt received a hard stop: the program did not end the conversation.
void stopAfterInterrupt();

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
