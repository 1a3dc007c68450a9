// The dialog manager's keyboard and mouse rules on the sample dialog: tab order and groups,
// arrows in a group, mnemonics with the focus moving first, Enter, Esc, the close keys,
// disabled controls, clicks, the wheel and pasted text, and that an owner takes no input
// while a modal window is up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pm/controls/controls.h"
#include "platform/pm/dialog_manager.h"
#include "platform/pm/screen.h"
#include "platform/pm/window.h"
#include "tests/platform/pm/core_fixture.h"
#include "tests/platform/pm/latin_locale_fixture.h"

namespace pmtest {
namespace {

using term::Key;

class KeyboardTest : public PmTest {
 protected:
  // Runs the sample dialog; `script` queues the input. Returns WinDlgBox's result.
  ULONG run(const std::function<void(term::ScriptedDisplay&)>& script) {
    term::ScriptedDisplay& d = start(100, 30);
    script(d);
    return WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr);
  }
  // Queues a step that records the focus.
  void noteFocus(term::ScriptedDisplay& d) {
    d.then([this] { focusTrail.push_back(focusId()); });
  }
  std::vector<ULONG> focusTrail;

  // The commands the dialog was sent, as the log has them.
  static std::vector<std::string> commandsLogged() {
    std::vector<std::string> commands;
    for (const std::string& line : log()) {
      if (line.rfind("dlg command", 0) == 0) {
        commands.push_back(line);
      }
    }
    return commands;
  }
  // What a mnemonic then Esc send: the command of the control pressed (0: none), then Cancel.
  static std::vector<std::string> pressedThenCancel(ULONG pressed) {
    std::vector<std::string> expected;
    if (pressed != 0) {
      expected.push_back("dlg command " + std::to_string(pressed));
    }
    expected.emplace_back("dlg command 2");
    return expected;
  }
};

TEST_F(KeyboardTest, TabVisitsEachGroupAtItsTabStopAndWraps) {
  sampleDialog().install();
  run([this](term::ScriptedDisplay& d) {
    noteFocus(d);
    for (int i = 0; i < 6; ++i) {
      d.key(Key::Tab);
      noteFocus(d);
    }
    for (int i = 0; i < 2; ++i) {
      d.key(Key::BackTab);
      noteFocus(d);
    }
    d.key(Key::Escape);
  });
  EXPECT_EQ(focusTrail, (std::vector<ULONG>{10, 20, 30, 50, 40, 10, 20, 10, 40}));
}

// Tab counts from the focused control itself: inside a push-button group the stop before is
// the group's own tab stop, while a radio group is left whole in either direction.
TEST_F(KeyboardTest, TabCountsFromTheFocusedControlAndLeavesARadioGroupWhole) {
  struct Case {
    ULONG start;
    Key key;
    ULONG reached;
  };
  const Case cases[] = {
      {41, Key::BackTab, 40}, {42, Key::BackTab, 40}, {41, Key::Tab, 10}, {21, Key::BackTab, 10},
      {22, Key::BackTab, 10}, {21, Key::Tab, 30},     {20, Key::Tab, 30}, {30, Key::BackTab, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    sampleDialog().install();
    focusTrail.clear();
    run([this, &c](term::ScriptedDisplay& d) {
      d.then([&c] {
        const HWND dlg = pm::detail::topLevelOf(WinQueryFocus(HWND_DESKTOP));
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, c.start));
      });
      noteFocus(d);
      d.key(c.key);
      noteFocus(d);
      d.key(Key::Escape);
    });
    EXPECT_EQ(focusTrail, (std::vector<ULONG>{c.start, c.reached}));
  }
}

TEST_F(KeyboardTest, ShiftTabGoesBackLikeBackTab) {
  sampleDialog().install();
  run([this](term::ScriptedDisplay& d) {
    d.key(Key::Tab, term::MOD_SHIFT);
    noteFocus(d);
    d.key(Key::Escape);
  });
  EXPECT_EQ(focusTrail, (std::vector<ULONG>{40}));
}

TEST_F(KeyboardTest, ArrowsMoveInsideTheGroupAndTabLeavesIt) {
  sampleDialog().install();
  run([this](term::ScriptedDisplay& d) {
    d.key(Key::Tab);  // Alpha
    d.key(Key::Right);
    noteFocus(d);
    d.key(Key::Down);
    noteFocus(d);
    d.key(Key::Down);  // wraps inside the group
    noteFocus(d);
    d.key(Key::Up);  // wraps back
    noteFocus(d);
    d.key(Key::Tab);  // out of the group from Gamma
    noteFocus(d);
    d.key(Key::Tab);  // Keep
    d.key(Key::Tab);  // Save
    d.key(Key::Right);
    noteFocus(d);
    d.key(Key::Left);
    d.key(Key::Left);
    noteFocus(d);
    d.key(Key::Escape);
  });
  EXPECT_EQ(focusTrail, (std::vector<ULONG>{21, 22, 20, 22, 30, 41, 42}));
}

TEST_F(KeyboardTest, ArrowChecksAnAutoRadioButtonUnlessNoCursorSelect) {
  struct Case {
    ULONG style;
    bool checkedByArrow;
  };
  for (const Case c :
       {Case{BS_AUTORADIOBUTTON, true}, Case{BS_AUTORADIOBUTTON | BS_NOCURSORSELECT, false}}) {
    SCOPED_TRACE(c.style);
    sampleDialog(c.style).install();
    std::vector<int> checks;
    auto note = [&checks](term::ScriptedDisplay& d) {
      d.then([&checks] {
        HWND dlg = pm::detail::topLevelOf(WinQueryFocus(HWND_DESKTOP));
        for (ULONG id : {20u, 21u, 22u}) {
          checks.push_back(SHORT1FROMMR(WinSendDlgItemMsg(dlg, id, BM_QUERYCHECK, MPVOID, MPVOID)));
        }
      });
    };
    run([&](term::ScriptedDisplay& d) {
      d.key(Key::Tab);
      d.key(Key::Right);
      note(d);
      d.type(" ");  // Space checks the focused radio button
      note(d);
      d.key(Key::Escape);
    });
    const int moved = c.checkedByArrow ? 1 : 0;
    EXPECT_EQ(checks, (std::vector<int>{0, moved, 0, 0, 1, 0}));
  }
}

TEST_F(KeyboardTest, MnemonicMovesTheFocusFirstThenPressesTheButton) {
  sampleDialog().install();
  run([](term::ScriptedDisplay& d) {
    d.then([] { log().clear(); });
    d.alt(U'l');
    d.key(Key::Escape);
  });
  const std::vector<std::string> expected = {"10 focus lost other=41",
                                             "dlg focus lost other=41",
                                             "41 focus set other=10",
                                             "dlg focus set other=10",
                                             "41 click",
                                             "dlg command 41",
                                             "dlg command 2"};
  EXPECT_EQ(log(), expected);
}

TEST_F(KeyboardTest, MnemonicLettersIgnoreCaseAndTheKeyboardLayout) {
  struct Case {
    char32_t typed;
    ULONG pressed;  // 0: nothing
  };
  const Case cases[] = {
      {U'S', 40},      {U's', 40}, {U'x', 42}, {U'\u044B', 40},  // the Russian letter on the S key
      {U'\u0434', 41},                                           // the Russian letter on the L key
      {U'q', 0},                                                 // no control marks it
      {U'e', 0},                                                 // "E~xit" marks x, not E
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.typed));
    sampleDialog().install();
    log().clear();
    run([&c](term::ScriptedDisplay& d) {
      d.then([] { log().clear(); });
      d.alt(c.typed);
      d.key(Key::Escape);
    });
    EXPECT_EQ(commandsLogged(), pressedThenCancel(c.pressed));
  }
}

// A mnemonic's letter case is the system's, A-Z and a-z only, whatever the locale: under a
// Latin-1 locale the C library would take U+00C4 (the code page's 0x8E) and U+00E4 for one
// letter, but a mark outside A-Z answers only to itself, as the key line shows it.
TEST_F(KeyboardTest, MnemonicLetterCaseIsAsciiWhateverTheLocale) {
  velmo_test::LatinLocale latin;
  if (!latin.active()) {
    GTEST_SKIP() << "no ISO-8859-1 locale can be built here (localedef)";
  }
  struct Case {
    char32_t typed;
    ULONG pressed;  // 0: nothing
  };
  const Case cases[] = {
      {U'\u00C4', 5},  // the marked letter itself
      {U'\u00E4', 0},  // its lower case in the locale: another character
      {U'B', 6},       // A-Z and a-z are one letter
      {U'b', 6},
  };
  TemplateBuilder t(403, "Case", 200, 96);
  t.add(5, WC_BUTTON,
        "~\x8E"
        "rger",
        BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 4, 60, 60, 14)
      .add(6, WC_BUTTON, "~Bar", BS_PUSHBUTTON, 4, 40, 60, 14);
  behaviour().onCommand = [](HWND, USHORT) {};  // a press leaves the dialog up
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.typed));
    t.install();
    term::ScriptedDisplay& d = start(100, 30);
    d.then([] { log().clear(); });
    d.alt(c.typed);
    d.key(Key::Escape);
    WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, 403, nullptr);
    EXPECT_EQ(commandsLogged(), pressedThenCancel(c.pressed));
  }
}

TEST_F(KeyboardTest, MnemonicTogglesCheckBoxChecksRadioAndLabelMovesToItsField) {
  sampleDialog().install();
  std::vector<ULONG> seen;
  run([&seen](term::ScriptedDisplay& d) {
    d.alt(U'k');
    d.then([&seen] {
      HWND dlg = pm::detail::topLevelOf(WinQueryFocus(HWND_DESKTOP));
      seen.push_back(focusId());
      seen.push_back(LONGFROMMR(WinSendDlgItemMsg(dlg, 50, BM_QUERYCHECK, MPVOID, MPVOID)));
    });
    d.alt(U'g');
    d.then([&seen] {
      HWND dlg = pm::detail::topLevelOf(WinQueryFocus(HWND_DESKTOP));
      seen.push_back(focusId());
      seen.push_back(LONGFROMMR(WinSendDlgItemMsg(dlg, 22, BM_QUERYCHECK, MPVOID, MPVOID)));
    });
    d.alt(U'n');
    d.then([&seen] { seen.push_back(focusId()); });
    d.key(Key::Escape);
  });
  EXPECT_EQ(seen, (std::vector<ULONG>{50, 1, 22, 1, 10}));
}

// A plain letter on a button, check box or radio button is no mnemonic: it changes nothing
// (no press, no focus move, no check) and rings the alarm, whatever the letter or its Shift;
// in a field it is typed, and Alt+letter still presses from anywhere.
TEST_F(KeyboardTest, APlainLetterOnAButtonOnlyRingsTheAlarm) {
  struct Case {
    const char* where;
    int tabs;  // from the first field: 1 the radio group, 3 the check box, 4 Save
    ULONG focus;
    char32_t ch;
    std::uint8_t mods;
  };
  const Case cases[] = {
      {"radio, another's letter", 1, 20, U'b', term::MOD_NONE},
      {"radio, its own letter", 1, 20, U'a', term::MOD_NONE},
      {"check box, its own letter", 3, 50, U'k', term::MOD_NONE},
      {"push button, another's letter", 4, 40, U'l', term::MOD_NONE},
      {"push button, its own letter", 4, 40, U's', term::MOD_NONE},
      {"push button, shifted", 4, 40, U'L', term::MOD_SHIFT},
      {"push button, a digit", 4, 40, U'1', term::MOD_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    sampleDialog().install();
    pm::journal().clear();
    log().clear();
    std::vector<std::string> events;
    ULONG focus = 0;
    USHORT keep = 0;
    USHORT alpha = 0;
    int bells = -1;
    term::ScriptedDisplay& d = start(100, 30);
    for (int i = 0; i < c.tabs; ++i) d.key(Key::Tab);
    d.then([&bells, &d] {
      log().clear();
      bells = d.bells();
    });
    d.then([&c] {
      term::Event e;
      e.type = term::Event::Type::Key;
      e.key = Key::Char;
      e.ch = c.ch;
      e.mods = c.mods;
      pm::detail::dispatchEvent(e);
    });
    d.then([&] {
      events = log();
      focus = focusId();
      const HWND dlg = WinQueryWindow(WinQueryFocus(HWND_DESKTOP), QW_PARENT);
      keep = SHORT1FROMMR(WinSendDlgItemMsg(dlg, 50, BM_QUERYCHECK, MPVOID, MPVOID));
      alpha = SHORT1FROMMR(WinSendDlgItemMsg(dlg, 20, BM_QUERYCHECK, MPVOID, MPVOID));
      bells = d.bells() - bells;
      log().clear();
    });
    d.alt(U'l');  // Alt+letter is still Load's
    d.key(Key::Escape);
    WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr);
    EXPECT_EQ(events, std::vector<std::string>{});
    EXPECT_EQ(focus, c.focus);
    EXPECT_EQ(keep, 0);
    EXPECT_EQ(alpha, 0);
    EXPECT_EQ(bells, 1);
    EXPECT_NE(std::find(log().begin(), log().end(), "dlg command 41"), log().end());
  }
}

TEST_F(KeyboardTest, APlainLetterInAFieldIsTyped) {
  sampleDialog().install();
  std::string typed;
  bool pressed = true;
  run([&](term::ScriptedDisplay& d) {
    d.type("sl");
    d.then([&] {
      typed = pm::detail::windowText(WinQueryFocus(HWND_DESKTOP));
      pressed = std::find(log().begin(), log().end(), "dlg command 41") != log().end() ||
                std::find(log().begin(), log().end(), "dlg command 40") != log().end();
    });
    d.key(Key::Escape);
  });
  EXPECT_EQ(typed, "sl");
  EXPECT_FALSE(pressed);
}

TEST_F(KeyboardTest, TypedTildeInAFieldIsNoMnemonic) {
  sampleDialog().install();
  run([](term::ScriptedDisplay& d) {
    d.type("~s");  // the first field now holds "~s"
    d.then([] { log().clear(); });
    d.alt(U's');
    d.key(Key::Escape);
  });
  EXPECT_NE(std::find(log().begin(), log().end(), "dlg command 40"), log().end());
}

TEST_F(KeyboardTest, EnterPressesTheDefaultPushButtonOnlyWhenThereIsOne) {
  for (const bool withDefault : {false, true}) {
    SCOPED_TRACE(withDefault);
    TemplateBuilder t(301, "Default", 160, 48);
    t.add(10, TEST_ENTRY, "", WS_TABSTOP | WS_GROUP, 4, 30, 100, 8)
        .add(40, TEST_BUTTON, "~Go",
             BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP | (withDefault ? BS_DEFAULT : 0), 4, 4, 40, 14);
    t.install();
    log().clear();
    start(100, 30).then([] {});
    display().key(Key::Enter);
    display().key(Key::Escape);
    WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, 301, nullptr);
    const bool pressed = std::find(log().begin(), log().end(), "dlg command 40") != log().end();
    EXPECT_EQ(pressed, withDefault);
  }
}

TEST_F(KeyboardTest, EscapeIsTheCancelCommand) {
  sampleDialog().install();
  const ULONG result = run([](term::ScriptedDisplay& d) { d.key(Key::Escape); });
  EXPECT_EQ(result, static_cast<ULONG>(DID_CANCEL));
  EXPECT_EQ(log().back(), "dlg command 2");
}

TEST_F(KeyboardTest, CloseKeysAndTheCloseMarkSendCloseToTheDialog) {
  struct Case {
    const char* name;
    std::function<void(term::ScriptedDisplay&)> input;
  };
  const Case cases[] = {
      {"Alt+F4", [](term::ScriptedDisplay& d) { d.key(Key::F4, term::MOD_ALT); }},
      {"F3", [](term::ScriptedDisplay& d) { d.key(Key::F3); }},
      {"close mark",
       [](term::ScriptedDisplay& d) {
         // The frame of 52 x 15 cells centred on the 100 x 29 desktop above the key line
         // spans rows 7-21 and columns 24-75: its title bar is row 8 and the close mark
         // "[x]" lies in columns 72-74.
         d.click(8, 73);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sampleDialog().install();
    log().clear();
    behaviour().closeDismissesOne = true;
    const ULONG result = run(c.input);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(log().back(), "dlg close");
  }
}

TEST_F(KeyboardTest, DefaultDialogProcedureDismissesOnCloseAsCancelled) {
  sampleDialog().install();
  const ULONG result = run([](term::ScriptedDisplay& d) { d.key(Key::F3); });
  EXPECT_EQ(result, static_cast<ULONG>(DID_CANCEL));
  EXPECT_EQ(log().back(), "dlg close");  // no Cancel command: the dialog just ends
}

TEST_F(KeyboardTest, DisabledControlsAreSkippedByTabArrowsAndMnemonics) {
  sampleDialog().install();
  behaviour().onCommand = [](HWND, USHORT) {};
  std::vector<ULONG> trail;
  term::ScriptedDisplay& d = start(100, 30);
  d.then([] {
    HWND dlg = pm::detail::topLevelOf(WinQueryFocus(HWND_DESKTOP));
    WinEnableWindow(WinWindowFromID(dlg, 30), FALSE);
    WinEnableWindow(WinWindowFromID(dlg, 21), FALSE);
    WinEnableWindow(WinWindowFromID(dlg, 41), FALSE);
    log().clear();
  });
  d.key(Key::Tab);    // Alpha
  d.key(Key::Right);  // Beta is disabled: Gamma
  d.then([&trail] { trail.push_back(focusId()); });
  d.key(Key::Tab);  // the second entry is disabled: Keep
  d.then([&trail] { trail.push_back(focusId()); });
  d.alt(U'l');  // Load is disabled: nothing
  d.then([&trail] { trail.push_back(focusId()); });
  d.key(Key::Escape);
  WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr);
  EXPECT_EQ(trail, (std::vector<ULONG>{22, 50, 50}));
  EXPECT_EQ(std::find(log().begin(), log().end(), "dlg command 41"), log().end());
}

TEST_F(KeyboardTest, ClickFocusesAndPressesUnlessNoPointerFocus) {
  TemplateBuilder t(302, "Click", 160, 48);
  t.add(10, TEST_ENTRY, "", WS_TABSTOP | WS_GROUP, 4, 30, 100, 8)
      .add(40, TEST_BUTTON, "~Go", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 4, 4, 40, 14)
      .add(41, TEST_BUTTON, "~Stay", BS_PUSHBUTTON | BS_NOPOINTERFOCUS, 60, 4, 40, 14);
  t.install();
  behaviour().onCommand = [](HWND, USHORT) {};
  std::vector<ULONG> trail;
  term::ScriptedDisplay& d = start(100, 30);
  // The dialog is loaded first, so that the clicks can aim at a cell of each control.
  const HWND dlg = WinLoadDlg(HWND_DESKTOP, 0, testDlgProc, 0, 302, nullptr);
  ASSERT_NE(dlg, 0u);
  auto at = [dlg](ULONG id) { return pm::detail::screenRect(WinWindowFromID(dlg, id)); };
  d.click(at(41).row, at(41).column + 1);  // Stay: pressed, the focus stays in the field
  d.then([&trail] { trail.push_back(focusId()); });
  d.click(at(40).row, at(40).column + 1);  // Go: focused, then pressed
  d.then([&trail] { trail.push_back(focusId()); });
  d.click(at(10).row, at(10).column + 1);  // the entry field
  d.then([&trail] { trail.push_back(focusId()); });
  d.wheel(at(10).row, at(10).column + 1, true);
  d.click(at(10).row - 3, at(10).column);  // the title bar: nothing
  d.key(Key::Escape);
  WinProcessDlg(dlg);
  WinDestroyWindow(dlg);
  EXPECT_EQ(trail, (std::vector<ULONG>{10, 40, 10}));
  std::vector<std::string> events;
  for (const std::string& line : log()) {
    if (line.find("focus") == std::string::npos) {
      events.push_back(line);
    }
  }
  EXPECT_EQ(events, (std::vector<std::string>{"dlg init", "41 click", "dlg command 41", "40 click",
                                              "dlg command 40", "10 pressed", "10 wheel up",
                                              "dlg command 2"}));
}

// A paste goes to the focus in the code page: what the code page holds is kept, the rest is
// dropped, and the alarm rings once for the paste when anything was.
TEST_F(KeyboardTest, APasteKeepsWhatTheCodePageHoldsAndRingsOnceForTheRest) {
  struct Case {
    const char* pasted;  // UTF-8
    const char* text;    // the field's bytes afterwards
    int bells;
  };
  const Case cases[] = {
      {"caf\xC3\xA9", "caf\x82", 0},  // é is in code page 437
      {"\xE2\x82\xAC", "", 1},        // the euro sign is not
      {"a\xE2\x82\xAC"
       "b\xD0\x96"
       "c\xC3\xA9",
       "abc\x82", 1},               // twice dropped, one alarm
      {"one\ntwo", "one\ntwo", 0},  // line ends are the field's own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted);
    sampleDialog().install();
    pm::journal().clear();
    std::string text;
    int bells = -1;
    term::ScriptedDisplay& d = start(100, 30);
    d.then([&bells, &d] { bells = d.bells(); });
    d.paste(c.pasted);
    d.then([&] {
      text = pm::detail::windowText(WinQueryFocus(HWND_DESKTOP));
      bells = d.bells() - bells;
    });
    d.key(Key::Escape);
    WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(bells, c.bells);
    EXPECT_EQ(pm::journal().alarms.size(), static_cast<std::size_t>(c.bells));
  }
}

TEST_F(KeyboardTest, OwnerTakesNoInputWhileAModalWindowIsUp) {
  sampleDialog().install();
  TemplateBuilder inner(303, "Inner", 120, 40);
  inner.add(70, TEST_BUTTON, "~Done", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 4, 4, 40, 14);
  inner.install();
  ULONG innerResult = 0;
  behaviour().onCommand = [&innerResult](HWND dlg, USHORT id) {
    if (id == 40) {
      innerResult = WinDlgBox(HWND_DESKTOP, dlg, testDlgProc, 0, 303, nullptr);
    } else if (id == 70) {
      WinDismissDlg(dlg, 7);
    }
  };
  ULONG focusAfter = 0;
  ULONG underClick = 0;
  term::ScriptedDisplay& d = start(100, 30);
  // Row 19, column 40 is on the owner's Load button, outside the inner dialog.
  d.then([&underClick] {
    const HWND hit =
        pm::detail::windowAt(pm::detail::topLevelOf(WinQueryFocus(HWND_DESKTOP)), 19, 40);
    underClick = WinQueryWindowUShort(hit, QWS_ID);
  });
  d.alt(U's');      // Save opens the inner dialog
  d.alt(U'l');      // Load belongs to the owner: nothing
  d.click(19, 40);  // nor by the mouse
  d.alt(U'd');      // Done ends the inner dialog
  d.then([&focusAfter] { focusAfter = focusId(); });
  d.key(Key::Escape);
  WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr);
  EXPECT_EQ(underClick, 41u);
  EXPECT_EQ(innerResult, 7u);
  EXPECT_EQ(std::find(log().begin(), log().end(), "dlg command 41"), log().end());
  EXPECT_EQ(focusAfter, 40u);  // the owner's focus is given back
}

TEST_F(KeyboardTest, OpenDropDownTakesKeysFirstAndEscapeOnlyClosesIt) {
  TemplateBuilder t(308, "Drop", 160, 64);
  t.add(10, TEST_DROP, "", WS_TABSTOP | WS_GROUP, 4, 48, 100, 8)
      .add(0xFFFF, WC_STATIC, "under the list", SS_TEXT, 4, 32, 100, 8)
      .add(40, TEST_BUTTON, "~Go", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 4, 4, 40, 14);
  t.install();
  behaviour().onCommand = [](HWND, USHORT) {};
  term::ScriptedDisplay& d = start(100, 30);
  std::string shown;
  d.key(Key::Down, term::MOD_ALT);
  d.key(Key::Down);
  d.then([&d, &shown] { shown = d.text(); });
  d.key(Key::Escape);  // closes the list, the dialog stays
  d.key(Key::Down, term::MOD_ALT);
  d.key(Key::Tab);  // closes the list and moves on
  d.then([this] { focusTrail.push_back(focusId()); });
  d.key(Key::BackTab);
  d.key(Key::Down, term::MOD_ALT);
  d.click(2, 2);  // outside the list and the dialog: closes the list
  d.key(Key::Down, term::MOD_ALT);
  d.alt(U'g');          // a mnemonic closes the list before it acts
  d.key(Key::BackTab);  // back from Go to the field
  d.key(Key::Down, term::MOD_ALT);
  d.resize(110, 32);  // the list would be out of place: closed
  d.key(Key::Escape);
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, 308, nullptr),
            static_cast<ULONG>(DID_CANCEL));
  std::vector<std::string> events;
  for (const std::string& line : log()) {
    if (line.find("focus") == std::string::npos) {
      events.push_back(line);
    }
  }
  EXPECT_EQ(events, (std::vector<std::string>{"dlg init", "10 open", "10 list key", "10 closed",
                                              "10 open", "10 closed", "10 open", "10 closed",
                                              "10 open", "10 closed", "40 click", "dlg command 40",
                                              "10 open", "10 closed", "dlg command 2"}));
  EXPECT_EQ(focusTrail, (std::vector<ULONG>{40}));
  // The list is drawn over the label below the field.
  EXPECT_NE(shown.find("*drop*"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("under the list"), std::string::npos) << shown;
}

TEST_F(KeyboardTest, ControlThatWantsTabKeepsIt) {
  TemplateBuilder t(309, "Tabs", 160, 48);
  t.add(10, TEST_TAB_EATER, "", WS_TABSTOP | WS_GROUP, 4, 30, 100, 8)
      .add(40, TEST_BUTTON, "~Go", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 4, 4, 40, 14);
  t.install();
  term::ScriptedDisplay& d = start(100, 30);
  d.key(Key::Tab);
  d.then([this] { focusTrail.push_back(focusId()); });
  d.key(Key::BackTab);  // BackTab is the control's too
  d.then([this] { focusTrail.push_back(focusId()); });
  d.key(Key::Escape);
  WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, 309, nullptr);
  EXPECT_EQ(focusTrail, (std::vector<ULONG>{10, 10}));
  EXPECT_EQ(std::count(log().begin(), log().end(), "10 tab"), 1);
}

TEST_F(KeyboardTest, TypedCharacterWithoutACodePageByteReachesTheControlAsNoByte) {
  sampleDialog().install();
  std::string text;
  term::ScriptedDisplay& d = start(100, 30);
  d.type("a\xE2\x82\xAC\xC3\xA9");  // a, the euro sign (not in code page 437), e acute
  d.then([&text] { text = pm::detail::windowText(WinQueryFocus(HWND_DESKTOP)); });
  d.key(Key::Escape);
  WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr);
  EXPECT_EQ(text, "a\x82");
  EXPECT_EQ(d.bells(), 1);  // the test field refuses it with the bell
}

TEST_F(KeyboardTest, ScreenIsPresentedOnlyWhenSomethingChanged) {
  sampleDialog().install();
  term::ScriptedDisplay& d = start(100, 30);
  std::vector<int> presents;
  auto note = [&d, &presents] { d.then([&d, &presents] { presents.push_back(d.presents()); }); };
  note();
  d.alt(U'q');  // matches nothing: nothing changes
  note();
  d.key(Key::Tab);  // the focus moves
  note();
  d.key(Key::Escape);
  WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr);
  ASSERT_EQ(presents.size(), 3u);
  EXPECT_GE(presents[0], 1);
  EXPECT_EQ(presents[1], presents[0]);
  EXPECT_EQ(presents[2], presents[1] + 1);
}

}  // namespace
}  // namespace pmtest
