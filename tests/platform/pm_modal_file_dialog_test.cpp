// The file dialog on a scripted display and a temporary tree: what it shows, the keys of the
// field and the lists, the results it hands back, the journal and the responder.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/pm/pm.h"
#include "platform/pm/pm_host.h"
#include "tests/platform/pm_modal_session_fixture.h"
#include "tests/platform/pm_modal_temp_tree_fixture.h"

namespace {

using term::Key;
using testing::ElementsAre;
using velmo_test::findRow;
using velmo_test::rowOf;

// A record holds only a pointer to its title, so both texts have static storage and outlive
// request(), which returns the record by value.
char singleTitle[] = "Choose a File";
char multipleTitle[] = "Choose one or more Files";

class FileDialogTest : public velmo_test::ModalSession {
 protected:
  // Builds on the base session. Adding area/sub/inner.zip also creates area/sub, while area/other
  // stays empty.
  void SetUp() override {
    ModalSession::SetUp();
    tree.addFile("area/alpha.zip");
    tree.addFile("area/beta.zip");
    tree.addFile("area/gamma.txt");
    tree.addFile("area/sub/inner.zip");
    tree.addDirectory("area/other");
  }

  // The record as the hatch dialog prepares it.
  FILEDLG request(const std::string& start, bool multiple) {
    FILEDLG fd;
    // Zeroes the result fields too, so a test can tell an untouched list or count from one that
    // was filled in.
    std::memset(&fd, 0, sizeof fd);
    fd.cbSize = sizeof(FILEDLG);
    fd.fl = FDS_OPEN_DIALOG | FDS_CENTER | (multiple ? FDS_MULTIPLESEL : 0u);
    fd.pszTitle = multiple ? multipleTitle : singleTitle;
    // Copies at most one byte less than the field holds. The last byte stays zero from the memset,
    // so a longer path is cut but still terminated.
    std::strncpy(fd.szFullFile, start.c_str(), sizeof fd.szFullFile - 1);
    return fd;
  }

  // Ends in a slash, so that adding "*" gives a start pattern and adding "beta.zip" a full path.
  std::string area() const { return tree.path("area") + "/"; }

  // The paths of a multiple-selection result, released afterwards.
  static std::vector<std::string> takeList(FILEDLG& fd) {
    // Each path is copied into a string before the list is freed. The pointer is then cleared, so
    // a second call returns an empty vector instead of freeing twice.
    std::vector<std::string> paths;
    if (fd.papszFQFilename != nullptr) {
      PSZ* entries = *fd.papszFQFilename;
      for (ULONG i = 0; i < fd.ulFQFCount; ++i) {
        paths.emplace_back(entries[i]);
      }
      WinFreeFileDlgList(fd.papszFQFilename);
      fd.papszFQFilename = nullptr;
    }
    return paths;
  }

  velmo_test::ModalTempTree tree;
};

TEST_F(FileDialogTest, EscapeCancelsAndLeavesThePathAlone) {
  FILEDLG fd = request(area() + "*", true);
  // The key is queued first because WinFileDlg returns only once the dialog has ended. A cancel
  // still gives a nonzero result; the choice itself is in lReturn.
  display.key(Key::Escape);
  EXPECT_NE(WinFileDlg(HWND_DESKTOP, owner(), &fd), 0u);
  EXPECT_EQ(fd.lReturn, DID_CANCEL);
  EXPECT_EQ(std::string(fd.szFullFile), area() + "*");
  EXPECT_EQ(fd.papszFQFilename, nullptr);
  EXPECT_EQ(fd.ulFQFCount, 0u);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), ownerField());
}

TEST_F(FileDialogTest, RecordsTheRequestAndLetsTheResponderAnswer) {
  // The responder replaces the operator: its 77 comes back as the call's result, and the unchanged
  // presents count shows that nothing was drawn. takeList() frees the list made here.
  pm::setFileDialogResponder([this](FILEDLG& fd) -> HWND {
    fd.lReturn = DID_OK;
    fd.papszFQFilename = pm::makeFileDlgList({area() + "alpha.zip", area() + "beta.zip"});
    fd.ulFQFCount = 2;
    return 77;
  });
  FILEDLG fd = request(area() + "*", true);
  const int presentsBefore = display.presents();
  EXPECT_EQ(WinFileDlg(HWND_DESKTOP, owner(), &fd), 77u);
  EXPECT_EQ(display.presents(), presentsBefore);
  ASSERT_EQ(pm::journal().fileDialogs.size(), 1u);
  const FILEDLG& seen = pm::journal().fileDialogs[0];
  EXPECT_EQ(seen.fl, FDS_OPEN_DIALOG | FDS_CENTER | FDS_MULTIPLESEL);
  EXPECT_STREQ(seen.pszTitle, "Choose one or more Files");
  EXPECT_EQ(std::string(seen.szFullFile), area() + "*");
  EXPECT_EQ(seen.lReturn, 0);  // a copy as it came in, not as it went out
  EXPECT_THAT(takeList(fd), ElementsAre(area() + "alpha.zip", area() + "beta.zip"));
}

TEST_F(FileDialogTest, CannotShowWithAShortRecordOrWithoutADisplay) {
  FILEDLG fd = request(area() + "*", false);
  // One byte short is enough for a refusal, and a refused request leaves no journal entry.
  fd.cbSize = sizeof(FILEDLG) - 1;
  EXPECT_EQ(WinFileDlg(HWND_DESKTOP, owner(), &fd), 0u);
  EXPECT_EQ(WinFileDlg(HWND_DESKTOP, owner(), nullptr), 0u);
  EXPECT_TRUE(pm::journal().fileDialogs.empty());

  WinTerminate(hab);
  // The full size is restored, so the ended session is what makes this call fail. A new session
  // then replaces the stale hab and hmq.
  fd.cbSize = sizeof(FILEDLG);
  EXPECT_EQ(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd), 0u);
  hab = WinInitialize(0);
  hmq = WinCreateMsgQueue(hab, 0);
}

TEST_F(FileDialogTest, FreeingAnEmptyOrNullListIsHarmless) {
  EXPECT_EQ(WinFreeFileDlgList(nullptr), TRUE);
  // A list of no paths is still an allocated array whose first entry is the null terminator, so it
  // has to be freed like a filled one.
  PAPSZ empty = pm::makeFileDlgList({});
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ((*empty)[0], nullptr);
  EXPECT_EQ(WinFreeFileDlgList(empty), TRUE);
}

}  // namespace
