// The keyboard contract on the real binary, as an operator meets it: the radio group moved
// by arrows and checked by Space, mnemonics typed on a Russian layout in the default code
// page, the answers of a question box, and Space in the file list right after tabbing there.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

// One area holding a few files, the dialog up, the focus in the area box.
class KeysRun : public ::testing::Test {
 protected:
  void SetUp() override {
    area = dir.mkdir("areas/files1");
    for (const char* name : {"ALPHA.ZIP", "BETA.ZIP", "GAMMA.ZIP", "NEW.ZIP"})
      writeFile(area + name, name);
    std::string error;
    ASSERT_TRUE(run.start({{"--area", "FILES1=" + area}}, error)) << error;
    ASSERT_TRUE(waitForDialog(run.pty())) << run.pty().screenText();
  }
  // Area and File typed; the focus ends in the File field.
  void typeAreaAndFile() {
    std::string keys = "FILES1";
    keys += key::TAB;
    keys += key::TAB;
    keys += area + "NEW.ZIP";
    run.pty().send(keys);
    ASSERT_TRUE(run.pty().waitForText("NEW.ZIP", SCREEN_WAIT)) << run.pty().screenText();
  }
  // Confirms with OK (Yes to an empty short description) and returns the only JSON line.
  std::string confirmed() {
    PtySession& pty = run.pty();
    pty.send(key::alt('o'));
    if (pty.waitForText("Short Description Empty", milliseconds(2000))) pty.send("y");
    const ExitStatus st = pty.waitExit(EXIT_WAIT);
    EXPECT_EQ(st.code, 0) << pty.screenText();
    EXPECT_EQ(terminalGivenBackProblem(pty), "");
    const std::vector<std::string> json = run.jsonLines();
    return json.size() == 1 ? json[0] : std::to_string(json.size()) + " JSON lines";
  }

  ScratchDir dir;
  HostRun run{dir};
  std::string area;
};

std::string keys(std::initializer_list<std::string_view> parts) {
  std::string all;
  for (std::string_view p : parts) all += p;
  return all;
}

// Dialog 100's radio buttons have BS_NOCURSORSELECT: an arrow only moves the focus within the
// group (wrapping around), and Space checks the button that has it.
struct RadioCase {
  const char* name;
  std::string typed;  // with the focus on Copy
  const char* type;   // the request's hatch type
};

class RadioKeys : public KeysRun, public ::testing::WithParamInterface<RadioCase> {};

TEST_P(RadioKeys, ArrowsMoveInTheGroupAndOnlySpaceChecks) {
  PtySession& pty = run.pty();
  pty.send(keys({"FILES1", key::TAB, GetParam().typed}));
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send(keys({key::SHIFT_TAB, key::TAB, key::TAB}));  // back to the group's tab stop, then File
  pty.send(area + "NEW.ZIP");
  ASSERT_TRUE(pty.waitForText("NEW.ZIP", SCREEN_WAIT)) << pty.screenText();
  EXPECT_EQ(confirmed(), jsonLine("FILES1", area + "NEW.ZIP", "", "", "", GetParam().type, false));
}

INSTANTIATE_TEST_SUITE_P(
    Dialog100, RadioKeys,
    ::testing::Values(RadioCase{"RightOnlyMoves", keys({key::RIGHT, key::RIGHT}), "copy"},
                      RadioCase{"RightThenSpace", keys({key::RIGHT, key::SPACE}), "move"},
                      RadioCase{"LeftWrapsToNormal", keys({key::LEFT, key::SPACE}), "normal"},
                      RadioCase{"DownMovesLikeRight", keys({key::DOWN, key::DOWN, key::SPACE}),
                                "normal"}),
    [](const ::testing::TestParamInfo<RadioCase>& param) { return std::string(param.param.name); });

// Mnemonics answer to the letter in the same key position of a Russian layout, sent by the
// terminal as UTF-8 after ESC, also in the default code page 437, which has no Cyrillic; on a
// button a plain letter does the same. Д and д sit where L is: "No~Loc".
TEST_F(KeysRun, RussianLayoutMnemonicsInTheDefaultCodePage) {
  typeAreaAndFile();
  PtySession& pty = run.pty();
  pty.send("\033\u0414");  // Alt+Д: NoLoc gets the focus and is checked
  ASSERT_TRUE(pty.waitForText("[x] NoLoc", SCREEN_WAIT)) << pty.screenText();
  pty.send("\033\u0434");  // Alt+д: toggled off again
  ASSERT_TRUE(pty.waitForText("[ ] NoLoc", SCREEN_WAIT)) << pty.screenText();
  pty.send("\033\u0414");
  ASSERT_TRUE(pty.waitForText("[x] NoLoc", SCREEN_WAIT)) << pty.screenText();
  EXPECT_EQ(confirmed(), jsonLine("FILES1", area + "NEW.ZIP", "", "", "", "copy", true));
}

// A question box: Y and N, in either case, with Alt, or on the Russian layout (Н, Т) answer it;
// Esc is No. No leaves the dialog up; Yes goes on and the request is hatched.
struct AnswerCase {
  const char* name;
  std::string typed;
  bool yes;
};

class QuestionKeys : public KeysRun, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(QuestionKeys, YesAndNoAnswerWhateverTheLayout) {
  typeAreaAndFile();
  PtySession& pty = run.pty();
  pty.send(key::alt('o'));
  ASSERT_TRUE(pty.waitForText("Short Description Empty", SCREEN_WAIT)) << pty.screenText();
  pty.send(GetParam().typed);
  if (GetParam().yes) {
    EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << pty.screenText();
    EXPECT_EQ(terminalGivenBackProblem(pty), "");
    ASSERT_EQ(run.jsonLines().size(), 1u) << run.transcript();
    return;
  }
  ASSERT_TRUE(
      pty.waitUntil([&] { return pty.find("Short Description Empty").first < 0; }, SCREEN_WAIT))
      << pty.screenText();
  pty.waitQuiet(milliseconds(200), SCREEN_WAIT);
  EXPECT_TRUE(pty.running()) << "No ends nothing";
  EXPECT_TRUE(run.jsonLines().empty());
  pty.send(key::alt('o'));
  ASSERT_TRUE(pty.waitForText("Short Description Empty", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::ENTER);  // the first button, Yes, has the focus
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << pty.screenText();
  ASSERT_EQ(run.jsonLines().size(), 1u) << run.transcript();
}

INSTANTIATE_TEST_SUITE_P(
    Dialog100, QuestionKeys,
    ::testing::Values(AnswerCase{"LowerY", "y", true}, AnswerCase{"UpperY", "Y", true},
                      AnswerCase{"AltY", key::alt('y'), true},
                      AnswerCase{"CyrillicN", "\u043D", true}, AnswerCase{"LowerN", "n", false},
                      AnswerCase{"AltN", key::alt('n'), false},
                      AnswerCase{"CyrillicT", "\033\u0442", false},
                      AnswerCase{"RightThenEnter", keys({key::RIGHT, key::ENTER}), false},
                      AnswerCase{"Esc", std::string(key::ESC), false}),
    [](const ::testing::TestParamInfo<AnswerCase>& param) {
      return std::string(param.param.name);
    });

// In the multiple-selection file dialog (Browse from Repl), Space typed right after tabbing
// into the file list, before any cursor key, marks the first file: the list has the focus and
// the key must not be lost.
TEST_F(KeysRun, SpaceRightAfterTabbingIntoTheFileListMarksTheFirstFile) {
  typeAreaAndFile();
  PtySession& pty = run.pty();
  pty.send(key::TAB);  // Repl
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send(key::alt('w'));
  ASSERT_TRUE(pty.waitForText("Choose one or more Files", SCREEN_WAIT)) << pty.screenText();
  ASSERT_TRUE(pty.waitForText("GAMMA.ZIP", SCREEN_WAIT)) << pty.screenText();
  pty.send(keys({key::TAB, key::TAB, key::SPACE}));  // directory list, file list, Space
  ASSERT_TRUE(pty.waitForText("\u2022 ALPHA.ZIP", SCREEN_WAIT)) << pty.screenText();
  pty.send(keys({key::DOWN, key::DOWN, key::SPACE, key::ENTER}));
  ASSERT_TRUE(pty.waitForText("ALPHA.ZIP GAMMA.ZIP", SCREEN_WAIT)) << pty.screenText();
  EXPECT_EQ(confirmed(),
            jsonLine("FILES1", area + "NEW.ZIP", "ALPHA.ZIP GAMMA.ZIP", "", "", "copy", false));
}

// The row where text typed now lands; "zq" presses no mnemonic, so it shows in the focused field.
int rowOfTyping(PtySession& pty) {
  pty.send("zq");
  if (!pty.waitForText("zq", SCREEN_WAIT)) return -1;
  return pty.find("zq").first;
}

// Tab and Shift+Tab walk the tab stops of dialog 100 in template order and wrap around: area,
// radio group, File, Repl, Desc, long description, OK.
struct TabCase {
  const char* name;
  std::string typed;  // from the area box
  const char* label;  // the label in the row where the text lands
  int below;          // rows below the label's row (the MLE's first row is under "Long")
};

class TabKeys : public KeysRun, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabKeys, TheTabStopsInOrderWrappingAround) {
  PtySession& pty = run.pty();
  pty.send(GetParam().typed);
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  const int row = rowOfTyping(pty);
  EXPECT_EQ(row, pty.find(std::string("\u2502") + GetParam().label).first + GetParam().below)
      << pty.screenText();
}

INSTANTIATE_TEST_SUITE_P(
    Dialog100, TabKeys,
    ::testing::Values(
        TabCase{"TwoToFile", keys({key::TAB, key::TAB}), "File", 0},
        TabCase{"ThreeToRepl", keys({key::TAB, key::TAB, key::TAB}), "Repl", 0},
        TabCase{"FourToDesc", keys({key::TAB, key::TAB, key::TAB, key::TAB}), "Desc", 0},
        TabCase{"FiveToTheLongDescription",
                keys({key::TAB, key::TAB, key::TAB, key::TAB, key::TAB}), "Long", 1},
        TabCase{"SevenWrapToTheArea",
                keys({key::TAB, key::TAB, key::TAB, key::TAB, key::TAB, key::TAB, key::TAB}),
                "Area", 0},
        TabCase{"BackTwiceToTheLongDescription", keys({key::SHIFT_TAB, key::SHIFT_TAB}), "Long", 1},
        TabCase{"BackFromFileSkipsIntoTheGroupThenArea",
                keys({key::TAB, key::TAB, key::SHIFT_TAB, key::SHIFT_TAB}), "Area", 0},
        TabCase{"BackFromMoveLeavesTheGroupForTheArea",
                keys({key::TAB, key::RIGHT, key::SHIFT_TAB}), "Area", 0},
        TabCase{"OnFromMoveLeavesTheGroupForFile", keys({key::TAB, key::RIGHT, key::TAB}), "File",
                0},
        TabCase{"BackFromNoLocToRepl", keys({key::alt('l'), key::SHIFT_TAB}), "Repl", 0},
        TabCase{"OnFromNoLocToDesc", keys({key::alt('l'), key::TAB}), "Desc", 0}),
    [](const ::testing::TestParamInfo<TabCase>& param) { return std::string(param.param.name); });

// Prev on the first request keeps the focus on Prev; Shift+Tab from there is OK, so a Space
// confirms the request instead of putting a blank into the long description.
TEST_F(KeysRun, ShiftTabFromPrevThenSpacePressesOk) {
  typeAreaAndFile();
  PtySession& pty = run.pty();
  pty.send(keys({key::TAB, key::TAB, "d1"}));
  ASSERT_TRUE(pty.waitForText("d1", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::alt('p'));
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send(keys({key::SHIFT_TAB, key::SPACE}));
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_EQ(st.code, 0) << pty.screenText();
  const std::vector<std::string> json = run.jsonLines();
  ASSERT_EQ(json.size(), 1u) << pty.screenText();
  EXPECT_EQ(json[0], jsonLine("FILES1", area + "NEW.ZIP", "", "d1", "", "copy", false));
}

// A click on the close mark of the title bar is the window's Close: every request is dropped,
// nothing is hatched, and the terminal is given back.
TEST_F(KeysRun, AClickOnTheCloseMarkDiscardsEverything) {
  typeAreaAndFile();
  PtySession& pty = run.pty();
  const auto [row, column] = pty.find("[x]\u2502");
  ASSERT_GE(row, 0) << pty.screenText();
  pty.send(key::click(row, column + 1));
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_EQ(st.code, EXIT_NOTHING_HATCHED) << pty.screenText();
  EXPECT_TRUE(run.jsonLines().empty()) << run.transcript();
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

// Below 80 x 24 only the notice shows. Text typed at it is kept and reaches the dialog once
// it shows again, where it was typed; a command typed at it (Esc, which would drop the
// request) is refused with the alarm and acts on nothing hidden.
TEST_F(KeysRun, KeysAtTheTooSmallNoticeAreKeptAndCommandsRefused) {
  typeAreaAndFile();
  PtySession& pty = run.pty();
  pty.resize(70, 20);
  ASSERT_TRUE(pty.waitForText("The terminal is too small.", SCREEN_WAIT)) << pty.screenText();
  const int bells = pty.bells();
  pty.send(keys({"a#c", key::ESC}));
  pty.waitQuiet(milliseconds(300), SCREEN_WAIT);
  pty.resize(100, 30);
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  EXPECT_TRUE(pty.running());
  ASSERT_TRUE(pty.waitForText("NEW.ZIPa#c", SCREEN_WAIT)) << pty.screenText();
  EXPECT_EQ(pty.find("NEW.ZIPa#c").first, pty.find("\u2502File").first) << pty.screenText();
  EXPECT_GT(pty.bells(), bells) << "the Esc typed at the notice was not refused with the alarm";
  EXPECT_EQ(rowOfTyping(pty), pty.find("\u2502File").first) << pty.screenText();
}

// In the file dialog's directory list Enter enters the highlighted directory and Backspace
// goes up with the directory just left highlighted, so Enter goes straight back into it.
TEST_F(KeysRun, BackspaceInTheDirectoryListLeavesTheDirectoryJustLeftHighlighted) {
  dir.mkdir("areas/files1/sub1");
  dir.mkdir("areas/files1/sub2");
  writeFile(area + "sub2/INSIDE.ZIP", "x");
  PtySession& pty = run.pty();
  pty.send("FILES1");  // the file dialog opens in the area's directory
  ASSERT_TRUE(pty.waitForText("FILES1", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::alt('w'));
  ASSERT_TRUE(pty.waitForText("sub2", SCREEN_WAIT)) << pty.screenText();
  pty.send(keys({key::TAB, key::DOWN, key::DOWN, key::ENTER}));  // "..", sub1, sub2
  ASSERT_TRUE(pty.waitForText("INSIDE.ZIP", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::BACKSPACE);
  ASSERT_TRUE(pty.waitUntil([&] { return pty.find("INSIDE.ZIP").first < 0; }, SCREEN_WAIT))
      << pty.screenText();
  ASSERT_GE(pty.find("sub1").first, 0) << "back in the area's directory\n" << pty.screenText();
  pty.send(key::ENTER);
  EXPECT_TRUE(pty.waitForText("INSIDE.ZIP", SCREEN_WAIT)) << "sub2 was highlighted\n"
                                                          << pty.screenText();
  pty.send(key::ESC);
  ASSERT_TRUE(pty.waitUntil([&] { return pty.find("Choose a File").first < 0; }, SCREEN_WAIT))
      << pty.screenText();
  pty.send(key::F3);
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED) << pty.screenText();
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

// The directory shown in the file dialog is removed with its parent from outside: Backspace
// climbs to the area's directory without a message, and a file picked from there is the
// request's file.
TEST_F(KeysRun, BackspaceClimbsOutOfADirectoryRemovedWhileTheDialogIsUp) {
  dir.mkdir("areas/files1/outer/inner");
  writeFile(area + "outer/inner/DEEP.ZIP", "x");
  PtySession& pty = run.pty();
  pty.send("FILES1");
  ASSERT_TRUE(pty.waitForText("FILES1", SCREEN_WAIT)) << pty.screenText();
  pty.send(key::alt('w'));
  ASSERT_TRUE(pty.waitForText("outer", SCREEN_WAIT)) << pty.screenText();
  pty.send(keys({key::TAB, key::DOWN, key::ENTER}));  // "..", outer
  ASSERT_TRUE(pty.waitForText("inner", SCREEN_WAIT)) << pty.screenText();
  pty.send(keys({key::DOWN, key::ENTER}));
  ASSERT_TRUE(pty.waitForText("DEEP.ZIP", SCREEN_WAIT)) << pty.screenText();
  std::filesystem::remove_all(area + "outer");
  pty.send(key::BACKSPACE);
  ASSERT_TRUE(pty.waitForText("ALPHA.ZIP", SCREEN_WAIT)) << "back in the area's directory\n"
                                                         << pty.screenText();
  EXPECT_LT(pty.find("File not found").first, 0) << pty.screenText();
  pty.send(keys({key::TAB, "n", key::ENTER}));  // the file list, NEW.ZIP
  ASSERT_TRUE(pty.waitUntil([&] { return pty.find("Choose a File").first < 0; }, SCREEN_WAIT))
      << pty.screenText();
  EXPECT_EQ(confirmed(), jsonLine("FILES1", area + "NEW.ZIP", "", "", "", "copy", false));
}

// Shift with a movement selects whatever form the terminal sends it in: xterm's modifier
// parameter, or the rxvt family's own sequences that its terminal description names.
struct ShiftCase {
  const char* name;
  const char* term;
  std::string shiftLeftTwice;
  std::string shiftHome;
};

class ShiftKeys : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftKeys, ShiftedMovementsSelectInTheEntryField) {
  ScratchDir dir;
  const std::string area = dir.mkdir("areas/files1");
  HostRun run(dir);
  HostRunOptions options;
  options.hostArgs = {"--area", "FILES1=" + area};
  options.env = {{"TERM", GetParam().term}};
  std::string error;
  ASSERT_TRUE(run.start(options, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  pty.send(keys({key::TAB, key::TAB, "abcdef"}));  // File
  ASSERT_TRUE(pty.waitForText("abcdef", SCREEN_WAIT)) << pty.screenText();
  pty.send(GetParam().shiftLeftTwice);
  pty.send("X");  // replaces "ef"
  ASSERT_TRUE(pty.waitForText("abcdX", SCREEN_WAIT)) << pty.screenText();
  pty.send(GetParam().shiftHome);
  pty.send("Y");  // replaces everything before the cursor
  ASSERT_TRUE(pty.waitUntil(
      [&] { return pty.row(pty.find("\u2502File").first).find(" Y ") != std::string::npos; },
      SCREEN_WAIT))
      << pty.screenText();
  EXPECT_EQ(pty.find("abcd").first, -1) << pty.screenText();
  pty.send(key::F3);
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED) << pty.screenText();
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ShiftKeys,
    ::testing::Values(ShiftCase{"Xterm", "xterm-256color", "\033[1;2D\033[1;2D", "\033[1;2H"},
                      ShiftCase{"RxvtUnicode", "rxvt-unicode", "\033[d\033[d", "\033[7$"}),
    [](const ::testing::TestParamInfo<ShiftCase>& param) { return std::string(param.param.name); });

// On terminals of the rxvt family Ctrl+Left and Ctrl+Right are ESC O d and ESC O c: they move
// by words and are never read as Alt+O, which would press OK and hatch the requests.
TEST(RxvtKeys, CtrlArrowsMoveByWordsAndPressNothing) {
  ScratchDir dir;
  const std::string area = dir.mkdir("areas/files1");
  writeFile(area + "NEW.ZIP", "zip");
  HostRun run(dir);
  HostRunOptions options;
  options.hostArgs = {"--area", "FILES1=" + area};
  options.env = {{"TERM", "rxvt-unicode"}};
  std::string error;
  ASSERT_TRUE(run.start(options, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  pty.send(
      keys({"FILES1", key::TAB, key::TAB, area, "NEW.ZIP", key::TAB, key::TAB, "first second"}));
  ASSERT_TRUE(pty.waitForText("first second", SCREEN_WAIT)) << pty.screenText();
  pty.send("\033Od");  // Ctrl+Left: to the start of "second"
  pty.send("X");
  ASSERT_TRUE(pty.waitForText("first Xsecond", SCREEN_WAIT)) << pty.screenText();
  pty.send("\033Od\033Od\033Oc");  // to the start, then one word right
  pty.send("Y");
  ASSERT_TRUE(pty.waitForText("first YXsecond", SCREEN_WAIT)) << pty.screenText();
  EXPECT_TRUE(pty.running());
  EXPECT_TRUE(run.jsonLines().empty()) << run.transcript();
  pty.send(key::F3);
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED) << pty.screenText();
  EXPECT_TRUE(run.jsonLines().empty()) << run.transcript();
  EXPECT_EQ(terminalGivenBackProblem(pty), "");
}

}  // namespace
}  // namespace e2e
