// The keyboard contract on the real binary, as an operator meets it: the radio group moved
// by arrows and checked by Space, mnemonics typed on a Russian layout in the default code
// page, the answers of a question box, and Space in the file list right after tabbing there.
#include <gtest/gtest.h>

#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

// One area holding a few files, the dialog up, the focus in the area box.
class KeysRun : public ::testing::Test {
 protected:
  void SetUp() override {
    area = dir.mkdir("areas/files1");
    for (const char* name : {"ALPHA.ZIP", "BETA.ZIP", "GAMMA.ZIP", "NEW.ZIP"}) writeFile(area + name, name);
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
                      RadioCase{"DownMovesLikeRight", keys({key::DOWN, key::DOWN, key::SPACE}), "normal"}),
    [](const ::testing::TestParamInfo<RadioCase>& param) { return std::string(param.param.name); });

// Mnemonics answer to the letter in the same key position of a Russian layout, sent by the
// terminal as UTF-8 after ESC, also in the default code page 437, which has no Cyrillic; on a
// button a plain letter does the same. Д and д sit where L is: "No~Loc".
TEST_F(KeysRun, RussianLayoutMnemonicsInTheDefaultCodePage) {
  typeAreaAndFile();
  PtySession& pty = run.pty();
  pty.send("\033\u0414");  // Alt+Д: NoLoc gets the focus and is checked
  ASSERT_TRUE(pty.waitForText("[x] NoLoc", SCREEN_WAIT)) << pty.screenText();
  pty.send("\u0434");  // д with the focus on the check box: toggled off again
  ASSERT_TRUE(pty.waitForText("[ ] NoLoc", SCREEN_WAIT)) << pty.screenText();
  pty.send("\033\u0434");  // Alt+д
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
  ASSERT_TRUE(pty.waitUntil([&] { return pty.find("Short Description Empty").first < 0; }, SCREEN_WAIT))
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
                      AnswerCase{"AltY", key::alt('y'), true}, AnswerCase{"CyrillicN", "\u043D", true},
                      AnswerCase{"LowerN", "n", false}, AnswerCase{"AltN", key::alt('n'), false},
                      AnswerCase{"CyrillicT", "\033\u0442", false},
                      AnswerCase{"RightThenEnter", keys({key::RIGHT, key::ENTER}), false},
                      AnswerCase{"Esc", std::string(key::ESC), false}),
    [](const ::testing::TestParamInfo<AnswerCase>& param) { return std::string(param.param.name); });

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
  EXPECT_EQ(confirmed(), jsonLine("FILES1", area + "NEW.ZIP", "ALPHA.ZIP GAMMA.ZIP", "", "", "copy", false));
}

}  // namespace
}  // namespace e2e
