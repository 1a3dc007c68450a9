// The in-process dialog run of the model-level tests.
#include "tests/dialog/dialog_harness_fixture.h"

#include <gtest/gtest.h>

#include <vector>

#include "dialog/dialog_commands.h"
#include "dialog/hatch_dialog_resource.h"
#include "dialog/hatchdlg.h"
#include "run/run_steps.h"

namespace velmo_test {

// Builds a complete dialog environment around a test parent and tears it down again in the
// destructor. Construction installs the display and message box responder, starts the parent,
// connects the channel and creates the state; run() then opens the dialog, and deliver() sends the
// chain and closes the channel. The helpers talk to the controls through window messages and need
// the window handle held in the state. Display, journal, responders and registered dialogs are
// shared through pm, so two harnesses must not be alive together.
DialogHarness::DialogHarness(ParentConfig config, int columns, int rows)
    : config_(config), parent_(std::move(config)), display_(columns, rows) {
  pm::journal().clear();
  pm::setMessageBoxResponder([this](const pm::MessageBoxRecord& box) -> ULONG {
    // Queued answers are used up first, one for each box.
    if (!answers_.empty()) {
      const ULONG reply = answers_.front();
      answers_.pop_front();
      return reply;
    }
    // The bit test alone would also match a larger button code that contains the bits of MB_YESNO;
    // comparing the low four bits limits No to plain yes/no boxes.
    return (box.style & MB_YESNO) == MB_YESNO && (box.style & 0x0Fu) == MB_YESNO ? MBID_NO
                                                                                 : MBID_ENTER;
  });
  pm::useDisplay(&display_);
  hab_ = WinInitialize(0);
  EXPECT_NE(hab_, 0u) << "WinInitialize";
  hmq_ = WinCreateMsgQueue(hab_, 0);
  EXPECT_NE(hmq_, 0u) << "WinCreateMsgQueue";
  // Leaves the template registered next as the only module dialog.
  pm::clearModuleDialogs();
  EXPECT_TRUE(registerHatchDialog(hab_, hatchDialogTemplate));

  parent_.start();
  channel_ = std::make_unique<ParentChannel>(parent_.programRead(), parent_.programWrite());
  parent_.programEndsTaken();
  state_ = createRunState(*channel_, hab_);
}

// The state goes before the channel it was created with, and the channel before the wait, so that
// the parent is not left waiting for more messages. After deliver() the channel is already empty
// and the reset does nothing.
DialogHarness::~DialogHarness() {
  if (state_ != nullptr) {
    destroyRunState(state_);
  }
  channel_.reset();
  parent_.waitForEnd(5000);
  WinDestroyMsgQueue(hmq_);
  WinTerminate(hab_);
  pm::useDisplay(nullptr);
  pm::clearModuleDialogs();
  // The responder captured this, so it must not outlive the harness.
  pm::setMessageBoxResponder(nullptr);
  pm::setFileDialogResponder(nullptr);
}

void DialogHarness::then(std::function<void()> step) { display_.then(std::move(step)); }

void DialogHarness::thenClose() {
  // The handle is read when the step runs; at queueing time the dialog is not open yet.
  then([this] { WinSendMsg(hwnd(), WM_CLOSE, MPVOID, MPVOID); });
  wake();
}

void DialogHarness::wake() { display_.resize(display_.columns(), display_.rows()); }

ULONG DialogHarness::run() { return runHatchDialog(*state_); }

// Can be called once only, because it dereferences the channel and then releases it. The release
// has to come before the wait, which fails the test if the parent has not ended in time.
void DialogHarness::deliver() {
  deliverRequests(*channel_, *state_);
  channel_.reset();
  EXPECT_TRUE(parent_.waitForEnd(5000));
}

void DialogHarness::answer(std::initializer_list<ULONG> answers) {
  answers_.insert(answers_.end(), answers.begin(), answers.end());
}

std::string DialogHarness::text(ULONG id) const {
  // Zero-filled, so a query that writes nothing yields an empty string; longer text is cut to 4095
  // characters.
  std::vector<char> buffer(4096, '\0');
  WinQueryDlgItemText(hwnd(), id, static_cast<LONG>(buffer.size()), buffer.data());
  return std::string(buffer.data());
}

void DialogHarness::setText(ULONG id, const std::string& text) const {
  WinSetDlgItemText(hwnd(), id, text.c_str());
}

bool DialogHarness::checked(ULONG id) const {
  return LONGFROMMR(WinSendDlgItemMsg(hwnd(), id, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
}

void DialogHarness::setChecked(ULONG id, bool on) const {
  WinSendDlgItemMsg(hwnd(), id, BM_SETCHECK, MPFROMSHORT(on ? 1 : 0), MPVOID);
}

std::string DialogHarness::longText() const {
  std::vector<char> buffer(8192, '\0');
  // The export copies into the buffer set here, so this message must come first. The size is given
  // as 8191, which keeps the last byte zero.
  WinSendDlgItemMsg(hwnd(), MLE_LONGDESC, MLM_SETIMPORTEXPORT, MPFROMP(buffer.data()),
                    MPFROMLONG(static_cast<ULONG>(buffer.size() - 1)));
  IPT insertion = 0;
  ULONG count = static_cast<ULONG>(buffer.size() - 1);
  const ULONG exported = LONGFROMMR(
      WinSendDlgItemMsg(hwnd(), MLE_LONGDESC, MLM_EXPORT, MPFROMP(&insertion), MPFROMP(&count)));
  // A returned length of 8192 or more cannot be valid for this buffer and gives an empty string.
  return std::string(buffer.data(), exported < buffer.size() ? exported : 0);
}

void DialogHarness::setLongText(const std::string& text) const {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  // Import inserts at a position, so the old text is removed first; the length is large enough to
  // cover all of it.
  WinSendDlgItemMsg(hwnd(), MLE_LONGDESC, MLM_DELETE, MPFROMLONG(0), MPFROMLONG(0x7FFFFFFF));
  WinSendDlgItemMsg(hwnd(), MLE_LONGDESC, MLM_SETIMPORTEXPORT, MPFROMP(buffer.data()),
                    MPFROMLONG(static_cast<ULONG>(buffer.size())));
  // For "abc" the buffer holds 4 bytes with its terminator, but only 3 are imported, at offset 0.
  IPT insertion = 0;
  WinSendDlgItemMsg(hwnd(), MLE_LONGDESC, MLM_IMPORT, MPFROMP(&insertion),
                    MPFROMLONG(static_cast<ULONG>(text.size())));
}

void DialogHarness::command(USHORT id) const {
  // Sent, not posted: the command has been handled when this returns, so a test can check its
  // effect on the next line.
  WinSendMsg(hwnd(), WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(1, 0));
}

std::vector<std::string> DialogHarness::areaItems() const {
  std::vector<std::string> items;
  const ULONG count =
      LONGFROMMR(WinSendDlgItemMsg(hwnd(), CB_AREA, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
  for (ULONG i = 0; i < count; ++i) {
    // Cleared for each item, so a failed query adds an empty string instead of repeating the
    // previous tag.
    char buffer[AREA_TAG_SIZE] = "";
    WinSendDlgItemMsg(hwnd(), CB_AREA, LM_QUERYITEMTEXT,
                      MPFROM2SHORT(static_cast<SHORT>(i), sizeof buffer), MPFROMP(buffer));
    items.emplace_back(buffer);
  }
  return items;
}

bool DialogHarness::enabled(ULONG id) const { return WinIsWindowEnabled(item(id)) != FALSE; }

std::vector<std::pair<int, int>> DialogHarness::commandsSince(std::size_t from) const {
  const std::vector<std::pair<int, int>> all = parent_.commandSequence();
  // Nothing new gives an empty result and keeps the iterator in range. With from = 4 and five
  // pairs received, only the fifth is returned.
  if (from >= all.size()) {
    return {};
  }
  return std::vector<std::pair<int, int>>(all.begin() + static_cast<std::ptrdiff_t>(from),
                                          all.end());
}

HWND DialogHarness::item(ULONG id) const { return WinWindowFromID(hwnd(), id); }

HWND DialogHarness::focus() const { return WinQueryFocus(HWND_DESKTOP); }

}  // namespace velmo_test
