// The dialog at start as the operator sees it: a golden snapshot on 100 x 30 (reviewed and
// kept; VELMO_UPDATE_GOLDEN=1 writes it anew), the start state, and the whole dialog usable on
// the common 80 x 24 terminal.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

TEST(DialogStart, MatchesTheGoldenSnapshotOn100x30) {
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
  ASSERT_TRUE(pty.waitQuiet(milliseconds(300), SCREEN_WAIT));
  expectGoldenScreen("dialog_start.txt", pty.screenText());
  pty.send(key::F3);
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED);
}

TEST(DialogStart, StartStateTitleAndAreaListInTheParentsOrder) {
  ScratchDir dir;
  HostRun run(dir);
  std::string error;
  // B, A, C: the list keeps the parent's order, no sorting.
  ASSERT_TRUE(run.start({{"--area", "BETA=" + dir.mkdir("b"), "--area", "ALPHA=" + dir.mkdir("a"),
                          "--area", "GAMMA=" + dir.mkdir("c")}},
                        error))
      << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  EXPECT_NE(pty.find(position(1, 1)).first, -1) << pty.screenText();
  EXPECT_EQ(pty.title(), "Velmo");
  // The list drops down with F4; Down walks it in the parent's order.
  pty.send(key::F4);
  ASSERT_TRUE(pty.waitForText("GAMMA", SCREEN_WAIT)) << pty.screenText();
  const auto beta = pty.find("BETA");
  const auto alpha = pty.find("ALPHA");
  const auto gamma = pty.find("GAMMA");
  EXPECT_LT(beta.first, alpha.first) << pty.screenText();
  EXPECT_LT(alpha.first, gamma.first) << pty.screenText();
  pty.send(key::ESC);  // closes the list only
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  EXPECT_TRUE(pty.running());
  pty.send(key::F3);
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED);
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

// The dialog is centred on the terminal's real size, whatever LINES and COLUMNS a shell left
// in the environment.
TEST(DialogStart, CentredOnTheTerminalsOwnSize) {
  struct Case {
    int cols, rows;
    std::vector<std::pair<std::string, std::string>> env;
  };
  const Case cases[] = {
      {120, 40, {}},
      {100, 30, {{"COLUMNS", "80"}, {"LINES", "24"}}},
      {132, 50, {{"COLUMNS", "200"}, {"LINES", "60"}}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    HostRun run(dir);
    HostRunOptions options{{"--area", "FILES1=" + dir.mkdir("a")}, c.cols, c.rows};
    options.env = c.env;
    std::string error;
    ASSERT_TRUE(run.start(options, error)) << error;
    PtySession& pty = run.pty();
    ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
    ASSERT_TRUE(pty.waitQuiet(milliseconds(200), SCREEN_WAIT));
    const auto rows = pty.screenRows();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
      if (rows[static_cast<std::size_t>(y)].find(
              "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500") == std::string::npos)
        continue;
      if (top < 0) top = y;
      bottom = y;
    }
    ASSERT_GE(top, 0) << pty.screenText();
    const auto corner = pty.find("\u250c");
    const auto title = pty.find("Quarn Hatch");
    ASSERT_EQ(corner.first, top) << pty.screenText();
    // The frame's right border is the last character of the title row.
    std::vector<int> columns;
    int right = -1;
    {
      const std::string& line = rows[static_cast<std::size_t>(title.first)];
      int col = 0;
      for (std::size_t i = 0; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++col;
      }
      right = col - 1;
    }
    const int leftMargin = corner.second;
    const int rightMargin = c.cols - 1 - right;
    const int topMargin = top;
    const int bottomMargin = c.rows - 1 - bottom;
    EXPECT_LE(std::abs(leftMargin - rightMargin), 1) << c.cols << " x " << c.rows << "\n"
                                                     << pty.screenText();
    EXPECT_LE(std::abs(topMargin - bottomMargin), 1) << c.cols << " x " << c.rows << "\n"
                                                     << pty.screenText();
    pty.send(key::F3);
    EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED);
  }
}

// An empty entry field is still seen as a field: drawn unlike the dialog around it, in colour
// and on a terminal told to use none.
TEST(DialogStart, EmptyEntryFieldsStandOutWithAndWithoutColour) {
  for (const bool noColour : {false, true}) {
    ScratchDir dir;
    HostRun run(dir);
    HostRunOptions options{{"--area", "FILES1=" + dir.mkdir("a")}};
    if (noColour) options.env = {{"NO_COLOR", "1"}};
    std::string error;
    ASSERT_TRUE(run.start(options, error)) << error;
    PtySession& pty = run.pty();
    ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
    ASSERT_TRUE(pty.waitQuiet(milliseconds(200), SCREEN_WAIT));
    for (const char* label : {"File ", "Repl", "Desc "}) {
      const auto at = pty.find(label);
      ASSERT_GE(at.first, 0) << label;
      const CellStyle dialog = pty.style(at.first, at.second + 5);  // between label and field
      const CellStyle field = pty.style(at.first, at.second + 20);  // inside the empty field
      EXPECT_FALSE(field == dialog) << label << (noColour ? " without colour" : " in colour");
    }
    pty.send(key::F3);
    EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED);
  }
}

TEST(DialogStart, WholeDialogVisibleAndUsableOn80x24) {
  ScratchDir dir;
  const std::string files1 = dir.mkdir("areas/files1");
  writeFile(files1 + "NEWFILE.ZIP", "zip");
  HostRun run(dir);
  std::string error;
  ASSERT_TRUE(run.start({{"--area", "FILES1=" + files1}, 80, 24}, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  ASSERT_TRUE(pty.waitQuiet(milliseconds(200), SCREEN_WAIT));
  const std::string screen = pty.screenText();
  for (const char* text :
       {"Quarn Hatch", "Current File:", "01 of 01", "Area", "Hatch Type", "Copy", "Move", "Normal",
        "File", "Repl", "Desc", "Long", "OK", "Prev", "Next", "Cancel"}) {
    EXPECT_NE(screen.find(text), std::string::npos) << text << " not visible:\n" << screen;
  }
  // The frame is whole: its top and bottom rows are both on screen.
  const auto title = pty.find("Quarn Hatch");
  const auto ok = pty.find("OK");
  ASSERT_GE(title.first, 0);
  EXPECT_GT(ok.first, title.first);
  EXPECT_LT(ok.first, 23) << "the bottom border must be below the buttons";
  // The frame's bottom border lies above the last row, which holds the key line.
  const std::vector<std::string> rows = pty.screenRows();
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_EQ(rows[20].rfind("\u2514", 0), 0u) << screen;
  EXPECT_EQ(rows[21], "") << screen;
  EXPECT_EQ(
      rows[23],
      " Alt+\u2193 list  Esc drop request  Tab next  Alt+D/B/F desc \u2192 Desc  Alt+O hatch all")
      << screen;

  ASSERT_TRUE(
      typeRequest(pty, {"FILES1", 0, files1 + "NEWFILE.ZIP", "", "small screen", {"works"}}))
      << pty.screenText();
  pty.send(key::alt('o'));
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << pty.screenText();
  ASSERT_EQ(run.jsonLines().size(), 1u) << run.transcript();
  EXPECT_EQ(run.jsonLines()[0],
            jsonLine("FILES1", files1 + "NEWFILE.ZIP", "", "small screen", "works", "copy", false));
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

// Without colour the disabled "Arc Diz" (a parent without extraction) still differs from the
// enabled buttons: it has no brackets.
TEST(DialogStart, ADisabledButtonDiffersWithoutColour) {
  ScratchDir dir;
  HostRun run(dir);
  HostRunOptions options{{"--area", "FILES1=" + dir.mkdir("a"), "--no-diz"}, 100, 30};
  options.env = {{"NO_COLOR", "1"}};
  std::string error;
  ASSERT_TRUE(run.start(options, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  ASSERT_TRUE(pty.waitQuiet(milliseconds(200), SCREEN_WAIT));
  const auto disabled = pty.find("Arc Diz");
  ASSERT_GE(disabled.first, 0) << pty.screenText();
  EXPECT_EQ(pty.row(disabled.first).find("[Arc Diz]"), std::string::npos) << pty.screenText();
  EXPECT_NE(pty.screenText().find("[FilesBbs]"), std::string::npos) << pty.screenText();
  pty.send(key::F3);
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED);
}

}  // namespace
}  // namespace e2e
