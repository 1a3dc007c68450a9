// Browse: the start path from the area, the target by where the operator was, one full path
// into File, the names of several files appended to Repl, the refused names' warning, and a
// file dialog that is cancelled or cannot be shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "dialog/dialog_commands.h"
#include "dialog/hatchdlg.h"
#include "tests/common/temp_tree_fixture.h"
#include "tests/dialog/dialog_harness_fixture.h"

namespace {

using velmo_test::DialogHarness;
using velmo_test::ParentConfig;
using Sequence = std::vector<std::pair<int, int>>;

// Presses Browse in a dialog whose file dialog is replaced by a responder, and checks what the
// program asked for and what it did with the answer. A test first sets the answer, then gives its
// steps to then(), adds the closing of the dialog, and calls run(), usually followed by deliver().
// The checks in then() work on the open dialog: its fields, its focus, the request being built,
// and the journal of file dialogs, alarms and message boxes. The journal is cleared just before
// the step under test where earlier entries would count.
constexpr std::pair<int, int> FIND_AREA{1, 4};

// What the file dialog answers.
struct Answer {
  LONG lReturn = DID_OK;
  std::string fullFile;
  // When false, papszFQFilename is left alone and the choice is in the full file name only.
  bool withList = false;
  std::vector<std::string> list;
};

void copyName(FILEDLG& fd, const std::string& name) {
  // Leaves room for the NUL, so a name that is too long is cut rather than written past the array.
  const std::size_t n = std::min(name.size(), sizeof fd.szFullFile - 1);
  std::memcpy(fd.szFullFile, name.data(), n);
  fd.szFullFile[n] = '\0';
}

void answerFileDialog(const Answer& answer) {
  // The answer is captured by copy, because the responder runs later, when the temporary passed by
  // the caller is gone.
  pm::setFileDialogResponder([answer](FILEDLG& fd) -> HWND {
    fd.lReturn = answer.lReturn;
    copyName(fd, answer.fullFile);
    if (answer.withList) {
      fd.papszFQFilename = pm::makeFileDlgList(answer.list);
      fd.ulFQFCount = static_cast<ULONG>(answer.list.size());
    }
    // Any value but 0 says that the dialog was shown; the death test at the end returns 0.
    return 1;
  });
}

// Presses Browse the way the operator does: the focus leaves `from` for the button.
void pressBrowseFrom(const DialogHarness& h, ULONG from) {
  // Browse chooses its target by the field that was left, since the button itself has the focus
  // when the command arrives. Sending the command alone would not record that field.
  WinSetFocus(HWND_DESKTOP, h.item(from));
  WinSetFocus(HWND_DESKTOP, h.item(PB_BROWSE));
  h.command(PB_BROWSE);
}

struct StartCase {
  const char* area;
  const char* directory;  // nullptr: the parent does not know the area
  const char* start;
  // Whether Browse sends the area look-up: an empty area is not asked about, an unknown one is.
  bool asksParent;
};

class BrowseStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(BrowseStart, IsTheAreasDirectoryFollowedByAStar) {
  const StartCase& c = GetParam();
  ParentConfig config;
  if (c.directory != nullptr) {
    config.directories = {{c.area, c.directory}};
  }
  DialogHarness h(config);
  // Cancelling keeps the case to how the dialog is opened.
  answerFileDialog(Answer{DID_CANCEL, "", false, {}});
  h.then([&] {
    h.setText(CB_AREA, c.area);
    // Counted after the area is set, so that only messages caused by Browse are compared.
    const std::size_t before = h.parent().commandSequence().size();
    pm::journal().clear();
    pressBrowseFrom(h, EF_FILE);
    EXPECT_EQ(h.commandsSince(before), c.asksParent ? Sequence{FIND_AREA} : Sequence{});
    ASSERT_EQ(pm::journal().fileDialogs.size(), 1u);
    const FILEDLG& fd = pm::journal().fileDialogs[0];
    EXPECT_STREQ(fd.szFullFile, c.start);
    EXPECT_EQ(fd.cbSize, sizeof(FILEDLG));
    EXPECT_EQ(fd.fl, 0x101u);
    EXPECT_STREQ(fd.pszTitle, "Choose a File");
    EXPECT_EQ(fd.papszFQFilename, nullptr);
    EXPECT_TRUE(pm::journal().messageBoxes.empty());  // an unknown area is checked later
    EXPECT_TRUE(pm::journal().alarms.empty());
    EXPECT_STREQ(h.state().current->request.area, c.area);
  });
  h.thenClose();
  h.run();
  h.deliver();
}

// The star is put straight after the directory as the parent gave it: "/srv/files" becomes
// "/srv/files*", with no "/" added. An unknown area is answered with an empty string, which leaves
// "*" alone.
INSTANTIATE_TEST_SUITE_P(Areas, BrowseStart,
                         ::testing::Values(StartCase{"", nullptr, "*", false},
                                           StartCase{"UNKNOWN", nullptr, "*", true},
                                           StartCase{"FILES", "/srv/files/", "/srv/files/*", true},
                                           StartCase{"FILES", "/srv/files", "/srv/files*", true}));

struct TargetCase {
  const char* name;
  ULONG from;  // 0: no focus change was seen
  bool repl;
};

// GoogleTest finds this by the argument's type and prints the name instead of the bytes of the
// struct.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class BrowseTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(BrowseTarget, FollowsTheFieldTheOperatorWasIn) {
  const TargetCase& c = GetParam();
  DialogHarness h;
  answerFileDialog(Answer{DID_CANCEL, "", false, {}});
  h.then([&] {
    h.setText(EF_FILE, "file.zip");
    h.setText(EF_REPL, "a.zip");
    pm::journal().clear();
    if (c.from != 0) {
      pressBrowseFrom(h, c.from);
    } else {
      // Puts the state back to where no focus change has been noticed, which must lead to File.
      h.state().lastFocus = 0;
      h.command(PB_BROWSE);
    }
    ASSERT_EQ(pm::journal().fileDialogs.size(), 1u);
    const FILEDLG& fd = pm::journal().fileDialogs[0];
    // The two values differ in one bit, 0x400, which is set only for Repl, the field that takes
    // several files.
    EXPECT_EQ(fd.fl, c.repl ? 0x501u : 0x101u);
    EXPECT_STREQ(fd.pszTitle, c.repl ? "Choose one or more Files" : "Choose a File");
    // Cancelled: nothing changes, the focus is in the target.
    EXPECT_EQ(h.focus(), h.item(c.repl ? EF_REPL : EF_FILE));
    EXPECT_EQ(h.text(EF_FILE), "file.zip");
    EXPECT_EQ(h.text(EF_REPL), "a.zip");
    if (c.repl) {
      EXPECT_STREQ(h.state().current->request.replaces, "a.zip");
    }
  });
  h.thenClose();
  h.run();
  h.deliver();
}

// Only leaving Repl leads to Repl; the other fields, and no field at all, lead to File.
INSTANTIATE_TEST_SUITE_P(LastFocus, BrowseTarget,
                         ::testing::Values(TargetCase{"Repl", EF_REPL, true},
                                           TargetCase{"File", EF_FILE, false},
                                           TargetCase{"Desc", EF_DESC, false},
                                           TargetCase{"NoLoc", CK_NOLOC, false},
                                           TargetCase{"Nowhere", 0, false}),
                         [](const ::testing::TestParamInfo<TargetCase>& param) {
                           // Test names may hold only letters, digits and underscores, so the case
                           // names are written without blanks.
                           return std::string(param.param.name);
                         });

TEST(Browse, TheChosenFullPathReplacesTheFileFieldWhole) {
  // 1 + 257 + 1 characters; with the NUL that makes 260 bytes. The different last letter shows up
  // a path that lost its end.
  const std::string path = "/" + std::string(257, 'p') + "Z";  // 259 characters
  ASSERT_EQ(path.size(), 259u);
  for (const std::string& chosen : {std::string("/srv/in/new.zip"), path}) {
    DialogHarness h;
    answerFileDialog(Answer{DID_OK, chosen, false, {}});
    h.then([&] {
      h.setText(EF_FILE, "old.zip");
      pressBrowseFrom(h, EF_FILE);
      EXPECT_EQ(h.text(EF_FILE), chosen);
      EXPECT_EQ(std::string(h.state().current->request.file), chosen);
      EXPECT_EQ(h.focus(), h.item(EF_FILE));
    });
    h.thenClose();
    h.run();
    h.deliver();
  }
}

struct ReplCase {
  const char* name;
  std::string before;
  Answer answer;
  // Expected both in the field and in the request, which must not drift apart.
  std::string after;
  bool warned;
};

void PrintTo(const ReplCase& c, std::ostream* os) { *os << c.name; }

class BrowseRepl : public ::testing::TestWithParam<ReplCase> {};

TEST_P(BrowseRepl, AppendsTheNamePartsOfTheChosenFiles) {
  const ReplCase& c = GetParam();
  DialogHarness h;
  answerFileDialog(c.answer);
  h.then([&] {
    h.setText(EF_REPL, c.before);
    pm::journal().clear();
    pressBrowseFrom(h, EF_REPL);
    EXPECT_EQ(h.text(EF_REPL), c.after);
    EXPECT_EQ(std::string(h.state().current->request.replaces), c.after);
    EXPECT_EQ(h.focus(), h.item(EF_REPL));
    if (c.warned) {
      // One alarm and one box are expected however many names were refused.
      EXPECT_EQ(pm::journal().alarms, (std::vector<ULONG>{WA_WARNING}));
      ASSERT_EQ(pm::journal().messageBoxes.size(), 1u);
      const pm::MessageBoxRecord& box = pm::journal().messageBoxes[0];
      EXPECT_EQ(box.text, "Too Many Selections:\nLast ones ignored !");
      EXPECT_EQ(box.caption, "Hatch Warning");
      EXPECT_EQ(box.style, 39u);
      EXPECT_EQ(box.owner, h.hwnd());
      EXPECT_EQ(box.parent, HWND_DESKTOP);
      EXPECT_EQ(box.id, 0u);
    } else {
      EXPECT_TRUE(pm::journal().alarms.empty());
      EXPECT_TRUE(pm::journal().messageBoxes.empty());
    }
  });
  h.thenClose();
  h.run();
  h.deliver();
}

// Leaves little room: a blank and "B.Z" make 254 characters and are accepted, while a blank and
// "LONGNAME.ZIP" would make 263 and are refused.
const std::string text250(250, 'r');

INSTANTIATE_TEST_SUITE_P(
    Selections, BrowseRepl,
    ::testing::Values(
        ReplCase{
            "ThreeAfterOne", "A.ZIP",
            Answer{DID_OK, "/d/new/D.ZIP", true, {"/d/new/B.ZIP", "/d/new/C.ZIP", "/d/new/D.ZIP"}},
            "A.ZIP B.ZIP C.ZIP D.ZIP", false},
        ReplCase{"OneIntoAnEmptyField", "",
                 Answer{DID_OK, "/d/new/ONE.ZIP", true, {"/d/new/ONE.ZIP"}}, "ONE.ZIP", false},
        ReplCase{"ANameWithABlankIsQuoted", "A.ZIP",
                 Answer{DID_OK, "/d/MY FILE.ZIP", true, {"/d/MY FILE.ZIP"}},
                 "A.ZIP \"MY FILE.ZIP\"", false},
        ReplCase{"AQuoteInANameIsDoubled", "", Answer{DID_OK, "/d/A\"B.ZIP", true, {"/d/A\"B.ZIP"}},
                 "\"A\"\"B.ZIP\"", false},
        ReplCase{"TheQuotesCountAgainstTheRoom", std::string(243, 'r'),
                 Answer{DID_OK, "/d/MY FILE.ZIP", true, {"/d/MY FILE.ZIP"}}, std::string(243, 'r'),
                 true},
        ReplCase{"NoListTakesTheFullFile", "A.ZIP", Answer{DID_OK, "/d/new/ONLY.ZIP", false, {}},
                 "A.ZIP ONLY.ZIP", false},
        ReplCase{"ARefusedNameLetsALaterShorterOneIn", text250,
                 Answer{DID_OK, "/d/B.Z", true, {"/d/LONGNAME.ZIP", "/d/B.Z"}}, text250 + " B.Z",
                 true},
        ReplCase{"SeveralRefusedWarnOnce", text250,
                 Answer{DID_OK, "/d/C.ZIP", true, {"/d/LONGNAME.ZIP", "/d/OTHERLONG.ZIP"}}, text250,
                 true},
        ReplCase{"Cancelled", "A.ZIP", Answer{DID_CANCEL, "/d/X.ZIP", false, {}}, "A.ZIP", false}),
    [](const ::testing::TestParamInfo<ReplCase>& param) { return std::string(param.param.name); });

TEST(Browse, ChosenNamesWithBlanksAndQuotesPassTheCaptureAsChosen) {
  velmo_test::TempTree tree;
  const std::string area = tree.addDirectory("area");
  // The files must exist in the area's directory, because Repl receives their bare names and the
  // capture has to find them again from those.
  const std::vector<std::string> chosen = {tree.addFile("area/MY FILE.ZIP", "old"),
                                           tree.addFile("area/A\"B.ZIP", "old"),
                                           tree.addFile("area/PLAIN.ZIP", "old")};
  const std::string file = tree.addFile("in/new.zip", "new");
  ParentConfig config;
  config.directories = {{"AREA", area}};
  DialogHarness h(config);
  answerFileDialog(Answer{DID_OK, chosen.back(), true, chosen});
  h.then([&] {
    h.setText(CB_AREA, "AREA");
    h.setText(EF_FILE, file);
    h.setText(EF_DESC, "desc");
    pressBrowseFrom(h, EF_REPL);
    // Cleared after Browse, so that a message box found below can only come from the capture.
    pm::journal().clear();
    EXPECT_EQ(captureRequest(h.state()), 1);
    EXPECT_TRUE(pm::journal().messageBoxes.empty()) << "every chosen file is found again";
  });
  h.thenClose();
  h.run();
  h.deliver();
}

TEST(Browse, TheSingleFileDialogSharedWithTheImportLeavesTheDestinationOnCancel) {
  DialogHarness h;
  answerFileDialog(Answer{DID_CANCEL, "/d/x", false, {}});
  h.then([&] {
    // The responder fills in "/d/x" even though it cancels; that name must not reach the
    // destination.
    char destination[260] = "untouched";
    EXPECT_EQ(chooseFile(h.state(), "*", destination, sizeof destination), 0);
    EXPECT_STREQ(destination, "untouched");
    // Replaces the cancelling answer for the second call.
    answerFileDialog(Answer{DID_OK, "/d/chosen.txt", false, {}});
    // Eight bytes hold seven characters and the NUL, so "/d/chosen.txt" is cut to "/d/chos".
    char small[8] = "";
    EXPECT_EQ(chooseFile(h.state(), "*", small, sizeof small), 1);
    EXPECT_STREQ(small, "/d/chos");  // bounded, always terminated
  });
  h.thenClose();
  h.run();
  h.deliver();
}

TEST(BrowseDeathTest, AFileDialogThatCannotBeShownIsAFatalStop) {
  // This style runs the test program afresh for the child instead of going on from a bare fork,
  // which is unreliable once a process has threads, such as the one that answers as the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The harness is built inside the statement, so it lives only in the child that is expected to
  // exit. Both the code 255 and the text on stderr must match. run() is not expected to return, so
  // no deliver() follows.
  EXPECT_EXIT(
      {
        DialogHarness h;
        pm::setFileDialogResponder([](FILEDLG&) -> HWND { return 0; });
        h.then([&] { pressBrowseFrom(h, EF_FILE); });
        h.thenClose();
        h.run();
      },
      ::testing::ExitedWithCode(255), "ABNORMAL TERMINATION");
}

}  // namespace
