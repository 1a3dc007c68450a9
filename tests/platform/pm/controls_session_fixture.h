// A window-system session on a scripted 80 x 24 display with one dialog that holds a control
// of every class, for the control tests: the script is queued, then run() runs the dialog's
// modal loop until the script's end dismisses it.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pm/pm.h"
#include "platform/pm/pm_host.h"
#include "platform/term/scripted_display.h"

namespace velmo_test {

// What the dialog's procedure received from its controls.
struct ControlEvent {
  ULONG msg = 0;  // WM_COMMAND or WM_CONTROL
  USHORT id = 0;
  USHORT code = 0;     // WM_CONTROL: the notification; WM_COMMAND: the source
  USHORT pointer = 0;  // WM_COMMAND: pressed with the mouse
  bool operator==(const ControlEvent&) const = default;
};

class ControlSession : public testing::Test {
 public:
  static constexpr ULONG DIALOG = 4800;
  static constexpr ULONG EF_TEXT = 10;      // entry field, 20 cells, margin
  static constexpr ULONG EF_READONLY = 11;  // read-only, centred
  static constexpr ULONG CB_LIST = 20;      // drop-down combination box
  static constexpr ULONG RB_ONE = 31;       // radio group without cursor select
  static constexpr ULONG RB_TWO = 32;
  static constexpr ULONG RB_THREE = 33;
  static constexpr ULONG CK_CHECK = 40;  // automatic check box
  static constexpr ULONG PB_GO = 50;     // push button "~Go"
  static constexpr ULONG RB_LEFT = 51;   // radio group with cursor select
  static constexpr ULONG RB_RIGHT = 52;
  static constexpr ULONG MLE_TEXT = 60;  // multi-line field with border and scroll bars
  static constexpr ULONG LB_LIST = 70;   // list box
  static std::vector<ControlEvent> events;

 public:
  void SetUp() override;
  void TearDown() override;

  HWND dialog() const { return dialog_; }
  HWND control(ULONG id) const { return WinWindowFromID(dialog_, id); }
  void focus(ULONG id) const { WinSetFocus(HWND_DESKTOP, control(id)); }
  std::string textOf(ULONG id) const;
  static std::string windowTextOf(HWND hwnd);
  MRESULT send(ULONG id, ULONG msg, MPARAM mp1 = MPVOID, MPARAM mp2 = MPVOID) const {
    return WinSendDlgItemMsg(dialog_, id, msg, mp1, mp2);
  }
  // Runs the dialog over the queued script; the script's end dismisses it.
  void run();
  // The screen row of a control's top and its first column.
  int rowOf(ULONG id) const;
  int columnOf(ULONG id) const;
  // The screen as the last present left it, one row.
  std::string screenRow(int row) const;
  // `count` cells of the screen from a cell on, as UTF-8.
  std::string cellsAt(int row, int column, int count) const;

  term::ScriptedDisplay display{80, 24};
  HAB hab = 0;
  HMQ hmq = 0;

 private:
  HWND dialog_ = 0;
};

}  // namespace velmo_test
