// Whole runs of velmo under velmo-host on a terminal: requests composed by keys arrive
// byte-exact and in order, closing sends nothing but the frame of the conversation, the
// command-line and handle checks, a refused request, and the terminal given back each time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

// Two areas with a file in each, served in this order.
struct Areas {
  explicit Areas(const ScratchDir& dir)
      : files1(dir.mkdir("areas/files1")), utils(dir.mkdir("areas/utils")) {
    writeFile(files1 + "NEWFILE.ZIP", "zip bytes");
    writeFile(files1 + "OLD.ZIP", "old bytes");
    writeFile(utils + "TOOL.ZIP", "tool bytes");
    writeFile(utils + "KIT.ZIP", "kit bytes");
  }
  std::vector<std::string> hostArgs() const {
    return {"--area", "FILES1=" + files1, "--area", "UTILS=" + utils};
  }
  std::string files1, utils;
};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The transcript's lines for the start of every run with these areas.
std::vector<std::string> startExchange() {
  return {"> 01 SETTINGS",          "<SETTINGS>",      "> 02 FIRST_AREA",
          "< string(7) \"FILES1\"", "> 03 NEXT_AREA",  "< string(6) \"UTILS\"",
          "> 03 NEXT_AREA",         "< string(1) \"\""};
}

// The settings reply line carries the host's defaults; only its frame is compared here.
std::vector<std::string> normalised(std::vector<std::string> exchange) {
  for (auto& line : exchange) {
    if (line.rfind("< block(15) ", 0) == 0) line = "<SETTINGS>";
  }
  return exchange;
}

std::string findArea(const std::string& tag, const std::string& dir) {
  return "> 04 FIND_AREA string(" + std::to_string(tag.size() + 1) + ") " + quoted(tag) +
         "\n< string(" + std::to_string(dir.size() + 1) + ") " + quoted(dir);
}

void append(std::vector<std::string>& to, const std::string& lines) {
  for (const auto& l : e2e::lines(lines)) to.push_back(l);
}

// A run of velmo under velmo-host serving the two areas, up to the dialog on screen.
class RequestsOnTheDemoAreas : public ::testing::Test {
 protected:
  ::testing::AssertionResult openDialog() {
    std::string error;
    if (!run.start({areas.hostArgs()}, error)) {
      return ::testing::AssertionFailure() << error;
    }
    if (!waitForDialog(run.pty())) {
      return ::testing::AssertionFailure() << run.pty().screenText();
    }
    return ::testing::AssertionSuccess();
  }

  ScratchDir dir;
  Areas areas{dir};
  HostRun run{dir};
};

TEST_F(RequestsOnTheDemoAreas, OneComposedAndConfirmedArrivesByteExact) {
  ASSERT_TRUE(openDialog());
  PtySession& pty = run.pty();

  const std::string file = areas.files1 + "NEWFILE.ZIP";
  ASSERT_TRUE(
      typeRequest(pty, {"FILES1", 0, file, "OLD.ZIP", "A new file", {"Line one", "Line two"}}))
      << pty.screenText();
  pty.send(key::alt('l'));  // NoLoc on
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send(key::alt('o'));
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_TRUE(st.exited) << pty.screenText();
  EXPECT_EQ(st.code, 0);

  ASSERT_EQ(run.jsonLines().size(), 1u) << run.transcript();
  EXPECT_EQ(run.jsonLines()[0],
            jsonLine("FILES1", file, "OLD.ZIP", "A new file", "Line one\nLine two", "copy", true));
  std::vector<std::string> expected = startExchange();
  append(expected, findArea("FILES1", areas.files1));
  append(expected,
         "> 07 DIALOG_DONE\n> 01 HATCH block(3669) area=\"FILES1\" file=" + quoted(file) +
             " replaces=\"OLD.ZIP\" shortDesc=\"A new file\" longDesc=\"Line one\\nLine two\" "
             "flags=0x82 (copy, noloc)\n< byte 01\n> 02 END");
  EXPECT_EQ(normalised(run.exchange()), expected) << run.transcript();
  EXPECT_EQ(run.velmoStderr(), "");
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

TEST_F(RequestsOnTheDemoAreas, ThreeWithNextArriveInChainOrder) {
  ASSERT_TRUE(openDialog());
  PtySession& pty = run.pty();

  const Typed requests[] = {
      {"FILES1", 0, areas.files1 + "NEWFILE.ZIP", "", "first one", {}},
      {"UTILS", 1, areas.utils + "TOOL.ZIP", "KIT.ZIP", "second one", {"moved"}},
      {"utils", 2, areas.utils + "KIT.ZIP", "", "third one", {}},
  };
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pty.waitForText(position(i + 1, i + 1), SCREEN_WAIT)) << pty.screenText();
    ASSERT_TRUE(typeRequest(pty, requests[i])) << pty.screenText();
    if (i < 2) {
      ASSERT_TRUE(press(pty, 'n', position(i + 2, i + 2))) << pty.screenText();
    }
  }
  pty.send(key::alt('o'));
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_EQ(st.code, 0) << pty.screenText();

  const std::vector<std::string> expectedJson = {
      jsonLine("FILES1", requests[0].file, "", "first one", "", "copy", false),
      jsonLine("UTILS", requests[1].file, "KIT.ZIP", "second one", "moved", "move", false),
      // typed in lower case, handed on as the area list spells it
      jsonLine("UTILS", requests[2].file, "", "third one", "", "normal", false),
  };
  EXPECT_EQ(run.jsonLines(), expectedJson) << run.transcript();
  std::vector<std::string> expected = startExchange();
  append(expected, findArea("FILES1", areas.files1));
  append(expected, findArea("UTILS", areas.utils));
  append(expected, findArea("utils", areas.utils));
  expected.push_back("> 07 DIALOG_DONE");
  const char* flags[] = {"flags=0x02 (copy)", "flags=0x03 (move)", "flags=0x01 (normal)"};
  for (int i = 0; i < 3; ++i) {
    const Typed& r = requests[i];
    expected.push_back("> 01 HATCH block(3669) area=" + quoted(r.area) + " file=" + quoted(r.file) +
                       " replaces=" + quoted(r.replaces) + " shortDesc=" + quoted(r.shortDesc) +
                       " longDesc=" + quoted(r.longLines.empty() ? "" : r.longLines[0]) + " " +
                       flags[i]);
    expected.push_back("< byte 01");
  }
  expected.push_back("> 02 END");
  EXPECT_EQ(normalised(run.exchange()), expected) << run.transcript();
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

// Where the operator stands: velmo-host started in the folder of the new files, a name typed
// relative to it is found there, and the request leaves velmo-host with the path absolute and
// the area tag as the area list spells it, whatever letter case was typed.
TEST(WhereTheOperatorStands, ARelativeNameIsFoundAndHandedOnAbsolute) {
  ScratchDir dir;
  Areas areas(dir);
  HostRun run(dir);
  writeFile(run.workdir() + "/TOOLS10.ZIP", "new tools");
  HostRunOptions options{areas.hostArgs()};
  options.startedInWorkdir = true;
  std::string error;
  ASSERT_TRUE(run.start(options, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  ASSERT_TRUE(typeRequest(pty, {"utils", 0, "TOOLS10.ZIP", "", "Tools 1.0", {}}))
      << pty.screenText();
  pty.send(key::alt('o'));
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_EQ(st.code, 0) << pty.screenText();
  EXPECT_EQ(pty.find("File not found").first, -1);
  EXPECT_EQ(run.jsonLines(),
            std::vector<std::string>{jsonLine("UTILS", run.workdir() + "/TOOLS10.ZIP", "",
                                              "Tools 1.0", "", "copy", false)})
      << run.transcript();
  EXPECT_GE(pty.find("velmo-host:   UTILS \u2190 TOOLS10.ZIP (copy)").first, 0) << pty.screenText();
  EXPECT_NE(run.transcript().find("-- started /bin/sh"), std::string::npos);
  EXPECT_NE(run.transcript().find(" in " + run.workdir() + "\n"), std::string::npos)
      << run.transcript();
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

// The checks speak through message boxes on the terminal: an unknown area is an error with
// the alarm, an empty short description a question whose No leads back to the field.
TEST_F(RequestsOnTheDemoAreas, CheckMessagesLeadTheOperatorToAValidRequest) {
  ASSERT_TRUE(openDialog());
  PtySession& pty = run.pty();
  const std::string file = areas.files1 + "NEWFILE.ZIP";
  std::string keys = "NOSUCH";
  keys += key::TAB;
  keys += key::TAB;
  keys += file;
  pty.send(keys);
  ASSERT_TRUE(pty.waitForText("NEWFILE.ZIP", SCREEN_WAIT));
  const int bellsBefore = pty.bells();
  pty.send(key::alt('o'));
  ASSERT_TRUE(pty.waitForText("Area not found", SCREEN_WAIT)) << pty.screenText();
  EXPECT_NE(pty.find("Hatch Error").first, -1) << pty.screenText();
  EXPECT_EQ(pty.bells(), bellsBefore + 1);
  pty.send(key::ENTER);
  ASSERT_TRUE(pty.waitUntil([&] { return pty.find("Area not found").first == -1; }, SCREEN_WAIT));

  // The focus is back in the area box: the wrong tag is replaced there.
  keys = key::END;
  for (int i = 0; i < 6; ++i) keys += key::BACKSPACE;
  keys += "FILES1";
  pty.send(keys);
  ASSERT_TRUE(pty.waitForText("FILES1", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::alt('o'));
  ASSERT_TRUE(pty.waitForText("Short Description Empty", SCREEN_WAIT)) << pty.screenText();
  EXPECT_NE(pty.find("Continue ?").first, -1) << pty.screenText();
  EXPECT_NE(pty.find("Hatch Warning").first, -1) << pty.screenText();
  pty.send("n");
  ASSERT_TRUE(
      pty.waitUntil([&] { return pty.find("Short Description Empty").first == -1; }, SCREEN_WAIT));
  pty.send("now described");  // the focus went to Desc
  ASSERT_TRUE(pty.waitForText("now described", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::alt('o'));
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << pty.screenText();
  EXPECT_EQ(run.jsonLines(), std::vector<std::string>{jsonLine("FILES1", file, "", "now described",
                                                               "", "copy", false)})
      << run.transcript();
  std::vector<std::string> expected = startExchange();
  append(expected, "> 04 FIND_AREA string(7) \"NOSUCH\"\n< string(1) \"\"");
  append(expected, findArea("FILES1", areas.files1));
  append(expected, findArea("FILES1", areas.files1));
  const auto exchange = normalised(run.exchange());
  ASSERT_GE(exchange.size(), expected.size()) << run.transcript();
  EXPECT_EQ(std::vector<std::string>(exchange.begin(),
                                     exchange.begin() + static_cast<long>(expected.size())),
            expected)
      << run.transcript();
}

// A click on Cancel presses it: the only request is dropped and the dialog closes.
TEST_F(RequestsOnTheDemoAreas, AClickOnCancelDropsTheOnlyRequest) {
  ASSERT_TRUE(openDialog());
  PtySession& pty = run.pty();
  pty.send("FILES1");
  ASSERT_TRUE(pty.waitForText("FILES1", SCREEN_WAIT));
  const auto cancel = pty.find("Cancel");
  ASSERT_GE(cancel.first, 0);
  pty.send(key::click(cancel.first, cancel.second + 2));
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_EQ(st.code, EXIT_NOTHING_HATCHED) << pty.screenText();
  std::vector<std::string> expected = startExchange();
  expected.push_back("> 07 DIALOG_DONE");
  expected.push_back("> 02 END");
  EXPECT_EQ(normalised(run.exchange()), expected) << run.transcript();
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

// With code page 866 the operator types Cyrillic, the request holds its 866 bytes (which the
// host, taking the same VELMO_CODEPAGE, gives back as the same Cyrillic), and the mnemonics
// answer in the Russian layout too: Alt+Щ sits where Alt+O does.
TEST(Requests, Codepage866TextAndRussianLayoutMnemonics) {
  ScratchDir dir;
  Areas areas(dir);
  HostRun run(dir);
  HostRunOptions options{areas.hostArgs()};
  options.env = {{"VELMO_CODEPAGE", "866"}};
  std::string error;
  ASSERT_TRUE(run.start(options, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  const std::string file = areas.files1 + "NEWFILE.ZIP";
  ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, file, "", "\u041f\u0440\u0438\u0432\u0435\u0442", {}}))
      << pty.screenText();
  pty.send("\033\u0429");  // Alt+Щ
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_EQ(st.code, 0) << pty.screenText();
  // П р и в е т are 8F E0 A8 A2 A5 E2 in code page 866, and the same text in the JSON line.
  EXPECT_EQ(run.jsonLines(),
            std::vector<std::string>{jsonLine(
                "FILES1", file, "", "\u041f\u0440\u0438\u0432\u0435\u0442", "", "copy", false)})
      << run.transcript();
  EXPECT_NE(run.transcript().find("shortDesc=\"\u041f\u0440\u0438\u0432\u0435\u0442\""),
            std::string::npos)
      << run.transcript();
}

// --codepage is the run's code page whatever VELMO_CODEPAGE says around velmo-host: the program
// gets it too, so Cyrillic typed (which 437 would refuse) goes in, and comes out as Cyrillic.
// A box-drawing line typed under 437 arrives as the same box characters.
TEST(Requests, TheHostsCodePageOptionReachesTheProgram) {
  const struct {
    const char* codepage;
    const char* typed;
  } cases[] = {
      {"866", "\u041f\u0440\u0438\u0432\u0435\u0442"},
      {"437", "\u2554\u2550\u2557 \u00e9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codepage);
    ScratchDir dir;
    Areas areas(dir);
    HostRun run(dir);
    HostRunOptions options{areas.hostArgs()};
    options.hostArgs.insert(options.hostArgs.begin(), {"--codepage", c.codepage});
    options.env = {{"VELMO_CODEPAGE", std::string(c.codepage) == "866" ? "437" : "866"}};
    std::string error;
    ASSERT_TRUE(run.start(options, error)) << error;
    PtySession& pty = run.pty();
    ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
    const std::string file = areas.files1 + "NEWFILE.ZIP";
    ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, file, "", c.typed, {}})) << pty.screenText();
    pty.send(key::alt('o'));
    const ExitStatus st = pty.waitExit(EXIT_WAIT);
    EXPECT_EQ(st.code, 0) << pty.screenText();
    EXPECT_EQ(run.jsonLines(),
              std::vector<std::string>{jsonLine("FILES1", file, "", c.typed, "", "copy", false)})
        << run.transcript();
  }
}

// Pasted text goes in as typed; in a single-line field each line end becomes one blank, in the
// long description lines stay lines.
TEST_F(RequestsOnTheDemoAreas, PastedTextIsInsertedAsTyped) {
  ASSERT_TRUE(openDialog());
  PtySession& pty = run.pty();
  const std::string file = areas.files1 + "NEWFILE.ZIP";
  std::string keys = key::paste("FILES1");
  keys += key::TAB;
  keys += key::TAB;
  keys += key::paste(file);
  keys += key::TAB;
  keys += key::TAB;
  keys += key::paste("pasted\r\nover lines");
  keys += key::TAB;
  keys += key::paste("long one\nlong two");
  pty.send(keys);
  ASSERT_TRUE(pty.waitForText("long two", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::alt('o'));
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << pty.screenText();
  EXPECT_EQ(run.jsonLines(),
            std::vector<std::string>{jsonLine("FILES1", file, "", "pasted over lines",
                                              "long one\nlong two", "copy", false)})
      << run.transcript();
}

// Keys typed faster than they are handled (here 2,400 in one write, the last few hundred past
// the long description's 2,047 characters) are taken in bursts: every key that fits goes in,
// in order, and the refused ones ring the bell once for each burst, not once for each key.
TEST_F(RequestsOnTheDemoAreas, KeysTypedPastTheLongLimitInOneGoRingOncePerBurst) {
  ASSERT_TRUE(openDialog());
  PtySession& pty = run.pty();
  const std::string file = areas.files1 + "NEWFILE.ZIP";
  std::string keys = "FILES1";
  keys += key::TAB;
  keys += key::TAB;
  keys += file;
  keys += key::TAB;
  keys += key::TAB;
  keys += "burst";
  keys += key::TAB;
  pty.send(keys);
  ASSERT_TRUE(pty.waitForText("burst", SCREEN_WAIT)) << pty.screenText();
  ASSERT_TRUE(pty.waitQuiet(milliseconds(200), SCREEN_WAIT));
  std::string typed;
  std::string held;
  for (int line = 0; typed.size() < 2400; ++line) {
    const std::string text = "line " + std::to_string(line) + " of the long description typed fast";
    typed += text + "\r";
    held += text + "\n";
  }
  held.resize(2047);
  const int bells = pty.bells();
  pty.send(typed);
  ASSERT_TRUE(pty.waitUntil([&] { return pty.bells() > bells; }, SCREEN_WAIT)) << pty.screenText();
  pty.waitQuiet(milliseconds(300), SCREEN_WAIT);
  // One read of the terminal may not hold all of one write: a few bursts, never hundreds.
  EXPECT_LE(pty.bells() - bells, 8) << "refused keys rang the bell one by one";
  pty.send(key::alt('o'));
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << pty.screenText();
  EXPECT_EQ(run.jsonLines(),
            std::vector<std::string>{jsonLine("FILES1", file, "", "burst", held, "copy", false)})
      << run.transcript();
}

// Pasted bytes are never keys: an ESC and a letter, or a back-tab, inside a paste press no
// button and move no focus.
TEST_F(RequestsOnTheDemoAreas, APasteCannotPressButtons) {
  ASSERT_TRUE(openDialog());
  PtySession& pty = run.pty();
  std::string keys = "FILES1";
  keys += key::TAB;
  keys += key::TAB;
  keys += areas.files1 + "NEWFILE.ZIP";
  keys += key::TAB;
  keys += key::TAB;
  keys += key::paste("before\033oafter\033[Zend");
  pty.send(keys);
  pty.waitQuiet(milliseconds(300), SCREEN_WAIT);
  EXPECT_TRUE(pty.running()) << "the paste pressed OK or Cancel";
  // The dialog takes keys as before.
  pty.send("typed after");
  ASSERT_TRUE(pty.waitForText("typed after", SCREEN_WAIT)) << pty.screenText();
  EXPECT_EQ(pty.find("typed after").first, pty.find("Desc ").first) << "the focus stayed in Desc\n"
                                                                    << pty.screenText();
  EXPECT_EQ(run.transcript().find("FIND_AREA"), std::string::npos) << run.transcript();
  EXPECT_EQ(run.transcript().find("DIALOG_DONE"), std::string::npos) << run.transcript();
  pty.send(key::F3);
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED);
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

// A parent may hand its pipes over as the standard handles: the display still finds the
// terminal on its own.
TEST(Requests, PipesAsDescriptors0And1) {
  ScratchDir dir;
  Areas areas(dir);
  HostRun run(dir);
  HostRunOptions options{areas.hostArgs()};
  options.pipesOnStandardHandles = true;
  std::string error;
  ASSERT_TRUE(run.start(options, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  const std::string file = areas.utils + "TOOL.ZIP";
  ASSERT_TRUE(typeRequest(pty, {"UTILS", 0, file, "", "on 0 and 1", {}})) << pty.screenText();
  pty.send(key::alt('o'));
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << pty.screenText();
  EXPECT_EQ(run.jsonLines(),
            std::vector<std::string>{jsonLine("UTILS", file, "", "on 0 and 1", "", "copy", false)})
      << run.transcript();
  EXPECT_EQ(run.velmoStderr(), "");
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

// The window's close command, from either key, throws every request away.
TEST(Requests, CloseSendsSettingsAreasDialogDoneAndEndOnly) {
  for (const std::string_view closeKey : {key::F3, key::ALT_F4}) {
    ScratchDir dir;
    Areas areas(dir);
    HostRun run(dir);
    std::string error;
    ASSERT_TRUE(run.start({areas.hostArgs()}, error)) << error;
    PtySession& pty = run.pty();
    ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
    // Something typed but never checked: it must not reach the parent.
    pty.send("FILES1");
    ASSERT_TRUE(pty.waitForText("FILES1", SCREEN_WAIT));
    pty.send(closeKey);
    const ExitStatus st = pty.waitExit(EXIT_WAIT);
    EXPECT_EQ(st.code, EXIT_NOTHING_HATCHED) << pty.screenText();
    std::vector<std::string> expected = startExchange();
    expected.push_back("> 07 DIALOG_DONE");
    expected.push_back("> 02 END");
    EXPECT_EQ(normalised(run.exchange()), expected) << run.transcript();
    EXPECT_TRUE(run.jsonLines().empty());
    EXPECT_EQ(terminalGivenBackProblem(pty), "");
  }
}

// A pipe whose write end the child inherits: what reaches the read end is what the child sent.
class WatchedPipe {
 public:
  WatchedPipe() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~WatchedPipe() {
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  int readEnd() const { return fds_[0]; }
  int writeEnd() const { return fds_[1]; }
  // Everything written so far, once the test's own write end is closed.
  std::string received() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
    ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0)
      out.append(buffer, static_cast<std::size_t>(n));
    return out;
  }

 private:
  int fds_[2];
};

TEST(Requests, WrongArgumentCountShowsTheMessageAndExits1WithNothingSent) {
  for (int count : {0, 1, 3}) {
    WatchedPipe toParent;
    WatchedPipe fromParent;
    const std::string w = std::to_string(toParent.writeEnd());
    const std::string r = std::to_string(fromParent.readEnd());
    PtyOptions o;
    o.argv = {VELMO_BIN};
    if (count == 1) o.argv.push_back(w);
    if (count == 3) o.argv.insert(o.argv.end(), {r, w, w});
    o.keepFds = {toParent.writeEnd(), fromParent.readEnd()};
    o.captureStderr = true;
    PtySession pty;
    std::string error;
    ASSERT_TRUE(pty.start(o, error)) << error;
    ASSERT_TRUE(pty.waitForText("It cannot be invoked by the user.", SCREEN_WAIT))
        << count << "\n"
        << pty.screenText();
    EXPECT_NE(pty.find("This program is part of QUARN").first, -1) << pty.screenText();
    EXPECT_GE(pty.bells(), 1) << "the error alarm";
    pty.send(key::ENTER);
    const ExitStatus st = pty.waitExit(EXIT_WAIT);
    EXPECT_TRUE(st.exited) << count;
    EXPECT_EQ(st.code, 1) << count;
    EXPECT_EQ(toParent.received(), "") << count;
    EXPECT_EQ(pty.stderrText(), "") << count;
    EXPECT_EQ(terminalGivenBackProblem(pty), "") << count;
  }
}

TEST(Requests, UnusableHandlesEndInTheFatalStop) {
  WatchedPipe pipe;
  struct Case {
    std::vector<std::string> args;
    const char* why;
  };
  const Case cases[] = {
      {{"98", "99"}, "no such descriptors"},
      {{"-1", "-1"}, "negative numbers"},
      {{"0", std::to_string(pipe.readEnd())}, "the write handle is the read end of a pipe"},
  };
  for (const Case& c : cases) {
    PtyOptions o;
    o.argv = {VELMO_BIN};
    o.argv.insert(o.argv.end(), c.args.begin(), c.args.end());
    o.keepFds = {pipe.readEnd()};
    o.captureStderr = true;
    PtySession pty;
    std::string error;
    ASSERT_TRUE(pty.start(o, error)) << error;
    const ExitStatus st = pty.waitExit(EXIT_WAIT);
    EXPECT_TRUE(st.exited) << c.why;
    EXPECT_EQ(st.code, 255) << c.why;
    EXPECT_EQ(pty.stderrText(), "ABNORMAL TERMINATION\r\n") << c.why;
    EXPECT_EQ(terminalGivenBackProblem(pty), "") << c.why;
  }
}

TEST(Requests, HatchAnsweredWithZeroEndsWithoutFurtherHatchOrEnd) {
  ScratchDir dir;
  Areas areas(dir);
  HostRun run(dir);
  std::string error;
  std::vector<std::string> args = areas.hostArgs();
  args.insert(args.end(), {"--hatch-reply", "0"});
  ASSERT_TRUE(run.start({args}, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, areas.files1 + "NEWFILE.ZIP", "", "one", {}}));
  ASSERT_TRUE(press(pty, 'n', position(2, 2))) << pty.screenText();
  ASSERT_TRUE(typeRequest(pty, {"UTILS", 0, areas.utils + "TOOL.ZIP", "", "two", {}}));
  pty.send(key::alt('o'));
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 255);
  EXPECT_EQ(run.velmoStderr(), "ABNORMAL TERMINATION\r\n");
  const auto exchange = run.exchange();
  ASSERT_GE(exchange.size(), 2u) << run.transcript();
  EXPECT_EQ(exchange[exchange.size() - 1], "< byte 00") << run.transcript();
  EXPECT_NE(exchange[exchange.size() - 2].find("> 01 HATCH block(3669) area=\"FILES1\""),
            std::string::npos)
      << run.transcript();
  EXPECT_EQ(run.transcript().find("> 02 END"), std::string::npos);
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

}  // namespace
}  // namespace e2e
