// A window-system test bench: the scripted display, a test push/check/radio button and a
// test entry field that behave as the control contract says, a dialog procedure that logs
// what reaches the dialog, and helpers to build templates and run them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pm/pm.h"
#include "platform/pm/pm_host.h"
#include "platform/term/scripted_display.h"

namespace pmtest {

constexpr const char* TEST_BUTTON = "TestButton";
constexpr const char* TEST_ENTRY = "TestEntry";
// A field with a drop-down: Alt+Down opens it (rows below the field, "*drop*" on each),
// Up/Down inside it are logged and consumed, PM_CLOSEPOPUP closes it.
constexpr const char* TEST_DROP = "TestDrop";
// A field that takes Tab itself (DLGC_WANTTAB), as a multi-line field without MLS_IGNORETAB.
constexpr const char* TEST_TAB_EATER = "TestTabEater";

// Messages seen, as lines: "<who> <message> ..." where who is "dlg" or the control's id.
std::vector<std::string>& log();

// What the test dialog procedure does with WM_CLOSE and WM_COMMAND.
struct DialogBehaviour {
  bool ignoreClose = false;        // WM_CLOSE is swallowed (a dialog that does not end on it)
  bool closeDismissesOne = false;  // WM_CLOSE dismisses with 1, as the hatch dialog does
  bool initReturnsTrue = false;    // WM_INITDLG answers TRUE (the dialog placed the focus)
  ULONG initFocusId = 0;           // a control the dialog focuses itself in WM_INITDLG
  std::function<void(HWND, USHORT)> onCommand;  // runs for commands other than OK/Cancel
};
DialogBehaviour& behaviour();

MRESULT testDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// A template being built: the frame first, then controls in order.
class TemplateBuilder {
 public:
  TemplateBuilder(ULONG id, const char* title, LONG cx, LONG cy);
  TemplateBuilder& add(ULONG id, const char* cls, const char* text, ULONG style, LONG x, LONG y,
                       LONG cx, LONG cy);
  // Registers the template in the resource module; it lives as long as the builder.
  const DLGTEMPLATE& install();

 private:
  std::vector<DLGITEM> items_;
  std::vector<std::unique_ptr<std::string>> texts_;
  DLGTEMPLATE template_{};
};

class PmTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens the window system on a fresh scripted display of this size.
  term::ScriptedDisplay& start(int columns, int rows);
  term::ScriptedDisplay& display() { return *display_; }
  HAB hab() const { return hab_; }

 private:
  std::unique_ptr<term::ScriptedDisplay> display_;
  HAB hab_ = 0;
};

// The sample dialog (id 300, 200 x 96 units = 50 x 12 cells inside its frame), in order:
//   10 entry (tab stop, group), 20/21/22 radio buttons "~Alpha" "~Beta" "~Gamma" (group, tab
//   stop at 20), 30 entry (tab stop, group), 50 check box "~Keep" (tab stop, group),
//   40/41/42 push buttons "~Save" "~Load" "E~xit" (group, tab stop at 40), 60 label "~Name:".
// `radioStyle` is added to the radio buttons. Building it empties the resource module (the
// previous sample is freed), so install other templates after it.
constexpr ULONG SAMPLE_DIALOG = 300;
TemplateBuilder& sampleDialog(ULONG radioStyle = BS_AUTORADIOBUTTON);

// The id of the control with the focus (0 when none).
ULONG focusId();

}  // namespace pmtest
