// The dialog's start: one empty request shown, the area list in the parent's order, the
// "Arc ~Diz" switch from the settings, the text limits, the switch-list entry and the place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/hatchdlg.h"
#include "tests/dialog/dialog_harness_fixture.h"

namespace {

using velmo_test::DialogHarness;
using velmo_test::ParentConfig;
using Sequence = std::vector<std::pair<int, int>>;

TEST(DialogStart, ShowsOneEmptyCopyRequestWithTheFocusOnTheArea) {
  ParentConfig config;
  config.areas = {"B", "A", "C"};
  DialogHarness h(config);
  h.then([&] {
    EXPECT_EQ(h.text(EF_POSITION), "01 of 01");
    for (const ULONG id : {ULONG{CB_AREA}, ULONG{EF_FILE}, ULONG{EF_REPL}, ULONG{EF_DESC}}) {
      EXPECT_EQ(h.text(id), "") << "control " << id;
    }
    EXPECT_EQ(h.longText(), "");
    EXPECT_TRUE(h.checked(RB_COPY));
    EXPECT_FALSE(h.checked(RB_MOVE));
    EXPECT_FALSE(h.checked(RB_NORMAL));
    EXPECT_FALSE(h.checked(CK_NOLOC));
    EXPECT_EQ(h.areaItems(), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(h.focus(), h.item(CB_AREA));
    EXPECT_EQ(h.state().count, 1);
    EXPECT_EQ(h.state().index, 1);
    EXPECT_EQ(h.display().title(), "Velmo");
    EXPECT_TRUE(pm::journal().messageBoxes.empty());
  });
  h.thenClose();
  h.run();
  // The switch-list entry goes with the dialog.
  EXPECT_EQ(h.display().title(), "");
  h.deliver();
  // Settings, B, A, C, the empty tag ending the list; dialog done; end.
  EXPECT_EQ(h.parent().commandSequence(),
            (Sequence{{1, 1}, {1, 2}, {1, 3}, {1, 3}, {1, 3}, {1, 7}, {2, 2}}));
}

TEST(DialogStart, AParentWithoutAreasLeavesTheListEmptyAndIsNotAskedAgain) {
  DialogHarness h;
  h.then([&] {
    EXPECT_TRUE(h.areaItems().empty());
    // The operator can still type a tag.
    h.setText(CB_AREA, "TYPED");
    EXPECT_EQ(h.text(CB_AREA), "TYPED");
  });
  h.thenClose();
  h.run();
  h.deliver();
  EXPECT_EQ(h.parent().commandSequence(), (Sequence{{1, 1}, {1, 2}, {1, 7}, {2, 2}}));
}

TEST(DialogStart, ArcDizFollowsDizAvailable) {
  struct Case {
    std::uint32_t dizAvailable;
    bool enabled;
  };
  // 256 has a zero low byte: the whole 32-bit value counts.
  for (const Case c : {Case{0, false}, Case{1, true}, Case{256, true}}) {
    ParentConfig config;
    config.withDizAvailable(c.dizAvailable);
    DialogHarness h(config);
    h.then([&] {
      EXPECT_EQ(h.enabled(PB_ARCDIZ), c.enabled) << "dizAvailable " << c.dizAvailable;
      EXPECT_TRUE(h.enabled(PB_FILESBBS));
      EXPECT_TRUE(h.enabled(PB_FILE));
    });
    h.thenClose();
    h.run();
    h.deliver();
  }
}

TEST(DialogStart, TypingStopsAtEachFieldsLimit) {
  struct Case {
    ULONG id;
    std::size_t limit;
  };
  const Case cases[] = {{CB_AREA, 79}, {EF_FILE, 259}, {EF_REPL, 255}, {EF_DESC, 1023}};
  DialogHarness h;
  for (const Case& c : cases) {
    h.then([&h, c] { WinSetFocus(HWND_DESKTOP, h.item(c.id)); });
    h.display().type(std::string(c.limit + 5, 'x'));
    h.then([&h, c] { EXPECT_EQ(h.text(c.id), std::string(c.limit, 'x')) << "control " << c.id; });
  }
  h.thenClose();
  h.run();
  h.deliver();
}

// File and Repl hold names as UTF-8: a character whose bytes would cross the limit is
// refused whole with the alarm, one that fits still goes in; Desc stays code-page text, where
// the same character is one byte.
TEST(DialogStart, ACharacterCrossingANameFieldsLimitIsRefusedWhole) {
  struct Case {
    ULONG id;
    std::size_t limit;
    std::string wholeTail;  // what the field ends with after "é", then "文", then "x" are typed
  };
  const Case cases[] = {
      {EF_FILE, 259, "x"},  // 258 + é (2) crosses; 文 (3) crosses; x fits
      {EF_REPL, 255, "x"},
      {EF_DESC, 1023, "\x82"},  // é is one byte in code page 437: it fits
  };
  DialogHarness h;
  int bells = 0;  // the count before each case's typing
  for (const Case& c : cases) {
    h.then([&h, c] {
      WinSetFocus(HWND_DESKTOP, h.item(c.id));
      h.setText(c.id, std::string(c.limit - 1, 'a'));
      WinSendDlgItemMsg(h.hwnd(), c.id, EM_SETSEL, MPFROM2SHORT(c.limit - 1, c.limit - 1), MPVOID);
    });
    h.then([&h, &bells] { bells = h.display().bells(); });
    h.display().type("\xC3\xA9\xE6\x96\x87x");
    h.then([&h, c, &bells] {
      EXPECT_EQ(h.text(c.id), std::string(c.limit - 1, 'a') + c.wholeTail) << "control " << c.id;
      EXPECT_GE(h.display().bells() - bells, 1) << "control " << c.id;
    });
  }
  h.thenClose();
  h.run();
  h.deliver();
}

TEST(DialogStart, TheDialogIsCentredOnTheDesktop) {
  DialogHarness h(ParentConfig(), 120, 40);
  h.then([&] {
    SWP desktop;
    SWP dialog;
    ASSERT_NE(WinQueryWindowPos(HWND_DESKTOP, &desktop), FALSE);
    ASSERT_NE(WinQueryWindowPos(h.hwnd(), &dialog), FALSE);
    EXPECT_EQ(dialog.x, (desktop.cx - dialog.cx) / 2);
    EXPECT_EQ(dialog.y, (desktop.cy - dialog.cy) / 2);
  });
  h.thenClose();
  h.run();
  h.deliver();
}

}  // namespace

namespace {

TEST(DialogStart, AListBeyondTheSixteenBitIndexKeepsTheParentsOrder) {
  ParentConfig config;
  constexpr std::size_t AREAS = 70000;
  for (std::size_t i = 0; i < AREAS; ++i) {
    config.areas.push_back("A" + std::to_string(i));
  }
  DialogHarness h(config);
  h.then([&] {
    const ULONG count =
        LONGFROMMR(WinSendDlgItemMsg(h.hwnd(), CB_AREA, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
    EXPECT_EQ(count, AREAS);
    // Items are addressed with a 16-bit index: the first 32768 can be read back, and none of
    // the later tags may have landed among them.
    for (ULONG i = 0; i <= 32767; i += 4096) {
      char buffer[AREA_TAG_SIZE] = "";
      WinSendDlgItemMsg(h.hwnd(), CB_AREA, LM_QUERYITEMTEXT,
                        MPFROM2SHORT(static_cast<SHORT>(i), sizeof buffer), MPFROMP(buffer));
      EXPECT_EQ(std::string(buffer), "A" + std::to_string(i));
    }
  });
  h.thenClose();
  h.run();
  h.deliver();
}

}  // namespace
