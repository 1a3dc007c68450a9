// Pasting into the real binary's fields: a paste keeps every character that the field's text
// can hold and that fits its limit, drops the rest, and rings the bell once when it dropped
// anything; what is kept reaches the parent as it was pasted.
#include <gtest/gtest.h>

#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

enum class Field { File, Desc, LongDesc };

struct PasteCase {
  const char* name;
  Field field;
  std::string pasted;  // UTF-8, as the terminal sends it
  std::string kept;    // the field's text as the parent gets it (UTF-8)
  int bells;
};

class Paste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(Paste, KeepsWhatTheFieldTakesAndRingsOnceForTheRest) {
  const PasteCase& c = GetParam();
  ScratchDir dir;
  const std::string area = dir.mkdir("areas/files1");
  writeFile(area + "NEW.ZIP", "new");
  HostRun run(dir);
  std::string error;
  ASSERT_TRUE(run.start({{"--area", "FILES1=" + area}}, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();

  // The field's own turn in the tab order takes the paste; the others are typed.
  const auto text = [&c](Field field, const std::string& typed) {
    return field == c.field ? key::paste(c.pasted) : typed;
  };
  std::string keys = "FILES1";
  keys += key::TAB;
  keys += key::TAB;
  keys += c.field == Field::File ? key::paste(area + c.pasted) : area + "NEW.ZIP";
  keys += key::TAB;
  keys += key::TAB;
  keys += text(Field::Desc, "typed");
  keys += key::TAB;
  keys += text(Field::LongDesc, "");
  const int bells = pty.bells();
  pty.send(keys);
  pty.waitQuiet(milliseconds(300), SCREEN_WAIT);
  EXPECT_EQ(pty.bells() - bells, c.bells) << pty.screenText();
  pty.send(key::alt('o'));
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << pty.screenText();
  const std::string file = c.field == Field::File ? area + c.kept : area + "NEW.ZIP";
  const std::string shortDesc = c.field == Field::Desc ? c.kept : "typed";
  const std::string longDesc = c.field == Field::LongDesc ? c.kept : "";
  EXPECT_EQ(run.jsonLines(), std::vector<std::string>{
                                 jsonLine("FILES1", file, "", shortDesc, longDesc, "copy", false)});
}

INSTANTIATE_TEST_SUITE_P(
    Dialog100, Paste,
    ::testing::Values(
        PasteCase{"AllInTheCodePage", Field::Desc, "\u00DCber caf\u00E9", "\u00DCber caf\u00E9", 0},
        PasteCase{"OneOutside", Field::Desc, "price 5 \u20AC today", "price 5  today", 1},
        PasteCase{"SeveralOutside", Field::Desc, "a\u20ACb\u0416c\U0001F600d", "abcd", 1},
        // Desc holds 1023 characters: the euro sign is dropped and the text cut at the limit,
        // with one bell for both.
        PasteCase{"OutsideAndOverTheLimit", Field::Desc,
                  std::string(1020, 'x') + "\u20AC" + "abcdef", std::string(1020, 'x') + "abc", 1},
        PasteCase{"LongDescription", Field::LongDesc, "one \u20ACtwo\nthree \u0416four",
                  "one two\nthree four", 1},
        // A name keeps its UTF-8 and loses its controls.
        PasteCase{"NameWithAControl", Field::File, "NE\033W.ZIP", "NEW.ZIP", 1}),
    [](const ::testing::TestParamInfo<PasteCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace e2e
