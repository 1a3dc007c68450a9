// A small dialog on the real terminal, for driving the window system by hand or from a
// pseudo-terminal: a field, a radio group, a check box, push buttons and a message box.
// When the dialog ends, the terminal is given back and the outcome is written to standard
// output, one "key value" pair a line:
//   result <WinDlgBox result>
//   name <the field's text>
//   kind <id of the checked radio button, 0 when none>
//   keep <0 or 1>
//   focus <number of WM_FOCUSCHANGE messages that reached the dialog>
// Exit codes: 0 after the dialog, 2 when there is no usable terminal.
#include <cstdio>
#include <string>

#include "platform/pm/pm.h"
#include "platform/pm/pm_host.h"
#include "platform/term/ncurses_display.h"

namespace {

constexpr ULONG SAMPLE = 1;
constexpr ULONG EF_NAME = 10;
constexpr ULONG RB_ALPHA = 20;
constexpr ULONG RB_BETA = 21;
constexpr ULONG CK_KEEP = 30;
constexpr ULONG PB_MESSAGE = 40;

const DLGITEM sampleItems[] = {
    {SAMPLE, WC_FRAME, "Sample Dialog", WS_VISIBLE | FS_DLGBORDER, 0, 0, 240, 96,
     FCF_TITLEBAR | FCF_SYSMENU},
    {0xFFFF, WC_STATIC, "~Name:", WS_VISIBLE | SS_TEXT | DT_MNEMONIC, 4, 80, 28, 8, 0},
    {EF_NAME, WC_ENTRYFIELD, "", WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_MARGIN, 36, 80, 196, 8, 0},
    {0xFFFF, WC_STATIC, "Kind", WS_VISIBLE | SS_GROUPBOX, 4, 50, 140, 24, 0},
    {RB_ALPHA, WC_BUTTON, "~Alpha", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 12, 56,
     56, 10, 0},
    {RB_BETA, WC_BUTTON, "~Beta", WS_VISIBLE | BS_AUTORADIOBUTTON, 76, 56, 56, 10, 0},
    {CK_KEEP, WC_BUTTON, "~Keep", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 156, 56, 60,
     10, 0},
    {DID_OK, WC_BUTTON, "~OK", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 4, 4, 48, 14, 0},
    {PB_MESSAGE, WC_BUTTON, "~Message", WS_VISIBLE | BS_PUSHBUTTON, 64, 4, 60, 14, 0},
    {DID_CANCEL, WC_BUTTON, "~Cancel", WS_VISIBLE | BS_PUSHBUTTON, 136, 4, 48, 14, 0},
};
const DLGTEMPLATE sampleTemplate = {SAMPLE, 437, sampleItems,
                                    sizeof sampleItems / sizeof sampleItems[0]};

struct Outcome {
  std::string name;
  ULONG kind = 0;
  ULONG keep = 0;
  int focusChanges = 0;
};
Outcome outcome;

// Keeps what the dialog shows when it ends, while its controls still exist.
void record(HWND dialog) {
  char name[64] = {};
  WinQueryDlgItemText(dialog, EF_NAME, sizeof name, name);
  outcome.name = name;
  for (ULONG id : {RB_ALPHA, RB_BETA}) {
    if (SHORT1FROMMR(WinSendDlgItemMsg(dialog, id, BM_QUERYCHECK, MPVOID, MPVOID)) != 0) {
      outcome.kind = id;
    }
  }
  outcome.keep = SHORT1FROMMR(WinSendDlgItemMsg(dialog, CK_KEEP, BM_QUERYCHECK, MPVOID, MPVOID));
}

MRESULT sampleDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      SWP desktop{};
      SWP self{};
      WinQueryWindowPos(HWND_DESKTOP, &desktop);
      WinQueryWindowPos(hwnd, &self);
      WinSetWindowPos(hwnd, HWND_TOP, (desktop.cx - self.cx) / 2, (desktop.cy - self.cy) / 2, 0, 0,
                      SWP_MOVE);
      WinSendDlgItemMsg(hwnd, EF_NAME, EM_SETTEXTLIMIT, MPFROMSHORT(40), MPVOID);
      return MRFROMLONG(FALSE);
    }
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case PB_MESSAGE:
          WinMessageBox(HWND_DESKTOP, hwnd, "A message from the sample dialog.", "Sample", 0,
                        MB_OK | MB_INFORMATION);
          return nullptr;
        case DID_OK:
        case DID_CANCEL:
          record(hwnd);
          WinDismissDlg(hwnd, SHORT1FROMMP(mp1));
          return nullptr;
        default:
          return nullptr;
      }
    case WM_CLOSE:
      record(hwnd);
      WinDismissDlg(hwnd, DID_CANCEL);
      return nullptr;
    case WM_FOCUSCHANGE:
      ++outcome.focusChanges;
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

int main() {
  pm::useTerminalOpener(&term::openTerminalDisplay);
  const HAB hab = WinInitialize(0);
  if (hab == 0) {
    std::fputs("pm_sample_dialog: no usable terminal\n", stderr);
    return 2;
  }
  const HMQ hmq = WinCreateMsgQueue(hab, 0);
  pm::addModuleDialog(sampleTemplate);
  const ULONG result = WinDlgBox(HWND_DESKTOP, 0, sampleDlgProc, 0, SAMPLE, nullptr);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  std::printf("result %u\nname %s\nkind %u\nkeep %u\nfocus %d\n", result, outcome.name.c_str(),
              outcome.kind, outcome.keep, outcome.focusChanges);
  return 0;
}
