// The scripted display: the script's items in order, steps between events, the size change
// of a resize, the end of the script, and the screen kept as a terminal keeps it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/term/scripted_display.h"

namespace {

using term::Event;
using term::Key;
using term::ScriptedDisplay;

TEST(ScriptedDisplay, DeliversTheScriptInOrder) {
  ScriptedDisplay d(40, 10);
  std::vector<std::string> log;
  d.type("a\xD0\xA9\n\t");
  d.alt(U'o');
  d.key(Key::F4, term::MOD_ALT);
  d.paste("one\r\ntwo\rthree\n");
  d.then([&] { log.push_back("step"); });
  d.click(3, 7, 3);
  d.wheel(1, 2, false);
  EXPECT_EQ(d.pending(), 11U);

  Event e;
  auto take = [&] {
    EXPECT_TRUE(d.nextEvent(e));
    return e;
  };
  EXPECT_EQ(take().ch, U'a');
  EXPECT_EQ(e.key, Key::Char);
  EXPECT_EQ(take().ch, U'\u0429');
  EXPECT_EQ(take().key, Key::Enter);
  EXPECT_EQ(take().key, Key::Tab);
  take();
  EXPECT_EQ(e.key, Key::Char);
  EXPECT_EQ(e.ch, U'o');
  EXPECT_EQ(e.mods, term::MOD_ALT);
  take();
  EXPECT_EQ(e.key, Key::F4);
  EXPECT_EQ(e.mods, term::MOD_ALT);
  take();
  EXPECT_EQ(e.type, Event::Type::Paste);
  EXPECT_EQ(e.paste, U"one\ntwo\nthree\n");
  EXPECT_TRUE(log.empty());  // the step waits until the event after the paste is asked for
  take();
  EXPECT_EQ(log, std::vector<std::string>{"step"});
  EXPECT_EQ(e.type, Event::Type::Mouse);
  EXPECT_EQ(e.action, term::MouseAction::Press);
  EXPECT_EQ(e.row, 3);
  EXPECT_EQ(e.column, 7);
  EXPECT_EQ(e.button, 3);
  EXPECT_EQ(take().action, term::MouseAction::Release);
  EXPECT_EQ(take().action, term::MouseAction::WheelDown);
  EXPECT_EQ(d.pending(), 0U);
}

TEST(ScriptedDisplay, AStepMayQueueMoreAndResizeChangesTheSizeWhenTaken) {
  ScriptedDisplay d(80, 24);
  d.then([&] {
    d.resize(100, 30);
    d.key(Key::Escape);
  });
  EXPECT_EQ(d.columns(), 80);
  Event e;
  ASSERT_TRUE(d.nextEvent(e));
  EXPECT_EQ(e.type, Event::Type::Resize);
  EXPECT_EQ(d.columns(), 100);
  EXPECT_EQ(d.rows(), 30);
  ASSERT_TRUE(d.nextEvent(e));
  EXPECT_EQ(e.key, Key::Escape);
}

TEST(ScriptedDisplay, TheEndOfTheScriptCallsTheHandler) {
  ScriptedDisplay d(10, 2);
  int calls = 0;
  d.setExhaustedHandler([&] { ++calls; });
  Event e;
  EXPECT_FALSE(d.nextEvent(e));
  EXPECT_EQ(calls, 1);
}

TEST(ScriptedDisplayDeathTest, ByDefaultAnExhaustedScriptAbortsWithTheScreen) {
  ScriptedDisplay d(20, 2);
  term::Grid grid(20, 2);
  grid.put(0, 0, U'H', term::Role::Window);
  grid.put(0, 1, U'i', term::Role::Window);
  d.present(grid, -1, -1);
  Event e;
  EXPECT_DEATH(d.nextEvent(e), "input script exhausted while waiting for input\nHi");
}

TEST(ScriptedDisplay, AHangupEndsInputForGood) {
  ScriptedDisplay d(10, 2);
  int calls = 0;
  d.setExhaustedHandler([&] { ++calls; });
  d.key(Key::Tab);
  d.hangup();
  d.key(Key::Enter);
  Event e;
  EXPECT_TRUE(d.nextEvent(e));
  EXPECT_FALSE(d.nextEvent(e));
  EXPECT_EQ(e.type, Event::Type::Hangup);
  EXPECT_FALSE(d.nextEvent(e));
  EXPECT_EQ(calls, 0);
}

TEST(ScriptedDisplay, TheScreenTakesOnlyDamagedCells) {
  ScriptedDisplay d(5, 2);
  term::Grid grid(5, 2);
  grid.put(0, 0, U'a', term::Role::Window);
  grid.put(1, 4, U'b', term::Role::Window);
  d.present(grid, 1, 2);
  EXPECT_EQ(d.text(), "a\n    b");
  EXPECT_EQ(d.caretRow(), 1);
  EXPECT_EQ(d.caretColumn(), 2);
  grid.clearDamage();
  grid.put(0, 1, U'c', term::Role::Window);
  grid.clearDamage();  // changed, but the damage was lost: a terminal would not show it
  grid.put(0, 2, U'd', term::Role::Window);
  d.present(grid, -1, 0);
  EXPECT_EQ(d.text(), "a d\n    b");
  EXPECT_EQ(d.caretRow(), -1);
  EXPECT_EQ(d.presents(), 2);
  EXPECT_EQ(d.grid().at(0, 2).role, term::Role::Window);

  // A grid of another size is taken whole.
  term::Grid bigger(6, 1);
  bigger.clearDamage();
  bigger.put(0, 5, U'e', term::Role::Window);
  bigger.clearDamage();
  d.present(bigger, 0, 9);
  EXPECT_EQ(d.text(), "     e");
  EXPECT_EQ(d.caretRow(), -1);  // a caret outside the screen is hidden
}

// The screen's damage is what the presents changed since the test last forgot the changes.
TEST(ScriptedDisplay, TheScreenKeepsWhatChangedUntilForgotten) {
  ScriptedDisplay d(5, 3);
  term::Grid grid(5, 3);
  d.present(grid, -1, -1);
  EXPECT_TRUE(d.grid().rowDamaged(0));  // all of it at first
  d.forgetChanges();
  grid.clearDamage();
  grid.put(1, 3, U'x', term::Role::Window);
  grid.put(1, 1, U' ', term::Role::Desktop);  // damaged in the grid, the same on the screen
  d.present(grid, -1, -1);
  grid.clearDamage();
  grid.put(2, 0, U'y', term::Role::Window);
  d.present(grid, -1, -1);
  EXPECT_FALSE(d.grid().rowDamaged(0));
  ASSERT_TRUE(d.grid().rowDamaged(1));
  EXPECT_EQ(d.grid().damageFirst(1), 3);
  EXPECT_EQ(d.grid().damageLast(1), 3);
  ASSERT_TRUE(d.grid().rowDamaged(2));  // both presents' changes are kept
  EXPECT_EQ(d.grid().damageFirst(2), 0);
  d.forgetChanges();
  for (int row = 0; row < 3; ++row) {
    EXPECT_FALSE(d.grid().rowDamaged(row));
  }
}

TEST(ScriptedDisplay, TitleBellAndRelease) {
  ScriptedDisplay d(5, 2);
  EXPECT_EQ(d.title(), "");
  d.setTitle("Hatch");
  d.setTitle("Hatch 2");
  EXPECT_EQ(d.title(), "Hatch 2");
  d.restoreTitle();
  EXPECT_EQ(d.title(), "");
  d.bell();
  d.bell();
  EXPECT_EQ(d.bells(), 2);
  EXPECT_TRUE(d.utf8Locale());
  d.setUtf8Locale(false);
  EXPECT_FALSE(d.utf8Locale());
  EXPECT_FALSE(d.released());
  d.release();
  d.release();
  EXPECT_TRUE(d.released());
}

}  // namespace

namespace {

// Only what was queued together is pending after the item before it; a step, a hang-up and a
// lone item never are, so that the window system presents before each of them.
TEST(ScriptedDisplay, InputIsPendingOnlyForWhatArrivedTogether) {
  ScriptedDisplay d(10, 2);
  d.setExhaustedHandler([] {});
  d.type("a");
  d.setTogether(true);
  d.type("bc");
  d.resize(12, 3);
  d.then([] {});
  d.type("d");
  d.setTogether(false);
  d.type("e");
  d.hangup();
  struct Step {
    bool pendingBefore;
    Event::Type type;
    char32_t ch;
  };
  const Step steps[] = {
      {false, Event::Type::Key, U'a'},  // the first item arrives alone
      {true, Event::Type::Key, U'b'},   // joins the item queued before it
      {true, Event::Type::Key, U'c'},  {true, Event::Type::Resize, 0},
      {false, Event::Type::Key, U'd'},  // after a step: the step is not input
      {false, Event::Type::Key, U'e'},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(static_cast<int>(step.ch));
    EXPECT_EQ(d.inputPending(), step.pendingBefore);
    Event e;
    ASSERT_TRUE(d.nextEvent(e));
    EXPECT_EQ(e.type, step.type);
    EXPECT_EQ(e.ch, step.ch);
  }
  EXPECT_FALSE(d.inputPending());
  Event e;
  EXPECT_FALSE(d.nextEvent(e));
  EXPECT_FALSE(d.inputPending());
  EXPECT_EQ(d.columns(), 12);
}

}  // namespace
