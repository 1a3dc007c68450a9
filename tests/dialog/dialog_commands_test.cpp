// The dialog's commands through the window procedure: Next, Prev, Copy, OK, Cancel and Close
// move through the chain, grow it, shrink it and end the dialog; focus changes are tracked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog/hatchdlg.h"
#include "tests/common/temp_tree_fixture.h"
#include "tests/dialog/dialog_harness_fixture.h"

namespace {

using velmo_test::DialogHarness;
using velmo_test::ParentConfig;
using velmo_test::TempTree;
using Sequence = std::vector<std::pair<int, int>>;

// Steps queued with then() run only inside run(), while the dialog is open, so each test sets up
// its script first and afterwards checks what is left. A step sends commands to the window
// procedure and compares the control texts, the request chain in state() and the message pairs
// that the parent received. The script needs an ending event, or the modal loop would keep
// waiting, and deliver() follows run() to hand over the remaining chain and end the channel.
// FIND_AREA is the pair the request checks send, so its presence shows whether a command ran them.
constexpr std::pair<int, int> FIND_AREA{1, 4};

// An area the parent knows and a file to hatch, so that a filled request passes its checks.
struct Valid {
  // Must stay declared before file: members are initialised in declaration order, and the
  // initialiser of file calls tree.addFile().
  TempTree tree;
  std::string file = tree.addFile("in/new.zip", "zip");
  ParentConfig config;
  Valid() {
    // The same tag that fill() types into CB_AREA; the two have to agree for a filled request to
    // pass.
    config.areas = {"AREA"};
    config.directories = {{"AREA", tree.addDirectory("area")}};
  }
};

// Changes only the controls. The node in the chain keeps its earlier values until a command such
// as Next or Prev captures them.
void fill(const DialogHarness& h, const std::string& file, const std::string& desc) {
  h.setText(CB_AREA, "AREA");
  h.setText(EF_FILE, file);
  h.setText(EF_DESC, desc);
}

// n requests with the descriptions R1..Rn, the last one shown (filled, not yet captured).
void build(const DialogHarness& h, const std::string& file, int n) {
  // With n = 3, Next is pressed after R1 and R2 but not after R3, so the dialog ends at "03 of
  // 03". Each Next also runs the checks and sends messages, which is why tests take their message
  // position after this call.
  for (int i = 1; i <= n; ++i) {
    fill(h, file, "R" + std::to_string(i));
    if (i < n) {
      h.command(PB_NEXT);
    }
  }
}

std::size_t count(const Sequence& sequence, std::pair<int, int> message) {
  std::size_t n = 0;
  for (const auto& m : sequence) {
    n += m == message ? 1u : 0u;
  }
  return n;
}

TEST(DialogCommands, NextOnTheLastRequestAppendsAnEmptyCopyRequest) {
  Valid v;
  DialogHarness h(v.config);
  h.then([&] {
    fill(h, v.file, "first");
    // Differs from the default, so RB_COPY being set after Next proves that the controls were
    // reset, and HATCH_MOVE in the head node proves that the old choice was captured first.
    h.setChecked(RB_MOVE, true);
    h.command(PB_NEXT);
    EXPECT_EQ(h.text(EF_POSITION), "02 of 02");
    EXPECT_EQ(h.text(CB_AREA), "");
    EXPECT_EQ(h.text(EF_FILE), "");
    EXPECT_EQ(h.text(EF_DESC), "");
    EXPECT_TRUE(h.checked(RB_COPY));
    EXPECT_FALSE(h.checked(RB_MOVE));
    EXPECT_EQ(h.focus(), h.item(CB_AREA));
    // A failed ASSERT here returns from this lambda only; the queued close still runs and ends the
    // dialog.
    ASSERT_EQ(h.state().count, 2);
    EXPECT_STREQ(h.state().head->request.shortDesc, "first");
    EXPECT_EQ(h.state().head->request.flags, HATCH_MOVE);
  });
  h.thenClose();
  h.run();
  h.deliver();
}

TEST(DialogCommands, PrevAndNextWalkTheChainShowingEachRequest) {
  Valid v;
  DialogHarness h(v.config);
  h.then([&] {
    build(h, v.file, 3);
    // R3 is still only in the controls at this point, so this Prev captures it before moving to
    // R2.
    h.command(PB_PREV);
    EXPECT_EQ(h.text(EF_POSITION), "02 of 03");
    EXPECT_EQ(h.text(EF_DESC), "R2");
    h.command(PB_PREV);
    EXPECT_EQ(h.text(EF_POSITION), "01 of 03");
    EXPECT_EQ(h.text(EF_DESC), "R1");
    // Request 1 has a successor, so Next moves to it instead of appending, and the count stays 3.
    h.command(PB_NEXT);
    EXPECT_EQ(h.text(EF_POSITION), "02 of 03");
    EXPECT_EQ(h.text(EF_DESC), "R2");
    EXPECT_EQ(h.state().count, 3);
    EXPECT_EQ(h.state().index, 2);
  });
  h.thenClose();
  h.run();
  h.deliver();
}

TEST(DialogCommands, PrevOnTheFirstRequestChecksThenRingsTheWarningOnly) {
  Valid v;
  DialogHarness h(v.config);
  h.then([&] {
    fill(h, v.file, "only");
    // Position and journal are reset after the fill, so that what is compared below comes from
    // Prev alone.
    const std::size_t before = h.parent().commandSequence().size();
    pm::journal().clear();
    h.command(PB_PREV);
    EXPECT_EQ(pm::journal().alarms, (std::vector<ULONG>{WA_WARNING}));
    EXPECT_TRUE(pm::journal().messageBoxes.empty());
    EXPECT_EQ(h.commandsSince(before), (Sequence{FIND_AREA}));  // the checks ran
    EXPECT_EQ(h.text(EF_POSITION), "01 of 01");
    EXPECT_EQ(h.state().count, 1);
    // The controls were captured although there was no earlier request to move to.
    EXPECT_STREQ(h.state().current->request.shortDesc, "only");
  });
  h.thenClose();
  h.run();
  h.deliver();
}

TEST(DialogCommands, CopyAppendsTheJustCapturedRequestAtTheEnd) {
  Valid v;
  DialogHarness h(v.config);
  h.then([&] {
    build(h, v.file, 3);
    h.command(PB_PREV);  // 02 of 03
    h.setText(EF_DESC, "changed");
    h.setText(EF_REPL, "");
    h.setChecked(RB_NORMAL, true);
    h.setChecked(CK_NOLOC, true);
    // Copy first stores the edited controls in node 2, then appends a duplicate behind R3 and
    // shows it. The position therefore jumps from 02 of 03 to 04 of 04, not to 03 of 04.
    h.command(PB_COPY);
    EXPECT_EQ(h.text(EF_POSITION), "04 of 04");
    EXPECT_EQ(h.text(EF_DESC), "changed");
    EXPECT_EQ(h.text(CB_AREA), "AREA");
    EXPECT_EQ(h.text(EF_FILE), v.file);
    EXPECT_TRUE(h.checked(RB_NORMAL));
    EXPECT_FALSE(h.checked(RB_COPY));
    EXPECT_TRUE(h.checked(CK_NOLOC));
    const RequestNode* second = h.state().head->next;
    ASSERT_EQ(h.state().current, h.state().tail);
    EXPECT_EQ(second->request.flags, HATCH_NORMAL | HATCH_NOLOC);
    // Compares the whole structure, including bytes behind the end of each text, so a copy that
    // only matches as strings would fail.
    EXPECT_EQ(std::memcmp(&second->request, &h.state().tail->request, sizeof(HatchRequest)), 0);
  });
  h.thenClose();
  h.run();
  h.deliver();
}

// Cancel is pressed on request number "at" of three; shown and position are what the dialog
// displays afterwards, and left holds the descriptions still in the chain, head to tail.
struct CancelCase {
  int at;
  const char* shown;
  const char* position;
  std::vector<std::string> left;
};

class DialogCancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(DialogCancel, DropsTheShownRequestWithoutAnyCheck) {
  const CancelCase& c = GetParam();
  Valid v;
  DialogHarness h(v.config);
  h.then([&] {
    build(h, v.file, 3);
    // Starting from request 3, at = 1 takes two Prev, at = 2 takes one and at = 3 none; in that
    // last case R3 is dropped without having been captured.
    for (int i = 3; i > c.at; --i) {
      h.command(PB_PREV);
    }
    // The shown request would fail every check: Cancel does not look at it.
    h.setText(CB_AREA, "");
    h.setText(EF_FILE, "");
    // Taken after the Prev presses, since those run the checks and would otherwise show up as
    // messages of Cancel.
    const std::size_t before = h.parent().commandSequence().size();
    pm::journal().clear();
    h.command(DID_CANCEL);
    EXPECT_TRUE(h.commandsSince(before).empty());
    EXPECT_TRUE(pm::journal().messageBoxes.empty());
    EXPECT_TRUE(pm::journal().alarms.empty());
    EXPECT_EQ(h.text(EF_POSITION), c.position);
    EXPECT_EQ(h.text(EF_DESC), c.shown);
    EXPECT_EQ(h.focus(), h.item(CB_AREA));
    std::vector<std::string> left;
    for (const RequestNode* n = h.state().head; n != nullptr; n = n->next) {
      left.emplace_back(n->request.shortDesc);
    }
    EXPECT_EQ(left, c.left);
  });
  h.thenClose();
  h.run();
  h.deliver();
}

// The successor takes the place of the dropped request, so dropping 2 of 3 shows R3 as 02 of 02.
// Only the last request has no successor; dropping it falls back to the predecessor, R2.
INSTANTIATE_TEST_SUITE_P(ThreeCases, DialogCancel,
                         ::testing::Values(CancelCase{2, "R3", "02 of 02", {"R1", "R3"}},
                                           CancelCase{3, "R2", "02 of 02", {"R1", "R2"}},
                                           CancelCase{1, "R2", "01 of 02", {"R2", "R3"}}));

TEST(DialogCommands, CancelOnTheOnlyRequestClosesAndNothingIsSent) {
  Valid v;
  DialogHarness h(v.config);
  h.then([&] {
    fill(h, v.file, "dropped");
    h.command(DID_CANCEL);
  });
  // Cancel on the sole request already dismisses the dialog, so an idle event is enough to let the
  // loop notice; thenClose() would send a second ending.
  h.wake();
  EXPECT_EQ(h.run(), 1u);
  EXPECT_EQ(h.state().count, 0);
  EXPECT_EQ(h.state().head, nullptr);
  h.deliver();
  // The exact sequence matters: it has no {1, 4}, because Cancel skips the checks.
  EXPECT_EQ(h.parent().commandSequence(), (Sequence{{1, 1}, {1, 2}, {1, 3}, {1, 7}, {2, 2}}));
}

TEST(DialogCommands, CloseDiscardsEveryRequestAndSendsNone) {
  Valid v;
  DialogHarness h(v.config);
  h.then([&] { build(h, v.file, 3); });
  h.thenClose();
  EXPECT_EQ(h.run(), 1u);
  EXPECT_EQ(h.state().count, 0);
  EXPECT_EQ(h.state().current, nullptr);
  h.deliver();
  EXPECT_TRUE(h.parent().hatches().empty());
  const Sequence sequence = h.parent().commandSequence();
  ASSERT_GE(sequence.size(), 2u);
  // The last two pairs are the ones seen after a cancelled sole request as well: {1, 7}, then {2,
  // 2}, with no request between them.
  EXPECT_EQ(sequence[sequence.size() - 2], (std::pair<int, int>{1, 7}));
  EXPECT_EQ(sequence.back(), (std::pair<int, int>{2, 2}));
}

TEST(DialogCommands, ATerminalThatGoesAwayClosesTheDialogLikeClose) {
  Valid v;
  DialogHarness h(v.config);
  h.then([&] { build(h, v.file, 2); });
  // Takes the place of thenClose(): the loss of the display is what ends this run.
  h.display().hangup();
  h.run();
  EXPECT_EQ(h.state().count, 0);
  h.deliver();
  EXPECT_TRUE(h.parent().hatches().empty());
  const Sequence sequence = h.parent().commandSequence();
  ASSERT_GE(sequence.size(), 2u);
  EXPECT_EQ(sequence[sequence.size() - 2], (std::pair<int, int>{1, 7}));
}

TEST(DialogCommands, OkClosesAfterTheCheckAndTheChainIsDeliveredInOrder) {
  Valid v;
  DialogHarness h(v.config);
  h.then([&] {
    build(h, v.file, 3);
    h.command(DID_OK);
  });
  h.wake();
  EXPECT_EQ(h.run(), 1u);
  ASSERT_EQ(h.state().count, 3);
  // The requests are copied before deliver(), so the comparison below does not depend on what
  // delivery does to the chain.
  std::vector<HatchRequest> chain;
  for (const RequestNode* n = h.state().head; n != nullptr; n = n->next) {
    chain.push_back(n->request);
  }
  h.deliver();
  const std::vector<HatchRequest> hatches = h.parent().hatches();
  ASSERT_EQ(hatches.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::memcmp(&hatches[i], &chain[i], sizeof(HatchRequest)), 0) << "request " << i;
    EXPECT_EQ(std::string(hatches[i].shortDesc), "R" + std::to_string(i + 1));
  }
  const Sequence sequence = h.parent().commandSequence();
  EXPECT_EQ(count(sequence, FIND_AREA), 3u);  // two Next, one OK
  EXPECT_EQ(sequence.back(), (std::pair<int, int>{2, 2}));
}

TEST(DialogCommands, PastNinetyNineThePositionHasThreeDigits) {
  Valid v;
  DialogHarness h(v.config);
  h.then([&] {
    fill(h, v.file, "many");
    // One filled request plus 99 copies makes 100. Stepping back then gives "99 of 100": each
    // number is padded to at least two digits on its own, not to the width of the other.
    for (int i = 0; i < 99; ++i) {
      h.command(PB_COPY);
    }
    EXPECT_EQ(h.text(EF_POSITION), "100 of 100");
    EXPECT_EQ(h.state().count, 100);
    h.command(PB_PREV);
    EXPECT_EQ(h.text(EF_POSITION), "99 of 100");
  });
  h.thenClose();
  h.run();
  h.deliver();
}

TEST(DialogCommands, UnknownCommandsAreIgnored) {
  Valid v;
  DialogHarness h(v.config);
  h.then([&] {
    fill(h, v.file, "kept");
    const std::size_t before = h.parent().commandSequence().size();
    pm::journal().clear();
    // EF_FILE is the identifier of a control, not of a command; 0 and 0xFFFF are the ends of the
    // USHORT range.
    for (const USHORT id : {USHORT{0}, USHORT{3}, USHORT{EF_FILE}, USHORT{118}, USHORT{0xFFFF}}) {
      h.command(id);
    }
    EXPECT_TRUE(h.commandsSince(before).empty());
    EXPECT_TRUE(pm::journal().alarms.empty());
    EXPECT_EQ(h.text(EF_POSITION), "01 of 01");
  });
  h.thenClose();
  h.run();
  h.deliver();
}

// Runs without Valid, because moving the focus needs no request that passes the checks.
TEST(DialogCommands, LastFocusIsTheWindowThatLostTheFocus) {
  DialogHarness h;
  h.then([&] {
    WinSetFocus(HWND_DESKTOP, h.item(EF_REPL));
    WinSetFocus(HWND_DESKTOP, h.item(EF_DESC));
    // EF_REPL gave up the focus to EF_DESC, so it is the one remembered, not the window that has
    // the focus now.
    EXPECT_EQ(h.state().lastFocus, h.item(EF_REPL));
    // The message to the window losing the focus (fSetFocus FALSE) changes nothing.
    WinSendMsg(h.hwnd(), WM_FOCUSCHANGE, MPFROMHWND(h.item(EF_FILE)), MPFROM2SHORT(FALSE, 0));
    EXPECT_EQ(h.state().lastFocus, h.item(EF_REPL));
    // With TRUE the first parameter names the window losing the focus, so the same handle that was
    // ignored above is now stored.
    WinSendMsg(h.hwnd(), WM_FOCUSCHANGE, MPFROMHWND(h.item(EF_FILE)), MPFROM2SHORT(TRUE, 0));
    EXPECT_EQ(h.state().lastFocus, h.item(EF_FILE));
  });
  h.thenClose();
  h.run();
  h.deliver();
}

}  // namespace
