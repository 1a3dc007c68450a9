// Dialog 100 under the operator's keys: the tab order its template gives, the mnemonics of
// its buttons, Esc as Cancel and Alt+F4 as Close, and what the focus tracking makes of a
// button pressed by its mnemonic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/hatchdlg.h"
#include "tests/dialog/dialog_harness_fixture.h"
#include "tests/dialog/temp_tree_fixture.h"

namespace {

using velmo_test::DialogHarness;
using velmo_test::ParentConfig;
using velmo_test::TempTree;

// A request the dialog accepts: an existing file and an area with a directory. Members are built
// in declaration order, so tree has to stay ahead of file, whose initializer already uses it.
struct Valid {
  TempTree tree;
  std::string file = tree.addFile("in/new.zip", "zip");
  ParentConfig config;
  Valid() { config.directories = {{"AREA", tree.addDirectory("area")}}; }
};

// Sets the fields of the shown request directly, without typing, and does not touch Repl, the long
// description or the buttons.
void fill(const DialogHarness& h, const std::string& file, const std::string& desc) {
  h.setText(CB_AREA, "AREA");
  h.setText(EF_FILE, file);
  h.setText(EF_DESC, desc);
}

TEST(DialogKeyboard, TabVisitsTheTabStopsInTemplateOrderAndWraps) {
  DialogHarness h;
  std::vector<ULONG> order;
  // Runs between the keys during run(), so order is complete only after it.
  const auto note = [&] { order.push_back(WinQueryWindowUShort(h.focus(), QWS_ID)); };
  h.then(note);
  // There are seven stops, so the seventh Tab wraps from OK to the area box, and the BackTab after
  // it wraps back to OK. RB_COPY stands for its whole radio group.
  for (int i = 0; i < 7; ++i) {
    h.display().key(term::Key::Tab);
    h.then(note);
  }
  h.display().key(term::Key::BackTab);
  h.then(note);
  h.thenClose();
  h.run();
  h.deliver();
  EXPECT_EQ(order, (std::vector<ULONG>{CB_AREA, RB_COPY, EF_FILE, EF_REPL, EF_DESC,
                                       MLE_LONGDESC, DID_OK, CB_AREA, DID_OK}));
}

TEST(DialogKeyboard, MnemonicsPressTheirButtons) {
  Valid v;
  DialogHarness h(v.config);
  h.then([&] { fill(h, v.file, "one"); });
  h.display().alt('n');  // ~Next
  h.then([&] {
    EXPECT_EQ(h.text(EF_POSITION), "02 of 02");
    fill(h, v.file, "two");
  });
  h.display().alt('c');  // ~Copy
  h.then([&] {
    EXPECT_EQ(h.text(EF_POSITION), "03 of 03");
    EXPECT_EQ(h.text(EF_DESC), "two");
  });
  h.display().alt('p');  // ~Prev
  h.then([&] { EXPECT_EQ(h.text(EF_POSITION), "02 of 03"); });
  h.display().alt('l');  // No~Loc toggles the check box
  h.then([&] { EXPECT_TRUE(h.checked(CK_NOLOC)); });
  // The copy was made before NoLoc was checked. Dropping request 2 of 3 moves that copy up to 2 of
  // 2, and since both read "two", the clear check box shows which one is left.
  h.display().key(term::Key::Escape);  // Cancel drops the shown request
  h.then([&] {
    EXPECT_EQ(h.text(EF_POSITION), "02 of 02");
    EXPECT_EQ(h.text(EF_DESC), "two");
    EXPECT_FALSE(h.checked(CK_NOLOC));
  });
  h.display().alt('o');  // ~OK
  EXPECT_EQ(h.run(), 1u);
  h.deliver();
  const std::vector<HatchRequest> hatches = h.parent().hatches();
  ASSERT_EQ(hatches.size(), 2u);
  EXPECT_STREQ(hatches[0].shortDesc, "one");
  EXPECT_STREQ(hatches[1].shortDesc, "two");
}

TEST(DialogKeyboard, PrevOnTheFirstRequestRingsTheTerminalBellOnce) {
  Valid v;
  DialogHarness h(v.config);
  int before = 0;
  h.then([&] {
    fill(h, v.file, "one");
    // Taken inside the run so that only bells after this point count.
    before = h.display().bells();
  });
  h.display().alt('p');
  h.then([&] {
    EXPECT_EQ(h.display().bells(), before + 1);
    EXPECT_EQ(h.text(EF_POSITION), "01 of 01");
  });
  h.thenClose();
  h.run();
  h.deliver();
}

TEST(DialogKeyboard, ADisabledArcDizIgnoresItsMnemonic) {
  Valid v;
  v.config.withDizAvailable(0);
  DialogHarness h(v.config);
  h.then([&] { fill(h, v.file, "kept"); });
  h.display().alt('d');
  h.then([&] {
    EXPECT_TRUE(pm::journal().messageBoxes.empty());
    EXPECT_EQ(h.text(EF_DESC), "kept");
  });
  h.thenClose();
  h.run();
  h.deliver();
  // An unchanged Desc alone would not show that the parent was left unasked, so every recorded
  // message is checked.
  for (const auto& message : h.parent().commandSequence()) {
    EXPECT_NE(message, (std::pair<int, int>{1, 6})) << "no extraction was asked for";
  }
}

TEST(DialogKeyboard, AnImportButtonPressedByItsMnemonicTargetsTheFieldTheOperatorWasIn) {
  Valid v;
  // The list lies beside in/new.zip and spells the name in capitals, so the match has to ignore
  // case.
  v.tree.addFile("in/Files.Bbs", "NEW.ZIP From the list\n");
  DialogHarness h(v.config);
  h.then([&] {
    fill(h, v.file, "");
    WinSetFocus(HWND_DESKTOP, h.item(MLE_LONGDESC));
  });
  h.display().alt('b');  // Files~Bbs, with the focus in the long description
  h.then([&] {
    EXPECT_EQ(h.longText(), "From the list");
    EXPECT_EQ(h.text(EF_DESC), "");
    EXPECT_EQ(h.focus(), h.item(MLE_LONGDESC));
  });
  h.thenClose();
  h.run();
  h.deliver();
}

TEST(DialogKeyboard, AltF4ClosesAndSendsNothing) {
  Valid v;
  DialogHarness h(v.config);
  h.then([&] { fill(h, v.file, "one"); });
  h.display().alt('n');
  // run() gives 1 here as it does after OK, so the parent's empty hatch list is what tells the two
  // apart. No thenClose() is queued, as Alt+F4 ends the dialog itself.
  h.display().key(term::Key::F4, term::MOD_ALT);
  EXPECT_EQ(h.run(), 1u);
  h.deliver();
  EXPECT_TRUE(h.parent().hatches().empty());
}

}  // namespace
