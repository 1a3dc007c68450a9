// A window-system session on a scripted display for the modal window tests.
#include "tests/platform/pm/modal_session_fixture.h"

#include <sstream>

namespace velmo_test {

namespace {

// Sets up a window-system session around a scripted display, with a small owner dialog of two
// entry fields for modal windows to open over. SetUp and TearDown bracket each test, and the
// journal, responders and display are shared by the process, so both reset them. The free
// functions at the end search captured screen text by row.
const DLGITEM ownerItems[] = {
    {ModalSession::OWNER_DIALOG, WC_FRAME, "Owner", WS_VISIBLE | FS_DLGBORDER, 0, 0, 240, 96,
     FCF_TITLEBAR},
    {ModalSession::OWNER_FIELD, WC_ENTRYFIELD, "", WS_VISIBLE | WS_TABSTOP | ES_MARGIN, 8, 64, 120,
     8, 0},
    {ModalSession::OWNER_OTHER, WC_ENTRYFIELD, "", WS_VISIBLE | WS_TABSTOP | ES_MARGIN, 8, 32, 120,
     8, 0},
};
// The 3 must match the number of entries in ownerItems.
const DLGTEMPLATE ownerTemplate{ModalSession::OWNER_DIALOG, 437, ownerItems, 3};

}  // namespace

void ModalSession::SetUp() {
  pm::journal().clear();
  pm::setMessageBoxResponder(nullptr);
  pm::setFileDialogResponder(nullptr);
  pm::useDisplay(&display);
  hab = WinInitialize(0);
  ASSERT_NE(hab, 0u);
  hmq = WinCreateMsgQueue(hab, 0);
  ASSERT_NE(hmq, 0u);
  pm::addModuleDialog(ownerTemplate);
  owner_ = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, 0, OWNER_DIALOG, nullptr);
  ASSERT_NE(owner_, 0u);
  WinSetFocus(HWND_DESKTOP, ownerField());
}

// The display is detached only after the session has ended, and before the fixture that owns it
// goes.
void ModalSession::TearDown() {
  pm::setMessageBoxResponder(nullptr);
  pm::setFileDialogResponder(nullptr);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  pm::useDisplay(nullptr);
  pm::clearModuleDialogs();
  pm::journal().clear();
}

HWND ModalSession::ownerField() const { return WinWindowFromID(owner_, OWNER_FIELD); }

// Only queues the capture; the string must outlive the modal call that runs it.
void ModalSession::snapshot(std::string& into) {
  display.then([this, &into] { into = display.text(); });
}

// Rows count from 0; one past the end gives an empty string.
std::string rowOf(const std::string& screen, int row) {
  std::istringstream in(screen);
  std::string line;
  for (int i = 0; std::getline(in, line); ++i) {
    if (i == row) {
      return line;
    }
  }
  return "";
}

// Gives the first matching row, or -1.
int findRow(const std::string& screen, const std::string& needle) {
  std::istringstream in(screen);
  std::string line;
  for (int i = 0; std::getline(in, line); ++i) {
    if (line.find(needle) != std::string::npos) {
      return i;
    }
  }
  return -1;
}

}  // namespace velmo_test
