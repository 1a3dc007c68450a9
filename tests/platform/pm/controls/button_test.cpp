// Buttons: exclusive automatic radio groups however a button is checked, cursor selection,
// presses of push buttons and check boxes by key, mouse and mnemonic, and their look.
#include <functional>
#include <string>
#include <vector>

#include "platform/pm/screen.h"
#include "tests/platform/pm/controls_session_fixture.h"

namespace velmo_test {
namespace {

// Drives buttons through a scripted session and compares what the owner was told, what is checked
// and what the screen shows. Messages given to send are answered at once, while keys, clicks and
// the steps passed to display.then wait in a queue that run plays in order. A test therefore
// prepares state first, queues input, calls run and only then checks the outcome. Anything that
// must be seen between two inputs is read in a queued step. The events list collects the messages
// to the owner.
class ButtonTest : public ControlSession {
 protected:
  // Asks the buttons of both groups in a fixed order, so the result is sorted by that order and
  // not by when a button was checked. Checking RB_LEFT and then RB_TWO still gives {RB_TWO,
  // RB_LEFT}.
  std::vector<ULONG> checkedRadios() const {
    std::vector<ULONG> on;
    for (ULONG id : {RB_ONE, RB_TWO, RB_THREE, RB_LEFT, RB_RIGHT}) {
      if (LONGFROMMR(send(id, BM_QUERYCHECK)) != 0) {
        on.push_back(id);
      }
    }
    return on;
  }
};

// One way to check a radio button. The act either sends messages directly or queues input on the
// display, which takes effect in the run that follows it.
struct RadioCase {
  const char* name;
  std::function<void(ButtonTest&, term::ScriptedDisplay&)> act;
  std::vector<ULONG> checked;
};

TEST_F(ButtonTest, ARadioGroupNeverHoldsTwoCheckedButtons) {
  const RadioCase cases[] = {
      {"set check, one after the other",
       [](ButtonTest& t, term::ScriptedDisplay&) {
         t.send(RB_TWO, BM_SETCHECK, MPFROMSHORT(1));
         t.send(RB_THREE, BM_SETCHECK, MPFROMSHORT(1));
       },
       {RB_THREE}},
      {"Space on the focused button",
       [](ButtonTest& t, term::ScriptedDisplay& d) {
         t.send(RB_THREE, BM_SETCHECK, MPFROMSHORT(1));
         t.focus(RB_ONE);
         d.type(" ");
       },
       {RB_ONE}},
      {"a click",
       [](ButtonTest& t, term::ScriptedDisplay& d) {
         t.send(RB_ONE, BM_SETCHECK, MPFROMSHORT(1));
         d.click(t.rowOf(RB_TWO), t.columnOf(RB_TWO) + 1);
       },
       {RB_TWO}},
      {"BM_CLICK",
       [](ButtonTest& t, term::ScriptedDisplay&) {
         t.send(RB_ONE, BM_SETCHECK, MPFROMSHORT(1));
         t.send(RB_THREE, BM_CLICK);
       },
       {RB_THREE}},
      {"the other group stays as it was",
       [](ButtonTest& t, term::ScriptedDisplay&) {
         t.send(RB_LEFT, BM_SETCHECK, MPFROMSHORT(1));
         t.send(RB_TWO, BM_SETCHECK, MPFROMSHORT(1));
       },
       {RB_TWO, RB_LEFT}},
      {"clearing leaves none checked",
       [](ButtonTest& t, term::ScriptedDisplay&) {
         t.send(RB_TWO, BM_SETCHECK, MPFROMSHORT(1));
         t.send(RB_TWO, BM_SETCHECK, MPFROMSHORT(0));
       },
       {}},
  };
  for (const RadioCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one dialog, so both groups are cleared first. Otherwise RB_LEFT, checked by
    // the case before, would still be on in the last case, which expects an empty list.
    for (ULONG id : {RB_ONE, RB_TWO, RB_THREE, RB_LEFT, RB_RIGHT}) {
      send(id, BM_SETCHECK, MPFROMSHORT(0));
    }
    c.act(*this, display);
    run();
    EXPECT_EQ(checkedRadios(), c.checked);
  }
}

TEST_F(ButtonTest, SetCheckAnswersThePreviousState) {
  // The answer is the state before the change: 0 for the untouched box, then 1 left by this
  // message.
  EXPECT_EQ(LONGFROMMR(send(CK_CHECK, BM_SETCHECK, MPFROMSHORT(1))), 0u);
  EXPECT_EQ(LONGFROMMR(send(CK_CHECK, BM_SETCHECK, MPFROMSHORT(0))), 1u);
  EXPECT_EQ(LONGFROMMR(send(CK_CHECK, BM_QUERYCHECK)), 0u);
}

TEST_F(ButtonTest, ArrowsCheckOnlyWithoutNoCursorSelect) {
  send(RB_ONE, BM_SETCHECK, MPFROMSHORT(1));
  send(RB_LEFT, BM_SETCHECK, MPFROMSHORT(1));
  HWND afterFirstArrow = 0;
  focus(RB_ONE);
  display.key(term::Key::Down);
  // The focus has to be noted here, between the two arrows, because the next step moves it to the
  // other group.
  display.then([&] { afterFirstArrow = WinQueryFocus(HWND_DESKTOP); });
  // Queued so that it happens after the first arrow. A direct call would move the focus before any
  // key is played, and both arrows would act on the second group.
  display.then([&] { focus(RB_LEFT); });
  display.key(term::Key::Down);
  run();
  EXPECT_EQ(afterFirstArrow, control(RB_TWO));
  // The group with cursor select follows the focus; the other keeps its check.
  EXPECT_EQ(checkedRadios(), (std::vector<ULONG>{RB_ONE, RB_RIGHT}));
  // One event only: neither the two BM_SETCHECK messages nor the focus move to RB_TWO may notify
  // the owner.
  EXPECT_EQ(events, (std::vector<ControlEvent>{{WM_CONTROL, RB_RIGHT, 1, 0}}));
}

// One way to press the button. The pointer value is the last field expected in the WM_COMMAND
// event: 1 after a mouse click, 0 after a key.
struct PressCase {
  const char* name;
  std::function<void(ButtonTest&, term::ScriptedDisplay&)> act;
  USHORT pointer;
};

TEST_F(ButtonTest, APushButtonSendsItsCommandToTheOwner) {
  const PressCase cases[] = {
      {"Space",
       [](ButtonTest& t, term::ScriptedDisplay& d) {
         t.focus(PB_GO);
         d.type(" ");
       },
       0},
      {"Enter",
       [](ButtonTest& t, term::ScriptedDisplay& d) {
         t.focus(PB_GO);
         d.key(term::Key::Enter);
       },
       0},
      {"mnemonic",
       [](ButtonTest& t, term::ScriptedDisplay& d) {
         // Starting in another control shows that the mnemonic finds the button from there and
         // brings the focus along.
         t.focus(EF_TEXT);
         d.alt(U'g');
       },
       0},
      {"click",
       [](ButtonTest& t, term::ScriptedDisplay& d) {
         d.click(t.rowOf(PB_GO), t.columnOf(PB_GO) + 2);
       },
       1},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass expects exactly one command, so those of earlier passes must go.
    events.clear();
    c.act(*this, display);
    run();
    EXPECT_EQ(events, (std::vector<ControlEvent>{{WM_COMMAND, PB_GO, 1, c.pointer}}));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), control(PB_GO));
  }
}

TEST_F(ButtonTest, ACheckBoxTogglesAndTellsItsOwner) {
  focus(CK_CHECK);
  display.type(" ");
  display.then([&] { EXPECT_EQ(LONGFROMMR(send(CK_CHECK, BM_QUERYCHECK)), 1u); });
  display.type(" ");
  display.alt(U'c');
  run();
  // Three toggles, by Space, Space and the mnemonic, take the box from 0 to 1, 0 and 1, with one
  // event for each.
  EXPECT_EQ(LONGFROMMR(send(CK_CHECK, BM_QUERYCHECK)), 1u);
  EXPECT_EQ(events.size(), 3u);
  for (const ControlEvent& e : events) {
    EXPECT_EQ(e, (ControlEvent{WM_CONTROL, CK_CHECK, 1, 0}));
  }
}

TEST_F(ButtonTest, ADefaultButtonLooksSoAndEnterInAFieldPressesIt) {
  const HWND button = WinCreateWindow(
      dialog(), WC_BUTTON, "Hi", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT,
      50, 2, 8, 1, dialog(), HWND_TOP, 77, nullptr, nullptr);
  ASSERT_NE(button, 0u);
  std::string look;
  focus(EF_TEXT);
  display.key(term::Key::Enter);
  display.then([&] {
    // The position given at creation is relative to the dialog, so the screen cells are asked for
    // before reading.
    const pm::detail::CellRect r = pm::detail::screenRect(button);
    look = cellsAt(r.row, r.column, r.columns);
  });
  run();
  // "< Hi >" takes six of the eight cells, which leaves a blank on either side. A button that is
  // not the default has square brackets instead.
  EXPECT_EQ(look, " < Hi > ");
  EXPECT_EQ(events, (std::vector<ControlEvent>{{WM_COMMAND, 77, 1, 0}}));
}

TEST_F(ButtonTest, ADisabledButtonDoesNothing) {
  WinEnableWindow(control(PB_GO), FALSE);
  // Sent straight to the button, past the routing of keys and clicks, so the button itself has to
  // ignore it.
  send(PB_GO, BM_CLICK);
  EXPECT_TRUE(events.empty());
}

TEST_F(ButtonTest, ButtonsLookLikeTheirKind) {
  send(RB_TWO, BM_SETCHECK, MPFROMSHORT(1));
  send(CK_CHECK, BM_SETCHECK, MPFROMSHORT(1));
  focus(PB_GO);
  std::string one, two, check, go;
  // Both roles start with a value that the checks below do not accept, so a letter missing from
  // the screen fails the test.
  term::Role mnemonic = term::Role::Desktop;
  term::Role goRole = term::Role::Desktop;
  int caretRow = -1;
  display.then([&] {
    one = cellsAt(rowOf(RB_ONE), columnOf(RB_ONE), 7);
    two = cellsAt(rowOf(RB_TWO), columnOf(RB_TWO), 7);
    check = cellsAt(rowOf(CK_CHECK), columnOf(CK_CHECK), 9);
    const int row = rowOf(PB_GO);
    const std::string line = screenRow(row);
    // On a mismatch the whole row is kept, so that the failure message shows what was drawn.
    go = line.find("[ Go ]") != std::string::npos ? "[ Go ]" : line;
    // The G carries the mnemonic and the o is plain label text, so the two letters tell the two
    // roles apart.
    for (int c = columnOf(PB_GO); c < columnOf(PB_GO) + 10; ++c) {
      if (display.grid().at(row, c).ch == U'G') {
        mnemonic = display.grid().at(row, c).role;
      }
      if (display.grid().at(row, c).ch == U'o') {
        goRole = display.grid().at(row, c).role;
      }
    }
    caretRow = display.caretRow();
  });
  run();
  EXPECT_EQ(one, "( ) One");
  // The mark is one cell wide though several bytes long in UTF-8, so seven cells still cover the
  // whole text.
  EXPECT_EQ(two, "(\u2022) Two");
  EXPECT_EQ(check, "[x] Check");
  EXPECT_EQ(go, "[ Go ]");
  EXPECT_EQ(mnemonic, term::Role::MnemonicFocus);  // on the focus bar, not on the grey
  EXPECT_EQ(goRole, term::Role::ButtonFocus);
  EXPECT_EQ(caretRow, rowOf(PB_GO));
}

// Without colour or a dim attribute (NO_COLOR, vt100) only the cells' characters tell an
// enabled button from a disabled one: a disabled one loses its brackets.
TEST_F(ButtonTest, ADisabledPushButtonDiffersFromAnEnabledOneInItsCharacters) {
  std::string enabled;
  std::string disabled;
  display.then([&] {
    // The enabled look is taken before the button is disabled in the same step. The disabled look
    // needs a later step, once the screen has been drawn again.
    enabled = screenRow(rowOf(PB_GO));
    WinEnableWindow(control(PB_GO), FALSE);
  });
  display.resize(display.columns(), display.rows());  // one more look at the screen
  display.then([&] { disabled = screenRow(rowOf(PB_GO)); });
  run();
  EXPECT_NE(enabled.find("[ Go ]"), std::string::npos) << enabled;
  // Blanks take the place of the brackets, so the label does not move.
  EXPECT_NE(disabled.find("  Go  "), std::string::npos) << disabled;
  EXPECT_EQ(disabled.find("[ Go ]"), std::string::npos) << disabled;
}

}  // namespace
}  // namespace velmo_test
