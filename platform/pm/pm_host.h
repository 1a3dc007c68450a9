// What the window system offers beyond its programming interface: the program's resource
// module, the choice of display, and a journal with answer hooks that tests drive it through.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pm/pm.h"

namespace term {
class Display;
}

namespace pm {

// Adds a dialog template to the program's own resource module; WinDlgBox with a null module
// finds dialogs by id there. The template must outlive every WinDlgBox that uses it.
void addModuleDialog(const DLGTEMPLATE& dialog);
// Empties the resource module (tests).
void clearModuleDialogs();

// The run hands the confirmed requests to the parent between setDelivering(true) and
// setDelivering(false). Meanwhile a first interrupt does not end the process: the key line
// says that the requests are being handed over and that a second one abandons the rest.
void setDelivering(bool delivering);

// Makes the next WinInitialize use this display instead of opening the terminal. The display
// must outlive WinTerminate. nullptr: the terminal again, through the opener below.
void useDisplay(term::Display* display);

// How WinInitialize opens the terminal when no display is chosen: the program names the
// terminal driver here, so that the window system itself needs no curses. The display opened
// is the window system's until WinTerminate. Without an opener (or when it answers nullptr)
// WinInitialize fails as it does when no terminal can be driven.
using TerminalOpener = std::unique_ptr<term::Display> (*)();
void useTerminalOpener(TerminalOpener open);

// What the window system has shown, for tests: alarms and message boxes in order.
struct MessageBoxRecord {
  HWND parent = 0;
  HWND owner = 0;
  std::string text;
  bool hasCaption = false;  // false: a null caption, the default one was shown
  std::string caption;
  ULONG id = 0;
  ULONG style = 0;
  ULONG result = 0;
};
struct Journal {
  std::vector<ULONG> alarms;  // WA_* in the order rung
  std::vector<MessageBoxRecord> messageBoxes;
  std::vector<FILEDLG> fileDialogs;  // copies of the record as WinFileDlg received it
  void clear() {
    alarms.clear();
    messageBoxes.clear();
    fileDialogs.clear();
  }
};
Journal& journal();

// When set, WinMessageBox records the box, shows nothing and returns the responder's answer.
using MessageBoxResponder = std::function<ULONG(const MessageBoxRecord&)>;
void setMessageBoxResponder(MessageBoxResponder responder);

// When set, WinFileDlg records the request, shows nothing and lets the responder fill the
// record (lReturn, szFullFile, papszFQFilename from makeFileDlgList, ulFQFCount); the
// responder's result is WinFileDlg's result (0 = the dialog could not be shown).
using FileDialogResponder = std::function<HWND(FILEDLG&)>;
void setFileDialogResponder(FileDialogResponder responder);
// Builds a list that WinFreeFileDlgList releases, as the file dialog itself does.
PAPSZ makeFileDlgList(const std::vector<std::string>& paths);

// The screen as text, one line per row, trailing blanks removed (tests, snapshots).
std::string screenText();

}  // namespace pm
