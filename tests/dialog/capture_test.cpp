// Validation and capture of the shown request: every failing check with its message, title,
// style, alarm and focus, what is stored where it stops, the replaced files, the flags and
// the long description.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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
using velmo_test::TempTree;
using Sequence = std::vector<std::pair<int, int>>;

constexpr std::pair<int, int> FIND_AREA{1, 4};

struct Tree {
  TempTree tree;
  std::string area = tree.addDirectory("area");
  std::string file = tree.addFile("in/new.zip", "zip");
  std::string directory = tree.addDirectory("in/sub");
  ParentConfig config;
  Tree() {
    tree.addFile("area/OLD.ZIP", "old");
    tree.addFile("area/MY FILE.ZIP", "old");
    config.areas = {"AREA"};
    config.directories = {{"AREA", area}};
  }
};

// Which fields a failed capture has stored (the rest keep the sentinel put there before).
enum Stored { AREA_ONLY = 1, UP_TO_FILE, UP_TO_REPLACES, UP_TO_SHORT_DESC };

struct FailureCase {
  const char* name;
  const char* area;
  const char* file;  // "FILE", "DIR", "MISSING" or a literal text
  const char* replaces;
  const char* desc;
  std::string text;
  const char* caption;
  ULONG style;
  ULONG alarm;
  ULONG focus;  // 0: the focus stays where it was
  Stored stored;
  bool asksParent;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

std::string fileText(const Tree& t, const char* kind) {
  if (std::strcmp(kind, "FILE") == 0) {
    return t.file;
  }
  if (std::strcmp(kind, "DIR") == 0) {
    return t.directory;
  }
  if (std::strcmp(kind, "MISSING") == 0) {
    return t.tree.path("in/missing.zip");
  }
  return kind;
}

class CaptureFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CaptureFailure, StopsWithItsMessageAndKeepsTheRest) {
  const FailureCase& c = GetParam();
  Tree t;
  DialogHarness h(t.config);
  // A name just one character too long for the area's directory.
  const std::string longName(259 - t.area.size() + 1, 'L');
  const std::string replaces =
      std::strcmp(c.replaces, "TOO_LONG") == 0 ? longName : std::string(c.replaces);
  std::string expectedText = c.text;
  if (std::strcmp(c.replaces, "TOO_LONG") == 0) {
    expectedText += longName;
  }
  h.then([&] {
    HatchRequest& request = h.state().current->request;
    // Sentinels: what the capture has not reached keeps them.
    std::strcpy(request.area, "old area");
    std::strcpy(request.file, "old file");
    std::strcpy(request.replaces, "old replaces");
    std::strcpy(request.shortDesc, "old short");
    std::strcpy(request.longDesc, "old long");
    request.flags = HATCH_MOVE | HATCH_NOLOC;

    h.setText(CB_AREA, c.area);
    h.setText(EF_FILE, fileText(t, c.file));
    h.setText(EF_REPL, replaces);
    h.setText(EF_DESC, c.desc);
    h.setLongText("new long");
    h.setChecked(RB_NORMAL, true);
    WinSetFocus(HWND_DESKTOP, h.item(CK_NOLOC));
    pm::journal().clear();
    const std::size_t before = h.parent().commandSequence().size();

    EXPECT_EQ(captureRequest(h.state()), 0);

    EXPECT_EQ(h.commandsSince(before), c.asksParent ? Sequence{FIND_AREA} : Sequence{});
    EXPECT_EQ(pm::journal().alarms, (std::vector<ULONG>{c.alarm}));
    ASSERT_EQ(pm::journal().messageBoxes.size(), 1u);
    const pm::MessageBoxRecord& box = pm::journal().messageBoxes.front();
    EXPECT_EQ(box.text, expectedText);
    EXPECT_TRUE(box.hasCaption);
    EXPECT_EQ(box.caption, c.caption);
    EXPECT_EQ(box.style, c.style);
    EXPECT_EQ(box.parent, HWND_DESKTOP);
    EXPECT_EQ(box.owner, h.hwnd());
    EXPECT_EQ(box.id, 0u);
    EXPECT_EQ(h.focus(), h.item(c.focus != 0 ? c.focus : CK_NOLOC));

    EXPECT_STREQ(request.area, c.area);
    EXPECT_EQ(std::string(request.file), c.stored >= UP_TO_FILE ? fileText(t, c.file) : "old file");
    EXPECT_EQ(std::string(request.replaces),
              c.stored >= UP_TO_REPLACES ? replaces : "old replaces");
    EXPECT_STREQ(request.shortDesc, c.stored >= UP_TO_SHORT_DESC ? c.desc : "old short");
    EXPECT_STREQ(request.longDesc, "old long");
    EXPECT_EQ(request.flags, HATCH_MOVE | HATCH_NOLOC);
    // The controls keep what the operator typed.
    EXPECT_EQ(h.text(CB_AREA), c.area);
    EXPECT_EQ(h.text(EF_DESC), c.desc);
    EXPECT_EQ(h.text(EF_POSITION), "01 of 01");
  });
  h.thenClose();
  h.run();
  h.deliver();
}

INSTANTIATE_TEST_SUITE_P(
    EveryRow, CaptureFailure,
    ::testing::Values(FailureCase{"EmptyArea", "", "FILE", "", "d", "Area not found", "Hatch Error",
                                  71, WA_ERROR, CB_AREA, AREA_ONLY, false},
                      FailureCase{"UnknownArea", "NOPE", "FILE", "", "d", "Area not found",
                                  "Hatch Error", 71, WA_ERROR, CB_AREA, AREA_ONLY, true},
                      FailureCase{"EmptyFile", "AREA", "", "", "d", "File not found", "Hatch Error",
                                  71, WA_ERROR, EF_FILE, UP_TO_FILE, true},
                      FailureCase{"MissingFile", "AREA", "MISSING", "", "d", "File not found",
                                  "Hatch Error", 71, WA_ERROR, EF_FILE, UP_TO_FILE, true},
                      FailureCase{"FileIsADirectory", "AREA", "DIR", "", "d", "File not found",
                                  "Hatch Error", 71, WA_ERROR, EF_FILE, UP_TO_FILE, true},
                      FailureCase{"ReplaceNameTooLong", "AREA", "FILE", "TOO_LONG", "d",
                                  "Replace name too long:\n", "Hatch Error", 71, WA_ERROR, 0,
                                  UP_TO_REPLACES, true},
                      FailureCase{"ReplacedFileMissing", "AREA", "FILE", "GONE.ZIP", "d",
                                  "Replace file not found: Continue ?\nGONE.ZIP", "Hatch Warning",
                                  20, WA_WARNING, EF_REPL, UP_TO_REPLACES, true},
                      FailureCase{"ShortDescriptionEmpty", "AREA", "FILE", "OLD.ZIP", "",
                                  "Short Description Empty\nContinue ?", "Hatch Warning", 20,
                                  WA_WARNING, EF_DESC, UP_TO_SHORT_DESC, true}),
    [](const ::testing::TestParamInfo<FailureCase>& param) {
      return std::string(param.param.name);
    });

// Runs one capture of the shown request inside the dialog and hands its result to `check`.
void captureOnce(const ParentConfig& config, const std::function<void(DialogHarness&)>& setUp,
                 const std::function<void(DialogHarness&, int)>& check,
                 std::initializer_list<ULONG> answers = {}) {
  DialogHarness h(config);
  h.answer(answers);
  h.then([&] {
    setUp(h);
    pm::journal().clear();
    const int result = captureRequest(h.state());
    check(h, result);
  });
  h.thenClose();
  h.run();
  h.deliver();
}

void fillValid(DialogHarness& h, const Tree& t) {
  h.setText(CB_AREA, "AREA");
  h.setText(EF_FILE, t.file);
  h.setText(EF_DESC, "desc");
}

TEST(Capture, AReplacedNameFitsUpToTheRoomLeftByTheDirectory) {
  Tree t;
  // 259 - L characters fit behind a directory of L characters; the file exists there.
  const std::string fits(259 - t.area.size(), 'F');
  t.tree.addFile("area/" + fits, "old");
  captureOnce(
      t.config,
      [&](DialogHarness& h) {
        fillValid(h, t);
        h.setText(EF_REPL, fits);
      },
      [&](DialogHarness& h, int result) {
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(pm::journal().messageBoxes.empty());
        EXPECT_EQ(std::string(h.state().current->request.replaces), fits);
      });
  // One more character gives the error naming the whole name.
  const std::string over(260 - t.area.size(), 'F');
  captureOnce(
      t.config,
      [&](DialogHarness& h) {
        fillValid(h, t);
        h.setText(EF_REPL, "OLD.ZIP " + over);
      },
      [&](DialogHarness&, int result) {
        EXPECT_EQ(result, 0);
        ASSERT_EQ(pm::journal().messageBoxes.size(), 1u);
        EXPECT_EQ(pm::journal().messageBoxes[0].text, "Replace name too long:\n" + over);
      });
}

TEST(Capture, TwoMissingReplacedFilesAskTwiceInTheFieldsOrder) {
  Tree t;
  const auto setUp = [&](DialogHarness& h) {
    fillValid(h, t);
    h.setText(EF_REPL, "A.ZIP OLD.ZIP \"MY FILE.ZIP\" B.ZIP");
    WinSetFocus(HWND_DESKTOP, h.item(EF_DESC));
  };
  // Yes to the first, No to the second: stays, focus on Repl.
  captureOnce(t.config, setUp,
              [&](DialogHarness& h, int result) {
                EXPECT_EQ(result, 0);
                const auto& boxes = pm::journal().messageBoxes;
                ASSERT_EQ(boxes.size(), 2u);
                EXPECT_EQ(boxes[0].text, "Replace file not found: Continue ?\nA.ZIP");
                EXPECT_EQ(boxes[1].text, "Replace file not found: Continue ?\nB.ZIP");
                EXPECT_EQ(pm::journal().alarms, (std::vector<ULONG>{WA_WARNING, WA_WARNING}));
                EXPECT_EQ(h.focus(), h.item(EF_REPL));
                EXPECT_STREQ(h.state().current->request.shortDesc, "");  // not reached
              },
              {MBID_YES, MBID_NO});
  // Yes to both: the request passes; the quoted name with a blank was found without asking.
  captureOnce(t.config, setUp,
              [&](DialogHarness& h, int result) {
                EXPECT_EQ(result, 1);
                EXPECT_EQ(pm::journal().messageBoxes.size(), 2u);
                EXPECT_STREQ(h.state().current->request.replaces,
                             "A.ZIP OLD.ZIP \"MY FILE.ZIP\" B.ZIP");
                EXPECT_EQ(h.focus(), h.item(EF_DESC));
              },
              {MBID_YES, MBID_YES});
}

TEST(Capture, AnAllBlankReplFieldChecksNoNameButTheAreaIsLookedUp) {
  Tree t;
  captureOnce(
      t.config,
      [&](DialogHarness& h) {
        fillValid(h, t);
        h.setText(EF_REPL, "    ");
      },
      [&](DialogHarness& h, int result) {
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(pm::journal().messageBoxes.empty());
        EXPECT_STREQ(h.state().current->request.replaces, "    ");
        const Sequence all = h.parent().commandSequence();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back(), FIND_AREA);
      });
}

TEST(Capture, YesToTheEmptyShortDescriptionStoresItEmpty) {
  Tree t;
  captureOnce(
      t.config,
      [&](DialogHarness& h) {
        fillValid(h, t);
        h.setText(EF_DESC, "");
        std::strcpy(h.state().current->request.shortDesc, "old");
      },
      [&](DialogHarness& h, int result) {
        EXPECT_EQ(result, 1);
        ASSERT_EQ(pm::journal().messageBoxes.size(), 1u);
        EXPECT_EQ(pm::journal().messageBoxes[0].text, "Short Description Empty\nContinue ?");
        EXPECT_EQ(pm::journal().messageBoxes[0].style, 20u);
        EXPECT_STREQ(h.state().current->request.shortDesc, "");
      },
      {MBID_YES});
}

TEST(Capture, TheTypeComesFromTheFirstCheckedButtonAndNoLocIsBitSeven) {
  struct Case {
    ULONG button;  // 0: none checked
    bool noLoc;
    UCHAR flags;
    ULONG shownAs;
  };
  const Case cases[] = {
      {RB_NORMAL, false, 1, RB_NORMAL},   {RB_COPY, false, 2, RB_COPY},
      {RB_MOVE, false, 3, RB_MOVE},       {0, false, 0, RB_NORMAL},
      {RB_NORMAL, true, 0x81, RB_NORMAL}, {RB_MOVE, true, 0x83, RB_MOVE},
      {0, true, 0x80, RB_NORMAL},
  };
  Tree t;
  for (const Case& c : cases) {
    captureOnce(
        t.config,
        [&](DialogHarness& h) {
          fillValid(h, t);
          // Stray bits of an older value never survive a capture.
          h.state().current->request.flags = 0x7C;
          for (const ULONG id : {ULONG{RB_COPY}, ULONG{RB_MOVE}, ULONG{RB_NORMAL}}) {
            h.setChecked(id, false);
          }
          if (c.button != 0) {
            h.setChecked(c.button, true);
          }
          h.setChecked(CK_NOLOC, c.noLoc);
        },
        [&](DialogHarness& h, int result) {
          EXPECT_EQ(result, 1);
          EXPECT_EQ(h.state().current->request.flags, c.flags) << "button " << c.button;
          // Shown again, exactly the type's button is checked.
          showRequest(h.state());
          for (const ULONG id : {ULONG{RB_COPY}, ULONG{RB_MOVE}, ULONG{RB_NORMAL}}) {
            EXPECT_EQ(h.checked(id), id == c.shownAs) << "flags " << int{c.flags} << " " << id;
          }
          EXPECT_EQ(h.checked(CK_NOLOC), c.noLoc);
        });
  }
}

TEST(Capture, TheLongDescriptionIsStoredWholeUpToItsLimit) {
  Tree t;
  std::string text;
  while (text.size() < 2047) {
    text += text.size() % 60 == 59 ? '\n' : static_cast<char>('a' + text.size() % 26);
  }
  for (const std::string& longText : {std::string(), std::string("two\nlines"), text}) {
    captureOnce(
        t.config,
        [&](DialogHarness& h) {
          fillValid(h, t);
          std::memset(h.state().current->request.longDesc, 'z',
                      sizeof h.state().current->request.longDesc);
          h.setLongText(longText);
        },
        [&](DialogHarness& h, int result) {
          EXPECT_EQ(result, 1);
          EXPECT_EQ(std::string(h.state().current->request.longDesc), longText)
              << longText.size() << " characters";
        });
  }
}

TEST(Capture, EachFieldIsReadWithinItsWidth) {
  Tree t;
  captureOnce(
      t.config,
      [&](DialogHarness& h) {
        fillValid(h, t);
        // The fields hold what their controls hold; the widths bound it all the same.
        h.setText(EF_DESC, std::string(1023, 'd'));
      },
      [&](DialogHarness& h, int result) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(std::string(h.state().current->request.shortDesc), std::string(1023, 'd'));
        EXPECT_EQ(std::string(h.state().current->request.file), t.file);
        EXPECT_STREQ(h.state().current->request.area, "AREA");
      });
}

}  // namespace
