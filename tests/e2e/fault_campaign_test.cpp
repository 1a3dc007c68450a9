// The fault campaign: a realistic run (settings, areas, an extraction, look-ups, dialog done,
// three hatches, end) in which the parent hangs up, or answers wrongly, at every message
// position. velmo must end through the fatal stop each time: exit 255, exactly "ABNORMAL
// TERMINATION\r\n" on its standard error, nothing more sent, never a hang or a signal, and the
// terminal given back. Also the terminal at signals, and a resize storm during a slow reply.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>

#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

// The realistic run's messages, as velmo-host numbers them.
constexpr int MSG_SETTINGS = 1;
constexpr int MSG_LAST_AREA = 4;  // 2 and 3 the two tags, 4 the empty one
constexpr int MSG_EXTRACT = 5;    // Arc Diz on request 1
constexpr int MSG_FIND_1 = 6;     // Next from request 1
constexpr int MSG_FIND_3 = 8;     // OK on request 3
constexpr int MSG_DIALOG_DONE = 9;
constexpr int MSG_END = 13;  // after the hatches 10, 11, 12

int casesRun = 0;

class CampaignCount : public ::testing::Environment {
 public:
  void TearDown() override { std::printf("fault campaign: %d cases run\n", casesRun); }
};
const auto* const campaignCount = ::testing::AddGlobalTestEnvironment(new CampaignCount);

struct Tree {
  explicit Tree(const ScratchDir& dir)
      : files1(dir.mkdir("areas/files1")), utils(dir.mkdir("areas/utils")) {
    writeZip(files1 + "NEWFILE.ZIP", {{"FILE_ID.DIZ", "Great tool v1.0\r\nfor sysops\r\n"}});
    writeFile(utils + "TOOL.ZIP", "tool");
    writeFile(utils + "KIT.ZIP", "kit");
  }
  std::vector<std::string> hostArgs() const {
    return {"--area", "FILES1=" + files1, "--area", "UTILS=" + utils};
  }
  std::string files1, utils;
};

// Drives the realistic run as far as the program lets it; stops at the first screen that does
// not come (the program has ended, or is about to).
void driveRealisticRun(PtySession& pty, const Tree& tree) {
  constexpr milliseconds STEP{4000};
  if (!waitForDialog(pty, STEP)) return;
  std::string keys = "FILES1";
  keys += key::TAB;
  keys += key::TAB;
  keys += tree.files1 + "NEWFILE.ZIP";
  pty.send(keys);
  if (!pty.waitForText("NEWFILE.ZIP", STEP)) return;
  if (!press(pty, 'd', "Great tool v1.0 for sysops", STEP)) return;
  if (!press(pty, 'n', position(2, 2), STEP)) return;
  if (!typeRequest(pty, {"UTILS", 1, tree.utils + "TOOL.ZIP", "KIT.ZIP", "second", {"moved"}}))
    return;
  if (!press(pty, 'n', position(3, 3), STEP)) return;
  if (!typeRequest(pty, {"UTILS", 2, tree.utils + "KIT.ZIP", "", "third", {}})) return;
  pty.send(key::alt('o'));
}

std::vector<std::string> messagesOf(const HostRun& run) {
  std::vector<std::string> out;
  for (const auto& line : run.exchange()) {
    if (line.rfind("> ", 0) == 0) out.push_back(line);
  }
  return out;
}

struct Outcome {
  ExitStatus status;
  std::string velmoStderr;
  std::vector<std::string> messages;
  std::string transcript;
  std::string givenBackProblem;
  std::size_t jsonLines = 0;
  std::string afterHandBack;  // the terminal's text after the last switch back to the normal screen
};

// The printable text of `raw` after its last "leave the alternate screen", with control
// sequences taken out.
std::string textAfterHandBack(const std::string& raw) {
  const std::string leave = "\033[?1049l";
  const auto at = raw.rfind(leave);
  const std::string tail = at == std::string::npos ? raw : raw.substr(at + leave.size());
  std::string text;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (tail[i] == '\033') {
      if (i + 1 < tail.size() && tail[i + 1] == '[') {
        i += 2;
        while (i < tail.size() && !(tail[i] >= 0x40 && tail[i] <= 0x7E)) ++i;
      } else {
        ++i;  // a two-byte sequence such as ESC > or ESC =
      }
      continue;
    }
    if (tail[i] != '\r') text.push_back(tail[i]);
  }
  return text;
}

Outcome runWith(const std::vector<std::string>& faultArgs) {
  ScratchDir dir;
  Tree tree(dir);
  HostRun run(dir);
  std::vector<std::string> args = tree.hostArgs();
  args.insert(args.end(), faultArgs.begin(), faultArgs.end());
  std::string error;
  Outcome out;
  if (!run.start({args}, error)) {
    ADD_FAILURE() << error;
    return out;
  }
  driveRealisticRun(run.pty(), tree);
  out.status = run.pty().waitExit(EXIT_WAIT);
  out.velmoStderr = run.velmoStderr();
  out.messages = messagesOf(run);
  out.transcript = run.transcript();
  out.givenBackProblem = terminalGivenBackProblem(run.pty());
  out.jsonLines = run.jsonLines().size();
  out.afterHandBack = textAfterHandBack(run.pty().rawOutput());
  ++casesRun;
  return out;
}

// Every case of the campaign ends the same way.
void expectFatalStop(const Outcome& out, const std::string& what, std::size_t messagesSent) {
  EXPECT_FALSE(out.status.timedOut) << what << ": hung";
  EXPECT_EQ(out.status.signal, 0) << what << ": died of a signal";
  EXPECT_TRUE(out.status.exited) << what;
  EXPECT_EQ(out.status.code, 255) << what << "\n" << out.transcript;
  EXPECT_EQ(out.velmoStderr, "ABNORMAL TERMINATION\r\n") << what;
  EXPECT_EQ(out.messages.size(), messagesSent) << what << ": sent after the fault\n"
                                               << out.transcript;
  EXPECT_EQ(out.transcript.find("> 02 END"), std::string::npos) << what;
  EXPECT_EQ(out.givenBackProblem, "") << what;
  // After the hand-back only velmo-host's own notes reach the terminal.
  for (const auto& line : lines(out.afterHandBack)) {
    if (!line.empty()) {
      EXPECT_EQ(line.rfind("velmo-host: ", 0), 0u)
          << what << ": written after the hand-back: " << line;
    }
  }
}

// The campaign's positions hold only if the realistic run is what it claims to be.
TEST(FaultCampaign, TheRealisticRunSendsItsThirteenMessages) {
  const Outcome out = runWith({});
  EXPECT_EQ(out.status.code, 0) << out.transcript;
  ASSERT_EQ(out.messages.size(), static_cast<std::size_t>(MSG_END)) << out.transcript;
  EXPECT_EQ(out.messages[MSG_SETTINGS - 1], "> 01 SETTINGS");
  EXPECT_EQ(out.messages[MSG_LAST_AREA - 1], "> 03 NEXT_AREA");
  EXPECT_EQ(out.messages[MSG_EXTRACT - 1].rfind("> 06 EXTRACT_DIZ", 0), 0u);
  EXPECT_EQ(out.messages[MSG_FIND_1 - 1], "> 04 FIND_AREA string(7) \"FILES1\"");
  EXPECT_EQ(out.messages[MSG_FIND_3 - 1], "> 04 FIND_AREA string(6) \"UTILS\"");
  EXPECT_EQ(out.messages[MSG_DIALOG_DONE - 1], "> 07 DIALOG_DONE");
  for (std::size_t m = MSG_DIALOG_DONE + 1; m < MSG_END; ++m)
    EXPECT_EQ(out.messages[m - 1].rfind("> 01 HATCH", 0), 0u);
  EXPECT_EQ(out.messages[MSG_END - 1], "> 02 END");
  EXPECT_EQ(out.jsonLines, 3u);
  EXPECT_EQ(out.velmoStderr, "");
  EXPECT_EQ(out.givenBackProblem, "");
}

class HangUp : public ::testing::TestWithParam<int> {};

TEST_P(HangUp, AfterMessage) {
  const int k = GetParam();
  const Outcome out = runWith({"--hangup-after", std::to_string(k)});
  const std::string what = "hang-up after message " + std::to_string(k);
  if (k == MSG_END) {
    // CMD_END needs no answer: nothing is left to fail, the run ends normally.
    EXPECT_EQ(out.status.code, 0) << what << "\n" << out.transcript;
    EXPECT_EQ(out.velmoStderr, "") << what;
    EXPECT_EQ(out.givenBackProblem, "") << what;
    return;
  }
  expectFatalStop(out, what, static_cast<std::size_t>(k));
  EXPECT_NE(out.transcript.find("-- hung up after message " + std::to_string(k)), std::string::npos)
      << what;
}

INSTANTIATE_TEST_SUITE_P(FaultCampaign, HangUp, ::testing::Range(1, MSG_END + 1),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return "message" + std::to_string(param.param);
                         });

struct BadReplyCase {
  int message;
  const char* kind;
};

// Each malformed reply kind at each message whose reply carries a length (the byte replies to
// extractions and hatches cannot be malformed this way).
std::vector<BadReplyCase> badReplyCases() {
  const char* strings[] = {"over-long", "no-nul", "zero-length", "huge-length"};
  std::vector<BadReplyCase> cases;
  for (const char* kind : {"over-long", "zero-length", "short-settings", "huge-length"})
    cases.push_back({MSG_SETTINGS, kind});
  for (int message : {2, 3, MSG_LAST_AREA, MSG_FIND_1, MSG_FIND_1 + 1, MSG_FIND_3}) {
    for (const char* kind : strings) cases.push_back({message, kind});
  }
  return cases;
}

void PrintTo(const BadReplyCase& c, std::ostream* out) { *out << c.message << ":" << c.kind; }

class BadReply : public ::testing::TestWithParam<BadReplyCase> {};

TEST_P(BadReply, AtMessage) {
  const BadReplyCase& c = GetParam();
  const std::string option = std::to_string(c.message) + ":" + c.kind;
  const Outcome out = runWith({"--bad-reply", option});
  EXPECT_EQ(out.transcript.find("does not apply"), std::string::npos) << option << "\n"
                                                                      << out.transcript;
  expectFatalStop(out, "bad reply " + option, static_cast<std::size_t>(c.message));
}

INSTANTIATE_TEST_SUITE_P(FaultCampaign, BadReply, ::testing::ValuesIn(badReplyCases()),
                         [](const ::testing::TestParamInfo<BadReplyCase>& param) {
                           std::string name = "message" + std::to_string(param.param.message) + "_";
                           for (const char* p = param.param.kind; *p != '\0'; ++p)
                             name.push_back(*p == '-' ? '_' : *p);
                           return name;
                         });

// A refused request at each hatch position: the later ones are never sent.
TEST(FaultCampaign, HatchRefusedEndsAtTheFirstRequest) {
  const Outcome out = runWith({"--hatch-reply", "2"});
  expectFatalStop(out, "hatch answered with 2", static_cast<std::size_t>(MSG_DIALOG_DONE + 1));
}

TEST(FaultCampaign, FatalStopGivesTheTerminalBackBeforeItsMessage) {
  ScratchDir dir;
  Tree tree(dir);
  HostRun run(dir);
  std::vector<std::string> args = tree.hostArgs();
  args.insert(args.end(), {"--hangup-after", std::to_string(MSG_EXTRACT)});
  HostRunOptions options{args};
  options.velmoStderrApart = false;  // the message lands on the terminal, after the hand-back
  std::string error;
  ASSERT_TRUE(run.start(options, error)) << error;
  driveRealisticRun(run.pty(), tree);
  const ExitStatus st = run.pty().waitExit(EXIT_WAIT);
  EXPECT_EQ(st.code, 255);
  const std::string& raw = run.pty().rawOutput();
  // The terminal's output processing turns the message's "\r\n" into "\r\r\n".
  const auto message = raw.find("ABNORMAL TERMINATION\r\r\n");
  const auto handBack = raw.rfind("\033[?1049l");
  ASSERT_NE(message, std::string::npos) << raw;
  ASSERT_NE(handBack, std::string::npos);
  EXPECT_GT(message, handBack) << "the message must be readable on the normal screen";
  EXPECT_NE(run.pty().screenText().find("ABNORMAL TERMINATION"), std::string::npos)
      << run.pty().screenText();
}

pid_t childOf(pid_t parent) {
  const std::string children =
      readFile("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  return children.empty() ? -1 : static_cast<pid_t>(std::stol(children));
}

// SIGTERM, with the dialog idle and while velmo waits for a slow reply, ends it with the
// terminal given back.
TEST(Signals, TermEndsItWithTheTerminalGivenBack) {
  for (bool waiting : {false, true}) {
    const std::string what = std::string("SIGTERM") +
                             (waiting ? " while waiting for the parent" : " in the idle dialog");
    ScratchDir dir;
    Tree tree(dir);
    HostRun run(dir);
    std::vector<std::string> args = tree.hostArgs();
    if (waiting) args.insert(args.end(), {"--reply-delay", "300"});
    std::string error;
    ASSERT_TRUE(run.start({args}, error)) << error;
    PtySession& pty = run.pty();
    ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
    if (waiting) {
      pty.send("FILES1");
      ASSERT_TRUE(pty.waitForText("FILES1", SCREEN_WAIT));
      pty.send(key::alt('n'));  // the look-up now waits 300 ms for its reply
      pty.pump(milliseconds(100));
    }
    const pid_t velmo = childOf(pty.pid());
    ASSERT_GT(velmo, 0) << what;
    ::kill(velmo, SIGTERM);
    const ExitStatus st = pty.waitExit(EXIT_WAIT);
    EXPECT_FALSE(st.timedOut) << what;
    EXPECT_TRUE(st.exited) << what;  // velmo-host reports how velmo ended
    EXPECT_EQ(st.code, 128 + SIGTERM)
        << what << ": velmo-host tells a death by signal as 128 + its number";
    EXPECT_EQ(run.transcript().find("> 02 END"), std::string::npos) << what;
    EXPECT_EQ(terminalGivenBackProblem(pty), "") << what;
    EXPECT_EQ(pty.screenText().find("Quarn Hatch"), std::string::npos)
        << what << ": the dialog is still shown\n"
        << pty.screenText();
  }
}

// Ctrl+C, SIGINT and SIGHUP while a window of velmo is up are the system menu's Close: a
// message box or the file dialog gives its cancel answer first, an open drop-down closes, the
// dialog then ends, the conversation with the parent is complete and nothing is hatched.
struct CloseCase {
  const char* state;
  std::string keys;   // what brings the state about
  const char* shown;  // a text on screen once it is there
  const char* how;    // "ctrl-c" typed on the terminal, or "int" / "hup" sent to velmo
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.state << " / " << c.how; }

class CloseSignal : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseSignal, ClosesTheDialogAndCompletesTheConversation) {
  const CloseCase& c = GetParam();
  ScratchDir dir;
  Tree tree(dir);
  HostRun run(dir);
  std::string error;
  ASSERT_TRUE(run.start({tree.hostArgs()}, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  pty.send("FILES1");
  ASSERT_TRUE(pty.waitForText("FILES1", SCREEN_WAIT)) << pty.screenText();
  if (!c.keys.empty()) {
    pty.send(c.keys);
    ASSERT_TRUE(pty.waitForText(c.shown, SCREEN_WAIT)) << pty.screenText();
  }
  pty.waitQuiet(milliseconds(100), SCREEN_WAIT);
  const std::string how = c.how;
  if (how == "ctrl-c") {
    pty.send("\x03");
  } else {
    const pid_t velmo = childOf(pty.pid());
    ASSERT_GT(velmo, 0);
    ::kill(velmo, how == "int" ? SIGINT : SIGHUP);
  }
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_FALSE(st.timedOut);
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, EXIT_NOTHING_HATCHED) << pty.screenText();
  const std::vector<std::string> messages = messagesOf(run);
  ASSERT_GE(messages.size(), 2u) << run.transcript();
  EXPECT_EQ(messages[messages.size() - 2], "> 07 DIALOG_DONE") << run.transcript();
  EXPECT_EQ(messages.back(), "> 02 END") << run.transcript();
  EXPECT_NE(run.transcript().find("the program closed its end after CMD_END"), std::string::npos)
      << run.transcript();
  EXPECT_EQ(run.transcript().find("HATCH"), std::string::npos) << run.transcript();
  EXPECT_TRUE(run.jsonLines().empty());
  EXPECT_EQ(run.velmoStderr(), "");
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
  EXPECT_EQ(pty.takePendingInput(), "");
}

std::vector<CloseCase> closeCases() {
  const CloseCase states[] = {
      {"dialog", "", "FILES1", ""},
      {"message box", key::alt('o'), "File not found", ""},
      {"file dialog", key::alt('w'), "Choose a File", ""},
      {"drop-down list", std::string(key::F4), "UTILS", ""},
  };
  std::vector<CloseCase> cases;
  for (const CloseCase& state : states) {
    for (const char* how : {"ctrl-c", "int", "hup"}) {
      CloseCase c = state;
      c.how = how;
      cases.push_back(c);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, CloseSignal, ::testing::ValuesIn(closeCases()),
                         [](const ::testing::TestParamInfo<CloseCase>& param) {
                           std::string name;
                           for (const char* p = param.param.state; *p != '\0'; ++p) {
                             if (*p != ' ' && *p != '-') name += *p;
                           }
                           name += "_";
                           for (const char* p = param.param.how; *p != '\0'; ++p)
                             name += *p == '-' ? '_' : *p;
                           return name;
                         });

// A hang-up while velmo waits for a slow reply inside the dialog is taken once the reply is
// in: the dialog closes and the conversation ends in order.
TEST(Signals, HangupWhileWaitingForTheParentClosesTheDialogAfterTheReply) {
  ScratchDir dir;
  Tree tree(dir);
  HostRun run(dir);
  std::vector<std::string> args = tree.hostArgs();
  args.insert(args.end(), {"--reply-delay", "800"});
  std::string error;
  ASSERT_TRUE(run.start({args}, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty, milliseconds(15000))) << pty.screenText();
  pty.send("FILES1");
  ASSERT_TRUE(pty.waitForText("FILES1", SCREEN_WAIT));
  pty.send(key::alt('n'));
  ASSERT_TRUE(pty.waitUntil([&] { return run.transcript().find("FIND_AREA") != std::string::npos; },
                            SCREEN_WAIT));
  const pid_t velmo = childOf(pty.pid());
  ASSERT_GT(velmo, 0);
  ::kill(velmo, SIGHUP);
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_EQ(st.code, EXIT_NOTHING_HATCHED) << pty.screenText();
  const std::vector<std::string> messages = messagesOf(run);
  ASSERT_GE(messages.size(), 3u) << run.transcript();
  EXPECT_EQ(messages[messages.size() - 3], "> 04 FIND_AREA string(7) \"FILES1\"")
      << run.transcript();
  EXPECT_EQ(messages[messages.size() - 2], "> 07 DIALOG_DONE") << run.transcript();
  EXPECT_EQ(messages.back(), "> 02 END") << run.transcript();
  EXPECT_TRUE(run.jsonLines().empty());
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

// While velmo waits for a slow reply nothing else could end it: Ctrl+C ends it at once, with
// the terminal given back; the parent sees the run end without CMD_END.
TEST(Signals, CtrlCWhileWaitingForTheParentEndsItWithTheTerminalGivenBack) {
  ScratchDir dir;
  Tree tree(dir);
  HostRun run(dir);
  std::vector<std::string> args = tree.hostArgs();
  args.insert(args.end(), {"--reply-delay", "2000"});
  std::string error;
  ASSERT_TRUE(run.start({args}, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty, milliseconds(20000))) << pty.screenText();
  pty.send("FILES1");
  ASSERT_TRUE(pty.waitForText("FILES1", SCREEN_WAIT));
  pty.send(key::alt('n'));
  ASSERT_TRUE(pty.waitUntil([&] { return run.transcript().find("FIND_AREA") != std::string::npos; },
                            SCREEN_WAIT));
  pty.send("\x03");
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_FALSE(st.timedOut);
  EXPECT_EQ(st.code, 128 + SIGINT) << "velmo-host tells how velmo ended";
  EXPECT_EQ(run.transcript().find("> 02 END"), std::string::npos);
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

// SIGTERM sent to velmo-host alone (a service manager stopping it) ends velmo as well, which
// gives the terminal back; velmo-host ends with its own code. SIGINT or SIGHUP sent to it
// alone is passed on to velmo, which takes it as Close: the conversation ends in order.
TEST(Signals, ASignalToTheHostAloneEndsVelmoWithTheTerminalGivenBack) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    const std::string what = sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP";
    ScratchDir dir;
    Tree tree(dir);
    HostRun run(dir);
    std::string error;
    ASSERT_TRUE(run.start({tree.hostArgs()}, error)) << error;
    PtySession& pty = run.pty();
    ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
    ::kill(pty.pid(), sig);
    const ExitStatus st = pty.waitExit(EXIT_WAIT);
    EXPECT_FALSE(st.timedOut) << what;
    if (sig == SIGTERM) {
      EXPECT_EQ(st.code, 5) << what;
      EXPECT_NE(run.transcript().find("-- velmo-host stopped by " + what), std::string::npos)
          << what << run.transcript();
      EXPECT_EQ(run.transcript().find("> 02 END"), std::string::npos) << what;
    } else {
      EXPECT_EQ(st.code, EXIT_NOTHING_HATCHED) << what;
      const std::vector<std::string> messages = messagesOf(run);
      ASSERT_GE(messages.size(), 2u) << what << run.transcript();
      EXPECT_EQ(messages[messages.size() - 2], "> 07 DIALOG_DONE") << what << run.transcript();
      EXPECT_EQ(messages.back(), "> 02 END") << what << run.transcript();
      EXPECT_EQ(run.transcript().find("stopped by"), std::string::npos) << what << run.transcript();
    }
    EXPECT_EQ(terminalGivenBackProblem(pty), "") << what;
    EXPECT_EQ(pty.screenText().find("Quarn Hatch"), std::string::npos)
        << what << ": the dialog is still shown\n"
        << pty.screenText();
  }
}

// While velmo is blocked on a slow reply, the terminal changes size again and again: the
// conversation is the same as without it, and the dialog is whole at the final size.
TEST(Signals, ResizeStormDuringASlowReplyChangesNothingInTheExchange) {
  ScratchDir dir;
  Tree tree(dir);
  HostRun run(dir);
  std::vector<std::string> args = tree.hostArgs();
  args.insert(args.end(), {"--reply-delay", "600"});
  std::string error;
  ASSERT_TRUE(run.start({args}, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty, milliseconds(15000))) << pty.screenText();
  const std::string file1 = tree.files1 + "NEWFILE.ZIP";
  ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, file1, "", "first", {}})) << pty.screenText();
  pty.send(key::alt('n'));
  const int sizes[][2] = {{80, 24}, {120, 40}, {81, 25}, {132, 50}, {90, 28}, {100, 30}};
  for (int round = 0; round < 4; ++round) {
    for (const auto& size : sizes) {
      pty.resize(size[0], size[1]);
      pty.pump(milliseconds(20));
    }
  }
  ASSERT_TRUE(pty.waitForText(position(2, 2), SCREEN_WAIT)) << pty.screenText();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  const std::string file2 = tree.utils + "TOOL.ZIP";
  ASSERT_TRUE(typeRequest(pty, {"UTILS", 0, file2, "", "second", {}})) << pty.screenText();
  pty.send(key::alt('o'));
  const ExitStatus st = pty.waitExit(milliseconds(20000));
  EXPECT_EQ(st.code, 0) << pty.screenText();

  const std::vector<std::string> expectedMessages = {
      "> 01 SETTINGS",
      "> 02 FIRST_AREA",
      "> 03 NEXT_AREA",
      "> 03 NEXT_AREA",
      "> 04 FIND_AREA string(7) \"FILES1\"",
      "> 04 FIND_AREA string(6) \"UTILS\"",
      "> 07 DIALOG_DONE",
      "> 01 HATCH block(3669) area=\"FILES1\" file=\"" + file1 +
          "\" replaces=\"\" shortDesc=\"first\" longDesc=\"\" flags=0x02 (copy)",
      "> 01 HATCH block(3669) area=\"UTILS\" file=\"" + file2 +
          "\" replaces=\"\" shortDesc=\"second\" longDesc=\"\" flags=0x02 (copy)",
      "> 02 END",
  };
  EXPECT_EQ(messagesOf(run), expectedMessages) << run.transcript();
  EXPECT_EQ(run.velmoStderr(), "");
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

// Below 80 x 24 a notice stands in for the dialog; at a usable size again the dialog comes back
// with what was typed, and the run goes on.
TEST(Signals, TooSmallATerminalShowsTheNoticeUntilItGrowsAgain) {
  ScratchDir dir;
  Tree tree(dir);
  HostRun run(dir);
  std::string error;
  ASSERT_TRUE(run.start({tree.hostArgs(), 80, 24}, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  pty.send("UTILS");
  ASSERT_TRUE(pty.waitForText("UTILS", SCREEN_WAIT));
  pty.resize(60, 20);
  ASSERT_TRUE(pty.waitForText("The terminal is too small.", SCREEN_WAIT)) << pty.screenText();
  EXPECT_EQ(pty.find("Quarn Hatch").first, -1) << pty.screenText();
  pty.resize(80, 24);
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  EXPECT_EQ(pty.find("The terminal is too small.").first, -1) << pty.screenText();
  EXPECT_NE(pty.find("UTILS").first, -1) << pty.screenText();
  std::string keys(key::TAB);
  keys += key::TAB;
  keys += tree.utils + "KIT.ZIP";
  keys += key::TAB;
  keys += key::TAB;
  keys += "after the notice";
  pty.send(keys);
  ASSERT_TRUE(pty.waitForText("after the notice", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::alt('o'));
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << pty.screenText();
  EXPECT_EQ(run.jsonLines(),
            std::vector<std::string>{jsonLine("UTILS", tree.utils + "KIT.ZIP", "",
                                              "after the notice", "", "copy", false)})
      << run.transcript();
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

}  // namespace
}  // namespace e2e
