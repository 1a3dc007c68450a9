// A window-system session on a scripted 80 x 24 display for the message box and file dialog
// tests, with an owner dialog whose controls hold the focus before a modal window opens.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/pm/pm.h"
#include "platform/pm/pm_host.h"
#include "platform/term/scripted_display.h"

namespace velmo_test {

class ModalSession : public testing::Test {
 public:
  static constexpr ULONG OWNER_DIALOG = 4711;
  static constexpr ULONG OWNER_FIELD = 10;
  static constexpr ULONG OWNER_OTHER = 11;

 protected:
  void SetUp() override;
  void TearDown() override;

  // The screen as text while the modal window is up: taken at the step queued here, after
  // the events queued before it.
  void snapshot(std::string& into);
  // The owner dialog (created, not run) with two entry fields; the focus on OWNER_FIELD.
  HWND owner() const { return owner_; }
  HWND ownerField() const;

  term::ScriptedDisplay display{80, 24};
  HAB hab = 0;
  HMQ hmq = 0;

 private:
  HWND owner_ = 0;
};

// The rows of a screen text.
std::string rowOf(const std::string& screen, int row);
// The first row holding `needle`, or -1.
int findRow(const std::string& screen, const std::string& needle);

}  // namespace velmo_test
