// Hostile names from the file area: file names that carry terminal sequences, a line feed or
// a byte that is not UTF-8 are listed in the file dialog as code-page glyphs, never as
// sequences, and the name picked reaches the parent byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

TEST(HostileNames, FileDialogShowsThemAsGlyphsAndTheRequestKeepsTheirBytes) {
  ScratchDir dir;
  HostRun run{dir};
  const std::string area = dir.mkdir("areas/files1");
  const std::string escName = "bad\xff\x1b]2;pwned\x07\x1b[31mred";
  const std::string lineFeedName = "nl\nname";
  for (const std::string& name :
       {escName, lineFeedName, std::string("-lead"), std::string("with blank")}) {
    writeFile(area + name, "x");
  }
  std::string error;
  ASSERT_TRUE(run.start({{"--area", "FILES1=" + area}}, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();

  std::string keys = "FILES1";
  keys += key::TAB;
  keys += key::TAB;  // File field: the target of Browse
  pty.send(keys);
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  const std::size_t before = pty.rawOutput().size();
  pty.send(key::alt('w'));
  ASSERT_TRUE(pty.waitForText("with blank", SCREEN_WAIT)) << pty.screenText();
  pty.waitQuiet(milliseconds(200), SCREEN_WAIT);

  const std::string screen = pty.screenText();
  // CP437: 0x1B is a left arrow, 0x07 a bullet, 0x0A an inverse circle, 0xFF a no-break space.
  EXPECT_NE(screen.find("bad\u00a0\u2190]2;pwned\u2022\u2190[31mred"), std::string::npos) << screen;
  EXPECT_NE(screen.find("nl\u25d9name"), std::string::npos) << screen;
  EXPECT_NE(screen.find("-lead"), std::string::npos) << screen;
  const std::string written = pty.rawOutput().substr(before);
  EXPECT_EQ(written.find("\x1b]2;pwned"), std::string::npos) << "a name set the terminal's title";
  EXPECT_EQ(written.find("\x1b[31mred"), std::string::npos)
      << "a name reached the terminal as a sequence";
  EXPECT_EQ(written.find("nl\nname"), std::string::npos);
  EXPECT_EQ(pty.title(), "Velmo");

  // Typing a letter in the file list jumps to the next name starting with it.
  keys = key::TAB;   // directory list
  keys += key::TAB;  // file list
  pty.send(keys);
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send("n");
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send(key::ENTER);
  ASSERT_TRUE(pty.waitUntil(
      [&] { return pty.screenText().find("Choose a File") == std::string::npos; }, SCREEN_WAIT))
      << pty.screenText();
  ASSERT_TRUE(pty.waitForText("files1/nl\u25d9name", SCREEN_WAIT)) << pty.screenText();
  keys = key::TAB;   // Repl
  keys += key::TAB;  // Desc
  keys += "a hostile name";
  pty.send(keys);
  ASSERT_TRUE(pty.waitForText("a hostile name", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::alt('o'));
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_EQ(st.code, 0) << pty.screenText();
  EXPECT_EQ(terminalGivenBackProblem(pty), "");

  // The transcript quotes the request's bytes: the line feed is still a line feed.
  EXPECT_NE(run.transcript().find("file=\"" + area + "nl\\nname\""), std::string::npos)
      << run.transcript();
  ASSERT_EQ(run.jsonLines().size(), 1u) << run.transcript();
}

// The terminal goes away (its window closed) while the process ignores SIGHUP, as under
// nohup: in every modal state the end of the terminal ends the dialog as a close would, the
// run still finishes the conversation with the parent, and nothing is hatched.
struct VanishCase {
  const char* state;
  std::string keys;   // what brings the state about
  const char* shown;  // a text on screen once it is there
};

class TerminalVanishes : public ::testing::TestWithParam<VanishCase> {};

// Reads the terminal until `text` has been written (or the deadline passes).
bool readUntil(int master, std::string& seen, const std::string& text,
               std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (seen.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

TEST_P(TerminalVanishes, TheRunEndsItsConversationAndHatchesNothing) {
  ScratchDir dir;
  const std::string area = dir.mkdir("areas/files1");
  writeFile(area + "A.ZIP", "x");
  const std::string out = dir / "out.jsonl";
  const std::string transcript = dir / "transcript.txt";
  const std::string work = dir.mkdir("work");
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // A shell that ignores the hangup stays the session's leader, so the hangup signal goes
    // nowhere and the program learns of the end of its terminal from its input alone.
    const std::string areaArg = "FILES1=" + area;
    ::execl("/bin/sh", "sh", "-c", "trap '' HUP; \"$@\"", "sh", VELMO_HOST_BIN, "--area",
            areaArg.c_str(), "--out", out.c_str(), "--transcript", transcript.c_str(), "--workdir",
            work.c_str(), "--", VELMO_BIN, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  const bool up = readUntil(master, seen, "Cancel", std::chrono::milliseconds(8000));
  if (up) {
    ASSERT_EQ(::write(master, GetParam().keys.data(), GetParam().keys.size()),
              static_cast<ssize_t>(GetParam().keys.size()));
    EXPECT_TRUE(readUntil(master, seen, GetParam().shown, std::chrono::milliseconds(8000)))
        << GetParam().state;
  }
  ::close(master);  // the terminal's window is closed

  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 200 && done == 0; ++i) {
    done = ::waitpid(pid, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(up) << "the dialog never came up";
  ASSERT_NE(done, 0) << "still running 10 s after its terminal went away";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), EXIT_NOTHING_HATCHED);
  const std::string t = readFile(transcript);
  EXPECT_NE(t.find("DIALOG_DONE"), std::string::npos) << t;
  EXPECT_NE(t.find("the program closed its end after CMD_END"), std::string::npos) << t;
  EXPECT_EQ(t.find("HATCH"), std::string::npos) << t;
  EXPECT_TRUE(lines(readFile(out)).empty());
}

INSTANTIATE_TEST_SUITE_P(
    EveryModalState, TerminalVanishes,
    ::testing::Values(VanishCase{"dialog", "FILES1", "Quarn Hatch"},
                      VanishCase{"message box", key::alt('o'), "Area not found"},
                      VanishCase{"file dialog", key::alt('w'), "Choose a File"},
                      VanishCase{"drop-down list", std::string(key::F4), "FILES1"}),
    [](const ::testing::TestParamInfo<VanishCase>& param) {
      std::string name;
      for (const char* c = param.param.state; *c != '\0'; ++c) {
        if (*c != ' ' && *c != '-') name += *c;
      }
      return name;
    });

}  // namespace
}  // namespace e2e
