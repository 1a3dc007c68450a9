// The operator's messages on the real binary: for every check of a request and every failed
// description import or selection, the exact text and caption of the box, exactly one alarm
// for it, the answer that goes on or stays, and the field that has the focus afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

// The fields whose focus the messages decide. The marker is typed where the focus is, so the
// row it lands in names the field.
enum class Field { Area, File, Repl, Desc, Long };

int fieldRow(const PtySession& pty, Field field) {
  switch (field) {
    case Field::Area:
      return pty.find("│Area").first;
    case Field::File:
      return pty.find("│File").first;
    case Field::Repl:
      return pty.find("│Repl").first;
    case Field::Desc:
      return pty.find("│Desc").first;
    case Field::Long:
      return pty.find("│Long").first + 1;  // the first text row, under the MLE's border
  }
  return -1;
}

// Types a marker that matches no mnemonic; true when it shows in the row of `field`. The '#'
// keeps it from ever matching part of a scratch path on the screen, whose random part is made
// of letters and digits only.
::testing::AssertionResult focusIsIn(PtySession& pty, Field field) {
  const std::string marker = "z#q";
  pty.send(marker);
  if (!pty.waitForText(marker, SCREEN_WAIT)) {
    return ::testing::AssertionFailure() << "the marker shows nowhere\n" << pty.screenText();
  }
  const int row = pty.find(marker).first;
  if (row != fieldRow(pty, field)) {
    return ::testing::AssertionFailure() << "the marker is in row " << row << ", the field in row "
                                         << fieldRow(pty, field) << "\n"
                                         << pty.screenText();
  }
  return ::testing::AssertionSuccess();
}

// Waits for a message box with these text lines and this caption, and checks that exactly one
// alarm came with it.
::testing::AssertionResult boxShown(PtySession& pty, int bellsBefore,
                                    const std::vector<std::string>& text,
                                    const std::string& caption) {
  // Each further line in the row under the one before (the same text may stand in a field too).
  const auto linesInPlace = [&] {
    int row = pty.find(text.front()).first;
    for (std::size_t i = 0; i < text.size(); ++i, ++row) {
      if (row < 0 || pty.row(row).find(text[i]) == std::string::npos) return false;
    }
    return true;
  };
  if (!pty.waitUntil(linesInPlace, SCREEN_WAIT)) {
    return ::testing::AssertionFailure() << "no box with \"" << text.front() << "\" and its lines\n"
                                         << pty.screenText();
  }
  if (pty.find(caption).first < 0) {
    return ::testing::AssertionFailure() << "no caption \"" << caption << "\"\n"
                                         << pty.screenText();
  }
  if (pty.bells() != bellsBefore + 1) {
    return ::testing::AssertionFailure() << (pty.bells() - bellsBefore) << " alarms instead of one";
  }
  return ::testing::AssertionSuccess();
}

// Answers the box and waits until its caption has gone.
bool answer(PtySession& pty, std::string_view key, const std::string& caption) {
  pty.send(key);
  return pty.waitUntil([&] { return pty.find(caption).first == -1; }, SCREEN_WAIT);
}

std::string repeated(char c, std::size_t n) { return std::string(n, c); }

// One area FILES1 holding NEWFILE.ZIP, the dialog up.
class MessageRun : public ::testing::Test {
 protected:
  void startWith(std::vector<std::string> extraArgs = {}) {
    area = dir.mkdir("areas/files1");
    writeFile(area + "NEWFILE.ZIP", "zip bytes");
    std::vector<std::string> args = {"--area", "FILES1=" + area};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::string error;
    ASSERT_TRUE(run.start({args}, error)) << error;
    ASSERT_TRUE(waitForDialog(run.pty())) << run.pty().screenText();
  }
  std::string transcript() const { return run.transcript(); }

  ScratchDir dir;
  HostRun run{dir};
  std::string area;
};

// The checks of OK that stop the operator: text, caption, alarm, and the field to mend.
TEST(CaptureMessages, EachStoppingCheckNamesItsFaultAndPutsTheFocusOnTheField) {
  struct Case {
    const char* what;
    Typed typed;                    // {area, typeMoves, file, replaces, shortDesc}
    std::vector<std::string> text;  // the box's lines
    const char* caption;
    std::string_view reply;
    Field focus;
  };
  const std::string file = "areas/files1/NEWFILE.ZIP";
  const Case cases[] = {
      {"empty area",
       {"", 0, "", "", ""},
       {"(X) Area not found"},
       "Hatch Error",
       key::ENTER,
       Field::Area},
      {"unknown area",
       {"NOSUCH", 0, "", "", ""},
       {"(X) Area not found"},
       "Hatch Error",
       key::ENTER,
       Field::Area},
      {"empty File",
       {"FILES1", 0, "", "", "dsc1"},
       {"(X) File not found"},
       "Hatch Error",
       key::ENTER,
       Field::File},
      {"File names a directory with its /",
       {"FILES1", 0, "@areas/files1/", "", "dsc1"},
       {"(X) File not found"},
       "Hatch Error",
       key::ESC,
       Field::File},
      {"File names a directory without /",
       {"FILES1", 0, "@areas/files1", "", "dsc1"},
       {"(X) File not found"},
       "Hatch Error",
       key::ENTER,
       Field::File},
      {"missing replaced file, No",
       {"FILES1", 0, "@" + file, "GONE.ZIP", "dsc1"},
       {"(?) Replace file not found: Continue ?", "GONE.ZIP"},
       "Hatch Warning",
       "n",
       Field::Repl},
      {"missing replaced file, Esc",
       {"FILES1", 0, "@" + file, "GONE.ZIP", "dsc1"},
       {"(?) Replace file not found: Continue ?", "GONE.ZIP"},
       "Hatch Warning",
       key::ESC,
       Field::Repl},
      {"empty short description, No",
       {"FILES1", 0, "@" + file, "", ""},
       {"(?) Short Description Empty", "Continue ?"},
       "Hatch Warning",
       "n",
       Field::Desc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string area = dir.mkdir("areas/files1");
    writeFile(area + "NEWFILE.ZIP", "zip bytes");
    HostRun run(dir);
    std::string error;
    ASSERT_TRUE(run.start({{"--area", "FILES1=" + area}}, error)) << error;
    PtySession& pty = run.pty();
    ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
    Typed typed = c.typed;
    if (!typed.file.empty() && typed.file[0] == '@') typed.file = dir / typed.file.substr(1);
    ASSERT_TRUE(typeRequest(pty, typed)) << pty.screenText();
    const int bells = pty.bells();
    pty.send(key::alt('o'));
    ASSERT_TRUE(boxShown(pty, bells, c.text, c.caption));
    ASSERT_TRUE(answer(pty, c.reply, c.caption));
    EXPECT_TRUE(focusIsIn(pty, c.focus));
    // The request stays on screen; closing sends none.
    pty.send(key::F3);
    EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED) << pty.screenText();
    EXPECT_TRUE(run.jsonLines().empty()) << run.transcript();
    // An empty area is never looked up; every other check follows one look-up.
    const auto lookups = run.transcript().find("> 04 FIND_AREA");
    EXPECT_EQ(lookups == std::string::npos, c.typed.area.empty()) << run.transcript();
  }
}

// The room for a replaced name is 259 less the area directory's length: a name that fills it is
// looked for (and asked about when missing), one character more is refused with the name, and
// the focus stays on the button that was pressed.
TEST_F(MessageRun, ReplacedNameAtAndPastTheRoomLeftByTheAreaDirectory) {
  startWith();
  PtySession& pty = run.pty();
  const std::size_t room = 259 - area.size();
  const std::string fits = repeated('N', room);
  ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, area + "NEWFILE.ZIP", fits, "dsc1"}))
      << pty.screenText();
  int bells = pty.bells();
  pty.send(key::alt('o'));
  ASSERT_TRUE(boxShown(pty, bells,
                       {"(?) Replace file not found: Continue ?", "     " + fits.substr(0, 40)},
                       "Hatch Warning"));
  ASSERT_TRUE(answer(pty, "n", "Hatch Warning"));

  // Focus back in Repl: one more character makes the name too long.
  pty.send(key::END);
  pty.send("M");
  ASSERT_TRUE(pty.waitQuiet(milliseconds(150), SCREEN_WAIT));
  bells = pty.bells();
  pty.send(key::alt('o'));
  ASSERT_TRUE(boxShown(pty, bells, {"(X) Replace name too long:", "     " + fits.substr(0, 40)},
                       "Hatch Error"));
  ASSERT_TRUE(answer(pty, key::ENTER, "Hatch Error"));
  // The focus stayed on OK: Space presses it again and the same check speaks again.
  bells = pty.bells();
  pty.send(key::SPACE);
  ASSERT_TRUE(boxShown(pty, bells, {"(X) Replace name too long:"}, "Hatch Error"));
  ASSERT_TRUE(answer(pty, key::ENTER, "Hatch Error"));
  pty.send(key::F3);
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED);
  EXPECT_TRUE(run.jsonLines().empty());
}

// Two missing names are asked about in the order of the field, each without its quotes; Yes
// goes on to the next, and after the last Yes the short description is asked about.
TEST_F(MessageRun, EveryMissingReplacedNameIsAskedInTurnAndYesGoesOn) {
  startWith();
  PtySession& pty = run.pty();
  ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, area + "NEWFILE.ZIP", "A.ZIP \"B C.ZIP\"", ""}))
      << pty.screenText();
  int bells = pty.bells();
  pty.send(key::alt('o'));
  ASSERT_TRUE(boxShown(pty, bells, {"(?) Replace file not found: Continue ?", "     A.ZIP"},
                       "Hatch Warning"));
  bells = pty.bells();
  pty.send("y");
  ASSERT_TRUE(boxShown(pty, bells, {"(?) Replace file not found: Continue ?", "     B C.ZIP"},
                       "Hatch Warning"));
  bells = pty.bells();
  pty.send("Y");
  ASSERT_TRUE(
      boxShown(pty, bells, {"(?) Short Description Empty", "     Continue ?"}, "Hatch Warning"));
  pty.send(key::ENTER);  // the first button, Yes
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_EQ(st.code, 0) << pty.screenText();
  EXPECT_EQ(run.jsonLines(),
            std::vector<std::string>{jsonLine("FILES1", area + "NEWFILE.ZIP", "A.ZIP \"B C.ZIP\"",
                                              "", "", "copy", false)});
}

// Prev on the first request, once its checks pass, sounds the warning alarm and shows nothing.
TEST_F(MessageRun, PrevOnTheFirstRequestIsOneAlarmAndNoBox) {
  startWith();
  PtySession& pty = run.pty();
  ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, area + "NEWFILE.ZIP", "", "first"}))
      << pty.screenText();
  const int bells = pty.bells();
  const std::string before = pty.screenText();
  pty.send(key::alt('p'));
  ASSERT_TRUE(pty.waitUntil([&] { return pty.bells() > bells; }, SCREEN_WAIT));
  pty.waitQuiet(milliseconds(200), SCREEN_WAIT);
  EXPECT_EQ(pty.bells(), bells + 1);
  EXPECT_EQ(pty.find("Hatch").first, pty.find("Quarn Hatch").first) << pty.screenText();
  EXPECT_NE(pty.find(position(1, 1)).first, -1);
  pty.send(key::alt('o'));
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0);
  EXPECT_EQ(run.jsonLines().size(), 1u);
}

// Failed imports: each warning or error with its text, the alarm, the focus afterwards and what
// became of the target.
TEST(ImportMessages, EachFailedImportSaysWhyAndLeavesTheTargetAsTheTableSays) {
  struct Case {
    const char* what;
    std::vector<std::string> hostArgs;
    std::string file;  // typed into File; "@" starts a path inside the scratch tree
    bool fromLong;     // the long description held the focus before the button
    char mnemonic;
    const char* text;
    const char* caption;
    Field focus;
    bool targetEmptied;
    bool extractionAsked;
  };
  const Case cases[] = {
      {"Arc Diz, File empty",
       {},
       "",
       false,
       'd',
       "(X) File not found",
       "Hatch Error",
       Field::File,
       false,
       false},
      {"Arc Diz, File a directory with /",
       {},
       "@areas/files1/",
       false,
       'd',
       "(X) File not found",
       "Hatch Error",
       Field::File,
       false,
       false},
      {"Files Bbs, File a directory without /",
       {},
       "@areas/files1",
       true,
       'b',
       "(X) File not found",
       "Hatch Error",
       Field::File,
       false,
       false},
      {"Files Bbs, a missing file",
       {},
       "@areas/files1/GONE.ZIP",
       false,
       'b',
       "(X) File not found",
       "Hatch Error",
       Field::File,
       false,
       false},
      {"status 3",
       {"--diz-status", "3"},
       "@areas/files1/NEWFILE.ZIP",
       false,
       'd',
       "(!) Error trying to UnArchive",
       "Hatch Warning",
       Field::Desc,
       false,
       true},
      {"status 0",
       {"--diz-status", "0"},
       "@areas/files1/NEWFILE.ZIP",
       true,
       'd',
       "(!) Unknown Error",
       "Hatch Warning",
       Field::Long,
       false,
       true},
      {"status 7",
       {"--diz-status", "7"},
       "@areas/files1/NEWFILE.ZIP",
       false,
       'd',
       "(!) Unknown Error",
       "Hatch Warning",
       Field::Desc,
       false,
       true},
      {"status 255",
       {"--diz-status", "255"},
       "@areas/files1/NEWFILE.ZIP",
       false,
       'd',
       "(!) Unknown Error",
       "Hatch Warning",
       Field::Desc,
       false,
       true},
      {"DIZ_OK but nothing unpacked",
       {"--diz-status", "6"},
       "@areas/files1/NEWFILE.ZIP",
       true,
       'd',
       "(!) Cannot open file",
       "Hatch Warning",
       Field::Long,
       true,
       true},
      {"no FILES.BBS in the directory",
       {},
       "@areas/files1/NEWFILE.ZIP",
       false,
       'b',
       "(!) Description not found",
       "Hatch Warning",
       Field::Desc,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string area = dir.mkdir("areas/files1");
    writeFile(area + "NEWFILE.ZIP", "zip bytes");
    HostRun run(dir);
    std::vector<std::string> args = {"--area", "FILES1=" + area};
    args.insert(args.end(), c.hostArgs.begin(), c.hostArgs.end());
    std::string error;
    ASSERT_TRUE(run.start({args}, error)) << error;
    PtySession& pty = run.pty();
    ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
    std::string file = c.file;
    if (!file.empty() && file[0] == '@') file = dir / file.substr(1);
    ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, file, "", "short before", {"long before"}}))
        << pty.screenText();
    if (!c.fromLong) {
      pty.send(key::SHIFT_TAB);  // from the long description back to Desc
      pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
    }
    const int bells = pty.bells();
    pty.send(key::alt(c.mnemonic));
    ASSERT_TRUE(boxShown(pty, bells, {c.text}, c.caption));
    ASSERT_TRUE(answer(pty, key::ENTER, c.caption));
    EXPECT_NE(pty.find("short before").first, -1) << "the short description is never touched here";
    EXPECT_EQ(pty.find("long before").first == -1, c.targetEmptied) << pty.screenText();
    EXPECT_TRUE(focusIsIn(pty, c.focus));
    pty.send(key::F3);
    EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED) << pty.screenText();
    EXPECT_EQ(run.transcript().find("EXTRACT_DIZ") != std::string::npos, c.extractionAsked)
        << run.transcript();
  }
}

// The parent may leave the unpacked description in any letter case, read-only too: it is read
// and then removed, whatever its spelling.
TEST_F(MessageRun, AnUnpackedDescriptionInAnotherLetterCaseIsReadAndDeleted) {
  startWith({"--diz-status", "6"});
  const std::string diz = run.workdir() + "/FILE_ID.DIZ";
  writeFile(diz, "Upper case DIZ\r\nsecond line\r\n");
  ASSERT_EQ(::chmod(diz.c_str(), 0444), 0);
  PtySession& pty = run.pty();
  ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, area + "NEWFILE.ZIP", "", ""})) << pty.screenText();
  pty.send(key::SHIFT_TAB);
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send(key::alt('d'));
  ASSERT_TRUE(pty.waitForText("Upper case DIZ second line", SCREEN_WAIT)) << pty.screenText();
  EXPECT_FALSE(std::filesystem::exists(diz));
  pty.send(key::alt('o'));
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << pty.screenText();
  EXPECT_EQ(run.jsonLines(),
            std::vector<std::string>{jsonLine("FILES1", area + "NEWFILE.ZIP", "",
                                              "Upper case DIZ second line ", "", "copy", false)});
}

// Files Bbs for a File given without a directory reads the list of the program's current
// directory, here spelled in lower case.
TEST_F(MessageRun, FilesBbsForABareNameReadsTheListOfTheCurrentDirectory) {
  startWith();
  writeFile(run.workdir() + "/HERE.ZIP", "zip");
  writeFile(run.workdir() + "/files.bbs", "HERE.ZIP  From the current directory\r\n");
  writeFile(area + "FILES.BBS", "HERE.ZIP  From the area, not this\r\n");
  PtySession& pty = run.pty();
  ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, "HERE.ZIP", "", ""})) << pty.screenText();
  pty.send(key::SHIFT_TAB);
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send(key::alt('b'));
  ASSERT_TRUE(pty.waitForText("From the current directory", SCREEN_WAIT)) << pty.screenText();
  EXPECT_EQ(pty.find("not this").first, -1);
  pty.send(key::F3);
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, EXIT_NOTHING_HATCHED);
}

// Chosen names beyond the 255 characters of Repl: one warning, every name that fits appended.
TEST_F(MessageRun, TooManySelectionsWarnsOnceAndKeepsWhatFits) {
  startWith();
  std::string existing;
  for (int i = 1; i <= 31; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.ZIP", i);
    writeFile(area + name, "f");
    existing += (existing.empty() ? "" : " ") + std::string(name);
  }
  ASSERT_EQ(existing.size(), 247u);
  writeFile(area + "B.Z", "b");
  writeFile(area + "LONGNAME.ZIP", "l");
  PtySession& pty = run.pty();
  ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, area + "NEWFILE.ZIP", existing, "dsc1"}))
      << pty.screenText();
  pty.send(key::SHIFT_TAB);
  pty.send(key::SHIFT_TAB);  // back in Repl
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send(key::alt('w'));
  ASSERT_TRUE(pty.waitForText("Choose one or more Files", SCREEN_WAIT)) << pty.screenText();
  std::string keys;
  keys += key::TAB;  // the directory list
  keys += key::TAB;  // the file list
  pty.send(keys);
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  pty.send("b");
  pty.send(key::SPACE);
  pty.send("l");
  pty.send(key::SPACE);
  pty.waitQuiet(milliseconds(150), SCREEN_WAIT);
  const int bells = pty.bells();
  pty.send(key::ENTER);
  ASSERT_TRUE(boxShown(pty, bells, {"(!) Too Many Selections:", "     Last ones ignored !"},
                       "Hatch Warning"));
  ASSERT_TRUE(answer(pty, key::ENTER, "Hatch Warning"));
  pty.send(key::alt('o'));
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_EQ(st.code, 0) << pty.screenText();
  EXPECT_EQ(run.jsonLines(),
            std::vector<std::string>{jsonLine("FILES1", area + "NEWFILE.ZIP", existing + " B.Z",
                                              "dsc1", "", "copy", false)})
      << run.transcript();
}

// Text past a field's limit, pasted on the real terminal, stops at the limit of the record's
// field: 79, 259, 255, 1023 and 2047 characters arrive, and nothing behind them.
TEST(FieldLimits, PastedTextStopsAtEachFieldsLimitAndArrivesWhole) {
  ScratchDir dir;
  // A file whose path is exactly 259 characters long.
  const std::string base = dir.mkdir("areas/files1");
  const std::string deep = dir.mkdir("areas/files1/" + repeated('d', 200));
  ASSERT_LT(deep.size() + 8, 259u);
  const std::string file = deep + repeated('f', 259 - deep.size());
  ASSERT_EQ(file.size(), 259u);
  writeFile(file, "file bytes");
  writeFile(base + "OLD.ZIP", "old bytes");
  std::string replaces = "OLD.ZIP";
  while (replaces.size() < 255) replaces += " OLD.ZIP";
  ASSERT_EQ(replaces.size(), 255u);
  const std::string tag = repeated('T', 79);
  const std::string shortDesc = repeated('s', 1023);
  const std::string longDesc = repeated('l', 2047);

  HostRun run(dir);
  std::string error;
  ASSERT_TRUE(run.start({{"--area", tag + "=" + base}}, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  std::string keys = key::paste(tag + "AREAEXTRA");
  keys += key::TAB;
  keys += key::TAB;
  keys += key::paste(file + "FILEEXTRA");
  keys += key::TAB;
  keys += key::paste(replaces + " GONE.ZIP");
  keys += key::TAB;
  keys += key::paste(shortDesc + "DESCEXTRA");
  keys += key::TAB;
  keys += key::paste(longDesc + "LONGEXTRA");
  pty.send(keys);
  pty.waitQuiet(milliseconds(300), SCREEN_WAIT);
  pty.send(key::alt('o'));
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_EQ(st.code, 0) << pty.screenText();
  EXPECT_EQ(run.jsonLines(), std::vector<std::string>{jsonLine(tag, file, replaces, shortDesc,
                                                               longDesc, "copy", false)})
      << run.transcript();
  EXPECT_NE(run.transcript().find("> 04 FIND_AREA string(80) \"" + tag + "\""), std::string::npos)
      << run.transcript();
}

// velmo-host without --out on the operator's terminal: the accepted request's JSON line is on
// the terminal after the program has given it back, not painted over the dialog and lost.
TEST(HostOutput, JsonLinesOnTheTerminalAreShownAfterTheProgramEnds) {
  ScratchDir dir;
  const std::string area = dir.mkdir("areas/files1");
  writeFile(area + "NEWFILE.ZIP", "zip bytes");
  PtyOptions o;
  o.argv = {VELMO_HOST_BIN, "--area", "FILES1=" + area, "--workdir", dir / "work"};
  o.cwd = dir.path();
  PtySession pty;
  std::string error;
  ASSERT_TRUE(pty.start(o, error)) << error;
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, area + "NEWFILE.ZIP", "", "on the terminal"}))
      << pty.screenText();
  pty.send(key::alt('o'));
  const ExitStatus st = pty.waitExit(EXIT_WAIT);
  EXPECT_EQ(st.code, 0) << pty.screenText();
  const std::string json =
      jsonLine("FILES1", area + "NEWFILE.ZIP", "", "on the terminal", "", "copy", false);
  // The terminal wraps the line at its width; joined again, the rows hold it whole.
  std::string joined;
  for (const std::string& row : pty.screenRows()) joined += row;
  EXPECT_NE(joined.find(json), std::string::npos) << pty.screenText();
}

// Past 99 requests the position takes three digits and still fits its field; all of them
// arrive, and the run ends with CMD_END.
TEST_F(MessageRun, AHundredRequestsShowThreeDigitPositionsAndAllArrive) {
  startWith();
  PtySession& pty = run.pty();
  ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, area + "NEWFILE.ZIP", "", "one of many"}))
      << pty.screenText();
  for (int shown = 2; shown <= 100; ++shown) {
    ASSERT_TRUE(press(pty, 'c', " " + position(shown, shown) + " ")) << shown << "\n"
                                                                     << pty.screenText();
  }
  ASSERT_TRUE(press(pty, 'p', " 99 of 100 ")) << pty.screenText();
  pty.send(key::alt('o'));
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << pty.screenText();
  const std::string one =
      jsonLine("FILES1", area + "NEWFILE.ZIP", "", "one of many", "", "copy", false);
  EXPECT_EQ(run.jsonLines(), std::vector<std::string>(100, one));
  const auto exchange = run.exchange();
  ASSERT_FALSE(exchange.empty());
  EXPECT_EQ(exchange.back(), "> 02 END");
}

// Moving through the chain, copying and dropping on the real binary: each step shows the
// position the chain operations give, Cancel drops without a check or a look-up, and what
// remains arrives in chain order.
TEST_F(MessageRun, PrevCopyAndCancelKeepTheChainAndItsPositions) {
  startWith();
  PtySession& pty = run.pty();
  const std::string file = area + "NEWFILE.ZIP";
  ASSERT_TRUE(typeRequest(pty, {"FILES1", 0, file, "", "request a"})) << pty.screenText();
  ASSERT_TRUE(press(pty, 'n', position(2, 2))) << pty.screenText();
  ASSERT_TRUE(typeRequest(pty, {"FILES1", 1, file, "", "request b"})) << pty.screenText();
  ASSERT_TRUE(press(pty, 'n', position(3, 3))) << pty.screenText();
  ASSERT_TRUE(typeRequest(pty, {"FILES1", 2, file, "", "request c"})) << pty.screenText();

  ASSERT_TRUE(press(pty, 'p', position(2, 3))) << pty.screenText();
  ASSERT_TRUE(pty.waitForText("request b", SCREEN_WAIT)) << pty.screenText();
  // Copy while 2 of 3 is shown: the copy goes to the end.
  ASSERT_TRUE(press(pty, 'c', position(4, 4))) << pty.screenText();
  EXPECT_NE(pty.find("request b").first, -1) << pty.screenText();
  ASSERT_TRUE(press(pty, 'p', position(3, 4))) << pty.screenText();
  ASSERT_TRUE(pty.waitForText("request c", SCREEN_WAIT)) << pty.screenText();

  const std::size_t lookups = run.exchange().size();
  // Cancel in the middle: the next request takes the place.
  pty.send(key::ESC);
  ASSERT_TRUE(pty.waitForText(position(3, 3), SCREEN_WAIT)) << pty.screenText();
  ASSERT_TRUE(pty.waitForText("request b", SCREEN_WAIT)) << pty.screenText();
  EXPECT_EQ(run.exchange().size(), lookups) << "Cancel asks the parent nothing";

  ASSERT_TRUE(press(pty, 'p', position(2, 3))) << pty.screenText();
  ASSERT_TRUE(press(pty, 'p', position(1, 3))) << pty.screenText();
  ASSERT_TRUE(pty.waitForText("request a", SCREEN_WAIT)) << pty.screenText();
  // Cancel on the first: the former second becomes 01 of 02.
  pty.send(key::ESC);
  ASSERT_TRUE(pty.waitForText(position(1, 2), SCREEN_WAIT)) << pty.screenText();
  ASSERT_TRUE(pty.waitForText("request b", SCREEN_WAIT)) << pty.screenText();
  // Cancel on the last of two: the one before is shown.
  ASSERT_TRUE(press(pty, 'n', position(2, 2))) << pty.screenText();
  pty.send(key::ESC);
  ASSERT_TRUE(pty.waitForText(position(1, 1), SCREEN_WAIT)) << pty.screenText();

  pty.send(key::alt('o'));
  EXPECT_EQ(pty.waitExit(EXIT_WAIT).code, 0) << pty.screenText();
  EXPECT_EQ(run.jsonLines(),
            std::vector<std::string>{jsonLine("FILES1", file, "", "request b", "", "move", false)})
      << run.transcript();
}

}  // namespace
}  // namespace e2e
