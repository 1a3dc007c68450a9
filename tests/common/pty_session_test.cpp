// The terminal harness on small shell programs: screen text, keys, sizes, exits, stderr,
// the mode check, so that a failing end-to-end test points at velmo and not at the harness.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "tests/common/pty_session_fixture.h"

namespace e2e {
namespace {

// Starts short /bin/sh scripts in a PtySession, waits for a marker the script prints, and then
// reads the screen, since output arrives some time after start() returns. Scripts examined while
// they run end in a sleep, so that they are still there during the checks. Tests about endings
// call waitExit() instead and read the exit status, the raw output and the error text afterwards.
// A few tests change the options of shell() before the start, and the parser of mode changes is
// tested on a plain string without a session.
constexpr milliseconds WAIT{5000};

// The 40 by 10 size is part of what the tests expect: the first one prints at row 10, column 38
// and counts ten rows.
PtyOptions shell(const std::string& script) {
  PtyOptions o;
  o.argv = {"/bin/sh", "-c", script};
  o.cols = 40;
  o.rows = 10;
  return o;
}

TEST(PtySession, ScreenShowsOutputAtItsPlaceWithTrailingBlanksRemoved) {
  PtySession s;
  std::string error;
  // Escape sequences count rows and columns from 1, row() and find() from 0: "\033[3;5H" puts
  // "two" at row 2, column 4, and column 38 leaves 37 blanks before "xy". As "xy" is printed last,
  // waiting for it means the rest is on the screen too.
  ASSERT_TRUE(s.start(shell("printf 'one   \\033[3;5Htwo\\033[10;38Hxy'; sleep 5"), error))
      << error;
  ASSERT_TRUE(s.waitForText("xy", WAIT)) << s.screenText();
  EXPECT_EQ(s.row(0), "one");
  EXPECT_EQ(s.row(2), "    two");
  EXPECT_EQ(s.row(9), std::string(37, ' ') + "xy");
  EXPECT_EQ(s.find("two"), (std::pair<int, int>{2, 4}));
  EXPECT_EQ(s.find("absent"), (std::pair<int, int>{-1, -1}));
  EXPECT_EQ(s.screenRows().size(), 10u);
}

TEST(PtySession, Utf8AndWideCharactersComeBackAsUtf8) {
  PtySession s;
  std::string error;
  ASSERT_TRUE(s.start(
      shell("printf '\\342\\224\\214\\342\\224\\200 \\344\\270\\255x end'; sleep 5"), error))
      << error;
  ASSERT_TRUE(s.waitForText("end", WAIT)) << s.screenText();
  EXPECT_EQ(s.row(0), "\u250c\u2500 \u4e2dx end");
  // Columns 0 and 1 hold the line characters, 2 the blank, 3 and 4 the wide character, so "x" is
  // at 5: find() counts columns, not bytes or characters.
  EXPECT_EQ(s.find("x end").second, 5);  // the wide character takes two columns
}

// What the program reads is what the key helpers send: the terminal is put in raw mode by the
// script, and the bytes are shown in octal.
TEST(PtySession, KeysArriveAsTheirTerminalBytes) {
  struct Case {
    std::string sent;
    std::string octal;
  };
  const Case cases[] = {
      {std::string(key::TAB), "0000000 011"},
      {std::string(key::SHIFT_TAB), "0000000 033 133 132"},
      {std::string(key::ENTER), "0000000 015"},
      {std::string(key::BACKSPACE), "0000000 177"},
      {std::string(key::F3), "0000000 033 117 122"},
      {std::string(key::F4), "0000000 033 117 123"},
      {key::alt('o'), "0000000 033 157"},
      {key::paste("a\nb"), "0000000 033 133 062 060 060 176 141 012 142 033 133 062 060 061 176"},
      {key::click(0, 9),
       "0000000 033 133 074 060 073 061 060 073 061 115 033 133 074 060 073 061 060 073 061 155"},
  };
  for (const Case& c : cases) {
    PtySession s;
    std::string error;
    // With bs=1 the count is in bytes, so dd ends after exactly the bytes sent and od gets its end
    // of input.
    const std::string n = std::to_string(c.sent.size());
    // od leaves out the address (-An) and keeps up to 64 bytes on one line, never folding repeats
    // (-v); sed puts a fixed "0000000" in front and squeezes the blanks.
    PtyOptions o =
        shell("stty raw -echo; echo ready; dd bs=1 count=" + n +
              " 2>/dev/null | od -An -b -v -w64 | sed 's/^/0000000/;s/  */ /g'; sleep 5");
    // The click is 20 bytes, shown as 7 + 20 * 4 = 87 columns, which would wrap on a 40-column
    // screen and not be found as one text.
    o.cols = 100;
    ASSERT_TRUE(s.start(o, error)) << error;
    // "ready" is printed after stty, so no key is sent while the terminal would still echo it or
    // turn Enter's 015 into 012.
    ASSERT_TRUE(s.waitForText("ready", WAIT));
    s.send(c.sent);
    EXPECT_TRUE(s.waitForText(c.octal, WAIT)) << "sent " << c.octal << "\n" << s.screenText();
  }
}

TEST(PtySession, ResizeReachesTheProgramWithSigwinch) {
  PtySession s;
  std::string error;
  // The shell runs a trap only between commands, so the loop sleeps in short steps; one long sleep
  // would hold the report back.
  ASSERT_TRUE(s.start(shell("trap 'echo size $(stty size)' WINCH; echo ready; "
                            "while :; do sleep 0.05; done"),
                      error))
      << error;
  ASSERT_TRUE(s.waitForText("ready", WAIT));
  s.resize(90, 20);
  // stty prints rows before columns, while resize() takes columns first.
  EXPECT_TRUE(s.waitForText("size 20 90", WAIT)) << s.screenText();
  EXPECT_EQ(s.screenRows().size(), 20u);
}

TEST(PtySession, ExitCodeSignalAndTimeout) {
  {
    PtySession s;
    std::string error;
    ASSERT_TRUE(s.start(shell("exit 7"), error));
    const ExitStatus st = s.waitExit(WAIT);
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 7);
    EXPECT_FALSE(st.timedOut);
  }
  {
    PtySession s;
    std::string error;
    // $$ is the shell itself, so it dies by the signal and has no exit code.
    ASSERT_TRUE(s.start(shell("kill -TERM $$; sleep 5"), error));
    const ExitStatus st = s.waitExit(WAIT);
    EXPECT_FALSE(st.exited);
    EXPECT_EQ(st.signal, SIGTERM);
  }
  {
    PtySession s;
    std::string error;
    ASSERT_TRUE(s.start(shell("sleep 30"), error));
    const auto before = std::chrono::steady_clock::now();
    // On a timeout waitExit() ends the program, so the status carries both timedOut and SIGKILL.
    const ExitStatus st = s.waitExit(milliseconds(300));
    EXPECT_TRUE(st.timedOut);
    EXPECT_EQ(st.signal, SIGKILL);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  }
}

TEST(PtySession, StderrOnItsOwnPipeAndOutputJustBeforeTheEndIsKept) {
  // There is no sleep before the exit, so both outputs must still be collected once the program is
  // gone.
  PtyOptions o = shell("printf 'on screen'; printf 'ABNORMAL\\r\\n' >&2; exit 3");
  o.captureStderr = true;
  PtySession s;
  std::string error;
  ASSERT_TRUE(s.start(o, error));
  const ExitStatus st = s.waitExit(WAIT);
  EXPECT_EQ(st.code, 3);
  EXPECT_EQ(s.stderrText(), "ABNORMAL\r\n");
  EXPECT_EQ(s.rawOutput(), "on screen");
  EXPECT_EQ(s.row(0), "on screen");
}

TEST(PtySession, EnvironmentAndWorkingDirectory) {
  PtyOptions o = shell("echo \"$TERM $LC_ALL $EXTRA\"; pwd; sleep 5");
  o.env = {{"EXTRA", "given"}};
  o.cwd = "/tmp";
  PtySession s;
  std::string error;
  ASSERT_TRUE(s.start(o, error));
  // pwd runs after echo, so row 0 is complete when "/tmp" appears. The test itself gives only
  // EXTRA.
  ASSERT_TRUE(s.waitForText("/tmp", WAIT));
  EXPECT_EQ(s.row(0), "xterm-256color C.UTF-8 given");
}

TEST(PtySession, CellStylesAreRead) {
  PtySession s;
  std::string error;
  ASSERT_TRUE(
      s.start(shell("printf 'a\\033[1;4;7mb\\033[0;31;46mc\\033[0;38;5;200md\\033[0mend'; sleep 5"),
              error));
  ASSERT_TRUE(s.waitForText("end", WAIT));
  // Colours are palette numbers and -1 is the default: 31 gives 1, 46 gives 6, and 38;5;200 gives
  // 200. The leading 0 in the later sequences clears the style before.
  EXPECT_EQ(s.style(0, 0), (CellStyle{false, false, false, -1, -1}));
  EXPECT_EQ(s.style(0, 1), (CellStyle{true, true, true, -1, -1}));
  EXPECT_EQ(s.style(0, 2), (CellStyle{false, false, false, 1, 6}));
  EXPECT_EQ(s.style(0, 3), (CellStyle{false, false, false, 200, -1}));
}

TEST(PtySession, TitleAndBellAreRecorded) {
  PtySession s;
  std::string error;
  ASSERT_TRUE(s.start(shell("printf '\\033]2;Velmo\\007\\007\\007done'; sleep 5"), error));
  ASSERT_TRUE(s.waitForText("done", WAIT));
  EXPECT_EQ(s.title(), "Velmo");
  // The first \007 ends the title sequence, so only the two after it count as bells.
  EXPECT_EQ(s.bells(), 2);
}

TEST(PtySession, PrivateModeChangesAreParsedWithSeveralParameters) {
  // A sequence with several numbers gives one entry for each, in order; "\033[?z" has no number
  // and is no h or l, so it gives none.
  const auto changes =
      privateModeChanges("\033[?1049h\033[?1;1000hx\033[?25l\033[?1000l\033[?12;25h\033[?z");
  const std::vector<std::pair<int, bool>> expected = {
      {1049, true}, {1, true}, {1000, true}, {25, false}, {1000, false}, {12, true}, {25, true}};
  EXPECT_EQ(changes, expected);
}

// The check of the terminal's hand-back catches each thing a careless program leaves behind.
TEST(PtySession, GivenBackCheckFindsWhatWasLeftBehind) {
  struct Case {
    const char* script;
    const char* problem;  // part of the reported problem; empty: none
  };
  const Case cases[] = {
      {"printf '\\033[?1049h\\033[?1000h\\033[?2004hx\\033[?2004l\\033[?1000l\\033[?1049l'", ""},
      {"printf '\\033[?1049hx'", "mode 1049 left on"},
      {"printf '\\033[?1000h\\033[?1006hx\\033[?1006l'", "mode 1000 left on"},
      {"printf '\\033[?2004hx'", "mode 2004 left on"},
      {"printf '\\033[?25lx'", "cursor left hidden"},
      {"stty raw -echo; printf x", "terminal modes not restored"},
      {"stty -echo; stty echo; printf x", ""},
      {"printf '\\033[22;0t\\033]2;Velmo\\007x'", "title left changed"},
      {"printf '\\033[22;0t\\033]2;Velmo\\007x\\033[23;0t'", ""},
  };
  for (const Case& c : cases) {
    PtySession s;
    std::string error;
    ASSERT_TRUE(s.start(shell(c.script), error));
    const ExitStatus st = s.waitExit(WAIT);
    EXPECT_EQ(st.code, 0) << c.script;
    const std::string problem = terminalGivenBackProblem(s);
    // find("") succeeds in any string, so the cases without a problem need an exact comparison.
    if (std::string(c.problem).empty())
      EXPECT_EQ(problem, "") << c.script;
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.script << ": " << problem;
  }
}

TEST(PtySession, SendingToAProgramThatNeverReadsGivesUpInsteadOfHanging) {
  PtySession s;
  std::string error;
  // Raw mode matters: with line editing on, Linux discards the excess of an overlong line instead
  // of holding the writer back.
  ASSERT_TRUE(s.start(shell("stty raw -echo; echo ready; sleep 30"), error));
  ASSERT_TRUE(s.waitForText("ready", WAIT));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(s.send(std::string(100000, 'x')));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
}

TEST(PtySession, DestructorEndsAProgramStillRunning) {
  pid_t pid = -1;
  {
    PtySession s;
    std::string error;
    // Ignored signals stay ignored in the sleep the shell starts, so a polite TERM or HUP ends
    // neither.
    ASSERT_TRUE(s.start(shell("trap '' TERM HUP; sleep 30"), error));
    pid = s.pid();
    // Gives the shell time to set its trap before the session is destroyed.
    s.pump(milliseconds(50));
  }
  // Signal 0 only asks whether the process exists, and a zombie still does, so a failure here
  // shows that it was waited for.
  EXPECT_NE(::kill(pid, 0), 0);  // gone and reaped
}

}  // namespace
}  // namespace e2e
