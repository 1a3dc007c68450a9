// The terminal display on a real pseudo-terminal: the probe program runs with the pty as its
// controlling terminal; keys are sent as a terminal sends them, the report says what the
// display made of them, and the pty's modes and output show that the terminal was given back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/term/utf8.h"

namespace {

using Clock = std::chrono::steady_clock;

class Probe {
 public:
  // `escDelay`: ESCDELAY for the probe (nullptr: unset).
  Probe(const std::string& mode, const char* locale = "C.UTF-8", const char* noColor = nullptr,
        const char* escDelay = nullptr) {
    char name[] = "/tmp/velmo_term_probe_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    report_ = name;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    // The modes are read before the probe exists: read after the fork, they might already be
    // the probe's own.
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
      return;
    }
    tcgetattr(master_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave) != 0) _exit(126);
      rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", locale, 1);
      if (noColor != nullptr)
        setenv("NO_COLOR", noColor, 1);
      else
        unsetenv("NO_COLOR");
      if (escDelay != nullptr)
        setenv("ESCDELAY", escDelay, 1);
      else
        unsetenv("ESCDELAY");
      setenv("COLUMNS", "132", 1);  // stale values from a shell: the terminal's size counts
      setenv("LINES", "50", 1);
      const std::string probe = std::string(VELMO_BINARY_DIR) + "/velmo_term_probe";
      execl(probe.c_str(), probe.c_str(), report_.c_str(), mode.empty() ? nullptr : mode.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(slave);
  }

  ~Probe() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    unlink(report_.c_str());
  }

  bool started() const { return pid_ > 0; }

  // Reads what the probe wrote to the terminal for up to `ms`.
  void pump(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      if (master_ < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0)
          output_.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
          return;  // EIO: all closed
      }
    }
  }

  std::vector<std::string> reportLines() const {
    std::ifstream in(report_);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }

  // Waits until the report holds `count` lines (the screen drained meanwhile).
  bool waitForLines(std::size_t count, int ms = 5000) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      if (reportLines().size() >= count) return true;
      pump(20);
    }
    return false;
  }

  void send(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Waits for the end of the probe; its wait status.
  int finish(int ms = 5000) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (Clock::now() < end) {
      pump(20);
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        pump(50);
        return status;
      }
    }
    return -1;
  }

  // The terminal goes away: the master side is closed.
  void hangUp() {
    close(master_);
    master_ = -1;
  }

  void setSize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  pid_t pid() const { return pid_; }
  std::string slaveName() const {
    const char* name = ptsname(master_);
    return name != nullptr ? name : "";
  }
  const std::string& output() const { return output_; }
  const termios& before() const { return before_; }
  termios now() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string report_;
  std::string output_;
  termios before_{};
};

void expectModesRestored(const termios& before, const termios& after) {
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_oflag, after.c_oflag);
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_cflag, after.c_cflag);
  EXPECT_EQ(before.c_cc[VMIN], after.c_cc[VMIN]);
  EXPECT_EQ(before.c_cc[VTIME], after.c_cc[VTIME]);
  EXPECT_EQ(before.c_cc[VSUSP], after.c_cc[VSUSP]);
  EXPECT_EQ(before.c_cc[VINTR], after.c_cc[VINTR]);
}

// The screen a terminal of 80 x 24 shows after `output`: rows as UTF-8, and the caret.
struct Screen {
  std::vector<std::string> rows;
  int caretRow = -1;
  int caretColumn = -1;
  bool caretVisible = true;
};

int onSetTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE)
    static_cast<Screen*>(user)->caretVisible = value->boolean != 0;
  return 1;
}

Screen render(const std::string& output) {
  Screen screen;
  VTerm* vt = vterm_new(24, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* vs = vterm_obtain_screen(vt);
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = onSetTermProp;
  vterm_screen_set_callbacks(vs, &callbacks, &screen);
  vterm_screen_reset(vs, 1);
  vterm_input_write(vt, output.data(), output.size());
  for (int row = 0; row < 24; ++row) {
    std::string line;
    for (int column = 0; column < 80; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(vs, VTermPos{row, column}, &cell);
      term::appendUtf8(line, cell.chars[0] != 0 ? cell.chars[0] : U' ');
    }
    screen.rows.push_back(line);
  }
  VTermPos caret{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &caret);
  screen.caretRow = caret.row;
  screen.caretColumn = caret.col;
  vterm_free(vt);
  return screen;
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(TerminalDisplay, ReadsKeysMouseAndPasteAndGivesTheTerminalBack) {
  Probe probe("");
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.waitForLines(1)) << probe.output();
  EXPECT_EQ(probe.reportLines()[0], "ready 80x24 unicode 1");
  probe.pump(100);
  {
    const Screen screen = render(probe.output());
    EXPECT_EQ(screen.rows[2].substr(0, 21), "   PROBE\u2190READY A?B ");
    EXPECT_EQ(screen.caretRow, 2);
    EXPECT_EQ(screen.caretColumn, 3);
    EXPECT_TRUE(screen.caretVisible);
  }
  // Raw-ish modes while the display holds the terminal.
  EXPECT_EQ(probe.now().c_lflag & (ICANON | ECHO), 0U);

  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"\x1b[A", "key 7 mods 0"},      // Up
      {"\x1bx", "key 1 'x' mods 2"},   // Alt+x
      {"\x1bOR", "key 19 mods 0"},     // F3
      {"\x1b[Z", "key 4 mods 0"},      // Shift+Tab
      {"\x1b[1;3S", "key 20 mods 2"},  // Alt+F4
      {"\x1b[200~two\r\nlines\x1b[201~", "paste [two\\nlines] mods 0"},
      {"\x1b[<0;10;5M", "mouse 0 1 4,9 mods 0"},
      {"\x1b[<0;10;5m", "mouse 1 1 4,9 mods 0"},
      {"\xd0\xa9", "key 1 '\xd0\xa9' mods 0"},
      {"\x7f", "key 5 mods 0"},      // Backspace
      {"\r", "key 2 mods 0"},        // Enter
      {"\x1b", "key 6 mods 0"},      // a lone Esc, after the delay
      {"\x13", "key 1 's' mods 4"},  // Ctrl+S is a key, not flow control
      {"\x1a", "key 1 'z' mods 4"},  // so is Ctrl+Z: no stop with the modes on
      {"\x04", "key 1 'd' mods 4"},  // and Ctrl+D: no end of input
  };
  std::size_t expected = 1;
  for (const auto& [bytes, report] : inputs) {
    probe.send(bytes);
    ++expected;
    ASSERT_TRUE(probe.waitForLines(expected)) << "no event for " << ::testing::PrintToString(bytes);
    EXPECT_EQ(probe.reportLines()[expected - 1], report) << ::testing::PrintToString(bytes);
  }
  probe.send("q");
  const int status = probe.finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(probe.reportLines().back(), "end");

  const std::string& out = probe.output();
  EXPECT_TRUE(contains(out, "PROBE\xe2\x86\x90READY A?B")) << out;  // the raw ESC as '?'
  EXPECT_FALSE(contains(out,
                        "A\x1b"
                        "B"));
  EXPECT_TRUE(contains(out, "\x1b[?1000h"));
  EXPECT_TRUE(contains(out, "\x1b[?1006h"));
  EXPECT_TRUE(contains(out, "\x1b[?2004h"));
  EXPECT_TRUE(contains(out, "\x1b]2;Probe ]2;xtitle\x07")) << "controls in the title";
  EXPECT_TRUE(std::regex_search(out, std::regex("\x1b\\[4[0-7]m"))) << "no background colour";
  EXPECT_FALSE(contains(out, "\x1b[?1034h")) << "the terminal's meta mode was changed";
  const std::size_t off = out.rfind("\x1b[?1000l");
  ASSERT_NE(off, std::string::npos);
  EXPECT_GT(off, out.rfind("\x1b[?1000h"));
  EXPECT_GT(out.rfind("\x1b[?2004l"), out.rfind("\x1b[?2004h"));
  EXPECT_GT(out.rfind("\x1b[23;0t"), out.rfind("\x1b[22;0t"));
  EXPECT_NE(out.rfind("\x1b[?1049l"), std::string::npos);  // back from the alternate screen
  expectModesRestored(probe.before(), probe.now());
}

// A slow link may split Alt+letter into ESC and the letter: within the escape delay (300 ms
// unless ESCDELAY says otherwise) they are still one key; only after it is an ESC a lone Esc.
TEST(TerminalDisplay, EscAndAKeyWithinTheEscapeDelayAreAltAndTheKey) {
  struct Case {
    const char* escDelay;
    int gapMs;
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {nullptr, 80, {"key 1 'o' mods 2"}}, {nullptr, 250, {"key 1 'o' mods 2"}},
      {"1000", 600, {"key 1 'o' mods 2"}}, {"40", 250, {"key 6 mods 0", "key 1 'o' mods 0"}},
      {"junk", 250, {"key 1 'o' mods 2"}},  // an unreadable value keeps the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.escDelay != nullptr ? c.escDelay : "unset") + ", " +
                 std::to_string(c.gapMs) + " ms");
    Probe probe("", "C.UTF-8", nullptr, c.escDelay);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probe.waitForLines(1)) << probe.output();
    probe.send("\x1b");
    probe.pump(c.gapMs);
    probe.send("o");
    ASSERT_TRUE(probe.waitForLines(1 + c.reports.size()));
    probe.pump(400);  // nothing more comes of the two bytes
    std::vector<std::string> seen = probe.reportLines();
    seen.erase(seen.begin());
    EXPECT_EQ(seen, c.reports);
    probe.send("q");
    probe.finish();
  }
}

// A resize while an ESC waits for the rest of its key comes after that key: an Esc typed at
// the too-small notice is decided before the resize that brings the dialog back, and Alt+O
// split by a slow link stays whole across a resize.
TEST(TerminalDisplay, AResizeWaitsForTheKeyBeingDecided) {
  struct Case {
    const char* what;
    std::string after;  // sent after the resize, still within the delay
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {"lone Esc", "", {"key 6 mods 0", "resize mods 0 100x30"}},
      {"Alt+O", "o", {"key 1 'o' mods 2", "resize mods 0 100x30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe probe("");
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probe.waitForLines(1)) << probe.output();
    probe.send("\x1b");
    probe.pump(50);
    probe.setSize(100, 30);
    probe.pump(50);
    if (!c.after.empty()) probe.send(c.after);
    ASSERT_TRUE(probe.waitForLines(1 + c.reports.size()));
    probe.pump(100);
    std::vector<std::string> seen = probe.reportLines();
    seen.erase(seen.begin());
    EXPECT_EQ(seen, c.reports);
    probe.send("q");
    probe.finish();
  }
}

TEST(TerminalDisplay, WithoutUtf8NoGlyphOutsideTheLocaleIsWritten) {
  Probe probe("", "C", "1");
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.waitForLines(1)) << probe.output();
  EXPECT_EQ(probe.reportLines()[0], "ready 80x24 unicode 0");
  probe.send("q");
  const int status = probe.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(contains(probe.output(), "PROBE?READY A?B")) << probe.output();
  EXPECT_FALSE(std::regex_search(probe.output(), std::regex("\x1b\\[[34][0-7]m")))
      << "colour under NO_COLOR";
  expectModesRestored(probe.before(), probe.now());
}

// A wide character is written once and covers its tail; a stand-in is written in reverse. Where
// the locale cannot show the wide character, each of its cells shows "?".
TEST(TerminalDisplay, WideCharactersAndStandInsReachTheTerminalAsTheyAreMeant) {
  {
    Probe probe("", "C.UTF-8", "1");
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probe.waitForLines(1)) << probe.output();
    probe.send("q");
    probe.finish();
    EXPECT_TRUE(contains(probe.output(), "W\u6587X")) << probe.output();
    EXPECT_TRUE(std::regex_search(probe.output(), std::regex("\x1b\\[[0-9;]*7m\u0398")))
        << "the stand-in is not in reverse\n"
        << probe.output();
    EXPECT_FALSE(std::regex_search(probe.output(), std::regex("X\u0398"))) << probe.output();
  }
  {
    Probe probe("", "C", "1");
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probe.waitForLines(1)) << probe.output();
    probe.send("q");
    probe.finish();
    EXPECT_TRUE(contains(probe.output(), "W??X")) << probe.output();
  }
}

TEST(TerminalDisplay, TheEndOfTheTerminalEndsInput) {
  Probe probe("nohup");
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.waitForLines(1)) << probe.output();
  probe.hangUp();
  const int status = probe.finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(probe.reportLines().back(), "end");
}

TEST(TerminalDisplay, APasteWithoutItsEndEndsWhenTheTerminalFallsSilent) {
  Probe probe("wait");
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.waitForLines(1)) << probe.output();
  probe.send("\x1b[200~half");
  ASSERT_TRUE(probe.waitForLines(2, 8000));
  EXPECT_EQ(probe.reportLines()[1], "paste [half] mods 0");
  probe.send("\x1b[A");
  ASSERT_TRUE(probe.waitForLines(3));
  EXPECT_EQ(probe.reportLines()[2], "key 7 mods 0");
}

TEST(TerminalDisplay, AWindowChangeIsAResizeWithTheNewSize) {
  Probe probe("wait");
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.waitForLines(1)) << probe.output();
  probe.setSize(100, 30);
  ASSERT_TRUE(probe.waitForLines(2));
  EXPECT_EQ(probe.reportLines()[1], "resize mods 0 100x30");
  probe.setSize(100, 30);  // the same size again is no change
  probe.setSize(60, 20);
  ASSERT_TRUE(probe.waitForLines(3));
  EXPECT_EQ(probe.reportLines()[2], "resize mods 0 60x20");
  probe.send("\x1b[<0;70;5M\x1b[<0;5;21M\x1b[B");  // clicks beyond the new size name no cell
  ASSERT_TRUE(probe.waitForLines(4));
  EXPECT_EQ(probe.reportLines()[3], "key 8 mods 0");
}

class FatalSignal : public ::testing::TestWithParam<int> {};

TEST_P(FatalSignal, GivesTheTerminalBackThenTakesItsDefaultAction) {
  Probe probe("wait");
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.waitForLines(1)) << probe.output();
  probe.pump(50);
  ASSERT_EQ(kill(probe.pid(), GetParam()), 0);
  const int status = probe.finish();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), GetParam());
  const std::string& out = probe.output();
  EXPECT_GT(out.rfind("\x1b[?1000l"), out.rfind("\x1b[?1000h"));
  EXPECT_GT(out.rfind("\x1b[?2004l"), out.rfind("\x1b[?2004h"));
  EXPECT_GT(out.rfind("\x1b[23;0t"), out.rfind("\x1b[22;0t"));
  EXPECT_NE(out.rfind("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(probe.reportLines().back(), "end");  // no orderly end: the signal ended it
  expectModesRestored(probe.before(), probe.now());
}

TEST(TerminalDisplay, ACrashGivesTheTerminalBack) {
  Probe probe("wait");
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.waitForLines(1)) << probe.output();
  probe.send("!");
  const int status = probe.finish();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  const std::string& out = probe.output();
  EXPECT_GT(out.rfind("\x1b[?1000l"), out.rfind("\x1b[?1000h"));
  EXPECT_NE(out.rfind("\x1b[?1049l"), std::string::npos);
  expectModesRestored(probe.before(), probe.now());
}

TEST(TerminalDisplay, ATerminalThatStoppedReadingDoesNotHoldASignalledProcess) {
  Probe probe("wait");
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.waitForLines(1)) << probe.output();
  probe.pump(50);
  // Output on the terminal side is stopped: any write of the probe's would wait for ever.
  const int slave = open(probe.slaveName().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  ASSERT_EQ(tcflow(slave, TCOOFF), 0);
  ASSERT_EQ(kill(probe.pid(), SIGTERM), 0);
  const int status = probe.finish();
  tcflow(slave, TCOON);
  close(slave);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  expectModesRestored(probe.before(), probe.now());
}

TEST(TerminalDisplay, ABadAccessGivesTheTerminalBackThenGoesToTheHandlerBefore) {
  Probe probe("wait");
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.waitForLines(1)) << probe.output();
  probe.pump(50);
  ASSERT_EQ(kill(probe.pid(), SIGSEGV), 0);
  const int status = probe.finish();
  // The default action, or, in a sanitizer build, the sanitizer's report and exit.
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) ||
              (WIFEXITED(status) && WEXITSTATUS(status) != 0))
      << status;
  const std::string& out = probe.output();
  EXPECT_GT(out.rfind("\x1b[?1000l"), out.rfind("\x1b[?1000h"));
  expectModesRestored(probe.before(), probe.now());
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return "signal" + std::to_string(param.param);
                         });

// While a window is up, an interrupt and a hang-up are close requests: each comes as a Close
// event and the display keeps the terminal; a termination signal still ends the process.
TEST(TerminalDisplay, WithAWindowUpInterruptAndHangupComeAsCloseEvents) {
  Probe probe("windows");
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.waitForLines(1)) << probe.output();
  std::size_t expected = 1;
  for (int sig : {SIGINT, SIGHUP, SIGINT}) {
    ASSERT_EQ(kill(probe.pid(), sig), 0);
    ++expected;
    ASSERT_TRUE(probe.waitForLines(expected)) << "no event for signal " << sig;
    EXPECT_EQ(probe.reportLines()[expected - 1], "close mods 0") << "signal " << sig;
  }
  EXPECT_EQ(probe.now().c_lflag & (ICANON | ECHO), 0U) << "the terminal was given back";
  probe.send("\x1b[A");  // input goes on as before
  ASSERT_TRUE(probe.waitForLines(expected + 1));
  EXPECT_EQ(probe.reportLines()[expected], "key 7 mods 0");
  ASSERT_EQ(kill(probe.pid(), SIGTERM), 0);
  const int status = probe.finish();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  expectModesRestored(probe.before(), probe.now());
}

// While the process waits in a read from another process (its parent), nothing else could
// end it: an interrupt ends it at once, with the terminal given back.
TEST(TerminalDisplay, AnInterruptDuringAWaitOnAPipeEndsTheProcess) {
  Probe probe("windows");
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.waitForLines(1)) << probe.output();
  probe.send("r");
  ASSERT_TRUE(probe.waitForLines(2));
  ASSERT_EQ(probe.reportLines()[1], "key 1 'r' mods 0");
  probe.pump(100);  // now in the read
  ASSERT_EQ(kill(probe.pid(), SIGINT), 0);
  const int status = probe.finish();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  const std::string& out = probe.output();
  EXPECT_GT(out.rfind("\x1b[?1000l"), out.rfind("\x1b[?1000h"));
  EXPECT_NE(out.rfind("\x1b[?1049l"), std::string::npos);
  expectModesRestored(probe.before(), probe.now());
}

// The kernel's notice of the parent's death comes also when the parent's thread that started
// the program ends: the display, and the program, go on while the parent lives.
TEST(TerminalDisplay, TheEndOfTheParentsStartingThreadEndsNothing) {
  std::unique_ptr<Probe> probe;
  bool ready = false;
  std::thread([&probe, &ready] {
    probe = std::make_unique<Probe>("windows");
    ready = probe->started() && probe->waitForLines(1);  // the display has asked for the notice
  }).join();
  ASSERT_TRUE(ready) << probe->output();
  probe->pump(200);  // time for the notice to arrive
  probe->send("x");
  ASSERT_TRUE(probe->waitForLines(2)) << "the display ended with the thread";
  EXPECT_EQ(probe->reportLines()[1], "key 1 'x' mods 0");
  ASSERT_EQ(kill(probe->pid(), SIGTERM), 0);
  const int status = probe->finish();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// A stop signal hands the terminal back before the stop. Here the probe leads its own
// process group with no shell beside it (an orphaned group), so the kernel discards the stop
// itself: the terminal is taken again at once and everything is drawn anew (a Resize).
TEST(TerminalDisplay, AStopThatIsDiscardedTakesTheTerminalAgainAndRepaints) {
  Probe probe("wait");
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.waitForLines(1)) << probe.output();
  probe.pump(50);
  const std::size_t mark = probe.output().size();
  ASSERT_EQ(kill(probe.pid(), SIGTSTP), 0);
  ASSERT_TRUE(probe.waitForLines(2));
  EXPECT_EQ(probe.reportLines()[1], "resize mods 0 80x24");
  probe.pump(100);
  const std::string out = probe.output().substr(mark);
  const std::size_t left = out.find("\x1b[?1049l");
  const std::size_t back = out.rfind("\x1b[?1049h");
  ASSERT_NE(left, std::string::npos) << ::testing::PrintToString(out);
  ASSERT_NE(back, std::string::npos) << ::testing::PrintToString(out);
  EXPECT_LT(left, back);
  EXPECT_LT(out.find("\x1b[?1000l"), out.rfind("\x1b[?1000h"));
  EXPECT_LT(out.find("\x1b[?2004l"), out.rfind("\x1b[?2004h"));
  // The whole screen is written anew: cleared, then every cell of the probe's grid.
  EXPECT_NE(out.find("\x1b[H\x1b[2J", back), std::string::npos) << ::testing::PrintToString(out);
  EXPECT_EQ(probe.now().c_lflag & (ICANON | ECHO), 0U);
  probe.send("\x1a");  // Ctrl+Z typed is still a key
  ASSERT_TRUE(probe.waitForLines(3));
  EXPECT_EQ(probe.reportLines()[2], "key 1 'z' mods 4");
  ASSERT_EQ(kill(probe.pid(), SIGTERM), 0);
  probe.finish();
  expectModesRestored(probe.before(), probe.now());
}

// Runs the probe where no display can be opened; its report. With a terminal, `written` gets
// what the probe wrote to it, and `before` and `after` its modes at the start and the end.
struct NoDisplayRun {
  std::string report;
  std::string written;
  termios before{};
  termios after{};
};

NoDisplayRun runWithoutDisplay(bool withTerminal, const char* termName) {
  char name[] = "/tmp/velmo_term_probe_XXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  NoDisplayRun run;
  int master = -1;
  const pid_t pid = withTerminal ? forkpty(&master, nullptr, nullptr, nullptr) : fork();
  if (pid == 0) {
    if (!withTerminal) {
      setsid();  // a new session has no controlling terminal
    }
    if (termName != nullptr)
      setenv("TERM", termName, 1);
    else
      unsetenv("TERM");
    const std::string probe = std::string(VELMO_BINARY_DIR) + "/velmo_term_probe";
    execl(probe.c_str(), probe.c_str(), name, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (master >= 0) {
    tcgetattr(master, &run.before);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (master >= 0) {
    tcgetattr(master, &run.after);
    // Everything the probe wrote is in the terminal's buffer by now; EIO once it is read.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) break;
      run.written.append(buffer, static_cast<std::size_t>(got));
    }
    close(master);
  }
  std::ifstream in(name);
  std::string line;
  std::getline(in, line);
  unlink(name);
  run.report = std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + " " + line;
  return run;
}

// No display, and on a terminal nothing written to it and its modes as they were: not for a
// TERM without a description (which curses finds out only as it sets up its screen), nor for
// one without cursor addressing (found out once the screen is set up).
TEST(TerminalDisplay, NoDisplayWhereNoneCanBeDriven) {
  EXPECT_EQ(runWithoutDisplay(false, "xterm-256color").report, "3 no display");
  const char* const terms[] = {nullptr, "", "no-such-terminal-type", "dumb"};
  for (const char* term : terms) {
    SCOPED_TRACE(term != nullptr ? term : "TERM unset");
    const NoDisplayRun run = runWithoutDisplay(true, term);
    EXPECT_EQ(run.report, "3 no display");
    EXPECT_EQ(run.written, "") << ::testing::PrintToString(run.written);
    expectModesRestored(run.before, run.after);
  }
}

}  // namespace
