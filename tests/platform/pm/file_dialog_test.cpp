// The file dialog on a scripted display and a temporary tree: what it shows, the keys of the
// field and the lists, the results it hands back, the journal and the responder.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/pm/pm.h"
#include "platform/pm/pm_host.h"
#include "platform/term/utf8.h"
#include "tests/common/key_line_entries_fixture.h"
#include "tests/common/temp_tree_fixture.h"
#include "tests/platform/pm/added_records_fixture.h"
#include "tests/platform/pm/modal_session_fixture.h"

namespace {

using term::Key;
using testing::ElementsAre;
using velmo_test::findRow;
using velmo_test::rowOf;

char singleTitle[] = "Choose a File";
char multipleTitle[] = "Choose one or more Files";

class FileDialogTest : public velmo_test::ModalSession {
 protected:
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
    std::memset(&fd, 0, sizeof fd);
    fd.cbSize = sizeof(FILEDLG);
    fd.fl = FDS_OPEN_DIALOG | FDS_CENTER | (multiple ? FDS_MULTIPLESEL : 0u);
    fd.pszTitle = multiple ? multipleTitle : singleTitle;
    std::strncpy(fd.szFullFile, start.c_str(), sizeof fd.szFullFile - 1);
    return fd;
  }

  std::string area() const { return tree.path("area") + "/"; }

  // The paths of a multiple-selection result, released afterwards.
  static std::vector<std::string> takeList(FILEDLG& fd) {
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

  velmo_test::TempTree tree;
};

TEST_F(FileDialogTest, ShowsTitleFieldDirectoryListsAndButtons) {
  FILEDLG fd = request(area() + "*.zip", false);
  std::string screen;
  snapshot(screen);
  display.key(Key::Escape);
  ASSERT_NE(WinFileDlg(HWND_DESKTOP, owner(), &fd), 0u);

  EXPECT_GE(findRow(screen, "Choose a File"), 0) << screen;
  const int field = findRow(screen, "File name:");
  ASSERT_GE(field, 0) << screen;
  EXPECT_NE(rowOf(screen, field).find("*.zip"), std::string::npos) << screen;
  EXPECT_GE(findRow(screen, area()), 0) << screen;
  EXPECT_GE(findRow(screen, "alpha.zip"), 0) << screen;
  EXPECT_GE(findRow(screen, "beta.zip"), 0) << screen;
  EXPECT_EQ(findRow(screen, "gamma.txt"), -1) << screen;
  EXPECT_GE(findRow(screen, "other"), 0) << screen;
  EXPECT_GE(findRow(screen, "Cancel"), 0) << screen;
  // The whole dialog fits 80 x 24.
  EXPECT_LE(static_cast<int>(std::count(screen.begin(), screen.end(), '\n')), 23);
}

TEST_F(FileDialogTest, EscapeCancelsAndLeavesThePathAlone) {
  FILEDLG fd = request(area() + "*", true);
  display.key(Key::Escape);
  EXPECT_NE(WinFileDlg(HWND_DESKTOP, owner(), &fd), 0u);
  EXPECT_EQ(fd.lReturn, DID_CANCEL);
  EXPECT_EQ(std::string(fd.szFullFile), area() + "*");
  EXPECT_EQ(fd.papszFQFilename, nullptr);
  EXPECT_EQ(fd.ulFQFCount, 0u);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), ownerField());
}

TEST_F(FileDialogTest, TypingANameConfirmsIt) {
  struct Case {
    std::string typed;
    std::string chosen;
  };
  const Case cases[] = {
      {"beta.zip", area() + "beta.zip"},
      {"sub/inner.zip", area() + "sub/inner.zip"},
      {area() + "gamma.txt", area() + "gamma.txt"},
  };
  for (const Case& c : cases) {
    FILEDLG fd = request(area() + "*.zip", false);
    display.type(c.typed);  // replaces the pattern, which opens all selected
    display.key(Key::Enter);
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, owner(), &fd), 0u) << c.typed;
    EXPECT_EQ(fd.lReturn, DID_OK) << c.typed;
    EXPECT_EQ(std::string(fd.szFullFile), c.chosen);
    EXPECT_EQ(fd.papszFQFilename, nullptr);
    EXPECT_EQ(display.pending(), 0u);
  }
  EXPECT_TRUE(pm::journal().messageBoxes.empty());
}

// Names are the file system's bytes: listed, typed and jumped to as UTF-8 in a UTF-8 locale,
// and a directory too wide for its line keeps its end, cut between characters.
TEST_F(FileDialogTest, NamesAreListedTypedAndJumpedToAsUtf8) {
  std::string wide;  // forty wide characters: 120 bytes, 80 cells
  for (int i = 0; i < 40; ++i) wide += "\xE6\x96\x87";
  const std::string wideDir = "area/" + wide;
  tree.addFile(wideDir + "/\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.zip");
  tree.addFile(wideDir + "/caf\xC3\xA9.zip");
  tree.addFile(wideDir +
               "/b\xE9"
               "d.zip");
  const std::string dir = tree.path(wideDir) + "/";

  // Shown: the names as their characters, the stray byte as its code-page glyph (Θ).
  FILEDLG shown = request(dir + "*.zip", false);
  std::string screen;
  snapshot(screen);
  display.key(Key::Escape);
  ASSERT_NE(WinFileDlg(HWND_DESKTOP, owner(), &shown), 0u);
  EXPECT_GE(findRow(screen, "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.zip"), 0) << screen;
  EXPECT_GE(findRow(screen, "caf\xC3\xA9.zip"), 0) << screen;
  EXPECT_GE(findRow(screen,
                    "b\xCE\x98"
                    "d.zip"),
            0)
      << screen;
  // The directory line keeps the end that fits its 70 cells: "...", 33 whole characters of
  // two cells each, and the final "/".
  std::string end = "...";
  for (int i = 0; i < 33; ++i) end += "\xE6\x96\x87";
  end += "/ ";
  EXPECT_GE(findRow(screen, " " + end), 0) << screen;

  // Typed: the name field takes UTF-8.
  FILEDLG typed = request(dir + "*.zip", false);
  display.type("caf\xC3\xA9.zip");
  display.key(Key::Enter);
  ASSERT_NE(WinFileDlg(HWND_DESKTOP, owner(), &typed), 0u);
  EXPECT_EQ(typed.lReturn, DID_OK);
  EXPECT_EQ(std::string(typed.szFullFile), dir + "caf\xC3\xA9.zip");

  // Jumped to: a Cyrillic letter in the file list finds the name it starts.
  FILEDLG jumped = request(dir + "*.zip", false);
  display.key(Key::Tab);
  display.key(Key::Tab);
  display.type("\xD1\x84");
  display.key(Key::Enter);
  ASSERT_NE(WinFileDlg(HWND_DESKTOP, owner(), &jumped), 0u);
  EXPECT_EQ(jumped.lReturn, DID_OK);
  EXPECT_EQ(std::string(jumped.szFullFile), dir + "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.zip");
}

TEST_F(FileDialogTest, APathOf259CharactersComesBackWhole) {
  const std::string name(259 - area().size(), 'n');
  tree.addFile("area/" + name);
  FILEDLG fd = request(area() + "*", false);
  display.type(name);
  display.key(Key::Enter);
  WinFileDlg(HWND_DESKTOP, owner(), &fd);
  EXPECT_EQ(fd.lReturn, DID_OK);
  EXPECT_EQ(std::strlen(fd.szFullFile), 259u);
  EXPECT_EQ(std::string(fd.szFullFile), area() + name);
}

TEST_F(FileDialogTest, AMissingNameIsRefusedAndTheDialogStays) {
  FILEDLG fd = request(area() + "*", false);
  display.type("missing.zip");
  display.key(Key::Enter);
  display.key(Key::Enter);  // the message box's Enter
  display.key(Key::Escape);
  EXPECT_NE(WinFileDlg(HWND_DESKTOP, owner(), &fd), 0u);
  EXPECT_EQ(fd.lReturn, DID_CANCEL);
  ASSERT_EQ(pm::journal().messageBoxes.size(), 1u);
  EXPECT_EQ(pm::journal().messageBoxes[0].text, "File not found:\nmissing.zip");
  EXPECT_EQ(pm::journal().messageBoxes[0].style, MB_ERROR | MB_ENTER);
  EXPECT_THAT(pm::journal().alarms, ElementsAre(static_cast<ULONG>(WA_ERROR)));
}

// After a refusal the field's text is all selected: what the operator types next replaces the
// refused name instead of being added to it, whether the name was typed or taken from the
// file list. Each kind of refusal has its own text.
TEST_F(FileDialogTest, ARefusalSelectsTheNameSoTypingReplacesIt) {
  ASSERT_EQ(symlink(tree.path("area/loop").c_str(), tree.path("area/loop").c_str()), 0);
  const std::string overlong(256, 'n');
  struct Case {
    std::string typed;
    std::string message;
  };
  const Case cases[] = {
      {"missing.zip", "File not found:\nmissing.zip"},
      {"loop", "Loop of symbolic links:\nloop"},
      {overlong, "Name too long for the system:\n" + overlong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.substr(0, 20));
    pm::journal().clear();
    FILEDLG fd = request(area() + "*", false);
    display.type(c.typed);
    display.key(Key::Enter);
    display.key(Key::Enter);  // the message box's Enter
    display.type("beta.zip");
    display.key(Key::Enter);
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, owner(), &fd), 0u);
    ASSERT_EQ(pm::journal().messageBoxes.size(), 1u);
    EXPECT_EQ(pm::journal().messageBoxes[0].text, c.message);
    EXPECT_EQ(fd.lReturn, DID_OK);
    EXPECT_EQ(std::string(fd.szFullFile), area() + "beta.zip");
  }
}

// The name in a refusal is shown as the dialog shows names: as its characters, broken into
// lines of whole characters that fit the box (a wide one takes two cells), a stray byte as
// its stand-in; never as code-page glyphs of its bytes.
TEST_F(FileDialogTest, ARefusedNameIsShownInTheMessageAsTyped) {
  std::string wide;  // 86 wide characters: 258 bytes, over the system's 255 for one name
  for (int i = 0; i < 86; ++i) wide += "\xE6\x96\x87";
  std::string wideLine;  // what the box's 66 cells of text hold: 33 of them
  for (int i = 0; i < 33; ++i) wideLine += "\xE6\x96\x87";
  struct Case {
    std::string typed;
    std::string reason;
    std::vector<std::string> rows;  // rows the name takes below the reason, one after the other
  };
  const Case cases[] = {
      {"caf\xC3\xA9-\xD0\xBD\xD0\xB5\xD1\x82.zip",
       "File not found:",
       {"caf\xC3\xA9-\xD0\xBD\xD0\xB5\xD1\x82.zip"}},
      {wide, "Name too long for the system:", {wideLine, wideLine, wide.substr(0, 20 * 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.substr(0, 12));
    pm::journal().clear();
    FILEDLG fd = request(area() + "*", false);
    std::string screen;
    display.type(c.typed);
    display.key(Key::Enter);
    snapshot(screen);
    display.key(Key::Enter);  // the message box's Enter
    display.key(Key::Escape);
    WinFileDlg(HWND_DESKTOP, owner(), &fd);
    ASSERT_EQ(pm::journal().messageBoxes.size(), 1u);
    EXPECT_EQ(pm::journal().messageBoxes[0].text.substr(
                  pm::journal().messageBoxes[0].text.find('\n') + 1),
              c.typed);
    int row = findRow(screen, c.reason);
    ASSERT_GE(row, 0) << screen;
    for (const std::string& shown : c.rows) {
      ++row;
      EXPECT_NE(rowOf(screen, row).find("   " + shown + " "), std::string::npos)
          << "row " << row << " of\n"
          << screen;
    }
  }
}

// A file deleted after the list was read is refused when it is confirmed from the list, and
// the next typed name replaces it in the field.
TEST_F(FileDialogTest, AFileGoneSinceTheListWasReadIsRefused) {
  FILEDLG fd = request(area() + "*", false);
  display.key(Key::Tab);
  display.key(Key::Tab);  // the file list
  display.type("b");      // beta.zip, which the field then shows
  display.then([this] { ASSERT_EQ(unlink(tree.path("area/beta.zip").c_str()), 0); });
  display.key(Key::Enter);
  display.key(Key::Enter);  // the message box's Enter
  display.key(Key::BackTab);
  display.key(Key::BackTab);  // the field, its text still selected
  display.type("gamma.txt");
  display.key(Key::Enter);
  WinFileDlg(HWND_DESKTOP, owner(), &fd);
  ASSERT_EQ(pm::journal().messageBoxes.size(), 1u);
  EXPECT_EQ(pm::journal().messageBoxes[0].text, "File not found:\nbeta.zip");
  EXPECT_EQ(fd.lReturn, DID_OK);
  EXPECT_EQ(std::string(fd.szFullFile), area() + "gamma.txt");
}

// A file whose name is over the system's limit is listed cut, with a marker, beside the rest
// of the directory; taking it from the list is refused as the other refusals are, naming it,
// and the dialog stays.
TEST_F(FileDialogTest, AnOverlongListedNameIsShownCutAndRefused) {
  const std::string overlong = "a" + std::string(299, 'n');
  const velmo_test::AddedRecords added(tree.path("area"), {{overlong, DT_REG}});
  FILEDLG fd = request(area() + "*", false);
  std::string screen;
  snapshot(screen);
  display.key(Key::Tab);
  display.key(Key::Tab);   // the file list, on its first file: alpha.zip
  display.key(Key::Down);  // the over-long name, listed after it
  display.key(Key::Enter);
  display.key(Key::Enter);  // the message box's Enter
  display.key(Key::Up);     // alpha.zip
  display.key(Key::Enter);
  ASSERT_NE(WinFileDlg(HWND_DESKTOP, owner(), &fd), 0u);
  const std::string cut = overlong.substr(0, 32) + (display.utf8Locale() ? "\u2026" : "...");
  EXPECT_GE(findRow(screen, cut + " "), 0) << screen;
  EXPECT_GE(findRow(screen, "alpha.zip"), 0) << screen;
  ASSERT_EQ(pm::journal().messageBoxes.size(), 1u);
  EXPECT_EQ(pm::journal().messageBoxes[0].text, "Name too long for the system:\n" + overlong);
  EXPECT_EQ(pm::journal().messageBoxes[0].style, MB_ERROR | MB_ENTER);
  EXPECT_EQ(fd.lReturn, DID_OK);
  EXPECT_EQ(std::string(fd.szFullFile), area() + "alpha.zip");
}

// The shown directory and its parent are removed while the dialog is up: Backspace in the
// directory list, and ".." there, climb to the nearest directory that exists, without a
// message.
TEST_F(FileDialogTest, BackspaceAndDotDotClimbOutOfARemovedTree) {
  for (const bool dotDot : {false, true}) {
    SCOPED_TRACE(dotDot ? ".." : "Backspace");
    pm::journal().clear();
    tree.addFile("area/gone/deeper/file.zip");
    FILEDLG fd = request(area() + "gone/deeper/*", false);
    std::string shown;
    display.key(Key::Tab);  // the directory list
    display.then([this] { std::filesystem::remove_all(tree.path("area/gone")); });
    if (dotDot) {
      display.key(Key::Home);
      display.key(Key::Enter);
    } else {
      display.key(Key::Backspace);
    }
    snapshot(shown);
    display.key(Key::Escape);
    WinFileDlg(HWND_DESKTOP, owner(), &fd);
    EXPECT_TRUE(pm::journal().messageBoxes.empty());
    EXPECT_GE(findRow(shown, area()), 0) << shown;
    EXPECT_EQ(findRow(shown, area() + "gone"), -1) << shown;
    EXPECT_GE(findRow(shown, "alpha.zip"), 0) << shown;
  }
}

TEST_F(FileDialogTest, TypedPatternAndDirectoryChangeTheLists) {
  FILEDLG fd = request(area() + "*.zip", false);
  std::string filtered;
  std::string entered;
  display.type("*.txt");
  display.key(Key::Enter);
  snapshot(filtered);
  display.type("sub");
  display.key(Key::Enter);
  snapshot(entered);
  display.key(Key::Escape);
  WinFileDlg(HWND_DESKTOP, owner(), &fd);

  EXPECT_GE(findRow(filtered, "gamma.txt"), 0) << filtered;
  EXPECT_EQ(findRow(filtered, "alpha.zip"), -1) << filtered;
  EXPECT_NE(rowOf(filtered, findRow(filtered, "File name:")).find("*.txt"), std::string::npos);
  EXPECT_GE(findRow(entered, area() + "sub/"), 0) << entered;
  EXPECT_EQ(findRow(entered, "gamma.txt"), -1) << entered;  // the filter stays: *.txt
}

// Tabbing into the file list highlights its first file at once; Enter takes that file. The
// lists are framed, so that their extent shows without colour.
TEST_F(FileDialogTest, TheFileListHighlightsItsFirstFileOnFocusAndEnterTakesIt) {
  FILEDLG fd = request(area() + "*", false);
  display.key(Key::Tab);  // the directory list
  display.key(Key::Tab);  // the file list
  term::Role alphaRole = term::Role::Desktop;
  std::string screen;
  display.then([&] {
    screen = display.text();
    const int row = findRow(screen, "beta.zip") - 1;  // the field shows alpha.zip too
    for (int c = 0; c < display.columns() && row >= 0; ++c) {
      if (display.grid().at(row, c).ch == U'a' && display.grid().at(row, c + 1).ch == U'l') {
        alphaRole = display.grid().at(row, c).role;
        break;
      }
    }
  });
  display.key(Key::Enter);
  ASSERT_NE(WinFileDlg(HWND_DESKTOP, owner(), &fd), 0u);
  EXPECT_EQ(alphaRole, term::Role::ListCursor) << screen;
  // The key line names the list's keys first.
  EXPECT_EQ(rowOf(screen, display.rows() - 1).rfind(" \u2191\u2193 move  Enter take  ", 0), 0u)
      << screen;
  EXPECT_EQ(fd.lReturn, DID_OK);
  EXPECT_EQ(std::string(fd.szFullFile), area() + "alpha.zip");
  // The row above the first entries holds the top edges of both list frames.
  const int first = findRow(screen, "beta.zip") - 1;
  ASSERT_GT(first, 0) << screen;
  const std::string above = rowOf(screen, first - 1);
  // The directory list's top right corner touches the file list's top left one.
  EXPECT_NE(above.find("\u2500\u2510\u250C\u2500"), std::string::npos) << screen;
}

TEST_F(FileDialogTest, SpaceMarksTwoFilesAndEnterGivesBothPaths) {
  FILEDLG fd = request(area() + "*", true);
  display.key(Key::Tab);  // the directory list
  display.key(Key::Tab);  // the file list, alpha.zip highlighted as it gets the focus
  display.type(" ");      // alpha.zip
  display.key(Key::Down);
  display.key(Key::Down);
  display.type(" ");  // gamma.txt
  display.key(Key::Enter);
  EXPECT_NE(WinFileDlg(HWND_DESKTOP, owner(), &fd), 0u);
  EXPECT_EQ(fd.lReturn, DID_OK);
  EXPECT_EQ(fd.ulFQFCount, 2u);
  EXPECT_EQ(std::string(fd.szFullFile), area() + "alpha.zip");
  EXPECT_THAT(takeList(fd), ElementsAre(area() + "alpha.zip", area() + "gamma.txt"));
}

TEST_F(FileDialogTest, MarkedFilesAlsoGoWithOkAndAnUnmarkedEnterTakesTheHighlightedOne) {
  FILEDLG marked = request(area() + "*", true);
  display.key(Key::Tab);
  display.key(Key::Tab);
  display.type("b");  // the letter jumps to beta.zip
  display.type(" ");
  display.key(Key::Tab);  // OK
  display.key(Key::Enter);
  WinFileDlg(HWND_DESKTOP, owner(), &marked);
  EXPECT_EQ(marked.lReturn, DID_OK);
  EXPECT_THAT(takeList(marked), ElementsAre(area() + "beta.zip"));

  FILEDLG highlighted = request(area() + "*", true);
  display.key(Key::Tab);
  display.key(Key::Tab);
  display.type("g");
  display.key(Key::Enter);
  WinFileDlg(HWND_DESKTOP, owner(), &highlighted);
  EXPECT_EQ(highlighted.lReturn, DID_OK);
  EXPECT_EQ(highlighted.ulFQFCount, 1u);
  EXPECT_THAT(takeList(highlighted), ElementsAre(area() + "gamma.txt"));

  FILEDLG single = request(area() + "*", false);
  display.key(Key::Tab);
  display.key(Key::Tab);
  display.type("a");
  display.key(Key::Enter);
  WinFileDlg(HWND_DESKTOP, owner(), &single);
  EXPECT_EQ(single.lReturn, DID_OK);
  EXPECT_EQ(std::string(single.szFullFile), area() + "alpha.zip");
  EXPECT_EQ(single.papszFQFilename, nullptr);
}

TEST_F(FileDialogTest, DirectoryListEntersAndBackspaceReturnsWithTheLeftOneHighlighted) {
  FILEDLG fd = request(area() + "*", false);
  std::string inside;
  std::string back;
  display.key(Key::Tab);  // the directory list
  display.type("s");      // jumps to "sub"
  display.key(Key::Enter);
  snapshot(inside);
  display.key(Key::Backspace);
  snapshot(back);
  display.then([&] {
    // The cursor row of the directory list is the one of "sub".
    const int row = findRow(display.text(), "sub");
    ASSERT_GE(row, 0);
    const std::u32string line = term::fromUtf8(rowOf(display.text(), row));
    const std::size_t column = line.find(U"sub");
    EXPECT_EQ(display.grid().at(row, static_cast<int>(column)).role, term::Role::ListCursor);
  });
  display.key(Key::Enter);  // into "sub" again: the cursor was on it
  display.key(Key::Tab);
  display.type("i");
  display.key(Key::Enter);
  WinFileDlg(HWND_DESKTOP, owner(), &fd);

  EXPECT_GE(findRow(inside, area() + "sub/"), 0) << inside;
  EXPECT_GE(findRow(inside, "inner.zip"), 0) << inside;
  EXPECT_GE(findRow(back, area()), 0) << back;
  EXPECT_EQ(findRow(back, area() + "sub/"), -1) << back;
  EXPECT_EQ(fd.lReturn, DID_OK);
  EXPECT_EQ(std::string(fd.szFullFile), area() + "sub/inner.zip");
}

TEST_F(FileDialogTest, ClickingAFileTwiceConfirmsIt) {
  FILEDLG fd = request(area() + "*", false);
  display.then([this] {
    const std::string screen = display.text();
    const int row = findRow(screen, "beta.zip");
    ASSERT_GE(row, 0) << screen;
    const std::u32string line = term::fromUtf8(rowOf(screen, row));
    const int column = static_cast<int>(line.find(U"beta.zip"));
    display.click(row, column);
    display.click(row, column);
  });
  WinFileDlg(HWND_DESKTOP, owner(), &fd);
  EXPECT_EQ(fd.lReturn, DID_OK);
  EXPECT_EQ(std::string(fd.szFullFile), area() + "beta.zip");
}

TEST_F(FileDialogTest, DotDotEntersTheParent) {
  FILEDLG fd = request(area() + "*", false);
  std::string parent;
  display.key(Key::Tab);
  display.key(Key::Home);  // ".." is the first entry
  display.key(Key::Enter);
  snapshot(parent);
  display.key(Key::Escape);
  WinFileDlg(HWND_DESKTOP, owner(), &fd);
  EXPECT_GE(findRow(parent, tree.path() + "/"), 0) << parent;
  EXPECT_EQ(findRow(parent, area()), -1) << parent;
  EXPECT_GE(findRow(parent, "area"), 0) << parent;
}

TEST_F(FileDialogTest, FiveThousandFilesAreAllListed) {
  for (int i = 0; i < 5000; ++i) {
    tree.addFile("many/f" + std::to_string(100000 + i) + ".zip");
  }
  const std::string many = tree.path("many") + "/";
  FILEDLG last = request(many + "*.zip", false);
  std::string top;
  snapshot(top);
  display.key(Key::Tab);
  display.key(Key::Tab);
  display.key(Key::End);
  display.key(Key::Enter);
  WinFileDlg(HWND_DESKTOP, owner(), &last);
  EXPECT_GE(findRow(top, "f100000.zip"), 0) << top;
  EXPECT_EQ(last.lReturn, DID_OK);
  EXPECT_EQ(std::string(last.szFullFile), many + "f104999.zip");

  // Every file can be reached: 2,500 steps down from the first gives the 2,501st.
  FILEDLG middle = request(many + "*.zip", false);
  display.key(Key::Tab);
  display.key(Key::Tab);
  display.key(Key::Home);
  for (int i = 0; i < 2500; ++i) {
    display.key(Key::Down);
  }
  display.key(Key::Enter);
  WinFileDlg(HWND_DESKTOP, owner(), &middle);
  EXPECT_EQ(std::string(middle.szFullFile), many + "f102500.zip");
}

TEST_F(FileDialogTest, RecordsTheRequestAndLetsTheResponderAnswer) {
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
  fd.cbSize = sizeof(FILEDLG) - 1;
  EXPECT_EQ(WinFileDlg(HWND_DESKTOP, owner(), &fd), 0u);
  EXPECT_EQ(WinFileDlg(HWND_DESKTOP, owner(), nullptr), 0u);
  EXPECT_TRUE(pm::journal().fileDialogs.empty());

  WinTerminate(hab);
  fd.cbSize = sizeof(FILEDLG);
  EXPECT_EQ(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd), 0u);
  hab = WinInitialize(0);
  hmq = WinCreateMsgQueue(hab, 0);
}

TEST_F(FileDialogTest, FreeingAnEmptyOrNullListIsHarmless) {
  EXPECT_EQ(WinFreeFileDlgList(nullptr), TRUE);
  PAPSZ empty = pm::makeFileDlgList({});
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ((*empty)[0], nullptr);
  EXPECT_EQ(WinFreeFileDlgList(empty), TRUE);
}

}  // namespace

namespace {

// On 80 x 24 the key line under the file dialog begins with the keys of the focused control,
// says what Esc does, and every entry names its key.
TEST_F(FileDialogTest, TheKeyLineNamesTheFocusedControlsKeysOn80Columns) {
  struct Case {
    const char* where;
    int tabs;  // from the name field
    bool multiple;
    std::vector<std::string> first;  // the line's first entries
  };
  const Case cases[] = {
      {"name field", 0, true, {"Enter OK", "Esc cancel", "Tab next"}},
      {"directory list",
       1,
       true,
       {"\u2191\u2193 move", "Enter open", "Backspace up", "Esc cancel"}},
      {"file list, several",
       2,
       true,
       {"\u2191\u2193 move", "Enter take", "Space mark", "Esc cancel"}},
      {"file list, one", 2, false, {"\u2191\u2193 move", "Enter take", "Esc cancel", "Tab next"}},
      {"OK", 3, true, {"Space press", "Esc cancel", "Tab next"}},
      {"Cancel", 4, true, {"Space press", "Esc cancel", "Tab next"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    FILEDLG fd = request(area() + "*.zip", c.multiple);
    for (int i = 0; i < c.tabs; ++i) display.key(Key::Tab);
    std::string screen;
    snapshot(screen);
    display.key(Key::Escape);
    ASSERT_NE(WinFileDlg(HWND_DESKTOP, owner(), &fd), 0u);
    const std::string line = rowOf(screen, 23);
    const std::vector<std::string> entries = velmo_test::keyLineEntries(line);
    ASSERT_GE(entries.size(), c.first.size()) << line;
    const std::vector<std::string> first(
        entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(c.first.size()));
    EXPECT_EQ(first, c.first) << line;
    for (const std::string& e : entries) {
      EXPECT_TRUE(velmo_test::entryNamesAKey(e)) << "'" << e << "' in: " << line;
    }
  }
}

}  // namespace
