// The terminal's hand-back on signals: the handlers of the signals that end, stop, continue
// or resize, which give the terminal back and take it again from fixed storage alone.
#include "platform/term/signal_hand_back.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/dos/dos.h"
#include "platform/term/hand_back.h"

namespace term {

HandBack handBack;

namespace {

// SIGINT and SIGHUP end the process only where they cannot be taken as a close request (see
// onCloseSignal); SIGTERM and SIGQUIT always do.
constexpr int FATAL_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int FATAL_COUNT = 4;
// Stop and continue: the terminal is handed back before a stop and taken again after it.
constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGCONT};
constexpr int STOP_COUNT = 2;
// A crash (abort, bad memory access, arithmetic fault) gives the terminal back too, then goes
// on as it would have: to the handler that was there before (a sanitizer's, say) or the
// default action.
constexpr int CRASH_SIGNALS[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int CRASH_COUNT = 5;

// Woken by the signal handlers, so that an input wait returns to take what they left.
int wakePipe[2] = {-1, -1};
struct sigaction previousFatal[FATAL_COUNT];
struct sigaction previousWinch;
struct sigaction previousCrash[CRASH_COUNT];
struct sigaction previousStop[STOP_COUNT];
struct sigaction previousParentDeath;
// Sent by the kernel when the parent ends (PR_SET_PDEATHSIG): a signal of the program's own,
// which no parent ignores for it.
int parentDeathSignal() { return SIGRTMIN; }
// The parent when the request was made. The kernel sends the signal when the parent's thread
// that started the program ends, too; only a new parent (the program was handed to another
// process) means that the parent has gone.
volatile pid_t parentAtStart = 0;
struct sigaction stopAction;  // ours for SIGTSTP, put back after each stop

void wake() {
  if (wakePipe[1] >= 0) {
    const char byte = 'w';
    // A write refused because the pipe is full leaves the wait woken already.
    [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &byte, 1);
  }
}

// How long a write that never blocks waits in all for a terminal that refuses it.
constexpr long WRITE_WAIT_MS = 500;

long monotonicMsNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

void writeAll(int fd, const char* data, std::size_t size) {
  long deadline = -1;
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno != EAGAIN) {
        return;
      }
      // Refused without blocking: the terminal has no room, or another process (the shell
      // that took the terminal, telling how the job ended) is writing to it at this moment.
      // Only a terminal that stays refused for the whole wait loses what is left.
      const long now = monotonicMsNow();
      if (deadline < 0) {
        deadline = now + WRITE_WAIT_MS;
      }
      if (now >= deadline) {
        return;
      }
      const long left = deadline - now;
      pollfd out{fd, POLLOUT, 0};
      if (::poll(&out, 1, static_cast<int>(left < 10 ? left : 10)) > 0) {
        // Room enough: the write was refused for another writer's turn, which a short
        // pause lets end.
        ::poll(nullptr, 0, 1);
      }
      continue;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

bool inForeground() { return ::tcgetpgrp(handBack.fd) == ::getpgrp(); }

namespace {

// The modes found at open, and nothing typed while the display held the terminal left for the
// next reader: keys typed into a busy dialog must never run as a command in the shell. Left
// to a shell that holds the terminal already.
void restoreModesAndDropInput() {
  if (!inForeground()) {
    return;
  }
  ::tcsetattr(handBack.fd, TCSANOW, &handBack.saved);
  ::tcflush(handBack.fd, TCIFLUSH);
}

// The terminal's own title back (when ours was pushed over it), then everything switched on
// switched off again. Safe in a signal handler.
// One write, so that a process ended while it hands the terminal back (its parent gone, the
// shell taking the terminal) leaves all of it or nothing.
void writeTitleAndReset() {
  char out[sizeof HAND_BACK_TITLE_POP + sizeof handBack.reset];
  std::size_t size = 0;
  if (handBack.titlePushed != 0) {
    std::memcpy(out, HAND_BACK_TITLE_POP, sizeof HAND_BACK_TITLE_POP - 1);
    size = sizeof HAND_BACK_TITLE_POP - 1;
    handBack.titlePushed = 0;
  }
  const std::size_t resetSize =
      handBack.resetSize < sizeof handBack.reset ? handBack.resetSize : sizeof handBack.reset;
  std::memcpy(out + size, handBack.reset, resetSize);
  writeAll(handBack.fd, out, size + resetSize);
}

}  // namespace

void giveBack(bool sequences) {
  if (handBack.active == 0 || handBack.released != 0) {
    return;
  }
  handBack.released = 1;
  if (handBack.stopped != 0) {
    // Already handed back for a stop that has not ended: only the input is left to drop.
    if (inForeground()) {
      ::tcflush(handBack.fd, TCIFLUSH);
    }
    return;
  }
  if (handBack.inSignal != 0) {
    // On the way out a terminal that stopped reading must not hold the process: what cannot
    // be written within a short wait is dropped.
    const int flags = ::fcntl(handBack.fd, F_GETFL);
    if (flags >= 0) {
      ::fcntl(handBack.fd, F_SETFL, flags | O_NONBLOCK);
    }
  }
  if (sequences) {
    writeTitleAndReset();
  }
  restoreModesAndDropInput();
}

namespace {

// Before a stop: the shell gets the terminal as it was (screen, modes, title, reporting off,
// nothing typed left over). Safe in a signal handler.
void handBackForStop() {
  if (handBack.active == 0 || handBack.released != 0 || handBack.stopped != 0) {
    return;
  }
  handBack.stopped = 1;
  writeTitleAndReset();
  restoreModesAndDropInput();
}

// After a stop (ours or one that could not be caught): the program's modes, the alternate
// screen, reporting and the title again, whatever the shell did meanwhile; the input loop then
// repaints everything. Safe in a signal handler.
void retakeAfterStop() {
  if (handBack.active == 0 || handBack.released != 0) {
    return;
  }
  if (!inForeground()) {
    // Continued in the background: the terminal stays the shell's until the job is brought
    // to the foreground, whose continue takes it then.
    handBack.stopped = 1;
    return;
  }
  handBack.stopped = 0;
  if (handBack.programSet != 0) {
    ::tcsetattr(handBack.fd, TCSANOW, &handBack.program);
  }
  writeAll(handBack.fd, handBack.take, handBack.takeSize);
  const std::size_t titleSize = handBack.titleSize;
  if (titleSize > 0) {
    if (handBack.titlePushed == 0) {
      writeAll(handBack.fd, HAND_BACK_TITLE_PUSH, sizeof HAND_BACK_TITLE_PUSH - 1);
      handBack.titlePushed = 1;
    }
    writeAll(handBack.fd, handBack.title, titleSize);
  }
  handBack.pendingContinue = 1;
  wake();
}

}  // namespace

// The hand-back while the display is being opened, before the window system registers its
// own (which lands in the display's release()).
void releaseWhileOpening() { giveBack(); }

namespace {

extern "C" void onFatalSignal(int signal) {
  const int savedErrno = errno;
  handBack.inSignal = 1;
  dosReleaseTerminal();  // the window system's hand-back, which lands in release()
  giveBack();            // and ours, should none be registered yet
  // With the default action back, the signal is delivered again when the handler returns
  // and ends the process the way it would have without us.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(signal, &defaultAction, nullptr);
  ::raise(signal);
  errno = savedErrno;
}

// Interrupt and hang-up: while a window is up they ask it to close (the input loop gets a
// Close event), so that the conversation with the parent still ends in order. An interrupt
// while the process waits on its parent ends it at once, since nothing else could; a hang-up
// never does once a window has been up, so that the delivery after OK outlives the terminal.
extern "C" void onParentDeath(int signal) {
  if (::getppid() == parentAtStart) {
    return;  // a thread of the parent ended, not the parent
  }
  onFatalSignal(signal);
}

extern "C" void onCloseSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGINT && handBack.delivering != 0 && handBack.interruptNoted == 0) {
    // The operator confirmed these requests: the first interrupt during their delivery is
    // told on the key line, and only a second one abandons the rest.
    handBack.interruptNoted = 1;
    wake();
    errno = savedErrno;
    return;
  }
  const bool close = handBack.active != 0 && handBack.released == 0 &&
                     (signal == SIGHUP ? handBack.hangupCloses != 0
                                       : handBack.windowsUp != 0 && !dosTransferring());
  if (close) {
    handBack.pendingClose = 1;
    wake();
    errno = savedErrno;
    return;
  }
  errno = savedErrno;
  onFatalSignal(signal);
}

// SIGTSTP: hand the terminal back, stop as the default action would, and take it again when
// continued. In an orphaned process group the kernel discards the stop; the terminal is then
// taken again at once.
extern "C" void onStopSignal(int) {
  const int savedErrno = errno;
  const std::sig_atomic_t continuesBefore = handBack.continues;
  handBackForStop();
  if (handBack.continues != continuesBefore) {
    // Stopped and continued already during the hand-back (the shell took the terminal in
    // between): that was the stop, and a second one now would wait for a continue that the
    // shell, believing the job running, never sends.
    retakeAfterStop();
    errno = savedErrno;
    return;
  }
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(SIGTSTP, &defaultAction, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigset_t before;
  ::raise(SIGTSTP);                            // pending: the handler blocks it
  ::sigprocmask(SIG_UNBLOCK, &stop, &before);  // delivered here, and the process stops
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(SIGTSTP, &stopAction, nullptr);
  if (handBack.stopped != 0) {
    retakeAfterStop();  // the stop was discarded, or SIGCONT did not reach our handler
  }
  errno = savedErrno;
}

extern "C" void onContinueSignal(int) {
  const int savedErrno = errno;
  handBack.continues = handBack.continues + 1;
  retakeAfterStop();
  errno = savedErrno;
}

extern "C" void onCrashSignal(int signal) {
  // Only our own hand-back: after a crash nothing else in the process can be trusted.
  handBack.inSignal = 1;
  giveBack();
  for (int i = 0; i < CRASH_COUNT; ++i) {
    if (CRASH_SIGNALS[i] == signal) {
      ::sigaction(signal, &previousCrash[i], nullptr);
    }
  }
  // Delivered again on return (or the fault recurs), now to what was there before.
  ::raise(signal);
}

extern "C" void onWindowChange(int) {
  const int savedErrno = errno;
  handBack.pendingResize = 1;
  wake();
  errno = savedErrno;
}

}  // namespace

void restoreSignals() {
  for (int i = 0; i < FATAL_COUNT; ++i) {
    ::sigaction(FATAL_SIGNALS[i], &previousFatal[i], nullptr);
  }
  for (int i = 0; i < CRASH_COUNT; ++i) {
    ::sigaction(CRASH_SIGNALS[i], &previousCrash[i], nullptr);
  }
  for (int i = 0; i < STOP_COUNT; ++i) {
    ::sigaction(STOP_SIGNALS[i], &previousStop[i], nullptr);
  }
  ::sigaction(SIGWINCH, &previousWinch, nullptr);
  ::prctl(PR_SET_PDEATHSIG, 0);
  ::sigaction(parentDeathSignal(), &previousParentDeath, nullptr);
}

void installSignals() {
  struct sigaction fatal {};
  fatal.sa_handler = onFatalSignal;
  sigemptyset(&fatal.sa_mask);
  for (int s : FATAL_SIGNALS) {
    sigaddset(&fatal.sa_mask, s);  // one hand-back at a time
  }
  sigaddset(&fatal.sa_mask, parentDeathSignal());
  // The hand-back on the way out may find the shell holding the terminal already (the parent
  // gone, its shell took the terminal back): it must never stop the process there.
  sigaddset(&fatal.sa_mask, SIGTTOU);
  fatal.sa_flags = 0;
  struct sigaction close = fatal;
  close.sa_handler = onCloseSignal;
  for (int i = 0; i < FATAL_COUNT; ++i) {
    ::sigaction(FATAL_SIGNALS[i], nullptr, &previousFatal[i]);
    if (previousFatal[i].sa_handler != SIG_IGN) {  // what the parent ignores stays ignored
      const int s = FATAL_SIGNALS[i];
      ::sigaction(s, s == SIGINT || s == SIGHUP ? &close : &fatal, nullptr);
    }
  }
  stopAction = {};
  stopAction.sa_handler = onStopSignal;
  sigemptyset(&stopAction.sa_mask);
  stopAction.sa_flags = SA_RESTART;
  struct sigaction resume {};
  resume.sa_handler = onContinueSignal;
  sigemptyset(&resume.sa_mask);
  resume.sa_flags = SA_RESTART;
  for (int i = 0; i < STOP_COUNT; ++i) {
    ::sigaction(STOP_SIGNALS[i], nullptr, &previousStop[i]);
  }
  if (previousStop[0].sa_handler != SIG_IGN) {
    ::sigaction(SIGTSTP, &stopAction, nullptr);
  }
  ::sigaction(SIGCONT, &resume, nullptr);
  struct sigaction crash {};
  crash.sa_handler = onCrashSignal;
  sigemptyset(&crash.sa_mask);
  sigaddset(&crash.sa_mask, SIGTTOU);  // as for the fatal signals
  crash.sa_flags = 0;
  for (int i = 0; i < CRASH_COUNT; ++i) {
    ::sigaction(CRASH_SIGNALS[i], &crash, &previousCrash[i]);
  }
  struct sigaction winch {};
  winch.sa_handler = onWindowChange;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &winch, &previousWinch);
  // The parent's end gives the terminal back at once and ends the process as a fatal signal
  // does: nothing typed may be left for the shell that takes the terminal next, and no mode
  // switched on may outlive the run. A parent that is gone already (before the request
  // counted) shows as a new parent.
  parentAtStart = ::getppid();
  struct sigaction death = fatal;
  death.sa_handler = onParentDeath;
  ::sigaction(parentDeathSignal(), &death, &previousParentDeath);
  if (::prctl(PR_SET_PDEATHSIG, parentDeathSignal()) == 0 && ::getppid() != parentAtStart) {
    onFatalSignal(parentDeathSignal());
  }
}

bool openWakePipe() { return ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) == 0; }

void closeWakePipe() {
  ::close(wakePipe[0]);
  ::close(wakePipe[1]);
  wakePipe[0] = wakePipe[1] = -1;
}

int wakeDescriptor() { return wakePipe[0]; }

void drainWakePipe() {
  char drain[64];
  while (::read(wakePipe[0], drain, sizeof drain) > 0) {
  }
}

void holdTerminal(int fd, const termios& saved) {
  handBack.fd = fd;
  handBack.saved = saved;
  handBack.released = 0;
  handBack.stopped = 0;
  handBack.inSignal = 0;
  handBack.titlePushed = 0;
  handBack.titleSize = 0;
  handBack.programSet = 0;
  handBack.pendingResize = 0;
  handBack.pendingContinue = 0;
  handBack.pendingClose = 0;
  handBack.windowsUp = 0;
  handBack.hangupCloses = 0;
  handBack.delivering = 0;
  handBack.interruptNoted = 0;
  handBack.resetSize = 0;
  handBack.takeSize = 0;
  handBack.active = 1;
  dosSetTerminalRelease(&releaseWhileOpening);
}

void dropHold() {
  handBack.active = 0;
  dosSetTerminalRelease(nullptr);
}

void restoreSignalsAtEnd() {
  restoreSignals();
  if (handBack.hangupCloses != 0) {
    // After a window has been up, the run's end is near and orderly: a hang-up must not
    // turn it into a death by signal after everything was delivered.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGHUP, &ignore, nullptr);
  }
}

void endHold() {
  closeWakePipe();
  handBack.active = 0;
  handBack.windowsUp = 0;
  handBack.hangupCloses = 0;
  handBack.fd = -1;
}

}  // namespace term
