// The desktop on the terminal: dialog units to cells, the frame, shrinking to fit 80 x 24,
// the too-small notice, re-centring on resize, the desktop's size for centring, and what a
// small dialog looks like.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/pm/messages.h"
#include "platform/pm/screen.h"
#include "platform/pm/window.h"
#include "platform/term/codepage.h"
#include "platform/term/utf8.h"
#include "tests/platform/pm/core_fixture.h"
#include "tests/platform/pm/latin_locale_fixture.h"

namespace pmtest {
namespace {

using pm::detail::CellRect;
using pm::detail::screenRect;

// The geometry of a 340 x 128 dialog with the hatch dialog's controls (statics, buttons and
// test fields standing in for the field classes).
TemplateBuilder& wideDialog() {
  static std::unique_ptr<TemplateBuilder> t;
  pm::clearModuleDialogs();  // the module must not keep the template about to be freed
  t = std::make_unique<TemplateBuilder>(100, "Quarn Hatch", 340, 128);
  t->add(0xFFFF, WC_STATIC, "Current File:", SS_TEXT | DT_CENTER | DT_VCENTER | WS_GROUP, 0, 118,
         52, 8)
      .add(101, TEST_ENTRY, "", 0, 53, 118, 48, 8)
      .add(0xFFFF, WC_STATIC, "Area", SS_TEXT | WS_GROUP, 1, 106, 21, 8)
      .add(102, WC_COMBOBOX, "", WS_TABSTOP | WS_GROUP, 24, 0, 148, 115)
      .add(0xFFFF, WC_STATIC, "Hatch Type", SS_GROUPBOX, 183, 104, 155, 18)
      .add(103, TEST_BUTTON, "Copy", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 193, 105, 35, 10)
      .add(104, TEST_BUTTON, "Move", BS_AUTORADIOBUTTON, 244, 105, 35, 10)
      .add(105, TEST_BUTTON, "Normal", BS_AUTORADIOBUTTON, 294, 105, 42, 10)
      .add(0xFFFF, WC_STATIC, "File", SS_TEXT | WS_GROUP, 1, 92, 16, 8)
      .add(106, TEST_ENTRY, "", WS_TABSTOP, 26, 92, 266, 8)
      .add(107, TEST_BUTTON, "Bro~wse", BS_PUSHBUTTON | WS_GROUP, 296, 89, 42, 14)
      .add(0xFFFF, WC_STATIC, "Repl", SS_TEXT | WS_GROUP, 1, 78, 19, 8)
      .add(108, TEST_ENTRY, "", WS_TABSTOP, 26, 78, 266, 8)
      .add(109, TEST_BUTTON, "No~Loc", BS_AUTOCHECKBOX, 296, 77, 42, 10)
      .add(0xFFFF, WC_STATIC, "Desc", SS_TEXT | WS_GROUP, 1, 64, 20, 8)
      .add(110, TEST_ENTRY, "", WS_TABSTOP, 26, 64, 266, 8)
      .add(0xFFFF, WC_STATIC, "Long", SS_TEXT | WS_GROUP, 1, 50, 21, 8)
      .add(0xFFFF, WC_STATIC, "Desc", SS_TEXT | WS_GROUP, 1, 40, 20, 8)
      .add(111, WC_MLE, "", WS_TABSTOP, 24, 17, 270, 42)
      .add(112, TEST_BUTTON, "Arc ~Diz", BS_PUSHBUTTON | WS_GROUP, 296, 59, 42, 15)
      .add(113, TEST_BUTTON, "Files~Bbs", BS_PUSHBUTTON, 296, 38, 42, 15)
      .add(114, TEST_BUTTON, "~File", BS_PUSHBUTTON, 296, 17, 42, 15)
      .add(1, TEST_BUTTON, "~OK", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 23, 1, 40, 14)
      .add(115, TEST_BUTTON, "~Prev", BS_PUSHBUTTON, 77, 1, 40, 14)
      .add(116, TEST_BUTTON, "~Next", BS_PUSHBUTTON, 131, 1, 40, 14)
      .add(117, TEST_BUTTON, "~Copy", BS_PUSHBUTTON, 185, 1, 40, 14)
      .add(2, TEST_BUTTON, "Cancel", BS_PUSHBUTTON, 239, 1, 40, 14);
  return *t;
}

class ScreenTest : public PmTest {
 protected:
  HWND load(ULONG id) {
    const HWND dlg = WinLoadDlg(HWND_DESKTOP, 0, testDlgProc, 0, id, nullptr);
    EXPECT_NE(dlg, 0u);
    WinSetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW);
    return dlg;
  }
  // A control's place relative to the inside of its frame: row from the top, column.
  static CellRect inside(HWND dlg, ULONG id) {
    const CellRect client = pm::detail::clientRect(dlg);
    CellRect r = screenRect(WinWindowFromID(dlg, id));
    r.row -= client.row;
    r.column -= client.column;
    return r;
  }
};

TEST_F(ScreenTest, DialogUnitsMapToCellsAtTheNaturalSize) {
  start(120, 40);
  wideDialog().install();
  const HWND dlg = load(100);
  SWP swp{};
  ASSERT_TRUE(WinQueryWindowPos(dlg, &swp));
  EXPECT_EQ(swp.cx, 87);  // 85 inside, a border on each side
  EXPECT_EQ(swp.cy, 19);  // 16 inside, two border lines and the title bar
  const CellRect client = pm::detail::clientRect(dlg);
  EXPECT_EQ(client.columns, 85);
  EXPECT_EQ(client.rows, 16);
  struct Case {
    ULONG id;
    int row, column, rows, columns;
  };
  const Case cases[] = {
      {101, 0, 13, 1, 12},  // level with "Current File:"
      {102, 2, 6, 14, 37},  // entry row level with "Area", the rest room for the list
      {103, 2, 48, 1, 9},   // the radio buttons inside the group box
      {106, 3, 6, 1, 67},   // File, with Browse on its row
      {107, 3, 74, 1, 10},  // a 14-unit button shares the row of the 8-unit field
      {109, 5, 74, 1, 10},  {111, 9, 6, 5, 67},  // the long description: rows 9-13
      {114, 12, 74, 1, 10}, {1, 14, 5, 1, 10},  {2, 14, 59, 1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const CellRect r = inside(dlg, c.id);
    EXPECT_EQ(r.row, c.row);
    EXPECT_EQ(r.column, c.column);
    EXPECT_EQ(r.rows, c.rows);
    EXPECT_EQ(r.columns, c.columns);
  }
  WinDestroyWindow(dlg);
}

// Every control lies inside the frame, and no two controls shown on one row overlap.
void expectAllVisible(HWND dlg) {
  const CellRect client = pm::detail::clientRect(dlg);
  const auto& children = pm::detail::findWindow(dlg)->children;
  for (HWND c : children) {
    const CellRect r = screenRect(c);
    SCOPED_TRACE(pm::detail::findWindow(c)->id);
    EXPECT_GE(r.columns, 1);
    EXPECT_GE(r.rows, 1);
    EXPECT_GE(r.row, client.row);
    EXPECT_GE(r.column, client.column);
    EXPECT_LE(r.row + r.rows, client.row + client.rows);
    EXPECT_LE(r.column + r.columns, client.column + client.columns);
  }
  for (HWND a : children) {
    for (HWND b : children) {
      const auto* wa = pm::detail::findWindow(a);
      const auto* wb = pm::detail::findWindow(b);
      if (a >= b || wa->className == WC_STATIC || wb->className == WC_STATIC) {
        continue;
      }
      const CellRect ra = pm::detail::shownRect(a);
      const CellRect rb = pm::detail::shownRect(b);
      const bool rows = ra.row < rb.row + rb.rows && rb.row < ra.row + ra.rows;
      const bool columns = ra.column < rb.column + rb.columns && rb.column < ra.column + ra.columns;
      EXPECT_FALSE(rows && columns) << wa->id << " overlaps " << wb->id;
    }
  }
}

TEST_F(ScreenTest, WideDialogFitsEightyColumnsWithEveryControlAndTextWhole) {
  start(80, 24);
  wideDialog().install();
  const HWND dlg = load(100);
  SWP swp{};
  WinQueryWindowPos(dlg, &swp);
  EXPECT_EQ(swp.cx, 80);
  EXPECT_EQ(swp.cy, 19);
  EXPECT_EQ(swp.x, 0);
  expectAllVisible(dlg);
  // The seven missing columns come out of the fields and the gaps: labels and buttons keep
  // their natural widths, so their texts stay whole.
  struct Width {
    ULONG id;
    int columns;
  };
  for (const Width w : {Width{1, 10}, Width{2, 10}, Width{107, 10}, Width{109, 10}, Width{103, 9},
                        Width{105, 11}}) {
    SCOPED_TRACE(w.id);
    EXPECT_EQ(inside(dlg, w.id).columns, w.columns);
  }
  EXPECT_LT(inside(dlg, 106).columns, 67);  // the File field gave up columns
  EXPECT_GE(inside(dlg, 106).columns, 60);
  const std::string screen = pm::screenText();
  for (const char* text :
       {"Quarn Hatch", "Current File:", "Hatch Type", "<OK>", "<Cancel>", "<Browse>", "<Arc Diz>",
        "<FilesBbs>", "[ ] NoLoc", "( ) Normal", "Long", "Repl", "File", "Desc"}) {
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
  }
  WinDestroyWindow(dlg);
}

TEST_F(ScreenTest, DialogOfOnlyLabelsAndButtonsShrinksInProportion) {
  start(80, 24);
  TemplateBuilder t(310, "Rigid", 340, 40);
  for (ULONG i = 0; i < 8; ++i) {
    t.add(10 + i, TEST_BUTTON, "Button", BS_PUSHBUTTON, static_cast<LONG>(i) * 42, 4, 42, 14);
  }
  t.install();
  const HWND dlg = load(310);
  expectAllVisible(dlg);  // no room in fields or gaps: every button gives up a little
  int total = 0;
  for (ULONG i = 0; i < 8; ++i) {
    total += inside(dlg, 10 + i).columns;
  }
  EXPECT_LE(total, 78);
  EXPECT_GE(total, 76);
  WinDestroyWindow(dlg);
}

TEST_F(ScreenTest, NaturalSizeDialogKeepsAllControlsApart) {
  start(120, 40);
  wideDialog().install();
  const HWND dlg = load(100);
  expectAllVisible(dlg);
  WinDestroyWindow(dlg);
}

TEST_F(ScreenTest, BelowEightyByTwentyFourANoticeReplacesTheDialog) {
  struct Case {
    int columns, rows;
    bool notice;
  };
  for (const Case c :
       {Case{79, 24, true}, Case{80, 23, true}, Case{40, 10, true}, Case{80, 24, false}}) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    start(c.columns, c.rows);
    sampleDialog().install();
    const HWND dlg = load(SAMPLE_DIALOG);
    const std::string screen = pm::screenText();
    EXPECT_EQ(screen.find("The terminal is too small.") != std::string::npos, c.notice);
    EXPECT_EQ(screen.find("Sample") != std::string::npos, !c.notice);
    WinDestroyWindow(dlg);
  }
}

// A command typed while the notice hides the dialog is refused with the alarm, never held
// to act blind once the dialog shows again.
TEST_F(ScreenTest, CommandsAreRefusedWhileTheNoticeIsShown) {
  term::ScriptedDisplay& d = start(60, 20);
  sampleDialog().install();
  d.then([] { pm::journal().clear(); });
  d.alt(U's');  // would press Save on a large enough terminal
  d.key(term::Key::F3);
  d.key(term::Key::Escape);
  std::vector<ULONG> alarms;
  d.then([&alarms] { alarms = pm::journal().alarms; });
  d.resize(100, 30);
  d.key(term::Key::Escape);
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, SAMPLE_DIALOG, nullptr),
            static_cast<ULONG>(DID_CANCEL));
  EXPECT_EQ(std::find(log().begin(), log().end(), "dlg command 40"), log().end());
  EXPECT_EQ(alarms, std::vector<ULONG>(3, WA_WARNING));
}

TEST_F(ScreenTest, ResizeLaysTheDialogOutAgainAndCentresIt) {
  term::ScriptedDisplay& d = start(120, 40);
  wideDialog().install();
  std::vector<SWP> places;
  auto note = [&places, &d] {
    d.then([&places] {
      SWP swp{};
      WinQueryWindowPos(pm::detail::topLevelOf(WinQueryFocus(HWND_DESKTOP)), &swp);
      places.push_back(swp);
    });
  };
  note();
  d.resize(80, 24);
  note();
  d.resize(100, 50);
  note();
  std::string shown;
  d.then([&shown, &d] { shown = d.text(); });
  d.key(term::Key::Escape);
  WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, 100, nullptr);
  ASSERT_EQ(places.size(), 3u);
  const LONG expected[3][4] = {{16, 10, 87, 19}, {0, 2, 80, 19}, {6, 15, 87, 19}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(places[i].x, expected[i][0]);
    EXPECT_EQ(places[i].y, expected[i][1]);
    EXPECT_EQ(places[i].cx, expected[i][2]);
    EXPECT_EQ(places[i].cy, expected[i][3]);
  }
  EXPECT_NE(shown.find("Quarn Hatch"), std::string::npos);
  // Once dismissed, the dialog is gone from the screen.
  EXPECT_EQ(d.text().find("Quarn Hatch"), std::string::npos);
}

TEST_F(ScreenTest, DesktopSizeAndExactMovesGiveTheProgramsCentringNumbers) {
  start(1024, 769);  // the bottom row is the key line: the desktop is 1024 x 768
  sampleDialog().install();
  const HWND dlg = load(SAMPLE_DIALOG);
  ASSERT_TRUE(WinSetWindowPos(dlg, HWND_TOP, 0, 0, 685, 300, SWP_SIZE));
  SWP over{};
  SWP window{};
  ASSERT_TRUE(WinQueryWindowPos(HWND_DESKTOP, &over));
  ASSERT_TRUE(WinQueryWindowPos(dlg, &window));
  EXPECT_EQ(over.cx, 1024);
  EXPECT_EQ(over.cy, 768);
  EXPECT_EQ(over.x, 0);
  EXPECT_EQ(over.y, 0);
  ASSERT_TRUE(WinSetWindowPos(dlg, HWND_TOP, (over.cx - window.cx) / 2, (over.cy - window.cy) / 2,
                              0, 0, SWP_MOVE));
  SWP after{};
  ASSERT_TRUE(WinQueryWindowPos(dlg, &after));
  EXPECT_EQ(after.x, 169);
  EXPECT_EQ(after.y, 234);
  EXPECT_EQ(after.cx, 685);  // a move leaves the size alone
  EXPECT_EQ(after.cy, 300);
  // Off-screen places are kept as given, too.
  ASSERT_TRUE(WinSetWindowPos(dlg, HWND_TOP, -5, 2000, 0, 0, SWP_MOVE));
  ASSERT_TRUE(WinQueryWindowPos(dlg, &after));
  EXPECT_EQ(after.x, -5);
  EXPECT_EQ(after.y, 2000);
  EXPECT_FALSE(WinSetWindowPos(0x7777, HWND_TOP, 1, 1, 0, 0, SWP_MOVE));
  WinDestroyWindow(dlg);
}

TEST_F(ScreenTest, TooSmallNoticeIsCentred) {
  start(40, 12);
  EXPECT_EQ(pm::screenText(), std::string(5, '\n') +
                                  "       The terminal is too small.\n"
                                  "     Velmo needs at least 80 x 24." +
                                  std::string(5, '\n'));
}

// Where a window lies on the screen follows every move and resize of the windows it lies in:
// painting and hit testing find a label two levels below the frame, and the frame's title,
// at their new places at once, and nothing of them at the old ones.
TEST_F(ScreenTest, WindowsFollowEveryMoveOfTheWindowsTheyLieIn) {
  start(80, 24);
  TemplateBuilder t(305, "Nest", 160, 48);
  t.add(7, WC_STATIC, "Group", SS_GROUPBOX, 0, 8, 80, 24);
  t.install();
  const HWND dlg = load(305);
  const HWND group = WinWindowFromID(dlg, 7);
  const HWND inner = WinCreateWindow(group, WC_STATIC, "Deep", SS_TEXT | WS_VISIBLE, 2, 1, 6, 1,
                                     group, HWND_TOP, 8, nullptr, nullptr);
  ASSERT_NE(inner, 0u);
  ASSERT_TRUE(WinSetWindowPos(dlg, HWND_TOP, 10, 5, 0, 0, SWP_MOVE));
  // The row and column where `word` is shown (-1, -1 when it is not).
  auto where = [](const std::string& word) {
    const std::string screen = pm::screenText();
    const std::size_t at = screen.find(word);
    if (at == std::string::npos) {
      return std::pair<int, int>{-1, -1};
    }
    const std::size_t lineStart = screen.rfind('\n', at);
    const auto end = screen.begin() + static_cast<std::ptrdiff_t>(at);
    const int row = static_cast<int>(std::count(screen.begin(), end, '\n'));
    const int column = static_cast<int>(lineStart == std::string::npos ? at : at - lineStart - 1);
    return std::pair<int, int>{row, column};
  };
  auto place = [](HWND hwnd) {
    SWP swp{};
    WinQueryWindowPos(hwnd, &swp);
    return swp;
  };
  struct Case {
    const char* what;
    HWND hwnd;
    LONG dx, dy, dcx, dcy;                               // y up, as windows are placed
    int deepRows, deepColumns, titleRows, titleColumns;  // how far each moves on the screen
  };
  const Case cases[] = {
      {"the frame moved", dlg, 5, 2, 0, 0, -2, 5, -2, 5},
      {"the group box moved", group, 3, 1, 0, 0, -1, 3, 0, 0},
      {"the frame made taller", dlg, 0, 0, 0, 3, 0, 0, -3, 0},
      {"the frame moved down and left", dlg, -4, -3, 0, 0, 3, -4, 3, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto deep = where("Deep");
    const auto title = where("Nest");
    ASSERT_GE(deep.first, 0);
    ASSERT_GE(title.first, 0);
    ASSERT_EQ(pm::detail::windowAt(dlg, deep.first, deep.second), inner);
    const SWP before = place(c.hwnd);
    ASSERT_TRUE(WinSetWindowPos(c.hwnd, HWND_TOP, before.x + c.dx, before.y + c.dy,
                                before.cx + c.dcx, before.cy + c.dcy, SWP_MOVE | SWP_SIZE));
    const auto deepAfter = where("Deep");
    const auto titleAfter = where("Nest");
    EXPECT_EQ(deepAfter, std::make_pair(deep.first + c.deepRows, deep.second + c.deepColumns));
    EXPECT_EQ(titleAfter, std::make_pair(title.first + c.titleRows, title.second + c.titleColumns));
    EXPECT_EQ(pm::detail::windowAt(dlg, deepAfter.first, deepAfter.second), inner);
    const CellRect r = screenRect(inner);
    EXPECT_EQ(r.row, deepAfter.first);
    if (c.deepRows != 0 || c.deepColumns != 0) {
      EXPECT_NE(pm::detail::windowAt(dlg, deep.first, deep.second), inner);
    }
  }
  WinDestroyWindow(dlg);
}

TEST_F(ScreenTest, StaticsAndGroupBoxDrawTheirTexts) {
  start(80, 24);
  TemplateBuilder t(304, "Look", 160, 48);
  t.add(0xFFFF, WC_STATIC, "Left", SS_TEXT, 0, 40, 40, 8)
      .add(0xFFFF, WC_STATIC, "Mid", SS_TEXT | DT_CENTER, 40, 40, 40, 8)
      .add(0xFFFF, WC_STATIC, "Right", SS_TEXT | DT_RIGHT, 80, 40, 40, 8)
      .add(0xFFFF, WC_STATIC, "Group", SS_GROUPBOX, 0, 8, 80, 24)
      .add(0xFFFF, WC_STATIC, "Cut off here", SS_TEXT, 88, 16, 20, 8)
      .add(42, TEST_BUTTON, "E~xit", BS_PUSHBUTTON | WS_TABSTOP, 84, 0, 40, 8);
  t.install();
  const HWND dlg = load(304);
  WinSetWindowPos(dlg, HWND_TOP, 0, 23 - 9, 0, 0, SWP_MOVE);  // top left of the 23-row desktop
  const std::string screen = pm::screenText();
  const std::string expected =
      "+----------------------------------------+\n"
      "|                Look                 [x]|\n"
      "|Left         Mid         Right          |\n"
      "|                                        |\n"
      "|+ Group -----------+                    |\n"
      "||                  |  Cut o             |\n"
      "|+------------------+                    |\n"
      "|                     <Exit>             |\n"
      "+----------------------------------------+\n";
  EXPECT_EQ(screen.substr(0, expected.size()), expected) << screen;
  WinDestroyWindow(dlg);
}

TEST_F(ScreenTest, RolesShowShadowTitleMnemonicAndDimmedLabels) {
  term::ScriptedDisplay& d = start(80, 24);
  d.setUtf8Locale(true);
  TemplateBuilder t(311, "Roles", 160, 48);
  t.add(70, WC_STATIC, "~Name", SS_TEXT, 0, 32, 40, 8)
      .add(71, WC_STATIC, "Dim", SS_TEXT, 0, 16, 40, 8)
      .add(40, TEST_BUTTON, "~Go", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 84, 0, 40, 8);
  t.install();
  TemplateBuilder inner(312, "Inner", 80, 24);
  inner.add(41, TEST_BUTTON, "~Ok", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 4, 0, 40, 8);
  inner.install();
  const HWND dlg = load(311);
  WinSetWindowPos(dlg, HWND_TOP, 0, 23 - 9, 0, 0, SWP_MOVE);  // rows 0-8, columns 0-41
  WinEnableWindow(WinWindowFromID(dlg, 71), FALSE);
  const term::Grid& grid = pm::detail::sys().grid;
  pm::screenText();
  EXPECT_EQ(grid.at(0, 0).ch, U'\u250C');  // box corners where the locale has them
  EXPECT_EQ(grid.at(8, 41).ch, U'\u2518');
  EXPECT_EQ(grid.at(1, 5).role, term::Role::TitleActive);  // the focus is in this dialog
  EXPECT_EQ(grid.at(9, 1).role, term::Role::Shadow);       // below, shifted by one
  EXPECT_EQ(grid.at(1, 42).role, term::Role::Shadow);      // to the right
  EXPECT_EQ(grid.at(9, 0).role, term::Role::Desktop);
  EXPECT_EQ(grid.at(0, 42).role, term::Role::Desktop);
  EXPECT_EQ(grid.at(3, 1).ch, U'N');
  EXPECT_EQ(grid.at(3, 1).role, term::Role::Mnemonic);
  EXPECT_EQ(grid.at(3, 2).role, term::Role::Window);
  EXPECT_EQ(grid.at(5, 1).ch, U'D');
  EXPECT_EQ(grid.at(5, 1).role, term::Role::Disabled);
  // A second dialog on top: its title is the active one now.
  const HWND top = WinLoadDlg(HWND_DESKTOP, dlg, testDlgProc, 0, 312, nullptr);
  WinSetWindowPos(top, HWND_TOP, 40, 0, 0, 0, SWP_MOVE | SWP_SHOW);
  pm::screenText();
  EXPECT_EQ(grid.at(1, 5).role, term::Role::Title);
  const pm::detail::CellRect innerTitle = pm::detail::screenRect(top);
  EXPECT_EQ(grid.at(innerTitle.row + 1, innerTitle.column + 2).role, term::Role::TitleActive);
  WinDestroyWindow(top);
  WinDestroyWindow(dlg);
}

// A class of the program's own is laid out by what it answers to PM_QUERYNEEDS, as the built-in
// classes are: the same rectangle spans its rows or not, shows one row or all of them.
TEST_F(ScreenTest, LayoutFollowsWhatAWindowSaysItNeeds) {
  start(120, 40);
  const PFNWP plain = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  const PFNWP rows = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == pm::detail::PM_QUERYNEEDS) {
      return MRFROMLONG(pm::detail::NEEDS_ROWS);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  const PFNWP oneRow = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == pm::detail::PM_QUERYNEEDS) {
      return MRFROMLONG(pm::detail::NEEDS_ROWS | pm::detail::NEEDS_ONE_ROW);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  ASSERT_TRUE(WinRegisterClass(hab(), "Plain", plain, 0, 0));
  ASSERT_TRUE(WinRegisterClass(hab(), "Rows", rows, 0, 0));
  ASSERT_TRUE(WinRegisterClass(hab(), "OneRow", oneRow, 0, 0));
  pm::clearModuleDialogs();
  TemplateBuilder t(400, "Needs", 200, 96);
  t.add(1, "Plain", "", 0, 4, 16, 40, 15)
      .add(2, "Rows", "", 0, 60, 16, 40, 15)
      .add(3, "Plain", "", 0, 4, 40, 40, 40)
      .add(4, "OneRow", "", 0, 60, 40, 40, 40);
  t.install();
  const HWND dlg = load(400);
  // Lower than two rows of units: one row unless the window spans its rows.
  EXPECT_EQ(inside(dlg, 1).rows, 1);
  EXPECT_EQ(inside(dlg, 2).rows, 2);
  // Five rows high: all of them shown, or only the top one with the rest left to a drop-down.
  const CellRect all = screenRect(WinWindowFromID(dlg, 3));
  const CellRect top = screenRect(WinWindowFromID(dlg, 4));
  ASSERT_EQ(all.rows, top.rows);
  ASSERT_GT(top.rows, 1);
  EXPECT_EQ(pm::detail::shownRect(WinWindowFromID(dlg, 3)).rows, all.rows);
  EXPECT_EQ(pm::detail::shownRect(WinWindowFromID(dlg, 4)).rows, 1);
  EXPECT_EQ(pm::detail::windowAt(dlg, all.row + 1, all.column), WinWindowFromID(dlg, 3));
  EXPECT_EQ(pm::detail::windowAt(dlg, top.row + 1, top.column), dlg);
  WinDestroyWindow(dlg);
}

// The display's bottom row as text: where the key line stands.
std::string bottomRowOf(const term::ScriptedDisplay& d) {
  const std::string text = d.text();
  std::vector<std::string> rows;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    rows.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  rows.resize(static_cast<std::size_t>(d.rows()));
  return rows.back();
}

// The key line names the keys a window says it takes, in its own words, and the mnemonics of the
// windows that say they carry one, whatever their class; a window that says nothing adds nothing.
TEST_F(ScreenTest, KeyLineFollowsWhatAWindowSaysItNeeds) {
  term::ScriptedDisplay& d = start(120, 40);
  const PFNWP lines = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == pm::detail::PM_QUERYKEYWORDS) {
      static_cast<pm::detail::KeyWords*>(PVOIDFROMMP(mp1))->add(U"Enter", U"new line");
      return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  const PFNWP marked = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == pm::detail::PM_QUERYNEEDS) {
      return MRFROMLONG(pm::detail::NEEDS_MNEMONIC);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  const PFNWP plain = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  ASSERT_TRUE(WinRegisterClass(hab(), "Lines", lines, 0, 0));
  ASSERT_TRUE(WinRegisterClass(hab(), "Marked", marked, 0, 0));
  ASSERT_TRUE(WinRegisterClass(hab(), "Plain", plain, 0, 0));
  pm::clearModuleDialogs();
  TemplateBuilder t(401, "Needs", 200, 96);
  t.add(1, "Lines", "", WS_TABSTOP | WS_GROUP, 4, 60, 100, 8)
      .add(2, "Marked", "~Zap", 0, 4, 40, 40, 8)
      .add(3, "Plain", "~Quit", 0, 4, 20, 40, 8);
  t.install();
  std::string line;
  d.then([&line, &d] { line = bottomRowOf(d); });
  d.key(term::Key::Escape);
  WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, 401, nullptr);
  EXPECT_NE(line.find("Enter new line"), std::string::npos) << line;
  EXPECT_NE(line.find("Alt+Z"), std::string::npos) << line;
  EXPECT_EQ(line.find("Alt+Q"), std::string::npos) << line;
}

// A window procedure that presents a picture while the key line asks it what it needs gets a
// whole line of its own, and the line being gathered around that question still comes out
// whole: every mnemonic, the Tab entry and what Esc does.
TEST_F(ScreenTest, KeyLineAsksAWindowThatPresentsAPictureItself) {
  term::ScriptedDisplay& d = start(120, 40);
  const PFNWP presenting = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    static bool inside = false;
    if (msg == pm::detail::PM_QUERYNEEDS) {
      if (!inside) {
        inside = true;
        pm::detail::present();
        inside = false;
      }
      return MRFROMLONG(pm::detail::NEEDS_MNEMONIC);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  ASSERT_TRUE(WinRegisterClass(hab(), "Presenting", presenting, 0, 0));
  pm::clearModuleDialogs();
  TemplateBuilder t(403, "Inner", 200, 96);
  t.add(10, "Presenting", "~Zap", 0, 4, 60, 40, 8)
      .add(11, WC_BUTTON, "~Go", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 4, 40, 60, 14)
      .add(DID_CANCEL, WC_BUTTON, "Abort", BS_PUSHBUTTON | WS_TABSTOP, 70, 40, 60, 14);
  t.install();
  std::string line;
  d.then([&line, &d] { line = bottomRowOf(d); });
  d.key(term::Key::Escape);
  WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, 403, nullptr);
  for (const char* entry : {"Space press", "Tab next", "Alt+Z", "Alt+G", "Esc abort", "F3 close"}) {
    EXPECT_NE(line.find(entry), std::string::npos) << entry << " missing from: " << line;
  }
}

// The key line shows a mnemonic in upper case and the Cancel button's words in lower case by
// the system's letter case, A-Z and a-z only: under a Latin-1 locale the C library would turn
// the code page's 0xE4 into 0xC4 and 0xC7 into 0xE7, other characters of the code page.
TEST_F(ScreenTest, KeyLineLetterCaseIsAsciiWhateverTheLocale) {
  velmo_test::LatinLocale latin;
  if (!latin.active()) {
    GTEST_SKIP() << "no ISO-8859-1 locale can be built here (localedef)";
  }
  term::ScriptedDisplay& d = start(120, 40);
  pm::clearModuleDialogs();
  TemplateBuilder t(402, "Case", 200, 96);
  t.add(1, WC_BUTTON,
        "~\xE4"
        "rger",
        BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 4, 60, 60, 14)
      .add(3, WC_BUTTON, "~bar", BS_PUSHBUTTON, 4, 40, 60, 14)
      .add(DID_CANCEL, WC_BUTTON,
           "\xC7"
           "BORT",
           BS_PUSHBUTTON, 4, 20, 60, 14);
  t.install();
  std::string line;
  d.then([&line, &d] { line = bottomRowOf(d); });
  d.key(term::Key::Escape);
  WinDlgBox(HWND_DESKTOP, 0, testDlgProc, 0, 402, nullptr);
  const term::Codepage& cp = term::Codepage::active();
  const auto shown = [&cp](std::string_view bytes) {
    std::string utf8;
    for (const char c : bytes) {
      term::appendUtf8(utf8, cp.toUnicode(static_cast<unsigned char>(c)));
    }
    return utf8;
  };
  EXPECT_NE(line.find("Alt+" + shown("\xE4")), std::string::npos) << line;
  EXPECT_NE(line.find("Alt+B"), std::string::npos) << line;
  EXPECT_NE(line.find("Esc " + shown("\xC7") + "bort"), std::string::npos) << line;
}

}  // namespace
}  // namespace pmtest
