// The terminal display on /dev/tty: the terminal opened and set up with ncursesw (the hand-back
// armed first, so that every way out gives it back), its modes, and the seam's calls handed to
// the output (terminal_output.cpp) and the input (terminal_input.cpp).
#include "platform/term/ncurses_display.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/term/hand_back.h"
#include "platform/term/signal_hand_back.h"
#include "platform/term/terminal_input.h"
#include "platform/term/terminal_output.h"

namespace term {

namespace {

// Click reporting with SGR coordinates, and bracketed paste.
constexpr const char* MOUSE_AND_PASTE_ON = "\033[?1000h\033[?1006h\033[?2004h";

const char* capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) {
    return nullptr;
  }
  return value;
}

class NcursesDisplay : public Display {
 public:
  NcursesDisplay(int fd, FILE* in, FILE* out, SCREEN* screen, bool unicode, bool xterm)
      : fd_(fd),
        in_(in),
        out_(out),
        screen_(screen),
        unicode_(unicode),
        output_(fd, unicode, xterm),
        input_(::fileno(in), unicode, &capability, output_) {
    setupModes();
    output_.setUpPalette();
  }

  ~NcursesDisplay() override {
    release();
    restoreSignalsAtEnd();
    delscreen(screen_);
    std::fclose(in_);
    std::fclose(out_);
    endHold();
    ::close(fd_);
  }

  NcursesDisplay(const NcursesDisplay&) = delete;
  NcursesDisplay& operator=(const NcursesDisplay&) = delete;

  int columns() const override { return output_.screenColumns(); }
  int rows() const override { return output_.screenRows(); }

  void present(const Grid& grid, int caretRow, int caretColumn) override {
    output_.present(grid, caretRow, caretColumn);
  }
  bool nextEvent(Event& event) override { return input_.nextEvent(event); }
  bool inputPending() override { return input_.inputPending(); }
  void bell() override { output_.bell(); }
  void setTitle(const std::string& utf8) override { output_.setTitle(utf8); }
  void restoreTitle() override { output_.restoreTitle(); }
  int waitInputDescriptor() const override { return input_.descriptor(); }
  bool takeWaitingInput() override { return input_.takeWaitingInput(); }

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
      giveBack();
      return;
    }
    output_.restoreTitle();
    writeAll(fd_, HAND_BACK_MOUSE_AND_PASTE_OFF, sizeof HAND_BACK_MOUSE_AND_PASTE_OFF - 1);
    endwin();
    giveBack(false);  // the modes found at open, whatever curses kept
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
    output_.start();
    writeAll(fd_, MOUSE_AND_PASTE_ON, std::strlen(MOUSE_AND_PASTE_ON));
    wnoutrefresh(stdscr);
    doupdate();
  }

  int fd_;
  FILE* in_;
  FILE* out_;
  SCREEN* screen_;
  bool unicode_;
  TerminalOutput output_;
  TerminalInput input_;
};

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
  if (!::isatty(fd) || ::tcgetattr(fd, &saved) != 0 || !openWakePipe()) {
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
    closeWakePipe();
    ::close(fd);
    return nullptr;
  };
  if (in == nullptr || out == nullptr) {
    return fail();
  }

  // An allocation that fails from here on ends the process with the terminal given back.
  holdTerminal(fd, saved);
  const auto giveUp = [&]() {
    dropHold();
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
