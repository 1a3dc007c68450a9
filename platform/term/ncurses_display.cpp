// The terminal display: ncursesw for output on /dev/tty, input read from the same descriptor
// and decoded by the KeyParser, resize through SIGWINCH, and the terminal given back on every
// way out, from a signal handler too. With terminfo_check.cpp the only code that uses curses.
#define NCURSES_NOMACROS 1
#include "platform/term/ncurses_display.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/dos/dos.h"
#include "platform/term/key_parser.h"
#include "platform/term/terminfo_check.h"
#include "platform/term/utf8.h"

namespace term {

namespace {

constexpr int FATAL_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int FATAL_COUNT = 4;
// A crash (abort, bad memory access, arithmetic fault) gives the terminal back too, then goes
// on as it would have: to the handler that was there before (a sanitizer's, say) or the
// default action.
constexpr int CRASH_SIGNALS[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int CRASH_COUNT = 5;
constexpr int PASTE_IDLE_MS = 2000;

// Everything a signal handler needs to give the terminal back, in fixed storage: the
// descriptor, the modes found at open, and the byte strings that switch off what was
// switched on. Only write(2) and tcsetattr(3) touch it from a handler.
struct HandBack {
  volatile std::sig_atomic_t active = 0;    // a display holds the terminal
  volatile std::sig_atomic_t released = 0;  // it was given back
  volatile std::sig_atomic_t inSignal = 0;  // the release runs in a fatal-signal handler
  volatile std::sig_atomic_t titlePushed = 0;
  int fd = -1;
  termios saved{};
  char reset[256] = {};  // mouse and paste off, attributes off, caret on, main screen
  std::size_t resetSize = 0;
};
HandBack handBack;

int winchPipe[2] = {-1, -1};
struct sigaction previousFatal[FATAL_COUNT];
struct sigaction previousWinch;
struct sigaction previousCrash[CRASH_COUNT];

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Safe in a signal handler: no allocation, no stdio, no curses. `sequences` false when curses
// has already written its own end (endwin), so that nothing is switched off twice.
void releaseRaw(bool sequences = true) {
  if (handBack.active == 0 || handBack.released != 0) {
    return;
  }
  handBack.released = 1;
  if (handBack.inSignal != 0) {
    // On the way out a terminal that stopped reading must not hold the process: what cannot
    // be written at once is dropped.
    const int flags = ::fcntl(handBack.fd, F_GETFL);
    if (flags >= 0) {
      ::fcntl(handBack.fd, F_SETFL, flags | O_NONBLOCK);
    }
  }
  if (sequences) {
    if (handBack.titlePushed != 0) {
      writeAll(handBack.fd, "\033[23;0t", 7);
      handBack.titlePushed = 0;
    }
    writeAll(handBack.fd, handBack.reset, handBack.resetSize);
  }
  ::tcsetattr(handBack.fd, TCSANOW, &handBack.saved);
}

extern "C" void onFatalSignal(int signal) {
  const int savedErrno = errno;
  handBack.inSignal = 1;
  dosReleaseTerminal();  // the window system's hand-back, which lands in release()
  releaseRaw();          // and ours, should none be registered yet
  // SA_RESETHAND restored the default action; the signal is delivered again when the
  // handler returns, and ends the process the way it would have without us.
  ::raise(signal);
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
  if (winchPipe[1] >= 0) {
    const char byte = 'w';
    [[maybe_unused]] const ssize_t n = ::write(winchPipe[1], &byte, 1);
  }
  errno = savedErrno;
}

void appendReset(const char* text) {
  if (text == nullptr || text == reinterpret_cast<const char*>(-1)) {
    return;
  }
  const std::size_t size = std::strlen(text);
  if (handBack.resetSize + size <= sizeof handBack.reset) {
    std::memcpy(handBack.reset + handBack.resetSize, text, size);
    handBack.resetSize += size;
  }
}

const char* capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) {
    return nullptr;
  }
  return value;
}

bool xtermLike(const char* termName) {
  const std::string name = termName != nullptr ? termName : "";
  for (const char* family : {"xterm", "screen", "tmux", "rxvt"}) {
    if (name.find(family) != std::string::npos) {
      return true;
    }
  }
  return tigetflag("XT") > 0;
}

int escapeDelay() {
  const char* value = std::getenv("ESCDELAY");
  if (value != nullptr && *value != '\0') {
    char* end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    if (end != nullptr && *end == '\0' && ms >= 1 && ms <= 1000) {
      return static_cast<int>(ms);
    }
  }
  return 25;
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
    case Role::Desktop: return {COLOR_WHITE, COLOR_BLUE, false, A_NORMAL};
    case Role::Window: return {COLOR_BLACK, COLOR_WHITE, false, A_NORMAL};
    case Role::Title: return {COLOR_BLACK, COLOR_WHITE, false, A_BOLD};
    case Role::TitleActive: return {COLOR_WHITE, COLOR_CYAN, true, A_REVERSE | A_BOLD};
    case Role::Border: return {COLOR_WHITE, COLOR_WHITE, true, A_NORMAL};
    case Role::Disabled: return {COLOR_BLACK, COLOR_WHITE, true, A_DIM};
    case Role::Field: return {COLOR_BLACK, COLOR_CYAN, false, A_UNDERLINE};
    case Role::FieldFocus: return {COLOR_WHITE, COLOR_BLUE, true, A_REVERSE};
    case Role::Selection: return {COLOR_WHITE, COLOR_BLACK, true, A_BOLD | A_UNDERLINE};
    case Role::Button: return {COLOR_BLACK, COLOR_WHITE, false, A_NORMAL};
    case Role::ButtonFocus: return {COLOR_WHITE, COLOR_BLUE, true, A_REVERSE};
    case Role::Mnemonic: return {COLOR_RED, COLOR_WHITE, false, A_BOLD | A_UNDERLINE};
    case Role::MnemonicFocus:
      return {COLOR_YELLOW, COLOR_BLUE, true, A_REVERSE | A_BOLD | A_UNDERLINE};
    case Role::List: return {COLOR_BLACK, COLOR_CYAN, false, A_NORMAL};
    case Role::ListCursor: return {COLOR_WHITE, COLOR_BLUE, true, A_REVERSE};
    case Role::ListSelected: return {COLOR_YELLOW, COLOR_CYAN, true, A_BOLD};
    case Role::Error: return {COLOR_WHITE, COLOR_RED, true, A_BOLD | A_REVERSE};
    case Role::Shadow: return {COLOR_WHITE, COLOR_BLACK, false, A_DIM};
    case Role::Count: break;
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
  ::sigaction(SIGWINCH, &previousWinch, nullptr);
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
      : fd_(fd), in_(in), out_(out), screen_(screen), unicode_(unicode), xterm_(xterm),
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
    delscreen(screen_);
    std::fclose(in_);
    std::fclose(out_);
    ::close(winchPipe[0]);
    ::close(winchPipe[1]);
    winchPipe[0] = winchPipe[1] = -1;
    handBack.active = 0;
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
      const int last = grid.damageLast(row) < columnLimit - 1 ? grid.damageLast(row) : columnLimit - 1;
      for (int column = grid.damageFirst(row); column <= last; ++column) {
        const Cell& cell = grid.at(row, column);
        writeCell(row, column, cell);
      }
    }
    const bool caret = caretRow >= 0 && caretColumn >= 0 && caretRow < rows_ && caretColumn < columns_;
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
    while (true) {
      if (parser_.next(event)) {
        if (event.type == Event::Type::Mouse && (event.row >= rows_ || event.column >= columns_)) {
          continue;  // a report from beyond the screen (sent before a shrink) names no cell
        }
        return true;
      }
      if (hungUp_ || handBack.released != 0) {
        event = Event{};
        event.type = Event::Type::Hangup;
        return false;
      }
      pollfd fds[2] = {{fd_, POLLIN, 0}, {winchPipe[0], POLLIN, 0}};
      // A paste in progress waits for its end marker, but not for ever: a terminal that
      // stops half-way must not swallow every key after it.
      const int wait = parser_.inPaste() ? PASTE_IDLE_MS : parser_.waiting() ? delay_ : -1;
      const int ready = ::poll(fds, 2, wait);
      if (ready < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        hungUp_ = true;
        continue;
      }
      if (ready == 0) {
        if (parser_.inPaste()) {
          parser_.finishPaste();
        } else {
          parser_.timeout();
        }
        continue;
      }
      if ((fds[1].revents & POLLIN) != 0 && takeResize()) {
        event = Event{};
        event.type = Event::Type::Resize;
        return true;
      }
      if ((fds[0].revents & POLLIN) != 0) {
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
          parser_.feed(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          hungUp_ = true;  // end of input or the terminal went away
        }
      } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        hungUp_ = true;
      }
    }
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
  }

  void restoreTitle() override {
    if (handBack.titlePushed != 0 && handBack.released == 0) {
      writeAll(fd_, "\033[23;0t", 7);
      handBack.titlePushed = 0;
    }
  }

  bool unicodeLines() const override { return unicode_; }

  void release() override {
    if (handBack.released != 0) {
      return;
    }
    if (handBack.inSignal != 0) {
      releaseRaw();
      return;
    }
    restoreTitle();
    writeAll(fd_, "\033[?1006l\033[?1000l\033[?2004l", 24);
    endwin();
    releaseRaw(false);  // the modes found at open, whatever curses kept
  }

 private:
  void setupModes() {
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
    }
    curs_set(0);
    caretShown_ = false;
    getmaxyx(stdscr, rows_, columns_);
    writeAll(fd_, "\033[?1000h\033[?1006h\033[?2004h", 24);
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
        {"kcuu1", Key::Up, MOD_NONE},     {"kcud1", Key::Down, MOD_NONE},
        {"kcub1", Key::Left, MOD_NONE},   {"kcuf1", Key::Right, MOD_NONE},
        {"khome", Key::Home, MOD_NONE},   {"kend", Key::End, MOD_NONE},
        {"kpp", Key::PageUp, MOD_NONE},   {"knp", Key::PageDown, MOD_NONE},
        {"kich1", Key::Insert, MOD_NONE}, {"kdch1", Key::Delete, MOD_NONE},
        {"kcbt", Key::BackTab, MOD_NONE}, {"kf1", Key::F1, MOD_NONE},
        {"kf2", Key::F2, MOD_NONE},       {"kf3", Key::F3, MOD_NONE},
        {"kf4", Key::F4, MOD_NONE},       {"kf5", Key::F5, MOD_NONE},
        {"kf6", Key::F6, MOD_NONE},       {"kf7", Key::F7, MOD_NONE},
        {"kf8", Key::F8, MOD_NONE},       {"kf9", Key::F9, MOD_NONE},
        {"kf10", Key::F10, MOD_NONE},     {"kf11", Key::F11, MOD_NONE},
        {"kf12", Key::F12, MOD_NONE},     {"kf52", Key::F4, MOD_ALT},
        // Shifted movements, which select in the entry fields: terminals of the rxvt family
        // send them in a form of their own (ESC [ d, ESC [ 7 $, ...), not xterm's modifiers.
        {"kLFT", Key::Left, MOD_SHIFT},   {"kRIT", Key::Right, MOD_SHIFT},
        {"kHOM", Key::Home, MOD_SHIFT},   {"kEND", Key::End, MOD_SHIFT},
        // Their Ctrl+arrows are ESC O a..d, which would otherwise read as Alt+O (the OK
        // button's mnemonic) followed by a letter: a word move must never confirm requests.
        {"kUP5", Key::Up, MOD_CTRL},      {"kDN5", Key::Down, MOD_CTRL},
        {"kLFT5", Key::Left, MOD_CTRL},   {"kRIT5", Key::Right, MOD_CTRL},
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

  void writeCell(int row, int column, const Cell& cell) {
    const int role = static_cast<int>(cell.role) < static_cast<int>(Role::Count)
                         ? static_cast<int>(cell.role)
                         : static_cast<int>(Role::Window);
    wchar_t text[2] = {static_cast<wchar_t>(displayable(cell.ch)), L'\0'};
    cchar_t out{};
    setcchar(&out, text, attrs_[role], pairs_[role], nullptr);
    mvwadd_wch(stdscr, row, column, &out);
  }

  // A window change: the new size from the terminal; true when it differs.
  bool takeResize() {
    char drain[64];
    while (::read(winchPipe[0], drain, sizeof drain) > 0) {
    }
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
      return false;
    }
    if (size.ws_row == rows_ && size.ws_col == columns_) {
      return false;
    }
    resize_term(size.ws_row, size.ws_col);
    getmaxyx(stdscr, rows_, columns_);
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
  bool colour_ = false;
  bool caretShown_ = false;
  bool hungUp_ = false;
  int rows_ = 0;
  int columns_ = 0;
  attr_t attrs_[static_cast<int>(Role::Count)] = {};
  short pairs_[static_cast<int>(Role::Count)] = {};
  KeyParser parser_;
};

void installSignals() {
  struct sigaction fatal {};
  fatal.sa_handler = onFatalSignal;
  sigemptyset(&fatal.sa_mask);
  for (int s : FATAL_SIGNALS) {
    sigaddset(&fatal.sa_mask, s);  // one hand-back at a time
  }
  fatal.sa_flags = static_cast<int>(SA_RESETHAND);
  for (int i = 0; i < FATAL_COUNT; ++i) {
    ::sigaction(FATAL_SIGNALS[i], nullptr, &previousFatal[i]);
    if (previousFatal[i].sa_handler != SIG_IGN) {  // what the parent ignores stays ignored
      ::sigaction(FATAL_SIGNALS[i], &fatal, nullptr);
    }
  }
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
  if (!::isatty(fd) || ::tcgetattr(fd, &saved) != 0 || ::pipe2(winchPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  // Only the character type follows the user's locale: number formats and messages of the
  // program stay as they are.
  std::setlocale(LC_CTYPE, "");
  const bool unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  const int inFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int outFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  FILE* in = inFd >= 0 ? ::fdopen(inFd, "r") : nullptr;
  FILE* out = outFd >= 0 ? ::fdopen(outFd, "w") : nullptr;
  auto fail = [&]() -> std::unique_ptr<Display> {
    if (in != nullptr) std::fclose(in); else if (inFd >= 0) ::close(inFd);
    if (out != nullptr) std::fclose(out); else if (outFd >= 0) ::close(outFd);
    ::close(winchPipe[0]);
    ::close(winchPipe[1]);
    winchPipe[0] = winchPipe[1] = -1;
    ::close(fd);
    return nullptr;
  };
  if (in == nullptr || out == nullptr || !terminfoUsable(termName, fd)) {
    return fail();
  }

  handBack.fd = fd;
  handBack.saved = saved;
  handBack.released = 0;
  handBack.inSignal = 0;
  handBack.titlePushed = 0;
  // Handlers first: curses then leaves the signals to us.
  installSignals();
  // The size is the terminal's own; LINES and COLUMNS left in the environment by a shell
  // may be from before the last resize. Without the environment curses would fall back on
  // the terminal description's fixed size, so it is told to ask the terminal itself.
  use_env(FALSE);
  use_tioctl(TRUE);
  SCREEN* screen = newterm(termName, out, in);
  if (screen == nullptr) {
    restoreSignals();
    ::tcsetattr(fd, TCSANOW, &saved);
    return fail();
  }
  set_term(screen);
  if (capability("cup") == nullptr) {  // a terminal without cursor addressing cannot show a dialog
    endwin();
    delscreen(screen);
    restoreSignals();
    ::tcsetattr(fd, TCSANOW, &saved);
    return fail();
  }
  handBack.resetSize = 0;
  appendReset("\033[?1006l\033[?1000l\033[?2004l");
  appendReset(capability("sgr0"));
  appendReset(capability("cnorm"));
  appendReset(capability("rmcup"));
  const bool xterm = xtermLike(termName);
  handBack.active = 1;
  return std::make_unique<NcursesDisplay>(fd, in, out, screen, unicode, xterm);
}

}  // namespace term
