// Keys that must never send or drop work, on the real binary: plain letters typed while the
// focus is on a button, a check box or the radio group only ring the bell, and Alt+O whose two
// bytes a slow link delivers apart still hatches, while a lone Esc still drops the request.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

class StrayKeysRun : public ::testing::Test {
 protected:
  void SetUp() override {
    area = dir.mkdir("areas/files1");
    writeFile(area + "NEW.ZIP", "new");
    std::string error;
    HostRunOptions options;
    options.hostArgs = {"--area", "FILES1=" + area};
    options.env = {{"ESCDELAY", ""}};  // the default delay, whatever the test's own says
    ASSERT_TRUE(run.start(options, error)) << error;
    ASSERT_TRUE(waitForDialog(run.pty())) << run.pty().screenText();
  }

  // A whole request typed; the focus ends in the long description.
  void typeTheRequest() {
    ASSERT_TRUE(typeRequest(run.pty(), {"FILES1", 0, area + "NEW.ZIP", "", "fresh", {}}))
        << run.pty().screenText();
  }

  ScratchDir dir;
  HostRun run{dir};
  std::string area;
};

// Where the focus is put, and the letters then typed there one by one.
struct StrayCase {
  const char* name;
  std::string reach;        // keys from the area box
  std::string settled;      // on screen once the focus is there (the key line says so)
  std::string focusButton;  // a push button drawn as focused then, or ""
  std::string letters;      // each sent on its own
};

class PlainLetters : public StrayKeysRun, public ::testing::WithParamInterface<StrayCase> {};

TEST_P(PlainLetters, ChangeNothingButRingTheBell) {
  PtySession& pty = run.pty();
  const StrayCase& c = GetParam();
  pty.send(c.reach);
  ASSERT_TRUE(pty.waitForText(c.settled, SCREEN_WAIT)) << pty.screenText();
  ASSERT_TRUE(pty.waitQuiet(milliseconds(200), SCREEN_WAIT));
  if (!c.focusButton.empty()) {
    // Drawn unlike a button without the focus.
    const auto at = pty.find(c.focusButton);
    const auto other = pty.find("[ Copy ]");
    ASSERT_GE(at.first, 0) << pty.screenText();
    ASSERT_GE(other.first, 0) << pty.screenText();
    ASSERT_NE(pty.style(at.first, at.second + 2), pty.style(other.first, other.second + 2));
  }
  const std::string before = pty.screenText();
  for (char letter : c.letters) {
    SCOPED_TRACE(std::string(1, letter));
    const int bells = pty.bells();
    pty.send(std::string(1, letter));
    EXPECT_TRUE(pty.waitUntil([&] { return pty.bells() > bells; }, SCREEN_WAIT))
        << "no bell\n"
        << pty.screenText();
    pty.waitQuiet(milliseconds(100), SCREEN_WAIT);
    EXPECT_TRUE(pty.running()) << "a letter ended the dialog";
    EXPECT_EQ(pty.screenText(), before);
  }
  pty.send(key::F3);  // closes: nothing is hatched
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED) << pty.screenText();
  EXPECT_TRUE(run.jsonLines().empty());
}

std::string join(std::initializer_list<std::string_view> parts) {
  std::string all;
  for (std::string_view p : parts) all += p;
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Dialog100, PlainLetters,
    ::testing::Values(
        // Shift+Tab from the area box wraps round to OK; Left from OK to Cancel.
        StrayCase{"OK", std::string(key::SHIFT_TAB), "Space press", "[ OK ]", "oOxnyc"},
        StrayCase{"Cancel", join({key::SHIFT_TAB, key::LEFT}), "Space press", "[ Cancel ]", "cxoq"},
        StrayCase{"RadioGroup", std::string(key::TAB), "Space check", "", "mMnco"},
        StrayCase{"NoLoc", key::alt('l'), "[x] NoLoc", "", "lLnox"}),
    [](const ::testing::TestParamInfo<StrayCase>& param) { return std::string(param.param.name); });

// A link slow enough to deliver Alt+O's ESC and O apart, within the escape delay, still
// hatches; typed into the dialog they would be a lone Esc (the request dropped, nothing
// hatched) and an "o".
class SplitAlt : public StrayKeysRun, public ::testing::WithParamInterface<int> {};

TEST_P(SplitAlt, AltOWhoseBytesArriveApartStillHatches) {
  typeTheRequest();
  PtySession& pty = run.pty();
  pty.send(key::ESC);
  std::this_thread::sleep_for(milliseconds(GetParam()));
  pty.send("o");
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << pty.screenText();
  EXPECT_EQ(run.jsonLines(), std::vector<std::string>{jsonLine("FILES1", area + "NEW.ZIP", "",
                                                               "fresh", "", "copy", false)});
}

INSTANTIATE_TEST_SUITE_P(Gaps, SplitAlt, ::testing::Values(80, 250),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return std::to_string(param.param) + "ms";
                         });

TEST_F(StrayKeysRun, ALoneEscStillDropsTheRequestAfterTheDelay) {
  typeTheRequest();
  PtySession& pty = run.pty();
  pty.send(key::alt('n'));
  ASSERT_TRUE(pty.waitForText(position(2, 2), SCREEN_WAIT)) << pty.screenText();
  pty.send(key::ESC);
  ASSERT_TRUE(pty.waitForText(position(1, 1), SCREEN_WAIT)) << pty.screenText();
  EXPECT_NE(pty.screenText().find("fresh"), std::string::npos) << pty.screenText();
  pty.send(key::alt('o'));
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << pty.screenText();
  EXPECT_EQ(run.jsonLines(), std::vector<std::string>{jsonLine("FILES1", area + "NEW.ZIP", "",
                                                               "fresh", "", "copy", false)});
}

}  // namespace
}  // namespace e2e
