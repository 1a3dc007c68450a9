// Window calls outside the keyboard rules: dialog creation and its failures, the focus after
// WM_INITDLG, the end of every modal loop when the terminal goes, texts cut to their
// buffers, presentation parameters, the switch list, the alarm, the terminal hand-back and
// windows destroyed while their procedure runs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pm/pm_host.h"
#include "platform/pm/window.h"
#include "platform/term/scripted_display.h"
#include "tests/platform/pm/core_fixture.h"

namespace pmtest {
namespace {

class WindowTest : public PmTest {};

TEST_F(WindowTest, MissingOrBrokenTemplateGivesDidError) {
  start(100, 30);
  sampleDialog().install();
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, 999, nullptr),
            static_cast<ULONG>(DID_ERROR));
  // Only the program's own module holds dialogs.
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0x1234, SAMPLE_DIALOG, nullptr),
            static_cast<ULONG>(DID_ERROR));
  TemplateBuilder noFrame(305, "x", 40, 40);
  DLGTEMPLATE broken = noFrame.install();
  const DLGITEM item{1, WC_STATIC, "text", WS_VISIBLE | SS_TEXT, 0, 0, 20, 8, 0};
  broken.id = 306;
  broken.items = &item;
  broken.itemCount = 1;
  pm::addModuleDialog(broken);
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, 306, nullptr),
            static_cast<ULONG>(DID_ERROR));
  TemplateBuilder unknownClass(307, "x", 40, 40);
  unknownClass.add(1, "NoSuchClass", "", 0, 0, 0, 20, 8);
  unknownClass.install();
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, 307, nullptr),
            static_cast<ULONG>(DID_ERROR));
  EXPECT_TRUE(pm::detail::sys().topLevel.empty());  // nothing half-built is left behind
  EXPECT_EQ(std::count(log().begin(), log().end(), "dlg init"), 0);
}

TEST_F(WindowTest, FocusAfterInitDialog) {
  struct Case {
    const char* name;
    bool returnsTrue;
    ULONG ownFocus;
    ULONG expected;
  };
  const Case cases[] = {
      {"FALSE: the first tab stop, past the label", false, 0, 10},
      {"FALSE, focus placed inside: kept", false, 30, 30},
      {"TRUE, focus placed inside: kept", true, 30, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    term::ScriptedDisplay& d = start(100, 30);
    sampleDialog().install();
    behaviour().initReturnsTrue = c.returnsTrue;
    behaviour().initFocusId = c.ownFocus;
    ULONG seen = 0;
    d.then([&seen] { seen = focusId(); });
    d.key(term::Key::Escape);
    WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr);
    EXPECT_EQ(seen, c.expected);
  }
}

TEST_F(WindowTest, CreateParamsReachInitDialog) {
  start(100, 30);
  sampleDialog().install();
  static void* received = nullptr;
  int marker = 0;
  auto proc = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == WM_INITDLG) {
      received = mp2;
      WinDismissDlg(hwnd, 5);  // dismissed before its loop runs: the loop ends at once
    }
    return testDlgProc(hwnd, msg, mp1, mp2);
  };
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, proc, 0, SAMPLE_DIALOG, &marker), 5u);
  EXPECT_EQ(received, &marker);
}

TEST_F(WindowTest, HangUpEndsTheLoopAfterOneClose) {
  struct Case {
    const char* name;
    bool ignoreClose;
    ULONG expected;
  };
  for (const Case c : {Case{"the dialog ends itself on close", false, 1u},
                       Case{"the dialog ignores close", true, DID_CANCEL}}) {
    SCOPED_TRACE(c.name);
    term::ScriptedDisplay& d = start(100, 30);
    sampleDialog().install();
    log().clear();
    behaviour().closeDismissesOne = !c.ignoreClose;
    behaviour().ignoreClose = c.ignoreClose;
    d.hangup();
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr), c.expected);
    EXPECT_EQ(std::count(log().begin(), log().end(), "dlg close"), 1);
    EXPECT_TRUE(pm::detail::sys().hungUp);
  }
}

// A close from outside (an interrupt or hang-up taken as Close) reaches every modal window in
// turn, innermost first: the message box gives its cancel answer, then the dialog gets
// WM_CLOSE. While the loops run, the display knows that a window is up.
TEST_F(WindowTest, ACloseRequestClosesTheModalWindowsInnermostFirst) {
  term::ScriptedDisplay& d = start(100, 30);
  sampleDialog().install();
  log().clear();
  behaviour().closeDismissesOne = true;
  std::vector<ULONG> results;
  std::vector<bool> windowsUp;
  behaviour().onCommand = [&](HWND dlg, USHORT id) {
    if (id == 40) {
      results.push_back(
          WinMessageBox(HWND_DESKTOP, dlg, "Continue ?", "Hatch Warning", 0, MB_QUERY | MB_YESNO));
      windowsUp.push_back(d.windowsUp());  // the dialog is still up
    }
  };
  d.then([&] { windowsUp.push_back(d.windowsUp()); });
  d.alt(U's');
  d.closeRequest();
  results.push_back(WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr));
  windowsUp.push_back(d.windowsUp());
  EXPECT_EQ(results, (std::vector<ULONG>{MBID_NO, 1u}));
  EXPECT_EQ(windowsUp, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(std::count(log().begin(), log().end(), "dlg close"), 1);
  EXPECT_EQ(d.pending(), 0u);
  EXPECT_FALSE(pm::detail::sys().hungUp);
}

// A dialog that stays up after WM_CLOSE has spent the close request: a message box opened
// later takes the operator's answer, not a cancel.
TEST_F(WindowTest, ACloseRequestThatTheDialogRefusesIsSpent) {
  term::ScriptedDisplay& d = start(100, 30);
  sampleDialog().install();
  log().clear();
  behaviour().ignoreClose = true;
  std::vector<ULONG> results;
  behaviour().onCommand = [&](HWND dlg, USHORT id) {
    if (id == 40) {
      results.push_back(
          WinMessageBox(HWND_DESKTOP, dlg, "Continue ?", "Hatch Warning", 0, MB_QUERY | MB_YESNO));
    }
  };
  d.closeRequest();
  d.alt(U's');
  d.type("y");
  d.key(term::Key::Escape);
  results.push_back(WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr));
  EXPECT_EQ(results, (std::vector<ULONG>{MBID_YES, DID_CANCEL}));
  EXPECT_EQ(std::count(log().begin(), log().end(), "dlg close"), 1);
}

TEST_F(WindowTest, HangUpEndsNestedLoopsAndLaterOnes) {
  term::ScriptedDisplay& d = start(100, 30);
  sampleDialog().install();
  TemplateBuilder inner(303, "Inner", 120, 40);
  inner.add(70, TEST_BUTTON, "~Done", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 4, 4, 40, 14);
  inner.install();
  std::vector<ULONG> results;
  behaviour().ignoreClose = true;
  behaviour().onCommand = [&results](HWND dlg, USHORT id) {
    if (id == 40) {
      results.push_back(WinDlgBox(HWND_DESKTOP, dlg, testDlgProc, 0, 303, nullptr));
      // Opened after the terminal went: ends at once as well.
      results.push_back(WinDlgBox(HWND_DESKTOP, dlg, testDlgProc, 0, 303, nullptr));
    }
  };
  d.alt(U's');
  d.hangup();
  results.push_back(WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr));
  EXPECT_EQ(results, (std::vector<ULONG>{DID_CANCEL, DID_CANCEL, DID_CANCEL}));
  EXPECT_EQ(std::count(log().begin(), log().end(), "dlg close"), 3);
}

TEST_F(WindowTest, ExhaustedScriptCountsAsHangUp) {
  term::ScriptedDisplay& d = start(100, 30);
  sampleDialog().install();
  bool exhausted = false;
  d.setExhaustedHandler([&exhausted] { exhausted = true; });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr),
            static_cast<ULONG>(DID_CANCEL));
  EXPECT_TRUE(exhausted);
}

TEST_F(WindowTest, TextsAreCutToTheBufferAndAlwaysEndWithNul) {
  start(100, 30);
  sampleDialog().install();
  const HWND dlg = WinLoadDlg(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr);
  ASSERT_NE(dlg, 0u);
  EXPECT_TRUE(WinSetDlgItemText(dlg, 10, "Hello"));
  struct Case {
    LONG size;
    const char* text;
    ULONG length;
  };
  for (const Case c :
       {Case{100, "Hello", 5}, Case{6, "Hello", 5}, Case{5, "Hell", 4}, Case{1, "", 0}}) {
    SCOPED_TRACE(c.size);
    char buffer[128];
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(WinQueryDlgItemText(dlg, 10, c.size, buffer), c.length);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(buffer[c.size], 'z');  // nothing written past the buffer
  }
  EXPECT_EQ(WinQueryDlgItemTextLength(dlg, 10), 5);
  EXPECT_EQ(WinQueryWindowTextLength(dlg), 6);  // the title "Sample"
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(WinQueryDlgItemText(dlg, 4711, 8, buffer), 0u);  // no such control
  EXPECT_STREQ(buffer, "");
  EXPECT_FALSE(WinSetDlgItemText(dlg, 4711, "x"));
  EXPECT_TRUE(WinSetWindowText(dlg, "Renamed"));
  EXPECT_EQ(pm::detail::windowText(dlg), "Renamed");
  WinDestroyWindow(dlg);
}

TEST_F(WindowTest, PresentationParametersAreStoredAndQueried) {
  start(100, 30);
  sampleDialog().install();
  const HWND dlg = WinLoadDlg(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr);
  const HWND field = WinWindowFromID(dlg, 30);
  char font[32] = "10.System Monospaced";
  ASSERT_TRUE(WinSetPresParam(field, PP_FONTNAMESIZE, 21, font));
  std::memset(font, 0, sizeof font);  // the window keeps its own copy
  char out[32] = {};
  ULONG found = 0;
  EXPECT_EQ(WinQueryPresParam(field, PP_FONTNAMESIZE, 0, &found, sizeof out, out, 0), 21u);
  EXPECT_EQ(found, static_cast<ULONG>(PP_FONTNAMESIZE));
  EXPECT_STREQ(out, "10.System Monospaced");
  char small[4] = {};
  EXPECT_EQ(WinQueryPresParam(field, PP_FONTNAMESIZE, 0, &found, sizeof small, small, 0), 4u);
  EXPECT_EQ(std::string(small, 4), "10.S");
  EXPECT_EQ(WinQueryPresParam(field, 99, 0, &found, sizeof out, out, 0), 0u);
  EXPECT_EQ(found, 0u);
  EXPECT_EQ(
      WinQueryPresParam(WinWindowFromID(dlg, 10), PP_FONTNAMESIZE, 0, &found, sizeof out, out, 0),
      0u);  // only the window it was set on
  EXPECT_FALSE(WinSetPresParam(0x7777, PP_FONTNAMESIZE, 21, out));
  WinDestroyWindow(dlg);
}

TEST_F(WindowTest, SwitchEntryIsTheTerminalTitle) {
  term::ScriptedDisplay& d = start(100, 30);
  SWCNTRL entry{};
  entry.hwnd = 0x4242;
  entry.uchVisibility = SWL_VISIBLE;
  entry.fbJump = SWL_JUMPABLE;
  std::strcpy(entry.szSwtitle, "Velmo");
  const HSWITCH handle = WinAddSwitchEntry(&entry);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(d.title(), "Velmo");
  EXPECT_EQ(WinQuerySwitchHandle(0x4242, 0), handle);
  EXPECT_EQ(WinQuerySwitchHandle(0x4343, 0), 0u);
  EXPECT_EQ(WinRemoveSwitchEntry(handle), 0u);
  EXPECT_EQ(d.title(), "");  // the title the terminal had before
  EXPECT_EQ(WinQuerySwitchHandle(0x4242, 0), 0u);
  EXPECT_NE(WinRemoveSwitchEntry(handle), 0u);  // already gone
}

TEST_F(WindowTest, SwitchTitleShowsControlBytesAsTheirGlyphs) {
  term::ScriptedDisplay& d = start(100, 30);
  SWCNTRL entry{};
  std::strcpy(entry.szSwtitle,
              "A\x1B]0;x\x07"
              "B");
  WinAddSwitchEntry(&entry);
  EXPECT_EQ(d.title(), "A\u2190]0;x\u2022B");  // code page 437: ESC is an arrow, BEL a bullet
}

TEST_F(WindowTest, AlarmRingsAndIsJournaled) {
  term::ScriptedDisplay& d = start(100, 30);
  WinAlarm(HWND_DESKTOP, WA_ERROR);
  WinAlarm(HWND_DESKTOP, WA_WARNING);
  EXPECT_EQ(pm::journal().alarms, (std::vector<ULONG>{WA_ERROR, WA_WARNING}));
  EXPECT_EQ(d.bells(), 2);
}

TEST_F(WindowTest, TerminalIsGivenBackThroughTheBaseServicesUntilTerminate) {
  term::ScriptedDisplay& d = start(100, 30);
  EXPECT_FALSE(d.released());
  dosReleaseTerminal();  // what the fatal stop and the exit path call
  EXPECT_TRUE(d.released());
  term::ScriptedDisplay& second = start(100, 30);  // terminates the first session
  EXPECT_FALSE(second.released());
  WinTerminate(hab());
  EXPECT_TRUE(second.released());
  term::ScriptedDisplay other(80, 24);
  pm::useDisplay(&other);
  dosReleaseTerminal();  // unregistered: nothing to give back
  EXPECT_FALSE(other.released());
  pm::useDisplay(nullptr);
}

TEST_F(WindowTest, InitialisationFailsWithoutATerminal) {
  // A terminal that cannot be opened: WinInitialize answers 0 and nothing is registered.
  pm::useDisplay(nullptr);
  const HAB hab = WinInitialize(0);
  if (hab != 0) {
    WinTerminate(hab);
    GTEST_SKIP() << "a usable terminal is attached";
  }
  EXPECT_EQ(WinCreateMsgQueue(hab, 0), 0u);
}

// A terminal display that counts how often it is opened and destroyed.
class CountedDisplay : public term::ScriptedDisplay {
 public:
  CountedDisplay() : ScriptedDisplay(90, 20) {
    ++opened;
    last = this;
  }
  ~CountedDisplay() override { ++destroyed; }
  CountedDisplay(const CountedDisplay&) = delete;
  CountedDisplay& operator=(const CountedDisplay&) = delete;

  static inline int opened = 0;
  static inline int destroyed = 0;
  static inline CountedDisplay* last = nullptr;
};

std::unique_ptr<term::Display> openCounted() { return std::make_unique<CountedDisplay>(); }
std::unique_ptr<term::Display> openNothing() { return nullptr; }

// Leaves no opener and no session behind, whatever the test stopped at.
struct OpenerReset {
  OpenerReset() = default;
  OpenerReset(const OpenerReset&) = delete;
  OpenerReset& operator=(const OpenerReset&) = delete;
  ~OpenerReset() {
    if (pm::detail::sys().hab != 0) {
      WinTerminate(pm::detail::sys().hab);
    }
    pm::useTerminalOpener(nullptr);
    pm::useDisplay(nullptr);
  }
};

TEST_F(WindowTest, TerminalIsOpenedThroughTheProgramsOpenerAndOwnedUntilTerminate) {
  const OpenerReset reset;
  CountedDisplay::opened = 0;
  CountedDisplay::destroyed = 0;
  pm::useDisplay(nullptr);
  pm::useTerminalOpener(&openCounted);
  const HAB hab = WinInitialize(0);
  ASSERT_NE(hab, 0u);
  EXPECT_EQ(CountedDisplay::opened, 1);
  EXPECT_EQ(pm::detail::sys().display, CountedDisplay::last);
  EXPECT_EQ(pm::detail::sys().grid.columns(), 90);
  EXPECT_EQ(pm::detail::sys().grid.rows(), 20);
  EXPECT_EQ(WinInitialize(0), hab);  // already up: nothing is opened again
  EXPECT_EQ(CountedDisplay::opened, 1);
  EXPECT_TRUE(WinTerminate(hab));
  EXPECT_EQ(CountedDisplay::destroyed, 1);
  EXPECT_EQ(pm::detail::sys().display, nullptr);

  // A display chosen by the caller wins over the opener and stays the caller's.
  term::ScriptedDisplay chosen(80, 24);
  pm::useDisplay(&chosen);
  const HAB second = WinInitialize(0);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(pm::detail::sys().display, &chosen);
  EXPECT_EQ(CountedDisplay::opened, 1);
  EXPECT_TRUE(WinTerminate(second));
  EXPECT_TRUE(chosen.released());
  EXPECT_EQ(CountedDisplay::destroyed, 1);
  pm::useDisplay(nullptr);

  // An opener that finds no terminal: WinInitialize fails and the queue call with it.
  pm::useTerminalOpener(&openNothing);
  const HAB none = WinInitialize(0);
  EXPECT_EQ(none, 0u);
  EXPECT_EQ(WinCreateMsgQueue(none, 0), 0u);
}

TEST_F(WindowTest, QueueAndClassCallsCheckTheirArguments) {
  start(100, 30);
  const HMQ hmq = WinCreateMsgQueue(hab(), 0);
  EXPECT_NE(hmq, 0u);
  EXPECT_EQ(WinCreateMsgQueue(hab(), 0), 0u);  // one queue per thread
  EXPECT_FALSE(WinDestroyMsgQueue(hmq + 1));
  EXPECT_TRUE(WinDestroyMsgQueue(hmq));
  EXPECT_TRUE(WinRegisterClass(hab(), "DLGPROC", testDlgProc, 0, 4));
  EXPECT_FALSE(WinRegisterClass(0, "X", testDlgProc, 0, 4));
  EXPECT_FALSE(WinRegisterClass(hab(), "X", nullptr, 0, 4));
  EXPECT_FALSE(WinRegisterClass(hab(), "", testDlgProc, 0, 4));
  EXPECT_FALSE(WinRegisterClass(hab(), "X", testDlgProc, 0, 64));  // more than a pointer
}

TEST_F(WindowTest, WindowWordsRelativesAndEnabling) {
  start(100, 30);
  sampleDialog().install();
  const HWND dlg = WinLoadDlg(HWND_DESKTOP, 0x55, testDlgProc, 0, SAMPLE_DIALOG, nullptr);
  const HWND field = WinWindowFromID(dlg, 30);
  int data = 0;
  EXPECT_TRUE(WinSetWindowPtr(dlg, QWL_USER, &data));
  EXPECT_EQ(WinQueryWindowPtr(dlg, QWL_USER), &data);
  EXPECT_EQ(WinQueryWindowPtr(0x7777, QWL_USER), nullptr);
  EXPECT_EQ(WinQueryWindow(field, QW_PARENT), dlg);
  EXPECT_EQ(WinQueryWindow(field, QW_OWNER), dlg);
  EXPECT_EQ(WinQueryWindow(dlg, QW_OWNER), 0x55u);
  EXPECT_EQ(WinQueryWindowUShort(field, QWS_ID), 30);
  EXPECT_EQ(WinWindowFromID(dlg, 4711), 0u);
  EXPECT_TRUE(WinIsWindowEnabled(field));
  EXPECT_TRUE(WinEnableWindow(field, FALSE));
  EXPECT_FALSE(WinIsWindowEnabled(field));
  EXPECT_TRUE(WinEnableWindow(field, TRUE));
  EXPECT_TRUE(WinEnableWindow(dlg, FALSE));
  EXPECT_FALSE(WinIsWindowEnabled(field));  // a disabled dialog disables its controls
  EXPECT_FALSE(WinSetFocus(HWND_DESKTOP, 0x7777));
  WinDestroyWindow(dlg);
  EXPECT_FALSE(WinIsWindow(hab(), field));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), 0u);  // the focus went with the window
}

// A subclass procedure that answers WM_QUERYWINDOWPARAMS itself ("sub") and passes the rest on.
PFNWP subclassedFrom = nullptr;
MRESULT subclassProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_QUERYWINDOWPARAMS) {
    static_cast<std::string*>(PVOIDFROMMP(mp1))->assign("sub");
    return MRFROMLONG(TRUE);
  }
  return subclassedFrom(hwnd, msg, mp1, mp2);
}

TEST_F(WindowTest, SubclassingGivesTheOldProcedureBackAndPassesTheRestOn) {
  start(100, 30);
  sampleDialog().install();
  const HWND dlg = WinLoadDlg(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr);
  const HWND field = WinWindowFromID(dlg, 30);
  EXPECT_EQ(WinSubclassWindow(0x7777, subclassProc), nullptr);
  EXPECT_EQ(WinSubclassWindow(field, nullptr), nullptr);
  subclassedFrom = WinSubclassWindow(field, subclassProc);
  ASSERT_NE(subclassedFrom, nullptr);
  EXPECT_EQ(pm::detail::windowText(field), "sub");
  EXPECT_NE(pm::detail::dialogCode(field), 0u);  // answered by the old procedure
  EXPECT_EQ(WinSubclassWindow(field, subclassedFrom), &subclassProc);
  EXPECT_NE(pm::detail::windowText(field), "sub");
  WinDestroyWindow(dlg);
}

TEST_F(WindowTest, DialogDestroyedFromInsideItsOwnCommandIsSafe) {
  term::ScriptedDisplay& d = start(100, 30);
  sampleDialog().install();
  behaviour().onCommand = [](HWND dlg, USHORT id) {
    if (id == 40) {
      WinDestroyWindow(dlg);  // while the button's click is still running
    }
  };
  d.alt(U's');
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr),
            static_cast<ULONG>(DID_CANCEL));
  EXPECT_TRUE(pm::detail::sys().topLevel.empty());
}

TEST_F(WindowTest, DestroyTellsTheWindowBeforeItsChildren) {
  start(100, 30);
  static std::vector<std::string> order;
  order.clear();
  auto proc = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == WM_DESTROY) {
      order.push_back(std::to_string(pm::detail::findWindow(hwnd)->id));
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  ASSERT_TRUE(WinRegisterClass(hab(), "Plain", proc, 0, 0));
  const HWND top =
      WinCreateWindow(HWND_DESKTOP, "Plain", "", 0, 0, 0, 10, 10, 0, HWND_TOP, 1, nullptr, nullptr);
  WinCreateWindow(top, "Plain", "", 0, 0, 0, 1, 1, top, HWND_TOP, 2, nullptr, nullptr);
  WinCreateWindow(top, "Plain", "", 0, 0, 0, 1, 1, top, HWND_TOP, 3, nullptr, nullptr);
  EXPECT_TRUE(WinDestroyWindow(top));
  EXPECT_EQ(order, (std::vector<std::string>{"1", "3", "2"}));
  EXPECT_FALSE(WinDestroyWindow(top));
}

// Handles are looked up through a cache: a handle asked for before its window exists, and a
// handle whose window was destroyed, must answer as the table does, also for the many handles
// that share a slot.
TEST_F(WindowTest, HandlesAnswerAsTheTableDoesAcrossCreationAndDestruction) {
  start(100, 30);
  ASSERT_TRUE(WinRegisterClass(hab(), "Plain", WinDefWindowProc, 0, 0));
  auto make = [] {
    return WinCreateWindow(HWND_DESKTOP, "Plain", "", 0, 0, 0, 1, 1, 0, HWND_TOP, 7, nullptr,
                           nullptr);
  };
  const HWND first = make();
  ASSERT_NE(first, 0u);
  std::vector<HWND> made{first};
  for (int round = 0; round < 3; ++round) {
    const HWND next = made.back() + 1;
    EXPECT_FALSE(WinIsWindow(hab(), next));  // asked for before it exists
    const HWND h = make();
    ASSERT_EQ(h, next);
    EXPECT_TRUE(WinIsWindow(hab(), h));
    EXPECT_EQ(WinQueryWindowUShort(h, QWS_ID), 7u);
    made.push_back(h);
  }
  for (int k = 0; k < 2 * static_cast<int>(pm::detail::WINDOW_CACHE_SLOTS); ++k) {
    made.push_back(make());
  }
  for (std::size_t k = 0; k < made.size(); k += 2) {
    ASSERT_TRUE(WinIsWindow(hab(), made[k]));
    EXPECT_TRUE(WinDestroyWindow(made[k]));
  }
  for (std::size_t k = 0; k < made.size(); ++k) {
    EXPECT_EQ(WinIsWindow(hab(), made[k]) != FALSE, k % 2 == 1) << k;
  }
  for (std::size_t k = 1; k < made.size(); k += 2) {
    WinDestroyWindow(made[k]);
  }
}

}  // namespace
}  // namespace pmtest
