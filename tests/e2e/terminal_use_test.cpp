// The terminal under real use: resizes away and back and in bursts, stops from outside and
// continues, typing into a busy dialog followed by every kind of end, and a hang-up during the
// delivery of confirmed requests.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

struct Areas {
  explicit Areas(const ScratchDir& dir)
      : files1(dir.mkdir("areas/files1")), utils(dir.mkdir("areas/utils")) {
    writeFile(files1 + "NEWFILE.ZIP", "new");
    writeFile(utils + "TOOL.ZIP", "tool");
    writeFile(utils + "KIT.ZIP", "kit");
  }
  std::vector<std::string> hostArgs() const {
    return {"--area", "FILES1=" + files1, "--area", "UTILS=" + utils};
  }
  std::string files1, utils;
};

// Waits until the host has received the message named `command` `count` times: velmo then
// waits for the reply.
bool waitForMessage(PtySession& pty, const HostRun& run, const std::string& command,
                    std::size_t count = 1) {
  return pty.waitUntil(
      [&] {
        std::size_t seen = 0;
        for (const std::string& line : run.exchange()) {
          if (line.rfind("> ", 0) == 0 && line.find(" " + command) != std::string::npos) ++seen;
        }
        return seen >= count;
      },
      SCREEN_WAIT);
}

bool rawModes(const TermModes& modes) { return (modes.lflag & (ICANON | ECHO)) == 0; }

// The last word on each of the given private modes in `output`: true on, false off; modes
// not mentioned are left out.
std::vector<std::pair<int, bool>> lastWords(const std::string& output, std::vector<int> modes) {
  std::vector<std::pair<int, bool>> out;
  const auto changes = privateModeChanges(output);
  for (int mode : modes) {
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
      if (it->first == mode) {
        out.emplace_back(mode, it->second);
        break;
      }
    }
  }
  return out;
}

// The terminal drops what a shrink cuts off; while velmo waits for a slow look-up, a resize
// away and back must still end in the whole picture of the next request.
TEST(TerminalResize, AwayAndBackWhileAReplyIsPendingEndsInTheWholePicture) {
  ScratchDir dir;
  Areas areas(dir);
  HostRun run(dir);
  std::vector<std::string> args = areas.hostArgs();
  args.insert(args.end(), {"--reply-delay", "1000"});
  std::string error;
  ASSERT_TRUE(run.start({args, 120, 40}, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty, milliseconds(20000))) << pty.screenText();
  ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, areas.files1 + "NEWFILE.ZIP", "", "first", {}}))
      << pty.screenText();
  pty.send(key::alt('n'));
  ASSERT_TRUE(waitForMessage(pty, run, "FIND_AREA")) << run.transcript();
  pty.resize(100, 30);
  pty.pump(milliseconds(50));
  pty.resize(120, 40);
  ASSERT_TRUE(pty.waitForText(position(2, 2), milliseconds(20000))) << pty.screenText();
  expectGoldenScreenSoon(pty, "second_request_120x40.txt");
  pty.send(key::F3);
  EXPECT_EQ(pty.waitExit(milliseconds(20000)).code, EXIT_NOTHING_HATCHED);
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

// Two resizes in quick succession, which reach velmo together, end at the size they started
// from: the picture is whole again, not what the terminal kept of it.
TEST(TerminalResize, TwoQuickResizesEndInTheWholePicture) {
  const int away[][2] = {{80, 24}, {120, 40}, {90, 26}};
  for (const auto& size : away) {
    SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]) + " and back");
    ScratchDir dir;
    HostRun run(dir);
    std::string error;
    ASSERT_TRUE(run.start({{"--area", "FILES1=" + dir.mkdir("areas/files1"), "--area",
                            "UTILS=" + dir.mkdir("areas/utils")},
                           100,
                           30},
                          error))
        << error;
    PtySession& pty = run.pty();
    ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
    ASSERT_TRUE(pty.waitQuiet(milliseconds(200), SCREEN_WAIT));
    pty.resize(size[0], size[1]);
    pty.resize(100, 30);
    expectGoldenScreenSoon(pty, "dialog_start.txt");
    pty.send(key::F3);
    EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED);
  }
}

// Text and Enter typed while velmo waits for a slow reply stay in the terminal's input queue;
// whatever ends the run, none of it may be left there for the shell to run.
struct EndCase {
  const char* what;
  std::vector<std::string> hostArgs;  // besides the areas and the reply delay
  const char* end;                    // "" (the run ends by itself), "ctrl-c", or a signal to velmo
  int code;                           // velmo-host's exit code
};

class TypedIntoABusyDialog : public ::testing::TestWithParam<EndCase> {};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.what; }

TEST_P(TypedIntoABusyDialog, NothingIsLeftForTheShell) {
  const EndCase& c = GetParam();
  ScratchDir dir;
  Areas areas(dir);
  HostRun run(dir);
  std::vector<std::string> args = areas.hostArgs();
  args.insert(args.end(), {"--reply-delay", "1500"});
  args.insert(args.end(), c.hostArgs.begin(), c.hostArgs.end());
  std::string error;
  ASSERT_TRUE(run.start({args}, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty, milliseconds(20000))) << pty.screenText();
  ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, areas.files1 + "NEWFILE.ZIP", "", "first", {}}))
      << pty.screenText();
  pty.send(key::alt('o'));
  ASSERT_TRUE(waitForMessage(pty, run, "FIND_AREA")) << run.transcript();
  pty.send("echo typed-into-velmo\r");
  const std::string end = c.end;
  if (end == "ctrl-c") {
    pty.send("\x03");
  } else if (!end.empty()) {
    const pid_t velmo = velmoProcess(pty);
    ASSERT_GT(velmo, 0);
    if (end == "stop, then the host's stop") {
      // velmo cannot answer: velmo-host kills it after its grace period.
      ::kill(velmo, SIGSTOP);
      ASSERT_TRUE(waitStopped(velmo));
      pty.signal(SIGTERM);
    } else {
      ::kill(velmo, end == "term"   ? SIGTERM
                    : end == "quit" ? SIGQUIT
                    : end == "kill" ? SIGKILL
                                    : SIGHUP);
    }
  }
  const ExitStatus st = pty.waitExit(milliseconds(20000));
  EXPECT_FALSE(st.timedOut);
  EXPECT_EQ(st.code, c.code) << pty.screenText() << run.transcript();
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
  EXPECT_EQ(pty.takePendingInput(), "") << "typed into velmo, left for the shell";
}

INSTANTIATE_TEST_SUITE_P(
    EveryEnd, TypedIntoABusyDialog,
    ::testing::Values(EndCase{"normal", {}, "", 0},
                      EndCase{"fatal", {"--hatch-reply", "2"}, "", 255},
                      EndCase{"interrupt", {}, "ctrl-c", 128 + SIGINT},
                      EndCase{"terminate", {}, "term", 128 + SIGTERM},
                      EndCase{"quit", {}, "quit", 128 + SIGQUIT},
                      // no end by itself: the OK under way completes and its request is delivered
                      EndCase{"hangup", {}, "hup", 0},
                      // velmo cannot give the terminal back itself: velmo-host does
                      EndCase{"killed", {}, "kill", 128 + SIGKILL},
                      EndCase{"stopped", {}, "stop, then the host's stop", 5}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.what); });

// A run under a shell with job control, its dialog up. With a resume FIFO the shell waits on
// it for its next command (resume()); with the area typed, "UTILS" stands in the area box and
// `picture` is the screen after it.
class TerminalStop : public ::testing::Test {
 protected:
  enum : unsigned { RESUMABLE = 1, AREA_TYPED = 2 };

  void start(unsigned how) {
    HostRunOptions options{areas.hostArgs()};
    options.jobControlShell = true;
    if ((how & RESUMABLE) != 0) {
      fifo = dir / "resume";
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      options.resumeFifo = fifo;
    }
    std::string error;
    ASSERT_TRUE(run.start(options, error)) << error;
    ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
    if ((how & AREA_TYPED) != 0) {
      pty.send("UTILS");
      ASSERT_TRUE(pty.waitForText("UTILS", SCREEN_WAIT));
      ASSERT_TRUE(pty.waitQuiet(milliseconds(200), SCREEN_WAIT));
      picture = pty.screenText();
    }
    velmo = velmoProcess(pty);
    ASSERT_GT(velmo, 0);
  }

  // Gives the waiting shell its next command line.
  void resume(const char* command) {
    std::ofstream to(fifo);
    to << command << std::flush;
    EXPECT_TRUE(to.good()) << "the shell's command did not reach it";
  }

  ScratchDir dir;
  Areas areas{dir};
  HostRun run{dir};
  PtySession& pty = run.pty();
  std::string fifo;
  std::string picture;
  pid_t velmo = -1;
};

// A stop from outside (SIGTSTP) hands the terminal back first: while velmo is stopped the
// shell has its modes, no mouse or paste reporting, the normal screen and its title. SIGCONT
// takes the terminal again, and the dialog is whole and usable at once.
TEST_F(TerminalStop, StopSignalHandsTheTerminalBackAndContinueTakesItAgain) {
  ASSERT_NO_FATAL_FAILURE(start(AREA_TYPED));
  ASSERT_TRUE(rawModes(pty.modesNow()));

  std::size_t mark = pty.rawOutput().size();
  ::kill(velmo, SIGTSTP);
  ASSERT_TRUE(waitStopped(velmo)) << "velmo did not stop";
  pty.pump(milliseconds(100));
  EXPECT_EQ(describe(pty.modesNow()), describe(pty.modesAtStart()))
      << "the shell's modes while stopped";
  const std::string handBack = pty.rawOutput().substr(mark);
  EXPECT_EQ(lastWords(handBack, {1000, 1006, 2004, 1049}),
            (std::vector<std::pair<int, bool>>{
                {1000, false}, {1006, false}, {2004, false}, {1049, false}}))
      << ::testing::PrintToString(handBack);
  EXPECT_NE(handBack.find("\033[23;0t"), std::string::npos) << "the title was not given back";
  EXPECT_EQ(pty.find("Quarn Hatch").first, -1) << "the dialog still shows while stopped\n"
                                               << pty.screenText();

  mark = pty.rawOutput().size();
  ::kill(velmo, SIGCONT);
  ASSERT_TRUE(pty.waitUntil([&] { return pty.screenText() == picture; }, SCREEN_WAIT))
      << "not the whole picture after the continue\n"
      << pty.screenText() << "\nbefore:\n"
      << picture;
  EXPECT_TRUE(rawModes(pty.modesNow())) << describe(pty.modesNow());
  const std::string takeAgain = pty.rawOutput().substr(mark);
  EXPECT_EQ(
      lastWords(takeAgain, {1000, 1006, 2004, 1049}),
      (std::vector<std::pair<int, bool>>{{1000, true}, {1006, true}, {2004, true}, {1049, true}}))
      << ::testing::PrintToString(takeAgain);
  EXPECT_EQ(pty.title(), "Velmo");

  pty.send(" KIT");  // keys work at once, one by one, without echo
  ASSERT_TRUE(pty.waitForText("UTILS KIT", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::F3);
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED);
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

// The process group's stop reaches the host first, and the shell takes the terminal back before
// velmo has handed it over: velmo, in the background by then, must neither be stopped for
// touching the terminal's modes nor stop a second time after fg, which would leave the run
// stopped for good behind a shell that believes it running.
TEST_F(TerminalStop, AStopAfterTheShellTookTheTerminalEndsAtTheNextFg) {
  ASSERT_NO_FATAL_FAILURE(start(RESUMABLE | AREA_TYPED));
  const pid_t host = ::getpgid(velmo);  // the job's leader, velmo-host
  ASSERT_GT(host, 0);
  ASSERT_NE(host, velmo);

  ::kill(host, SIGTSTP);
  ASSERT_TRUE(waitStopped(host)) << "velmo-host did not stop";
  // The shell has the terminal once the foreground is no longer the run's group.
  ASSERT_TRUE(pty.waitUntil([&] { return pty.foregroundGroup() != host; }, SCREEN_WAIT));
  ::kill(velmo, SIGTSTP);
  ASSERT_TRUE(waitStopped(velmo)) << "velmo did not stop";

  resume("fg\n");
  ASSERT_TRUE(pty.waitUntil([&] { return pty.screenText() == picture; }, SCREEN_WAIT))
      << "not the whole picture after fg\n"
      << pty.screenText() << "\nbefore:\n"
      << picture;
  EXPECT_TRUE(rawModes(pty.modesNow())) << describe(pty.modesNow());
  pty.send(" KIT");
  ASSERT_TRUE(pty.waitForText("UTILS KIT", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::F3);
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED);
}

// A stopped run is ended from the shell (kill %1: SIGTERM, then SIGCONT, to the job): velmo,
// continued in the background while the shell holds the terminal, must not touch the
// terminal's modes (which stops the whole job by SIGTTOU) but end as the signal asks.
TEST_F(TerminalStop, AStoppedRunEndedFromTheShellEnds) {
  ASSERT_NO_FATAL_FAILURE(start(RESUMABLE));
  const pid_t job = ::getpgid(velmo);
  ASSERT_GT(job, 0);

  ::kill(-job, SIGTSTP);
  ASSERT_TRUE(waitStopped(velmo)) << "velmo did not stop";
  ASSERT_TRUE(waitStopped(job)) << "velmo-host did not stop";
  ASSERT_TRUE(pty.waitUntil([&] { return pty.foregroundGroup() != job; }, SCREEN_WAIT));
  ::kill(-job, SIGTERM);
  ::kill(-job, SIGCONT);
  EXPECT_TRUE(pty.waitUntil(
      [&] {
        return run.transcript().find("-- the program died of signal 15") != std::string::npos;
      },
      SCREEN_WAIT))
      << run.transcript();
  resume("fg\n");  // lets the shell end
  pty.waitExit(EXIT_WAIT);
}

// bg, then fg: continued in the background, velmo stops again (SIGTTIN) as it goes to read the
// key the operator types into the shell, which the shell then takes. Brought back with fg, velmo
// must repaint at once, not hang in that read until the next key.
TEST_F(TerminalStop, BackgroundThenForegroundRepaintsWithoutAKey) {
  ASSERT_NO_FATAL_FAILURE(start(RESUMABLE));
  const pid_t job = ::getpgid(velmo);
  ASSERT_GT(job, 0);

  ::kill(-job, SIGTSTP);
  ASSERT_TRUE(waitStopped(velmo)) << "velmo did not stop";
  ASSERT_TRUE(pty.waitUntil([&] { return pty.foregroundGroup() != job; }, SCREEN_WAIT));
  ::kill(-job, SIGCONT);  // bg
  pty.send("fg\r");       // typed for the shell (in its modes: a whole line)
  ASSERT_TRUE(waitStopped(velmo)) << "velmo did not stop for reading in the background";
  pty.takePendingInput();  // the shell reads the key

  const std::size_t mark = pty.rawOutput().size();
  resume("fg\n");
  EXPECT_TRUE(pty.waitUntil(
      [&] { return pty.rawOutput().find("Quarn Hatch", mark) != std::string::npos; }, SCREEN_WAIT))
      << "no repaint after fg without a key";
  pty.send(key::F3);
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED);
}

// SIGSTOP cannot be caught: the shell takes the terminal back as it likes (its own modes, its
// prompt over the picture). On SIGCONT velmo takes it again and repaints everything.
TEST_F(TerminalStop, AfterAnUncatchableStopContinueTakesTheTerminalAgainAndRepaints) {
  ASSERT_NO_FATAL_FAILURE(start(AREA_TYPED));

  ::kill(velmo, SIGSTOP);
  ASSERT_TRUE(waitStopped(velmo)) << "velmo did not stop";
  pty.restoreStartModes();
  pty.writeAsOtherProgram("\033[H\033[2J[stopped] $ ");
  ASSERT_NE(pty.screenText(), picture);
  ASSERT_FALSE(rawModes(pty.modesNow()));

  ::kill(velmo, SIGCONT);
  ASSERT_TRUE(pty.waitUntil([&] { return pty.screenText() == picture; }, SCREEN_WAIT))
      << "not the whole picture after the continue\n"
      << pty.screenText() << "\nbefore:\n"
      << picture;
  EXPECT_TRUE(rawModes(pty.modesNow())) << describe(pty.modesNow());

  pty.send(" KIT");
  ASSERT_TRUE(pty.waitForText("UTILS KIT", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::F3);
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED);
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

// Three requests typed and confirmed with OK; returns once the host has the first HATCH.
void confirmThree(PtySession& pty, const HostRun& run, const Areas& areas) {
  ASSERT_TRUE(waitForDialog(pty, milliseconds(20000))) << pty.screenText();
  ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, areas.files1 + "NEWFILE.ZIP", "", "first", {}}))
      << pty.screenText();
  ASSERT_TRUE(press(pty, 'n', position(2, 2), milliseconds(20000))) << pty.screenText();
  ASSERT_TRUE(typeRequest(pty, {"UTILS", 0, areas.utils + "TOOL.ZIP", "", "second", {}}))
      << pty.screenText();
  ASSERT_TRUE(press(pty, 'n', position(3, 3), milliseconds(20000))) << pty.screenText();
  ASSERT_TRUE(typeRequest(pty, {"UTILS", 0, areas.utils + "KIT.ZIP", "", "third", {}}))
      << pty.screenText();
  pty.send(key::alt('o'));
  ASSERT_TRUE(waitForMessage(pty, run, "HATCH")) << run.transcript();
}

// Once the operator has confirmed with OK, the delivery does not need the terminal: a hang-up
// while the requests are being delivered to a slow parent loses none of them.
TEST(TerminalHangup, DuringADeliveryOfThreeRequestsEveryRequestArrives) {
  ScratchDir dir;
  Areas areas(dir);
  HostRun run(dir);
  std::vector<std::string> args = areas.hostArgs();
  args.insert(args.end(), {"--reply-delay", "600"});
  std::string error;
  ASSERT_TRUE(run.start({args}, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_NO_FATAL_FAILURE(confirmThree(pty, run, areas));
  const pid_t velmo = velmoProcess(pty);
  ASSERT_GT(velmo, 0);
  ::kill(velmo, SIGHUP);
  const ExitStatus st = pty.waitExit(milliseconds(20000));
  EXPECT_FALSE(st.timedOut);
  EXPECT_EQ(st.code, 0) << run.transcript();
  EXPECT_EQ(run.jsonLines(),
            (std::vector<std::string>{
                jsonLine("FILES1", areas.files1 + "NEWFILE.ZIP", "", "first", "", "copy", false),
                jsonLine("UTILS", areas.utils + "TOOL.ZIP", "", "second", "", "copy", false),
                jsonLine("UTILS", areas.utils + "KIT.ZIP", "", "third", "", "copy", false)}))
      << run.transcript();
  const std::vector<std::string> exchange = run.exchange();
  ASSERT_FALSE(exchange.empty());
  EXPECT_NE(run.transcript().find("> 02 END"), std::string::npos) << run.transcript();
  EXPECT_NE(run.transcript().find("the program closed its end after CMD_END"), std::string::npos)
      << run.transcript();
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

// Ctrl+C while the confirmed requests are handed to a slow parent: the first one is told on
// the key line and every request still arrives, and the run ends normally; a second one
// abandons the rest and ends the run as an interrupt does.
TEST(TerminalInterrupt, CtrlCDuringADeliveryIsToldAndOnlyASecondAbandonsTheRest) {
  for (const int presses : {1, 2}) {
    SCOPED_TRACE(presses);
    ScratchDir dir;
    Areas areas(dir);
    HostRun run(dir);
    std::vector<std::string> args = areas.hostArgs();
    args.insert(args.end(), {"--reply-delay", "800"});
    std::string error;
    ASSERT_TRUE(run.start({args}, error)) << error;
    PtySession& pty = run.pty();
    ASSERT_NO_FATAL_FAILURE(confirmThree(pty, run, areas));
    pty.send("\x03");
    EXPECT_TRUE(pty.waitForText("Ctrl+C again abandons the rest", SCREEN_WAIT)) << pty.screenText();
    if (presses == 2) {
      pty.send("\x03");
    }
    const ExitStatus st = pty.waitExit(milliseconds(20000));
    EXPECT_FALSE(st.timedOut);
    if (presses == 1) {
      EXPECT_EQ(st.code, 0) << run.transcript();
      EXPECT_EQ(
          run.jsonLines(),
          (std::vector<std::string>{
              jsonLine("FILES1", areas.files1 + "NEWFILE.ZIP", "", "first", "", "copy", false),
              jsonLine("UTILS", areas.utils + "TOOL.ZIP", "", "second", "", "copy", false),
              jsonLine("UTILS", areas.utils + "KIT.ZIP", "", "third", "", "copy", false)}))
          << run.transcript();
      EXPECT_NE(run.transcript().find("> 02 END"), std::string::npos) << run.transcript();
    } else {
      // velmo ends by the interrupt; velmo-host, interrupted twice from the terminal, stops
      // as it does for a second Ctrl+C.
      EXPECT_EQ(st.code, 5) << run.transcript();
      EXPECT_NE(run.transcript().find("the program died of signal 2"), std::string::npos)
          << run.transcript();
      EXPECT_LT(run.jsonLines().size(), 3u) << run.transcript();
      EXPECT_EQ(run.transcript().find("> 02 END"), std::string::npos) << run.transcript();
    }
    EXPECT_EQ(terminalGivenBackProblem(pty), "");
    EXPECT_EQ(pty.takePendingInput(), "");
  }
}

// Whether process `pid` has ended (gone, or a zombie nobody reaped yet) within `timeout`.
bool waitEnded(pid_t pid, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    if (!stat || (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z'))
      return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return false;
}

// The parent dies hard (SIGKILL) with keys typed into velmo: while velmo waits for its reply
// (velmo-host the terminal's session leader), or while the dialog is simply up (velmo-host a
// job of a shell with job control, which takes the terminal back and waits for its next
// command: no hang-up follows the death). velmo gives the terminal back at once and ends:
// nothing typed is left for the shell, and no mode it switched on stays.
TEST(ParentKilled, NothingTypedIsLeftForTheShellAndNoModeStaysOn) {
  for (const bool waiting : {true, false}) {
    SCOPED_TRACE(waiting ? "velmo waits on the parent" : "the dialog is up, under a shell");
    ScratchDir dir;
    Areas areas(dir);
    HostRun run(dir);
    HostRunOptions options{areas.hostArgs()};
    options.hostArgs.insert(options.hostArgs.end(), {"--reply-delay", waiting ? "2000" : "0"});
    options.jobControlShell = !waiting;
    if (!waiting) {
      options.resumeFifo = dir / "resume";
      ASSERT_EQ(::mkfifo(options.resumeFifo.c_str(), 0600), 0);
    }
    std::string error;
    ASSERT_TRUE(run.start(options, error)) << error;
    PtySession& pty = run.pty();
    ASSERT_TRUE(waitForDialog(pty, milliseconds(30000))) << pty.screenText();
    if (waiting) {
      ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, areas.files1 + "NEWFILE.ZIP", "", "first", {}}))
          << pty.screenText();
      pty.send(key::alt('o'));  // the look-up of the area, which the parent answers late
      ASSERT_TRUE(waitForMessage(pty, run, "FIND_AREA")) << run.transcript();
    }
    pty.send("echo typed-into-velmo\r");
    pty.pump(milliseconds(300));
    const pid_t velmo = velmoProcess(pty);
    ASSERT_GT(velmo, 0);
    const pid_t host = ::getpgid(velmo);  // velmo-host, the leader of the run's group
    ASSERT_GT(host, 0);
    ::kill(host, SIGKILL);
    EXPECT_TRUE(waitEnded(velmo, milliseconds(5000))) << "velmo outlived its parent";
    pty.pump(milliseconds(200));
    EXPECT_EQ(pty.takePendingInput(), "") << "typed into velmo, left for the shell";
    EXPECT_EQ(lastWords(pty.rawOutput(), {1000, 1006, 2004, 1049}),
              (std::vector<std::pair<int, bool>>{
                  {1000, false}, {1006, false}, {2004, false}, {1049, false}}))
        << ::testing::PrintToString(pty.rawOutput().substr(pty.rawOutput().size() - 200));
    if (!waiting) {
      std::ofstream(options.resumeFifo) << "\n";  // the shell's next command ends it
    }
    pty.waitExit(milliseconds(5000));
  }
}

}  // namespace
}  // namespace e2e
