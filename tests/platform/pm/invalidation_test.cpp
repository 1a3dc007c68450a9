// Painting only what was invalidated: after every step of a script that works each control
// class (keys, pastes, clicks, the wheel, the drop-down, radio groups, program messages, a
// resize), the screen the display was given is exactly a fresh paint of the whole desktop,
// cell by cell with its role, and the caret stands where that paint puts it.
#include <functional>
#include <string>
#include <vector>

#include "platform/pm/screen.h"
#include "tests/platform/pm/controls_session_fixture.h"

namespace velmo_test {
namespace {

// Drives one long script through a dialog and, after each step, compares the grid the display
// holds with one painted from scratch, so a change that failed to invalidate its cells shows up as
// a stale cell. The steps and their comparisons are queued in turn and executed by a single run,
// so state carries over: the focus, selection and checks left by one step are the starting point
// of the next. A count of completed comparisons guards against any that were skipped or cut short.
class InvalidationTest : public ControlSession {
 protected:
  // Compares the presented screen with a whole paint; the first difference is reported.
  void expectWholePaint(const std::string& step) {
    term::Grid fresh;
    int row = -1;
    int column = -1;
    // Paints into a separate grid, so the comparison leaves the display's own grid alone; row and
    // column come back as the caret position.
    pm::detail::paintScreen(fresh, row, column);
    const term::Grid& shown = display.grid();
    // A size mismatch ends the function at once, since the loops below index both grids by the
    // bounds of the fresh one.
    ASSERT_EQ(shown.rows(), fresh.rows()) << step;
    ASSERT_EQ(shown.columns(), fresh.columns()) << step;
    for (int r = 0; r < fresh.rows(); ++r) {
      for (int c = 0; c < fresh.columns(); ++c) {
        if (!(shown.at(r, c) == fresh.at(r, c))) {
          ADD_FAILURE() << "after " << step << ": cell " << r << "," << c << " is stale\n"
                        << display.text();
          // Returns before the count goes up, so a stale cell also makes the final total fall
          // short.
          return;
        }
      }
    }
    // The paint may put the caret off the grid, and the display is then expected to report -1 for
    // both coordinates: with 24 rows, row 23 is kept but row 24 gives -1, -1.
    const bool inside = row >= 0 && column >= 0 && row < fresh.rows() && column < fresh.columns();
    EXPECT_EQ(display.caretRow(), inside ? row : -1) << step;
    EXPECT_EQ(display.caretColumn(), inside ? column : -1) << step;
    ++checked;
  }

  int checked = 0;
};

TEST_F(InvalidationTest, EveryPresentEqualsAWholePaint) {
  for (const char* item : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta"}) {
    send(CB_LIST, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(item));
    send(LB_LIST, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(item));
  }
  // Checked beforehand so that the later space on the first button has another one to clear, which
  // changes two controls in one step.
  send(RB_THREE, BM_SETCHECK, MPFROMSHORT(1));
  focus(EF_TEXT);
  using Script = std::function<void(term::ScriptedDisplay&)>;
  const HWND dlg = dialog();
  const std::vector<std::pair<std::string, Script>> steps = {
      {"typing", [](auto& d) { d.type("abc"); }},
      {"a selection", [](auto& d) { d.key(term::Key::Left, term::MOD_SHIFT); }},
      {"backspace", [](auto& d) { d.key(term::Key::Backspace); }},
      {"a paste", [](auto& d) { d.paste("xy\nz"); }},
      {"a refused character", [](auto& d) { d.type("\xE4\xB8\xAD"); }},
      {"tab to the combination box", [](auto& d) { d.key(term::Key::Tab); }},
      {"down in the combination box", [](auto& d) { d.key(term::Key::Down); }},
      {"the drop-down opened", [](auto& d) { d.key(term::Key::Down, term::MOD_ALT); }},
      {"down in the drop-down", [](auto& d) { d.key(term::Key::Down); }},
      {"end in the drop-down", [](auto& d) { d.key(term::Key::End); }},
      {"an item taken", [](auto& d) { d.key(term::Key::Enter); }},
      {"the drop-down by F4", [](auto& d) { d.key(term::Key::F4); }},
      {"the drop-down closed", [](auto& d) { d.key(term::Key::Escape); }},
      {"tab to the radio group", [](auto& d) { d.key(term::Key::Tab); }},
      {"space checks the first, the third is cleared", [](auto& d) { d.type(" "); }},
      {"down in the group", [](auto& d) { d.key(term::Key::Down); }},
      {"space checks the second", [](auto& d) { d.type(" "); }},
      {"tab to the check box", [](auto& d) { d.key(term::Key::Tab); }},
      {"space toggles it", [](auto& d) { d.type(" "); }},
      {"tab to the push button", [](auto& d) { d.key(term::Key::Tab); }},
      {"tab to the other group", [](auto& d) { d.key(term::Key::Tab); }},
      {"down checks as it moves", [](auto& d) { d.key(term::Key::Down); }},
      {"tab to the long field", [](auto& d) { d.key(term::Key::Tab); }},
      {"lines typed",
       [](auto& d) { d.type("one\ntwo\nthree\nfour\nfive\nsix\nseven a rather long line"); }},
      {"page up", [](auto& d) { d.key(term::Key::PageUp); }},
      {"the wheel",
       [this](auto& d) { d.wheel(rowOf(MLE_TEXT) + 1, columnOf(MLE_TEXT) + 2, false); }},
      {"tab to the list", [](auto& d) { d.key(term::Key::Tab); }},
      {"down in the list", [](auto& d) { d.key(term::Key::Down); }},
      {"end of the list", [](auto& d) { d.key(term::Key::End); }},
      {"a click in the entry field",
       [this](auto& d) { d.click(rowOf(EF_TEXT), columnOf(EF_TEXT) + 2); }},
      {"a click in the long field",
       [this](auto& d) { d.click(rowOf(MLE_TEXT) + 1, columnOf(MLE_TEXT) + 3); }},
      {"the program sets texts and checks",
       [dlg](auto& d) {
         // These changes come from the program and not from a key; the F12 queued after them puts
         // an input event between the changes and the comparison.
         d.then([dlg] {
           WinSetDlgItemText(dlg, EF_READONLY, "set");
           WinSetDlgItemText(dlg, CK_CHECK, "~Changed");
           WinSendDlgItemMsg(dlg, RB_LEFT, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
           WinSetWindowText(dlg, "Retitled");
         });
         d.key(term::Key::F12);
       }},
      {"the program disables a field",
       [dlg](auto& d) {
         d.then([dlg] { WinEnableWindow(WinWindowFromID(dlg, EF_TEXT), FALSE); });
         d.key(term::Key::F12);
       }},
      {"a resize", [](auto& d) { d.resize(100, 30); }},
      {"typing after the resize", [](auto& d) { d.type("q"); }},
      {"back to 80 x 24", [](auto& d) { d.resize(80, 24); }},
  };
  for (const auto& [name, queue] : steps) {
    // Only queues the input, but rowOf and columnOf are evaluated here, before any step has run.
    // The click and wheel steps therefore have to stand ahead of the resizes, which could move
    // their targets.
    queue(display);
    // The init capture copies the name, because a C++17 lambda cannot capture a structured binding
    // directly and the step runs after this iteration has ended.
    display.then([this, name = name] { expectWholePaint(name); });
  }
  run();
  EXPECT_EQ(checked, static_cast<int>(steps.size()));
}

}  // namespace
}  // namespace velmo_test
