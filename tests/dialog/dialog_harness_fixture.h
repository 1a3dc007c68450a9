// The hatch dialog run in-process for model-level tests: a scripted display, the window
// system, a test parent on real pipes, the channel and the DialogState made, run, delivered
// and freed by the run's own steps (run/run_steps.h). A test queues its script (keys, text,
// checks through then()), calls run(), and looks at the state, the controls, the journal
// and what the parent received.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialog/dialog_state.h"
#include "link/parent_channel.h"
#include "platform/pm/pm_host.h"
#include "platform/term/scripted_display.h"
#include "tests/common/test_parent_fixture.h"

namespace velmo_test {

class DialogHarness {
 public:
  explicit DialogHarness(ParentConfig config = ParentConfig(), int columns = 100, int rows = 30);
  ~DialogHarness();
  DialogHarness(const DialogHarness&) = delete;
  DialogHarness& operator=(const DialogHarness&) = delete;

  term::ScriptedDisplay& display() { return display_; }
  TestParent& parent() { return parent_; }
  DialogState& state() { return *state_; }
  HWND hwnd() const { return state_->hwnd; }

  // Queues a step that runs inside the dialog, between two input events.
  void then(std::function<void()> step);
  // Queues WM_CLOSE to the dialog as the last step, so that the run ends.
  void thenClose();
  // Queues an input event that changes nothing (the terminal reports its unchanged size), so
  // that the modal loop looks again after a step that ended the dialog.
  void wake();
  // Runs the dialog until it is dismissed; WinDlgBox's result.
  ULONG run();
  // What the run does after the dialog: each request to the parent, then the channel's end.
  void deliver();

  // Answers for the message boxes, in order; when none is left a question gets No and any
  // other box Enter.
  void answer(std::initializer_list<ULONG> answers);

  // ---- Looking at the dialog (valid while it is open, i.e. inside then()) ----
  std::string text(ULONG id) const;
  void setText(ULONG id, const std::string& text) const;
  bool checked(ULONG id) const;
  void setChecked(ULONG id, bool on) const;
  // The long description as the MLE exports it.
  std::string longText() const;
  void setLongText(const std::string& text) const;
  void command(USHORT id) const;
  // The items of the area box, first to last.
  std::vector<std::string> areaItems() const;
  bool enabled(ULONG id) const;
  // The messages the parent received, as "phase.command" pairs, from position `from` on.
  std::vector<std::pair<int, int>> commandsSince(std::size_t from) const;
  HWND item(ULONG id) const;
  HWND focus() const;

 private:
  ParentConfig config_;
  TestParent parent_;
  term::ScriptedDisplay display_;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  std::unique_ptr<ParentChannel> channel_;
  DialogState* state_ = nullptr;  // made and freed by the run's own steps
  std::deque<ULONG> answers_;
};

}  // namespace velmo_test
