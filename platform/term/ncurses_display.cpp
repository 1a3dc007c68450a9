// The terminal display: ncursesw for output on /dev/tty, input read from the same descriptor
// and decoded by the KeyParser, resize through SIGWINCH, the terminal handed back for a stop
// and taken again on continue, interrupt and hang-up as close requests while a window is up,
// and the terminal given back on every way out, from a signal handler too. The only file
// that includes curses.
#define NCURSES_NOMACROS 1
#include "platform/term/ncurses_display.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/dos/dos.h"
#include "platform/term/hand_back.h"
#include "platform/term/key_parser.h"
#include "platform/term/utf8.h"

namespace term {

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
constexpr int PASTE_IDLE_MS = 2000;
// What is read from the terminal while the process waits on its parent, at most: far more
// than anyone types, and a runaway sender cannot exhaust memory.
constexpr std::size_t WAIT_INPUT_LIMIT = 1 << 20;
// Click reporting with SGR coordinates, and bracketed paste.
constexpr const char* MOUSE_AND_PASTE_ON = "\033[?1000h\033[?1006h\033[?2004h";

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
HandBack handBack;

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

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void wake() {
  if (wakePipe[1] >= 0) {
    const char byte = 'w';
    [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &byte, 1);
  }
}

// Whether the process group holds the terminal. A shell that has taken it back (another
// member of the job stopped, or the job was continued in the background) has set its own
// modes; setting or flushing it from the background would stop the whole job (SIGTTOU).
bool inForeground() { return ::tcgetpgrp(handBack.fd) == ::getpgrp(); }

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

// Safe in a signal handler: no allocation, no stdio, no curses. `sequences` false when curses
// has already written its own end (endwin), so that nothing is switched off twice.
void releaseRaw(bool sequences = true) {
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
    // be written at once is dropped.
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
void takeAgain() {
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
      writeAll(handBack.fd, "\033[22;0t", 7);
      handBack.titlePushed = 1;
    }
    writeAll(handBack.fd, handBack.title, titleSize);
  }
  handBack.pendingContinue = 1;
  wake();
}

// The hand-back while the display is being opened, before the window system registers its
// own (which lands in release()).
void releaseWhileOpening() { releaseRaw(); }

extern "C" void onFatalSignal(int signal) {
  const int savedErrno = errno;
  handBack.inSignal = 1;
  dosReleaseTerminal();  // the window system's hand-back, which lands in release()
  releaseRaw();          // and ours, should none be registered yet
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
    takeAgain();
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
    takeAgain();  // the stop was discarded, or SIGCONT did not reach our handler
  }
  errno = savedErrno;
}

extern "C" void onContinueSignal(int) {
  const int savedErrno = errno;
  handBack.continues = handBack.continues + 1;
  takeAgain();
  errno = savedErrno;
}

extern "C" void onCrashSignal(int signal) {
  // Only our own hand-back: after a crash nothing else in the process can be trusted.
  handBack.inSignal = 1;
  releaseRaw();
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

// Appends a capability or sequence to a fixed buffer; one that does not fit is left out.
template <std::size_t N>
void appendTo(char (&buffer)[N], std::size_t& size, const char* text) {
  size = handBackAppend(buffer, N, size, text);
}

const char* capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) {
    return nullptr;
  }
  return value;
}

// How long held bytes wait for the rest of their key: ESC and a key that follows within it
// are Alt+key. Long enough for a slow link that splits Alt+letter into its two bytes (a lone
// Esc drops the request on show); ESCDELAY, in milliseconds from 1 to 1000, sets another.
int escapeDelay() {
  const char* value = std::getenv("ESCDELAY");
  if (value != nullptr && *value != '\0') {
    char* end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    if (end != nullptr && *end == '\0' && ms >= 1 && ms <= 1000) {
      return static_cast<int>(ms);
    }
  }
  return 300;
}

long monotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct Look {
  short fg;
  short bg;
  bool bright;
  attr_t mono;
};

// The dialog look: grey windows on a blue desktop, cyan fields and lists, controls in the
// window's grey with red marked letters, and blue for what has the focus. Without colour,
// the same distinctions by attributes alone.
Look lookOf(Role role) {
  switch (role) {
    case Role::Desktop:
      return {COLOR_WHITE, COLOR_BLUE, false, A_NORMAL};
    case Role::Window:
      return {COLOR_BLACK, COLOR_WHITE, false, A_NORMAL};
    case Role::Title:
      return {COLOR_BLACK, COLOR_WHITE, false, A_BOLD};
    case Role::TitleActive:
      return {COLOR_WHITE, COLOR_CYAN, true, A_REVERSE | A_BOLD};
    case Role::Border:
      return {COLOR_WHITE, COLOR_WHITE, true, A_NORMAL};
    case Role::Disabled:
      return {COLOR_BLACK, COLOR_WHITE, true, A_DIM};
    case Role::Field:
      return {COLOR_BLACK, COLOR_CYAN, false, A_UNDERLINE};
    case Role::FieldFocus:
      return {COLOR_WHITE, COLOR_BLUE, true, A_REVERSE};
    case Role::Selection:
      return {COLOR_WHITE, COLOR_BLACK, true, A_BOLD | A_UNDERLINE};
    case Role::Button:
      return {COLOR_BLACK, COLOR_WHITE, false, A_NORMAL};
    case Role::ButtonFocus:
      return {COLOR_WHITE, COLOR_BLUE, true, A_REVERSE};
    case Role::Mnemonic:
      return {COLOR_RED, COLOR_WHITE, false, A_BOLD | A_UNDERLINE};
    case Role::MnemonicFocus:
      return {COLOR_YELLOW, COLOR_BLUE, true, A_REVERSE | A_BOLD | A_UNDERLINE};
    case Role::List:
      return {COLOR_BLACK, COLOR_CYAN, false, A_NORMAL};
    case Role::ListCursor:
      return {COLOR_WHITE, COLOR_BLUE, true, A_REVERSE};
    case Role::ListSelected:
      return {COLOR_YELLOW, COLOR_CYAN, true, A_BOLD};
    case Role::Error:
      return {COLOR_WHITE, COLOR_RED, true, A_BOLD | A_REVERSE};
    case Role::Shadow:
      return {COLOR_WHITE, COLOR_BLACK, false, A_DIM};
    case Role::KeyLine:
      return {COLOR_BLACK, COLOR_WHITE, false, A_REVERSE};
    case Role::KeyLineKey:
      return {COLOR_RED, COLOR_WHITE, false, A_REVERSE | A_BOLD | A_UNDERLINE};
    case Role::Count:
      break;
  }
  return {COLOR_WHITE, COLOR_BLACK, false, A_NORMAL};
}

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

// Typed bytes in the locale's own multibyte encoding, for terminals that are not UTF-8.
std::size_t decodeLocale(const unsigned char* data, std::size_t size, char32_t& ch) {
  if (size == 0) {
    return 0;
  }
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t took = std::mbrtowc(&wide, reinterpret_cast<const char*>(data), size, &state);
  if (took == static_cast<std::size_t>(-2)) {
    return 0;
  }
  if (took == static_cast<std::size_t>(-1) || took == 0 || wide < 0 || wide > 0x10FFFF) {
    ch = REPLACEMENT_CHARACTER;
    return 1;
  }
  ch = static_cast<char32_t>(wide);
  return took;
}

class NcursesDisplay : public Display {
 public:
  NcursesDisplay(int fd, FILE* in, FILE* out, SCREEN* screen, bool unicode, bool xterm)
      : fd_(fd),
        in_(in),
        out_(out),
        screen_(screen),
        unicode_(unicode),
        xterm_(xterm),
        delay_(escapeDelay()) {
    setupModes();
    setupColours();
    setupKeys();
    if (!unicode_) {
      parser_.setDecoder(&decodeLocale);
    }
  }

  ~NcursesDisplay() override {
    release();
    restoreSignals();
    if (handBack.hangupCloses != 0) {
      // After a window has been up, the run's end is near and orderly: a hang-up must not
      // turn it into a death by signal after everything was delivered.
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      ::sigaction(SIGHUP, &ignore, nullptr);
    }
    delscreen(screen_);
    std::fclose(in_);
    std::fclose(out_);
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
    handBack.active = 0;
    handBack.windowsUp = 0;
    handBack.hangupCloses = 0;
    handBack.fd = -1;
    ::close(fd_);
  }

  NcursesDisplay(const NcursesDisplay&) = delete;
  NcursesDisplay& operator=(const NcursesDisplay&) = delete;

  int columns() const override { return columns_; }
  int rows() const override { return rows_; }

  void present(const Grid& grid, int caretRow, int caretColumn) override {
    if (handBack.released != 0) {
      return;
    }
    const int rowLimit = grid.rows() < rows_ ? grid.rows() : rows_;
    const int columnLimit = grid.columns() < columns_ ? grid.columns() : columns_;
    for (int row = 0; row < rowLimit; ++row) {
      if (!grid.rowDamaged(row)) {
        continue;
      }
      const int last =
          grid.damageLast(row) < columnLimit - 1 ? grid.damageLast(row) : columnLimit - 1;
      for (int column = grid.damageFirst(row); column <= last; ++column) {
        writeGridCell(grid, row, column, columnLimit);
      }
    }
    const bool caret =
        caretRow >= 0 && caretColumn >= 0 && caretRow < rows_ && caretColumn < columns_;
    if (caret) {
      wmove(stdscr, caretRow, caretColumn);
    }
    if (caret != caretShown_) {
      curs_set(caret ? 1 : 0);
      caretShown_ = caret;
    }
    leaveok(stdscr, caret ? FALSE : TRUE);
    wnoutrefresh(stdscr);
    doupdate();
  }

  bool nextEvent(Event& event) override {
    waitingBytes_ = 0;  // what was taken while waiting is being handed on
    if (takePeeked(event)) {
      return true;
    }
    while (true) {
      // Bytes held for the rest of a key were typed before the signal came: the key they make
      // (once the rest came, or the escape delay passed) goes first, so that no key typed
      // before a resize or a close acts after it.
      const bool holding = parser_.waiting() && !parser_.inPaste();
      if (handBack.released == 0 && !holding && takeSignalEvent(event)) {
        return true;
      }
      if (parsed(event)) {
        return true;
      }
      if (hungUp_ || handBack.released != 0) {
        event = Event{};
        event.type = Event::Type::Hangup;
        return false;
      }
      pollfd fds[2] = {{::fileno(in_), POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
      // A paste in progress waits for its end marker, but not for ever: a terminal that
      // stops half-way must not swallow every key after it.
      // Held bytes wait the escape delay from the last byte read, however often a signal
      // wakes the wait meanwhile.
      const int wait = parser_.inPaste() ? PASTE_IDLE_MS
                       : parser_.waiting()
                           ? static_cast<int>(std::max(0L, lastFed_ + delay_ - monotonicMs()))
                           : -1;
      const int ready = ::poll(fds, 2, wait);
      if (ready < 0) {
        if (errno == EINTR || errno == EAGAIN) {
          continue;
        }
        hungUp_ = true;
        continue;
      }
      if (ready == 0) {
        if (parser_.inPaste()) {
          parser_.finishPaste();
        } else {
          parser_.timeout();
        }
        if (parsed(event)) {
          return true;  // before a signal that came while it was held
        }
        continue;
      }
      if ((fds[1].revents & POLLIN) != 0) {
        drainWakePipe();
        continue;  // what the handlers left is taken at the top
      }
      if ((fds[0].revents & POLLIN) != 0) {
        char buffer[4096];
        const ssize_t n = ::read(::fileno(in_), buffer, sizeof buffer);
        if (n > 0) {
          feed(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          hungUp_ = true;  // end of input or the terminal went away
        }
      } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        hungUp_ = true;
      }
    }
  }

  bool inputPending() override {
    if (peekedValid_) {
      return true;
    }
    if (hungUp_ || handBack.released != 0) {
      return false;
    }
    if (!parsed(peeked_)) {
      // What the terminal sent meanwhile, read without waiting. A resize is left to
      // nextEvent, which presents it as soon as it has been taken.
      pollfd fd{::fileno(in_), POLLIN, 0};
      if (::poll(&fd, 1, 0) <= 0 || (fd.revents & POLLIN) == 0) {
        return false;
      }
      char buffer[4096];
      const ssize_t n = ::read(::fileno(in_), buffer, sizeof buffer);
      if (n <= 0) {
        return false;  // nextEvent finds out what became of the terminal
      }
      feed(buffer, static_cast<std::size_t>(n));
      if (!parsed(peeked_)) {
        return false;
      }
    }
    peekedValid_ = true;
    return true;
  }

  void bell() override {
    if (handBack.released == 0) {
      beep();
    }
  }

  void setTitle(const std::string& utf8) override {
    if (!xterm_ || handBack.released != 0) {
      return;
    }
    std::string sequence;
    if (handBack.titlePushed == 0) {
      sequence += "\033[22;0t";  // keep the title the terminal had, for restoreTitle
    }
    sequence += "\033]2;";
    std::size_t count = 0;
    for (char32_t ch : fromUtf8(utf8)) {
      if (isControl(ch) || ++count > 200) {
        continue;  // nothing in a title may end or extend the sequence
      }
      if (unicode_) {
        appendUtf8(sequence, ch);
      } else {
        // The terminal reads its title in the locale's encoding.
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        const std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(ch), &state);
        if (n == static_cast<std::size_t>(-1)) {
          sequence.push_back('?');
        } else {
          sequence.append(bytes, n);
        }
      }
    }
    sequence += "\007";
    writeAll(fd_, sequence.data(), sequence.size());
    handBack.titlePushed = 1;
    // Kept for taking the terminal again after a stop.
    const std::size_t set = sequence.rfind("\033]2;");
    handBack.titleSize = 0;
    std::size_t size = 0;
    appendTo(handBack.title, size, sequence.c_str() + set);
    handBack.titleSize = size;
  }

  void restoreTitle() override {
    handBack.titleSize = 0;
    if (handBack.titlePushed != 0 && handBack.released == 0) {
      writeAll(fd_, HAND_BACK_TITLE_POP, sizeof HAND_BACK_TITLE_POP - 1);
      handBack.titlePushed = 0;
    }
  }

  int waitInputDescriptor() const override { return ::fileno(in_); }

  bool takeWaitingInput() override {
    // A read from the background would stop the process (SIGTTIN) while it waits on its
    // parent; what is typed then is the shell's.
    if (hungUp_ || handBack.released != 0 || !inForeground()) {
      return false;
    }
    for (;;) {
      if (waitingBytes_ >= WAIT_INPUT_LIMIT) {
        return false;  // the rest waits in the terminal; the flush at the end drops it
      }
      char buffer[4096];
      const ssize_t n = ::read(::fileno(in_), buffer, sizeof buffer);
      if (n > 0) {
        feed(buffer, static_cast<std::size_t>(n));
        waitingBytes_ += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0 && errno == EAGAIN) {
        return true;
      }
      hungUp_ = true;  // end of input or the terminal went away: nextEvent tells the windows
      return false;
    }
  }

  void setDelivering(bool delivering) override {
    handBack.delivering = delivering ? 1 : 0;
    if (!delivering) {
      handBack.interruptNoted = 0;
    }
  }

  bool interruptNoted() const override { return handBack.interruptNoted != 0; }

  void setWindowsUp(bool up) override {
    handBack.windowsUp = up ? 1 : 0;
    if (up) {
      handBack.hangupCloses = 1;
    }
  }

  bool utf8Locale() const override { return unicode_; }

  void release() override {
    if (handBack.released != 0) {
      return;
    }
    if (handBack.inSignal != 0) {
      releaseRaw();
      return;
    }
    restoreTitle();
    writeAll(fd_, HAND_BACK_MOUSE_AND_PASTE_OFF, sizeof HAND_BACK_MOUSE_AND_PASTE_OFF - 1);
    endwin();
    releaseRaw(false);  // the modes found at open, whatever curses kept
  }

 private:
  void setupModes() {
    // A screen that curses has never ended writes every cursor move of an update to the
    // terminal at once, a write(2) for each row painted (over a hundred for the first
    // paint); ended once and taken again by the next update, it writes each update whole.
    // Ended here, before anything is drawn: one write of the sequences that leave the
    // alternate screen and enter it again, and the modes set below.
    endwin();
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);  // keys are decoded here, from the descriptor
    typeahead(-1);          // curses must never read or wait on the input itself
    scrollok(stdscr, FALSE);
    idlok(stdscr, FALSE);
    // Ctrl+S and Ctrl+Q are keys here, not flow control that would freeze the screen, and
    // Ctrl+Z is a key too: a stopped dialog would leave mouse and paste reporting on in the
    // shell while its parent waits on it.
    termios modes{};
    if (::tcgetattr(fd_, &modes) == 0) {
      modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
      modes.c_cc[VSUSP] = _POSIX_VDISABLE;
      ::tcsetattr(fd_, TCSANOW, &modes);
      def_prog_mode();
      if (::tcgetattr(fd_, &handBack.program) == 0) {
        handBack.programSet = 1;  // what a continue after a stop puts back
      }
    }
    curs_set(0);
    caretShown_ = false;
    getmaxyx(stdscr, rows_, columns_);
    writeAll(fd_, MOUSE_AND_PASTE_ON, std::strlen(MOUSE_AND_PASTE_ON));
    wnoutrefresh(stdscr);
    doupdate();
  }

  void setupColours() {
    const char* noColor = std::getenv("NO_COLOR");
    colour_ = (noColor == nullptr || *noColor == '\0') && has_colors() && start_color() == OK &&
              COLOR_PAIRS > static_cast<int>(Role::Count);
    for (int i = 0; i < static_cast<int>(Role::Count); ++i) {
      const Look look = lookOf(static_cast<Role>(i));
      if (colour_) {
        short fg = look.fg;
        attr_t attr = A_NORMAL;
        if (look.bright) {
          if (COLORS >= 16) {
            fg = static_cast<short>(fg + 8);
          } else {
            attr = A_BOLD;
          }
        }
        init_pair(static_cast<short>(i + 1), fg, look.bg);
        attrs_[i] = attr;
        pairs_[i] = static_cast<short>(i + 1);
      } else {
        attrs_[i] = look.mono;
        pairs_[i] = 0;
      }
    }
  }

  // The terminal's own key sequences, where its description has them.
  void setupKeys() {
    struct Cap {
      const char* name;
      Key key;
      std::uint8_t mods;
    };
    static constexpr Cap caps[] = {
        {"kcuu1", Key::Up, MOD_NONE},
        {"kcud1", Key::Down, MOD_NONE},
        {"kcub1", Key::Left, MOD_NONE},
        {"kcuf1", Key::Right, MOD_NONE},
        {"khome", Key::Home, MOD_NONE},
        {"kend", Key::End, MOD_NONE},
        {"kpp", Key::PageUp, MOD_NONE},
        {"knp", Key::PageDown, MOD_NONE},
        {"kich1", Key::Insert, MOD_NONE},
        {"kdch1", Key::Delete, MOD_NONE},
        {"kcbt", Key::BackTab, MOD_NONE},
        {"kf1", Key::F1, MOD_NONE},
        {"kf2", Key::F2, MOD_NONE},
        {"kf3", Key::F3, MOD_NONE},
        {"kf4", Key::F4, MOD_NONE},
        {"kf5", Key::F5, MOD_NONE},
        {"kf6", Key::F6, MOD_NONE},
        {"kf7", Key::F7, MOD_NONE},
        {"kf8", Key::F8, MOD_NONE},
        {"kf9", Key::F9, MOD_NONE},
        {"kf10", Key::F10, MOD_NONE},
        {"kf11", Key::F11, MOD_NONE},
        {"kf12", Key::F12, MOD_NONE},
        {"kf52", Key::F4, MOD_ALT},
        // Shifted movements, which select in the entry fields: terminals of the rxvt family
        // send them in a form of their own (ESC [ d, ESC [ 7 $, ...), not xterm's modifiers.
        {"kLFT", Key::Left, MOD_SHIFT},
        {"kRIT", Key::Right, MOD_SHIFT},
        {"kHOM", Key::Home, MOD_SHIFT},
        {"kEND", Key::End, MOD_SHIFT},
        // Their Ctrl+arrows are ESC O a..d, which would otherwise read as Alt+O (the OK
        // button's mnemonic) followed by a letter: a word move must never confirm requests.
        {"kUP5", Key::Up, MOD_CTRL},
        {"kDN5", Key::Down, MOD_CTRL},
        {"kLFT5", Key::Left, MOD_CTRL},
        {"kRIT5", Key::Right, MOD_CTRL},
    };
    for (const Cap& cap : caps) {
      if (const char* value = capability(cap.name)) {
        parser_.addSequence(value, cap.key, cap.mods);
      }
    }
  }

  // The character a cell may put on the terminal: one column wide, no control, and in a
  // locale that is not UTF-8 one the locale can encode.
  char32_t displayable(char32_t ch) const {
    if (ch >= 0x20 && ch < 0x7F) {
      return ch;
    }
    if (isControl(ch) || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
      return U'?';
    }
    const auto wide = static_cast<wchar_t>(ch);
    if (::wcwidth(wide) != 1) {
      return U'?';
    }
    if (!unicode_) {
      char bytes[MB_LEN_MAX];
      std::mbstate_t state{};
      if (std::wcrtomb(bytes, wide, &state) == static_cast<std::size_t>(-1)) {
        return U'?';
      }
    }
    return ch;
  }

  void writeCell(int row, int column, const Cell& cell, char32_t shown) {
    const int role = static_cast<int>(cell.role) < static_cast<int>(Role::Count)
                         ? static_cast<int>(cell.role)
                         : static_cast<int>(Role::Window);
    wchar_t text[2] = {static_cast<wchar_t>(shown), L'\0'};
    cchar_t out{};
    const attr_t attrs = cell.standIn ? attrs_[role] ^ A_REVERSE : attrs_[role];
    setcchar(&out, text, attrs, pairs_[role], nullptr);
    mvwadd_wch(stdscr, row, column, &out);
  }

  // Bytes read from the terminal into the parser. Bytes held that more input could complete
  // (a lone ESC, a paste without its end) are first decided as they stand when their wait
  // has run out since they came: input read late, after a wait on the parent, must not join
  // an Esc typed long before to an Alt+letter.
  void feed(const char* bytes, std::size_t size) {
    const long now = monotonicMs();
    if (parser_.waiting()) {
      const long idle = now - lastFed_;
      if (parser_.inPaste()) {
        if (idle >= PASTE_IDLE_MS) {
          parser_.finishPaste();
        }
      } else if (idle >= delay_) {
        parser_.timeout();
      }
    }
    parser_.feed(bytes, size);
    lastFed_ = now;
  }

  // The next complete event of the bytes read so far.
  bool parsed(Event& event) {
    while (parser_.next(event)) {
      if (event.type == Event::Type::Mouse && (event.row >= rows_ || event.column >= columns_)) {
        continue;  // a report from beyond the screen (sent before a shrink) names no cell
      }
      return true;
    }
    return false;
  }

  // The event inputPending took ahead, once.
  bool takePeeked(Event& event) {
    if (!peekedValid_) {
      return false;
    }
    event = std::move(peeked_);
    peekedValid_ = false;
    return true;
  }

  // A wide character takes its cell and the tail right of it in one write, and only where the
  // terminal agrees that it is two columns wide; otherwise each of the two cells shows "?".
  bool wideShown(const Grid& grid, int row, int column, int columnLimit) const {
    return unicode_ && column + 1 < columnLimit && grid.wideAt(row, column) &&
           ::wcwidth(static_cast<wchar_t>(grid.at(row, column).ch)) == 2;
  }

  void writeGridCell(const Grid& grid, int row, int column, int columnLimit) {
    const Cell& cell = grid.at(row, column);
    if (cell.ch == WIDE_TAIL) {
      if (column > 0 && wideShown(grid, row, column - 1, columnLimit)) {
        writeGridCell(grid, row, column - 1, columnLimit);  // the character covers this cell
      } else {
        writeCell(row, column, cell, column > 0 && grid.wideAt(row, column - 1) ? U'?' : U' ');
      }
      return;
    }
    if (cellWidth(cell.ch) == 2) {
      writeCell(row, column, cell, wideShown(grid, row, column, columnLimit) ? cell.ch : U'?');
      return;
    }
    writeCell(row, column, cell, displayable(cell.ch));
  }

  void drainWakePipe() {
    char drain[64];
    while (::read(wakePipe[0], drain, sizeof drain) > 0) {
    }
  }

  // What the signal handlers left, as one event: after a continue or any window change a
  // Resize (everything is drawn again), after an interrupt or hang-up a Close.
  bool takeSignalEvent(Event& event) {
    if (handBack.pendingContinue != 0) {
      handBack.pendingContinue = 0;
      handBack.pendingResize = 0;  // one whole picture covers both
      takenAgain();
      takeSize();  // the size may have changed while the process was stopped
      event = Event{};
      event.type = Event::Type::Resize;
      return true;
    }
    if (handBack.pendingResize != 0) {
      handBack.pendingResize = 0;
      if (takeSize()) {
        event = Event{};
        event.type = Event::Type::Resize;
        return true;
      }
    }
    if (handBack.pendingClose != 0) {
      handBack.pendingClose = 0;
      event = Event{};
      event.type = Event::Type::Close;
      return true;
    }
    return false;
  }

  // The terminal was taken again after a stop: it shows the caret, and nothing of the
  // picture; curses is told both.
  void takenAgain() {
    if (!caretShown_) {
      curs_set(1);
      curs_set(0);
    }
  }

  // The terminal's size after a window change. Whatever it is, also the size known before (a
  // resize away and back, or a burst whose signals came together), the terminal may have
  // dropped or moved its contents meanwhile: the next update writes the whole screen. False
  // when no usable size can be read.
  bool takeSize() {
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
      return false;
    }
    if (size.ws_row != rows_ || size.ws_col != columns_) {
      resize_term(size.ws_row, size.ws_col);
      getmaxyx(stdscr, rows_, columns_);
    }
    clearok(curscr, TRUE);
    return true;
  }

  int fd_;
  FILE* in_;
  FILE* out_;
  SCREEN* screen_;
  bool unicode_;
  bool xterm_;
  int delay_;
  long lastFed_ = 0;  // when input was last handed to the parser (monotonic milliseconds)
  bool colour_ = false;
  bool caretShown_ = false;
  bool hungUp_ = false;
  int rows_ = 0;
  int columns_ = 0;
  attr_t attrs_[static_cast<int>(Role::Count)] = {};
  short pairs_[static_cast<int>(Role::Count)] = {};
  KeyParser parser_;
  std::size_t waitingBytes_ = 0;  // read while waiting on the parent, not yet asked for
  Event peeked_;
  bool peekedValid_ = false;
};

void installSignals() {
  struct sigaction fatal {};
  fatal.sa_handler = onFatalSignal;
  sigemptyset(&fatal.sa_mask);
  for (int s : FATAL_SIGNALS) {
    sigaddset(&fatal.sa_mask, s);  // one hand-back at a time
  }
  sigaddset(&fatal.sa_mask, parentDeathSignal());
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

}  // namespace

std::unique_ptr<Display> openTerminalDisplay() {
  if (handBack.active != 0) {
    return nullptr;
  }
  const char* termName = std::getenv("TERM");
  if (termName == nullptr || *termName == '\0') {
    return nullptr;
  }
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  termios saved{};
  if (!::isatty(fd) || ::tcgetattr(fd, &saved) != 0 ||
      ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  // Only the character type follows the user's locale: number formats and messages of the
  // program stay as they are.
  std::setlocale(LC_CTYPE, "");
  const bool unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  // Keys are read from a descriptor of their own that never blocks: a read begun in the
  // background stops the process (SIGTTIN) and is made again after the continue, when the
  // shell may have taken what was typed; blocking there, the program would wait for the next
  // key before it could repaint. Output keeps the blocking descriptor, so nothing drawn is lost.
  int inFd = -1;
  if (const int ownInput = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
      ownInput >= 0) {
    inFd = ::fcntl(ownInput, F_DUPFD_CLOEXEC, 3);
    ::close(ownInput);
  }
  const int outFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  FILE* in = inFd >= 0 ? ::fdopen(inFd, "r") : nullptr;
  FILE* out = outFd >= 0 ? ::fdopen(outFd, "w") : nullptr;
  auto fail = [&]() -> std::unique_ptr<Display> {
    if (in != nullptr) {
      std::fclose(in);
    } else if (inFd >= 0) {
      ::close(inFd);
    }
    if (out != nullptr) {
      std::fclose(out);
    } else if (outFd >= 0) {
      ::close(outFd);
    }
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
    ::close(fd);
    return nullptr;
  };
  if (in == nullptr || out == nullptr) {
    return fail();
  }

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
  // From here on the terminal is given back on every way out, also while it is still being
  // set up (an allocation that fails ends the process there): at first only its modes and
  // its pending input, then, once the description is read, the sequences too.
  handBack.resetSize = 0;
  handBack.takeSize = 0;
  handBack.active = 1;
  dosSetTerminalRelease(&releaseWhileOpening);
  const auto giveUp = [&]() {
    handBack.active = 0;
    dosSetTerminalRelease(nullptr);
    return fail();
  };
  // Handlers first: curses then leaves the signals to us.
  installSignals();
  // The size is the terminal's own; LINES and COLUMNS left in the environment by a shell
  // may be from before the last resize. Without the environment curses would fall back on
  // the terminal description's fixed size, so it is told to ask the terminal itself.
  use_env(FALSE);
  use_tioctl(TRUE);
  // The terminal description is read once, by newterm. It builds its screen in the one that
  // curses allocates beforehand (the pre-screen, which takes the settings above as it is
  // made); a newterm that fails (no description of that name) hands it to no one, so it is
  // taken here and given back on that way out.
  SCREEN* preScreen = new_prescr();
  if (preScreen == nullptr) {
    restoreSignals();
    return giveUp();
  }
  SCREEN* screen = newterm(termName, out, in);
  if (screen == nullptr) {
    std::free(preScreen);  // one zero-filled block, nothing of its own yet
    restoreSignals();
    ::tcsetattr(fd, TCSANOW, &saved);
    return giveUp();
  }
  set_term(screen);
  if (capability("cup") == nullptr) {
    // A terminal without cursor addressing cannot show a dialog. Nothing has been drawn; the
    // screen goes without endwin, whose wrap-up would move the cursor and write to the
    // terminal, and the modes found at open are put back.
    delscreen(screen);
    restoreSignals();
    ::tcsetattr(fd, TCSANOW, &saved);
    return giveUp();
  }
  handBack.resetSize = handBackSequence(handBack.reset, sizeof handBack.reset, 0);
  handBack.takeSize = 0;
  appendTo(handBack.take, handBack.takeSize, capability("smcup"));
  appendTo(handBack.take, handBack.takeSize, MOUSE_AND_PASTE_ON);
  const bool xterm = keepsTitleStack(termName);
  return std::make_unique<NcursesDisplay>(fd, in, out, screen, unicode, xterm);
}

}  // namespace term
