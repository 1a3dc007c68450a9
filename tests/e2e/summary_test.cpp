// What the operator reads on the terminal once a run is over: velmo-host's summary of the
// requests handed over, of a closed dialog and of an interrupted run, with their exit
// statuses; and the clear word instead of a run on a terminal that cannot be driven.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

struct Areas {
  explicit Areas(const ScratchDir& dir)
      : files1(dir.mkdir("areas/files1")), utils(dir.mkdir("areas/utils")) {
    writeFile(files1 + "NEWFILE.ZIP", "zip bytes");
    writeFile(files1 + "OLD.ZIP", "old bytes");
    writeFile(utils + "TOOL.ZIP", "tool bytes");
  }
  std::vector<std::string> hostArgs() const {
    return {"--area", "FILES1=" + files1, "--area", "UTILS=" + utils};
  }
  std::string files1, utils;
};

bool onScreen(const PtySession& pty, const std::string& text) { return pty.find(text).first >= 0; }

TEST(Summary, TwoRequestsHandedOverAreListedOneLineEachUnlessQuiet) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "--quiet" : "with the summary");
    ScratchDir dir;
    Areas areas(dir);
    HostRun run(dir);
    std::vector<std::string> args = areas.hostArgs();
    if (quiet) args.push_back("--quiet");
    std::string error;
    ASSERT_TRUE(run.start({args}, error)) << error;
    PtySession& pty = run.pty();
    ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
    ASSERT_TRUE(
        typeRequest(pty, {"FILES1", 0, areas.files1 + "NEWFILE.ZIP", "OLD.ZIP", "first", {}}))
        << pty.screenText();
    ASSERT_TRUE(press(pty, 'n', position(2, 2))) << pty.screenText();
    ASSERT_TRUE(typeRequest(pty, {"UTILS", 1, areas.utils + "TOOL.ZIP", "", "second", {}}))
        << pty.screenText();
    pty.send(key::alt('o'));
    const ExitStatus st = pty.waitExit(EXIT_WAIT);
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 0) << pty.screenText();
    EXPECT_EQ(run.jsonLines().size(), 2u);
    const char* lines[] = {"velmo-host: 2 requests handed over to the processor:",
                           "velmo-host:   FILES1 \u2190 NEWFILE.ZIP (copy, replaces OLD.ZIP)",
                           "velmo-host:   UTILS \u2190 TOOL.ZIP (move)"};
    for (const char* line : lines) {
      EXPECT_EQ(onScreen(pty, line), !quiet) << line << "\n" << pty.screenText();
    }
  }
}

TEST(Summary, AClosedDialogSaysNothingWasHatchedWithItsOwnStatus) {
  ScratchDir dir;
  Areas areas(dir);
  HostRun run(dir);
  std::string error;
  ASSERT_TRUE(run.start({areas.hostArgs()}, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  pty.send(key::F3);
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, EXIT_NOTHING_HATCHED) << pty.screenText();
  EXPECT_TRUE(onScreen(pty, "velmo-host: nothing hatched: the dialog was closed"))
      << pty.screenText();
  EXPECT_TRUE(run.jsonLines().empty());
}

// A slow processor: while velmo waits for the settings, the key line says so; Ctrl+C then
// ends velmo at once, and the summary says the run was interrupted.
TEST(Summary, AnInterruptedRunSaysSoAndPassesTheSignalOn) {
  ScratchDir dir;
  Areas areas(dir);
  HostRun run(dir);
  std::vector<std::string> args = areas.hostArgs();
  args.insert(args.end(), {"--reply-delay", "4000"});
  std::string error;
  ASSERT_TRUE(run.start({args}, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(pty.waitForText("Velmo is waiting for the processor", SCREEN_WAIT))
      << pty.screenText();
  EXPECT_EQ(pty.find("Velmo is waiting for the processor").first, 29) << "on the bottom row";
  pty.send("\x03");  // Ctrl+C
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 128 + SIGINT) << pty.screenText();
  EXPECT_TRUE(onScreen(pty, "velmo-host: velmo was interrupted; nothing hatched"))
      << pty.screenText();
  EXPECT_FALSE(onScreen(pty, "nothing hatched: the dialog was closed")) << pty.screenText();
}

// A terminal that cannot be driven: velmo-host says which and what to try, in lines that fit
// 80 columns, with its own exit status, and never starts velmo.
TEST(Summary, ATerminalThatCannotBeDrivenIsNamedBeforeVelmoStarts) {
  struct Case {
    const char* term;
    const char* says;
  };
  const Case cases[] = {
      {"", "TERM is not set"},
      {"velmo-no-such-terminal", "no description of the terminal TERM=velmo-no-such-terminal"},
      {"dumb", "the terminal TERM=dumb cannot move the cursor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    ScratchDir dir;
    Areas areas(dir);
    HostRun run(dir);
    HostRunOptions options{areas.hostArgs()};
    options.env = {{"TERM", c.term}};
    options.cols = 80;
    std::string error;
    ASSERT_TRUE(run.start(options, error)) << error;
    PtySession& pty = run.pty();
    const ExitStatus st = pty.waitExit(EXIT_WAIT);
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 7) << pty.screenText();
    EXPECT_TRUE(onScreen(pty, std::string("velmo-host: ") + c.says)) << pty.screenText();
    EXPECT_TRUE(onScreen(pty, "try TERM=xterm-256color")) << pty.screenText();
    EXPECT_TRUE(onScreen(pty, "TERM=vt100")) << pty.screenText();
    EXPECT_EQ(run.transcript(), "") << "velmo was started";
    // Broken between words by velmo-host, never by the terminal inside one.
    for (std::string line : lines(pty.rawOutput())) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      EXPECT_LE(line.size(), 80u) << line;
    }
  }
}

}  // namespace
}  // namespace e2e
