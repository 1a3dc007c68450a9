// Figures for the controls on a scripted 80 x 24 display: the time of each LM_INSERTITEM
// while 20,000 items go into a combination box (appended, and by rising index as the hatch
// dialog fills its area list), opening its drop-down with one screen painted, and one
// keystroke with its repaint in a multi-line field holding 2,047 characters. Prints
// microseconds; it asserts nothing.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pm/controls/controls.h"
#include "platform/pm/pm.h"
#include "platform/pm/pm_host.h"
#include "platform/pm/screen.h"
#include "platform/term/display.h"
#include "platform/term/scripted_display.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr ULONG DIALOG = 900;
constexpr ULONG COMBO = 10;
constexpr ULONG FIELD = 20;
constexpr int ITEMS = 20000;
constexpr int KEYSTROKES = 2000;

double microsecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

const DLGITEM items[] = {
    {DIALOG, WC_FRAME, "Bench", WS_VISIBLE | FS_DLGBORDER, 0, 0, 300, 152, FCF_TITLEBAR},
    {COMBO, WC_COMBOBOX, "", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, 8, 48, 120, 100, 0},
    {FIELD, WC_MLE, "", WS_VISIBLE | WS_TABSTOP | MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL, 8, 8, 270,
     42, 0},
};
const DLGTEMPLATE dialogTemplate{DIALOG, 437, items, 3};

// The grid is made afresh and dropped on return, so each timing that spans a call includes
// building it.
void paintOnce() {
  term::Grid grid;
  int row = -1;
  int column = -1;
  pm::detail::paintScreen(grid, row, column);
}

// Hands one key straight to hwnd as WM_CHAR, past the message queue. The message carries a pointer
// to the local event, so it has to be sent, not posted: the event is gone once this returns. The
// result tells whether the window's reply was non-zero.
bool key(HWND hwnd, term::Key k, char32_t ch = 0, std::uint8_t mods = term::MOD_NONE) {
  term::Event event;
  event.type = term::Event::Type::Key;
  event.key = k;
  event.ch = ch;
  event.mods = mods;
  // Only a Char key puts its character in the second parameter; any other key sends 0xFFFFFFFF
  // there, even when ch is given, as with the Backspace in mleKeystroke.
  const ULONG byte = k == term::Key::Char ? static_cast<ULONG>(ch) : 0xFFFFFFFFu;
  return LONGFROMMR(WinSendMsg(hwnd, WM_CHAR, MPFROMP(&event), MPFROMLONG(byte))) != 0;
}

// Empties the box first, so that the second run does not start with the 20,000 items of the first.
// The items of the last run stay in for openList.
void insertItems(HWND dialog, bool byIndex) {
  const HWND combo = WinWindowFromID(dialog, COMBO);
  WinSendMsg(combo, LM_DELETEALL, MPVOID, MPVOID);
  // The tags are built before the clock starts, to keep string work out of the figure. They run
  // from AREA100000 to AREA119999, all of one width, so they go in already in rising order.
  std::vector<std::string> tags;
  tags.reserve(ITEMS);
  for (int i = 0; i < ITEMS; ++i) {
    tags.push_back("AREA" + std::to_string(100000 + i));
  }
  const auto start = Clock::now();
  for (int i = 0; i < ITEMS; ++i) {
    // Index i equals the number of items already in the box, so both ways ask for the same place
    // and end with the same list.
    WinSendMsg(combo, LM_INSERTITEM, MPFROMSHORT(byIndex ? i : LIT_END),
               MPFROMP(tags[static_cast<std::size_t>(i)].c_str()));
  }
  const double total = microsecondsSince(start);
  // total is in microseconds: 40,000 would print as 2.000 us per item and 40.0 ms in all.
  std::printf("LM_INSERTITEM, %d items %-16s %8.3f us per item, %8.1f ms in all\n", ITEMS,
              byIndex ? "by rising index:" : "at the end:", total / ITEMS, total / 1000.0);
}

void openList(HWND dialog) {
  const HWND combo = WinWindowFromID(dialog, COMBO);
  WinSetFocus(HWND_DESKTOP, combo);
  // Paints the change of focus before the clock starts, so that only the drop-down's own work is
  // timed.
  paintOnce();
  const auto start = Clock::now();
  key(combo, term::Key::Down, 0, term::MOD_ALT);
  paintOnce();
  const double opened = microsecondsSince(start);
  const auto endStart = Clock::now();
  key(combo, term::Key::End);
  paintOnce();
  const double toEnd = microsecondsSince(endStart);
  // Closes the drop-down before mleKeystroke moves the focus and paints, so that its figure does
  // not include the open list.
  WinSendMsg(combo, pm::detail::PM_CLOSEPOPUP, MPVOID, MPVOID);
  std::printf("drop-down with %d items: opened and painted %8.1f us; End and painted %8.1f us\n",
              ITEMS, opened, toEnd);
}

void mleKeystroke(HWND dialog) {
  const HWND field = WinWindowFromID(dialog, FIELD);
  // One more than the 2,046 characters set below, which leaves room for the single character that
  // the loop types.
  WinSendMsg(field, MLM_SETTEXTLIMIT, MPFROMLONG(2047), MPVOID);
  WinSendMsg(field, MLM_FORMAT, MPFROMSHORT(MLFIE_NOTRANS), MPVOID);
  std::string text;
  // Each full line is 46 characters and a line feed: 43 of them make 2,021, and the last is cut to
  // 25 characters, giving 2,046 with no line feed at the end.
  while (text.size() < 2046) {
    text += "a line of the long description, in some detail";
    text.resize(std::min<std::size_t>(text.size(), 2046));
    if (text.size() < 2046) {
      text += '\n';
    }
  }
  WinSetWindowText(field, text.c_str());
  WinSetFocus(HWND_DESKTOP, field);
  // The cursor in the middle, where each keystroke moves the most text and lines.
  IPT middle = 1023;
  // Both ends of the selection are equal, so nothing is selected and the typed character replaces
  // no text.
  WinSendMsg(field, MLM_SETSEL, MPFROMLONG(middle), MPFROMLONG(middle));
  paintOnce();
  double worst = 0;
  const auto start = Clock::now();
  // KEYSTROKES is even, so each character typed is taken out again and the text ends at its
  // starting length.
  for (int i = 0; i < KEYSTROKES; ++i) {
    const auto one = Clock::now();
    // A character in, then out again, so that the text stays at 2,046 and 2,047.
    key(field, (i % 2 == 0) ? term::Key::Char : term::Key::Backspace, U'x');
    paintOnce();
    worst = std::max(worst, microsecondsSince(one));
  }
  const double total = microsecondsSince(start);
  std::printf("MLE keystroke and repaint, 2,046-2,047 characters: %8.2f us mean, %8.1f us worst\n",
              total / KEYSTROKES, worst);
}

}  // namespace

int main() {
  term::ScriptedDisplay display(80, 24);
  pm::useDisplay(&display);
  const HAB hab = WinInitialize(0);
  const HMQ hmq = WinCreateMsgQueue(hab, 0);
  pm::addModuleDialog(dialogTemplate);
  const HWND dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, 0, DIALOG, nullptr);
  if (hab == 0 || hmq == 0 || dialog == 0) {
    std::fprintf(stderr, "controls_bench: the window system did not start\n");
    return 1;
  }
  insertItems(dialog, false);
  // Run last, so its list is the one that openList drops down.
  insertItems(dialog, true);
  openList(dialog);
  mleKeystroke(dialog);
  WinDestroyWindow(dialog);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  // display is a local of main, so the pointer to it is withdrawn before it goes out of scope.
  pm::useDisplay(nullptr);
  return 0;
}
