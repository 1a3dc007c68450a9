// A window-system session with a dialog of every control class, for the control tests.
#include "tests/platform/pm/controls_session_fixture.h"

#include <sstream>

#include "platform/pm/screen.h"

namespace velmo_test {

// This code sets up a complete window session around each control test and takes it down again.
// SetUp attaches the scripted display, starts the session and loads the dialog from the template
// below, while run() ends the queued script with a dismissal and enters the modal loop. The dialog
// procedure is a plain function without access to the fixture object, so it records what controls
// report in this static list, which SetUp empties. The remaining methods read back window text and
// screen cells.
std::vector<ControlEvent> ControlSession::events;

namespace {

using S = ControlSession;

// The frame comes first and the controls follow in Tab order. WS_GROUP opens a group that lasts
// until the next item with that style, so RB_ONE to RB_THREE form one and RB_LEFT starts another.
// Sizes are in dialog units, four to a cell across: the multi-line field's 120 make 30 cells.
const DLGITEM items[] = {
    {S::DIALOG, WC_FRAME, "Controls", WS_VISIBLE | FS_DLGBORDER, 0, 0, 300, 152,
     FCF_TITLEBAR | FCF_SYSMENU},
    {S::EF_TEXT, WC_ENTRYFIELD, "", WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_MARGIN | ES_AUTOSCROLL,
     8, 136, 88, 8, 0},
    {S::EF_READONLY, WC_ENTRYFIELD, "ro", WS_VISIBLE | WS_GROUP | ES_READONLY | ES_CENTER, 108, 136,
     48, 8, 0},
    {S::CB_LIST, WC_COMBOBOX, "", WS_VISIBLE | WS_TABSTOP | WS_GROUP | CBS_DROPDOWN, 8, 48, 120, 80,
     0},
    {S::RB_ONE, WC_BUTTON, "One",
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON | BS_NOPOINTERFOCUS |
         BS_NOCURSORSELECT,
     160, 120, 60, 10, 0},
    {S::RB_TWO, WC_BUTTON, "Two",
     WS_VISIBLE | BS_AUTORADIOBUTTON | BS_NOPOINTERFOCUS | BS_NOCURSORSELECT, 160, 108, 60, 10, 0},
    {S::RB_THREE, WC_BUTTON, "Three",
     WS_VISIBLE | BS_AUTORADIOBUTTON | BS_NOPOINTERFOCUS | BS_NOCURSORSELECT, 160, 96, 60, 10, 0},
    {S::CK_CHECK, WC_BUTTON, "~Check", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 160,
     84, 60, 10, 0},
    {S::PB_GO, WC_BUTTON, "~Go", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 160, 68, 40,
     14, 0},
    {S::RB_LEFT, WC_BUTTON, "Left", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 232,
     120, 60, 10, 0},
    {S::RB_RIGHT, WC_BUTTON, "Right", WS_VISIBLE | BS_AUTORADIOBUTTON, 232, 108, 60, 10, 0},
    {S::MLE_TEXT, WC_MLE, "",
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL | MLS_IGNORETAB, 8,
     8, 120, 36, 0},
    {S::LB_LIST, WC_LISTBOX, "", WS_VISIBLE | WS_TABSTOP | WS_GROUP, 232, 8, 60, 56, 0},
};
const DLGTEMPLATE dialogTemplate{S::DIALOG, 437, items, sizeof(items) / sizeof(items[0])};

MRESULT dialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_COMMAND:
      // Returning here keeps commands from the default procedure, which would dismiss the dialog
      // on a button press.
      S::events.push_back(
          ControlEvent{WM_COMMAND, SHORT1FROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2)});
      return nullptr;
    case WM_CONTROL:
      S::events.push_back(ControlEvent{WM_CONTROL, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), 0});
      return nullptr;
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

void ControlSession::SetUp() {
  // The events and the journal outlive a single test, so leftovers are dropped before anything new
  // can be recorded.
  events.clear();
  pm::journal().clear();
  pm::useDisplay(&display);
  hab = WinInitialize(0);
  ASSERT_NE(hab, 0u);
  hmq = WinCreateMsgQueue(hab, 0);
  ASSERT_NE(hmq, 0u);
  // The template must be registered before WinLoadDlg looks it up by its id.
  pm::addModuleDialog(dialogTemplate);
  dialog_ = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, &dialogProc, 0, DIALOG, nullptr);
  ASSERT_NE(dialog_, 0u);
}

void ControlSession::TearDown() {
  // The parts go in reverse order of creation, and the display is detached only once the session
  // that draws on it has ended.
  WinDestroyWindow(dialog_);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  pm::useDisplay(nullptr);
  pm::clearModuleDialogs();
  pm::journal().clear();
}

std::string ControlSession::textOf(ULONG id) const {
  // The buffer is well above the 2,047-byte limit the multi-line tests set, so their texts come
  // back whole.
  char buffer[4096];
  WinQueryDlgItemText(dialog_, id, sizeof buffer, buffer);
  return buffer;
}

std::string ControlSession::windowTextOf(HWND hwnd) {
  char buffer[4096];
  WinQueryWindowText(hwnd, sizeof buffer, buffer);
  return buffer;
}

void ControlSession::run() {
  // The step is queued behind everything the test has scripted, so the dismissal comes after those
  // events.
  display.then([this] { WinDismissDlg(dialog_, DID_OK); });
  // The display hands out one more event after the step; no control takes F12.
  display.key(term::Key::F12);
  WinProcessDlg(dialog_);
}

int ControlSession::rowOf(ULONG id) const { return pm::detail::screenRect(control(id)).row; }

int ControlSession::columnOf(ULONG id) const { return pm::detail::screenRect(control(id)).column; }

std::string ControlSession::screenRow(int row) const {
  std::istringstream in(display.text());
  std::string line;
  for (int i = 0; std::getline(in, line); ++i) {
    if (i == row) {
      return line;
    }
  }
  // A row below the last line of the screen text gives an empty string.
  return "";
}

std::string ControlSession::cellsAt(int row, int column, int count) const {
  std::string out;
  for (int c = column; c < column + count; ++c) {
    const char32_t ch = display.grid().at(row, c).ch;
    if (ch < 0x80) {
      out += static_cast<char>(ch);
    } else if (ch < 0x800) {
      out += static_cast<char>(0xC0 | (ch >> 6));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
      // The three-byte form serves line-drawing characters, for example: U+2502 becomes E2 94 82.
      out += static_cast<char>(0xE0 | (ch >> 12));
      out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    }
  }
  return out;
}

}  // namespace velmo_test
