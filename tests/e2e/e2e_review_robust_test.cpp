// Hostile names from the file area: file names that carry terminal sequences, a line feed or
// a byte that is not UTF-8 are listed in the file dialog as code-page glyphs, never as
// sequences, and the name picked reaches the parent byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

TEST(HostileNames, FileDialogShowsThemAsGlyphsAndTheRequestKeepsTheirBytes) {
  ScratchDir dir;
  HostRun run{dir};
  const std::string area = dir.mkdir("areas/files1");
  const std::string escName = "bad\xff\x1b]2;pwned\x07\x1b[31mred";
  const std::string lineFeedName = "nl\nname";
  for (const std::string& name : {escName, lineFeedName, std::string("-lead"), std::string("with blank")}) {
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
  EXPECT_EQ(written.find("\x1b[31mred"), std::string::npos) << "a name reached the terminal as a sequence";
  EXPECT_EQ(written.find("nl\nname"), std::string::npos);
  EXPECT_EQ(pty.title(), "Velmo");

  // Typing a letter in the file list jumps to the next name starting with it.
  keys = key::TAB;  // directory list
  keys += key::TAB;  // file list
  pty.send(keys);
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send("n");
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send(key::ENTER);
  ASSERT_TRUE(pty.waitUntil([&] { return pty.screenText().find("Choose a File") == std::string::npos; }, SCREEN_WAIT))
      << pty.screenText();
  ASSERT_TRUE(pty.waitForText("files1/nl\u25d9name", SCREEN_WAIT)) << pty.screenText();
  keys = key::TAB;  // Repl
  keys += key::TAB;  // Desc
  keys += "a hostile name";
  pty.send(keys);
  ASSERT_TRUE(pty.waitForText("a hostile name", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::alt('o'));
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_EQ(st.code, 0) << pty.screenText();
  EXPECT_EQ(terminalGivenBackProblem(pty), "");

  // The transcript quotes the request's bytes: the line feed is still a line feed.
  EXPECT_NE(run.transcript().find("file=\"" + area + "nl\\nname\""), std::string::npos) << run.transcript();
  ASSERT_EQ(run.jsonLines().size(), 1u) << run.transcript();
}

}  // namespace
}  // namespace e2e
