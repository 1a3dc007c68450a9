// Dialog 100 under the operator's keys: the tab order its template gives, the mnemonics of
// its buttons, Esc as Cancel and Alt+F4 as Close, and what the focus tracking makes of a
// button pressed by its mnemonic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/hatchdlg.h"
#include "tests/common/temp_tree_fixture.h"
#include "tests/dialog/dialog_harness_fixture.h"

namespace {

using velmo_test::DialogHarness;
using velmo_test::ParentConfig;
using velmo_test::TempTree;

struct Valid {
  TempTree tree;
  std::string file = tree.addFile("in/new.zip", "zip");
  ParentConfig config;
  Valid() { config.directories = {{"AREA", tree.addDirectory("area")}}; }
};

void fill(const DialogHarness& h, const std::string& file, const std::string& desc) {
  h.setText(CB_AREA, "AREA");
  h.setText(EF_FILE, file);
  h.setText(EF_DESC, desc);
}

TEST(DialogKeyboard, TabVisitsTheTabStopsInTemplateOrderAndWraps) {
  DialogHarness h;
  std::vector<ULONG> order;
  const auto note = [&] { order.push_back(WinQueryWindowUShort(h.focus(), QWS_ID)); };
  h.then(note);
  for (int i = 0; i < 7; ++i) {
    h.display().key(term::Key::Tab);
    h.then(note);
  }
  h.display().key(term::Key::BackTab);
  h.then(note);
  h.thenClose();
  h.run();
  h.deliver();
  EXPECT_EQ(order, (std::vector<ULONG>{CB_AREA, RB_COPY, EF_FILE, EF_REPL, EF_DESC, MLE_LONGDESC,
                                       DID_OK, CB_AREA, DID_OK}));
}

// Every control of the dialog that can hold the focus, with where Tab and BackTab take it:
// the next / previous tab stop counted from the control itself, the radio group passed over
// as a whole, and from the controls without a tab stop the nearest stop on either side.
TEST(DialogKeyboard, TabAndBackTabFromEveryControlReachTheNearestStopOnThatSide) {
  struct Case {
    ULONG start;
    ULONG afterTab;
    ULONG afterBackTab;
  };
  const Case cases[] = {
      {EF_POSITION, CB_AREA, DID_OK},      {CB_AREA, RB_COPY, DID_OK},
      {RB_COPY, EF_FILE, CB_AREA},         {RB_MOVE, EF_FILE, CB_AREA},
      {RB_NORMAL, EF_FILE, CB_AREA},       {EF_FILE, EF_REPL, RB_COPY},
      {PB_BROWSE, EF_REPL, EF_FILE},       {EF_REPL, EF_DESC, EF_FILE},
      {CK_NOLOC, EF_DESC, EF_REPL},        {EF_DESC, MLE_LONGDESC, EF_REPL},
      {MLE_LONGDESC, DID_OK, EF_DESC},     {PB_ARCDIZ, DID_OK, MLE_LONGDESC},
      {PB_FILESBBS, DID_OK, MLE_LONGDESC}, {PB_FILE, DID_OK, MLE_LONGDESC},
      {DID_OK, CB_AREA, MLE_LONGDESC},     {PB_PREV, CB_AREA, DID_OK},
      {PB_NEXT, CB_AREA, DID_OK},          {PB_COPY, CB_AREA, DID_OK},
      {DID_CANCEL, CB_AREA, DID_OK},
  };
  DialogHarness h;
  std::vector<ULONG> started;
  std::vector<ULONG> reached;
  const auto id = [&h] { return static_cast<ULONG>(WinQueryWindowUShort(h.focus(), QWS_ID)); };
  for (const Case& c : cases) {
    for (const term::Key key : {term::Key::Tab, term::Key::BackTab}) {
      h.then([&h, &started, &id, c] {
        WinSetFocus(HWND_DESKTOP, h.item(c.start));
        started.push_back(id());
      });
      h.display().key(key);
      h.then([&reached, &id] { reached.push_back(id()); });
    }
  }
  h.thenClose();
  h.run();
  h.deliver();
  ASSERT_EQ(reached.size(), 2 * std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].start);
    EXPECT_EQ(started[2 * k], cases[k].start) << "the start control takes the focus";
    EXPECT_EQ(reached[2 * k], cases[k].afterTab) << "Tab";
    EXPECT_EQ(reached[2 * k + 1], cases[k].afterBackTab) << "BackTab";
  }
}

// How an operator gets there: Alt+L leaves the focus on NoLoc, Prev on the first request
// leaves it on Prev; Shift+Tab then reaches Repl and OK (not File and the long description).
TEST(DialogKeyboard, ShiftTabFromNoLocAndPrevReachesReplAndOk) {
  Valid v;
  DialogHarness h(v.config);
  std::vector<ULONG> reached;
  const auto note = [&] { reached.push_back(WinQueryWindowUShort(h.focus(), QWS_ID)); };
  h.then([&] { fill(h, v.file, "one"); });
  h.display().alt('l');
  h.then(note);
  h.display().key(term::Key::Tab, term::MOD_SHIFT);
  h.then(note);
  h.display().alt('p');
  h.then(note);
  h.display().key(term::Key::Tab, term::MOD_SHIFT);
  h.then(note);
  h.thenClose();
  h.run();
  h.deliver();
  EXPECT_EQ(reached, (std::vector<ULONG>{CK_NOLOC, EF_REPL, PB_PREV, DID_OK}));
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
  for (const auto& message : h.parent().commandSequence()) {
    EXPECT_NE(message, (std::pair<int, int>{1, 6})) << "no extraction was asked for";
  }
}

TEST(DialogKeyboard, AnImportButtonPressedByItsMnemonicTargetsTheFieldTheOperatorWasIn) {
  Valid v;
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
  h.display().key(term::Key::F4, term::MOD_ALT);
  EXPECT_EQ(h.run(), 1u);
  h.deliver();
  EXPECT_TRUE(h.parent().hatches().empty());
}

}  // namespace
