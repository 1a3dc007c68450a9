// Input taken in bursts: keys that arrive together end in the same texts, screen and caret as
// the same keys taken one at a time, with one present for the burst and at most one bell.
#include <functional>
#include <string>

#include "platform/pm/dialog_manager.h"
#include "tests/platform/pm/controls_session_fixture.h"

namespace velmo_test {
namespace {

// Feeds the same keys to one control twice, first one at a time and then as a burst, and compares
// what each run leaves behind. A case gives the control, its text limit, its starting text and a
// function that queues the keys. runCase resets the control, queues the keys, runs the session and
// hands back the text, screen, caret, bells and presents. The one-by-one run is the reference for
// the burst.
struct Outcome {
  std::string text;
  std::string screen;
  int caretRow = -1;
  int caretColumn = -1;
  int bells = 0;
  int presents = 0;
};

struct BurstCase {
  const char* name;
  ULONG id;
  int limit;
  const char* start;
  std::function<void(term::ScriptedDisplay&)> keys;
  int bellsOneByOne;
};

class InputBurstTest : public ControlSession {
 protected:
  Outcome runCase(const BurstCase& c, bool together) {
    if (c.id == MLE_TEXT) {
      send(c.id, MLM_SETTEXTLIMIT, MPFROMLONG(c.limit));
    } else {
      send(c.id, EM_SETTEXTLIMIT, MPFROMSHORT(c.limit));
    }
    WinSetDlgItemText(dialog(), c.id, c.start);
    focus(c.id);
    Outcome out;
    const int bellsBefore = display.bells();
    int presentsBefore = 0;
    // Queued steps execute only in run(), so the count is read by a step placed just before the
    // keys; presents made earlier stay out of the difference.
    display.then([&] { presentsBefore = display.presents(); });
    display.setTogether(together);
    c.keys(display);
    display.setTogether(false);
    display.then([&] {
      out.screen = display.text();
      out.caretRow = display.caretRow();
      out.caretColumn = display.caretColumn();
      out.bells = display.bells() - bellsBefore;
      out.presents = display.presents() - presentsBefore;
    });
    run();
    out.text = textOf(c.id);
    return out;
  }
};

TEST_F(InputBurstTest, ABurstEndsAsTheSameKeysOneByOneWithOnePresentAndAtMostOneBell) {
  const BurstCase cases[] = {
      {"typed past the long field's limit", MLE_TEXT, 12, "0123456789",
       [](term::ScriptedDisplay& d) {
         // The text holds 10 of 12 characters, so x and y fit; z, the line break, w, the paste and
         // v are each refused, which makes 5 bells.
         d.key(term::Key::End, term::MOD_CTRL);
         d.type("xyz\nw");
         d.paste("pasted");
         d.type("v");
       },
       5},
      {"typed past the entry field's limit", EF_TEXT, 5, "",
       [](term::ScriptedDisplay& d) { d.type("abcdefg"); }, 2},
      {"editing and moving, nothing refused", MLE_TEXT, 2047, "hello\nthere",
       [](term::ScriptedDisplay& d) {
         d.key(term::Key::Right);
         d.key(term::Key::Backspace);
         d.type("J");
         d.key(term::Key::Down);
         d.key(term::Key::End);
         d.type("\nworld");
         // The two steps select "ld", so "!" replaces both letters and the last line ends as
         // "wor!".
         d.key(term::Key::Left, term::MOD_SHIFT);
         d.key(term::Key::Left, term::MOD_SHIFT);
         d.type("!");
       },
       0},
      {"a character the code page lacks among others", EF_TEXT, 32, "",
       [](term::ScriptedDisplay& d) {
         // The literal is split because b is a hex digit and would be read as part of the \xAD
         // escape.
         d.type(
             "a\xE4\xB8\xAD"
             "b");
         d.key(term::Key::Home);
         d.key(term::Key::Delete);
       },
       1},
  };
  for (const BurstCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome apart = runCase(c, false);
    const Outcome together = runCase(c, true);
    EXPECT_EQ(together.text, apart.text);
    EXPECT_EQ(together.screen, apart.screen);
    EXPECT_EQ(together.caretRow, apart.caretRow);
    EXPECT_EQ(together.caretColumn, apart.caretColumn);
    // Two runs without a caret would agree on -1, so equality alone is not enough.
    EXPECT_GE(together.caretRow, 0);
    EXPECT_EQ(apart.bells, c.bellsOneByOne);
    EXPECT_EQ(together.bells, c.bellsOneByOne > 0 ? 1 : 0);
    EXPECT_EQ(together.presents, 1);
    EXPECT_GT(apart.presents, 1);
  }
}

// Keys and pastes typed while the terminal is below 80 x 24 (the notice shows instead of the
// dialog) are held and handed on, in order, once the dialog shows again: the text ends as
// the same keys typed at a size that fits.
TEST_F(InputBurstTest, KeysTypedWhileTheTerminalIsTooSmallArriveWhenTheDialogShowsAgain) {
  struct Case {
    const char* name;
    std::function<void(term::ScriptedDisplay&, bool)> keys;  // true: with the resizes
  };
  const Case cases[] = {
      {"typed across one shrink",
       [](term::ScriptedDisplay& d, bool small) {
         d.type("ab");
         if (small) d.resize(60, 20);
         d.type("cd");
         d.paste("ef");
         d.key(term::Key::Left);
         d.type("X");
         if (small) d.resize(80, 24);
         d.type("g");
       }},
      {"several shrinks, too narrow and too low",
       [](term::ScriptedDisplay& d, bool small) {
         if (small) d.resize(79, 30);
         d.type("one ");
         if (small) d.resize(100, 23);
         d.type("two ");
         if (small) d.resize(100, 30);
         d.type("three");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string texts[2];
    for (bool small : {false, true}) {
      WinSetDlgItemText(dialog(), EF_TEXT, "");
      focus(EF_TEXT);
      c.keys(display, small);
      run();
      texts[small ? 1 : 0] = textOf(EF_TEXT);
    }
    EXPECT_EQ(texts[1], texts[0]);
    EXPECT_FALSE(texts[0].empty());
  }
}

// What is held has a bound: past it, a key is refused with the alarm, never dropped unheard.
TEST_F(InputBurstTest, InputHeldPastItsBoundIsRefusedWithTheAlarm) {
  send(MLE_TEXT, MLM_SETTEXTLIMIT, MPFROMLONG(2047));
  focus(MLE_TEXT);
  display.resize(60, 20);
  std::size_t alarms = 0;
  display.then([] { pm::journal().clear(); });
  for (std::size_t i = 0; i < pm::detail::HELD_INPUT_LIMIT + 3; ++i) {
    display.type("k");
  }
  display.then([&] { alarms = pm::journal().alarms.size(); });
  display.resize(80, 24);
  run();
  EXPECT_EQ(alarms, 3u);
}

}  // namespace
}  // namespace velmo_test
