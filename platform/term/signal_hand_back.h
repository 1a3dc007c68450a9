// The terminal's hand-back on signals, shared by the display's parts: the state that the
// signal handlers and the display both read, and what the display asks of the handlers.
// One display holds the terminal at a time; the state is the process's.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>

#include "platform/term/hand_back.h"

namespace term {

// Everything a signal handler needs to hand the terminal back and take it again, in fixed
// storage: the descriptor, the modes found at open and the program's own, and the byte
// strings that switch off what was switched on and on again. Only write(2), tcsetattr(3) and
// tcflush(3) touch it from a handler.
struct HandBack {
  volatile std::sig_atomic_t active = 0;    // a display holds the terminal
  volatile std::sig_atomic_t released = 0;  // it was given back for good
  volatile std::sig_atomic_t stopped = 0;   // it was handed back for a stop
  volatile std::sig_atomic_t inSignal = 0;  // the release runs in a fatal-signal handler
  volatile std::sig_atomic_t titlePushed = 0;
  volatile std::sig_atomic_t programSet = 0;  // `program` holds the display's modes
  // What the handlers leave for the input loop; each is followed by a byte on the wake pipe.
  volatile std::sig_atomic_t pendingResize = 0;
  volatile std::sig_atomic_t pendingContinue = 0;
  volatile std::sig_atomic_t pendingClose = 0;
  // Counts the continues (SIGCONT) seen, so that a stop handler can tell that the process was
  // already stopped and continued while it handed the terminal back.
  volatile std::sig_atomic_t continues = 0;
  // Whether interrupt and hang-up are close requests (setWindowsUp).
  volatile std::sig_atomic_t windowsUp = 0;
  volatile std::sig_atomic_t hangupCloses = 0;
  // The confirmed requests are being handed over (setDelivering): the first interrupt is
  // noted here and the delivery goes on.
  volatile std::sig_atomic_t delivering = 0;
  volatile std::sig_atomic_t interruptNoted = 0;
  int fd = -1;
  termios saved{};
  termios program{};
  char reset[256] = {};  // mouse and paste off, attributes off, caret on, main screen
  std::size_t resetSize = 0;
  char take[128] = {};  // alternate screen, mouse and paste on
  std::size_t takeSize = 0;
  char title[512] = {};  // the sequence that sets the program's title, while it is set
  volatile std::size_t titleSize = 0;
};
extern HandBack handBack;

// Appends a capability or sequence to one of the hand-back's fixed buffers; one that does not
// fit is left out.
template <std::size_t N>
void appendTo(char (&buffer)[N], std::size_t& size, const char* text) {
  size = handBackAppend(buffer, N, size, text);
}

// Writes all of `data`, again after an interruption; stops at the first other failure, since
// there is nothing left to tell on the way out. On a descriptor that never blocks, a refused
// write is tried again for a bounded time. Safe in a signal handler.
void writeAll(int fd, const char* data, std::size_t size);

// Whether the process group holds the terminal. A shell that has taken it back (another
// member of the job stopped, or the job was continued in the background) has set its own
// modes; setting or flushing it from the background would stop the whole job (SIGTTOU).
bool inForeground();

// Gives the terminal back for good: title, reporting, attributes, caret and screen, then the
// modes found at open with nothing typed left over. Safe in a signal handler: no allocation,
// no stdio, no curses. `sequences` false when curses has already written its own end
// (endwin), so that nothing is switched off twice.
void giveBack(bool sequences = true);

// The hand-back while the display is being opened, before the window system registers its
// own.
void releaseWhileOpening();

// The pipe through which the handlers wake an input wait, so that it takes what they left.
bool openWakePipe();
void closeWakePipe();
int wakeDescriptor();
void drainWakePipe();

// From here on the terminal on `fd` (with the modes `saved` found at open) is given back on
// every way out, also while it is still being set up: at first only its modes and its pending
// input, then, once the reset sequence is filled in, the sequences too.
void holdTerminal(int fd, const termios& saved);
// The set-up failed: no terminal is held.
void dropHold();

// The handlers of the fatal, stop, crash, window-change and parent-death signals. Installed
// before curses sets up, which then leaves the signals to them.
void installSignals();
// The handlers that were there before.
void restoreSignals();
// At the display's end: the handlers that were there before, and a hang-up ignored once a
// window has been up.
void restoreSignalsAtEnd();
// After the display has given the terminal back and let go of it: no terminal is held.
void endHold();

}  // namespace term
