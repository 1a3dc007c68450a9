// The key line under dialog 100 as the operator sees it on the terminal's bottom row: the
// keys for where the focus is, the field an import would fill now (and that the import then
// really fills), the dialog whole above it on the common 80 x 24 terminal, and the notice
// while the parent is slow.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/hatchdlg.h"
#include "platform/pm/screen.h"
#include "platform/term/utf8.h"
#include "tests/common/temp_tree_fixture.h"
#include "tests/dialog/dialog_harness_fixture.h"

namespace {

using velmo_test::DialogHarness;
using velmo_test::ParentConfig;
using velmo_test::TempTree;

std::vector<std::string> rowsOf(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    rows.push_back(line);
  }
  return rows;
}

// The bottom row of the terminal as the last present left it ("" when the screen is shorter).
std::string keyLine(DialogHarness& h) {
  std::vector<std::string> rows = rowsOf(h.display().text());
  rows.resize(static_cast<std::size_t>(h.display().rows()));
  return rows.back();
}

// On 80 columns the focus control's keys and what Esc does come first, then Tab, then the
// Alt+letters that matter most, in their short form where the long one does not fit.
constexpr const char* AT_START_80 =
    " Alt+\u2193 list  Esc drop request  Tab next  Alt+D/B/F desc \u2192 Desc  Alt+O hatch all";

TEST(DialogKeyLine, On80x24TheDialogStaysWholeAndTheLineSitsBelowIt) {
  DialogHarness h(ParentConfig(), 80, 24);
  std::vector<std::string> rows;
  std::vector<term::Role> roles;
  h.then([&] {
    rows = rowsOf(h.display().text());
    rows.resize(24);
    const term::Grid& grid = h.display().grid();
    const std::u32string line = term::fromUtf8(rowsOf(h.display().text()).back());
    const int at = static_cast<int>(line.find(U"Alt+D/B/F"));  // its A, its D, the d of desc
    roles = {grid.at(23, at).role, grid.at(23, at + 4).role, grid.at(23, at + 10).role};
  });
  h.thenClose();
  h.run();
  h.deliver();
  int top = -1;
  int bottom = -1;
  for (int r = 0; r < 24; ++r) {
    if (rows[static_cast<std::size_t>(r)].find("\u250C\u2500\u2500\u2500") == 0 ||
        rows[static_cast<std::size_t>(r)].find("\u2514\u2500\u2500\u2500") == 0) {
      (top < 0 ? top : bottom) = r;
    }
  }
  ASSERT_GE(top, 0) << h.display().text();
  ASSERT_GT(bottom, top) << h.display().text();
  EXPECT_EQ(bottom - top + 1, 19) << h.display().text();  // 16 rows inside, border and title
  EXPECT_LT(bottom, 23);
  EXPECT_NE(rows[static_cast<std::size_t>(top + 1)].find("Quarn Hatch"), std::string::npos);
  EXPECT_NE(rows[static_cast<std::size_t>(bottom - 2)].find("[ Cancel ]"), std::string::npos);
  EXPECT_EQ(rows[23], AT_START_80);
  // The marked letters look as on the buttons; "Alt+" and the words are the line's own.
  EXPECT_EQ(roles[0], term::Role::KeyLineKey);
  EXPECT_EQ(roles[1], term::Role::Mnemonic);
  EXPECT_EQ(roles[2], term::Role::KeyLine);
}

// Each step moves the focus with keys and reads the line; the import target follows the
// field the focus is in, as the import itself does.
TEST(DialogKeyLine, NamesTheKeysAndTheImportTargetForEachFocus) {
  struct Case {
    const char* where;
    std::function<void(term::ScriptedDisplay&)> keys;
    int columns;
    const char* line;
  };
  const Case cases[] = {
      {"start, area box", [](term::ScriptedDisplay&) {}, 80, AT_START_80},
      {"long description",
       [](term::ScriptedDisplay& d) {
         for (int i = 0; i < 5; ++i) d.key(term::Key::Tab);
       },
       80, " Enter new line  Esc drop request  Tab next  Alt+D/B/F description \u2192 Long Desc"},
      {"OK after the long description",
       [](term::ScriptedDisplay& d) {
         for (int i = 0; i < 6; ++i) d.key(term::Key::Tab);
       },
       80, " Space press  Esc drop request  Tab next  Alt+D/B/F desc \u2192 Desc  Alt+O hatch all"},
      {"short description",
       [](term::ScriptedDisplay& d) {
         for (int i = 0; i < 4; ++i) d.key(term::Key::Tab);
       },
       80, " Esc drop request  Tab next  Alt+W browse  Alt+D/B/F desc \u2192 Desc  Alt+O hatch"},
      {"radio group", [](term::ScriptedDisplay& d) { d.key(term::Key::Tab); }, 80,
       " Space check  \u2190\u2192 choose  Esc drop request  Tab next  Alt+D/B/F desc \u2192 Desc"},
      {"wide, short description",
       [](term::ScriptedDisplay& d) {
         for (int i = 0; i < 4; ++i) d.key(term::Key::Tab);
       },
       140,
       " Esc drop request  Tab next  Alt+W browse  Alt+L NoLoc  Alt+D/B/F description \u2192 Desc  "
       "Alt+O hatch all  Alt+P Prev  Alt+N next  F3 close"},
      {"wide, long description",
       [](term::ScriptedDisplay& d) {
         for (int i = 0; i < 5; ++i) d.key(term::Key::Tab);
       },
       140,
       " Enter new line  Esc drop request  Tab next  Alt+W browse  "
       "Alt+D/B/F description \u2192 Long Desc  Alt+O hatch all  Alt+N next  F3 close"},
      {"wide, radio group", [](term::ScriptedDisplay& d) { d.key(term::Key::Tab); }, 140,
       " Space check  \u2190\u2192 choose  Esc drop request  Tab next  Alt+W browse  "
       "Alt+D/B/F description \u2192 Desc  Alt+O hatch all  Alt+N next  F3 close"},
      {"100 columns: long forms where a drop left room", [](term::ScriptedDisplay&) {}, 100,
       " Alt+\u2193 list  Esc drop request  Tab next  Alt+W browse  "
       "Alt+D/B/F description \u2192 Desc  Alt+O hatch all"},
      {"120 columns, long description",
       [](term::ScriptedDisplay& d) {
         for (int i = 0; i < 5; ++i) d.key(term::Key::Tab);
       },
       120,
       " Enter new line  Esc drop request  Tab next  Alt+W browse  "
       "Alt+D/B/F description \u2192 Long Desc  Alt+O hatch  Alt+N next"},
      {"very wide: every Alt+letter", [](term::ScriptedDisplay&) {}, 200,
       " Alt+\u2193 list  Esc drop request  Tab next  Alt+W browse  Alt+L NoLoc  "
       "Alt+D/B/F description \u2192 Desc  Alt+O hatch all  Alt+P Prev  Alt+N next  Alt+C Copy  "
       "F3 close"},
      {"area list open", [](term::ScriptedDisplay& d) { d.key(term::Key::F4); }, 80,
       " \u2191\u2193 choose  Enter take  Esc close list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    ParentConfig config;
    config.areas = {"FILES1", "UTILS"};
    DialogHarness h(config, c.columns, c.columns > 100 ? 40 : 24);
    std::string seen;
    c.keys(h.display());
    h.then([&] { seen = keyLine(h); });
    h.display().key(term::Key::Escape);  // closes an open list; else drops the only request
    h.thenClose();
    h.run();
    h.deliver();
    EXPECT_EQ(seen, c.line);
  }
}

TEST(DialogKeyLine, ADisabledImportIsLeftOutOfItsEntry) {
  DialogHarness h(ParentConfig().withDizAvailable(0), 80, 24);
  std::string seen;
  h.then([&] { seen = keyLine(h); });
  h.thenClose();
  h.run();
  h.deliver();
  EXPECT_EQ(
      seen,
      " Alt+\u2193 list  Esc drop request  Tab next  Alt+B/F description \u2192 Desc  Alt+O hatch");
}

// What the line announces is what the import does: a text file imported by Alt+F lands in
// the field the line named just before.
TEST(DialogKeyLine, TheNamedTargetIsTheOneTheImportFills) {
  struct Case {
    int tabs;  // from the area box: 4 the short description, 5 the long one
    const char* named;
    ULONG filled;
  };
  const Case cases[] = {{4, "\u2192 Desc", EF_DESC}, {5, "\u2192 Long Desc", MLE_LONGDESC}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    TempTree tree;
    const std::string text = tree.addFile("about.txt", "imported words");
    pm::setFileDialogResponder([text](FILEDLG& fd) -> HWND {
      fd.lReturn = DID_OK;
      std::snprintf(fd.szFullFile, sizeof fd.szFullFile, "%s", text.c_str());
      return 1;
    });
    DialogHarness h(ParentConfig(), 80, 24);
    for (int i = 0; i < c.tabs; ++i) h.display().key(term::Key::Tab);
    std::string before;
    std::string desc;
    std::string longDesc;
    std::string after;
    h.then([&] { before = keyLine(h); });
    h.display().alt('f');
    h.then([&] {
      desc = h.text(EF_DESC);
      longDesc = h.longText();
      after = keyLine(h);
    });
    h.thenClose();
    h.run();
    h.deliver();
    pm::setFileDialogResponder(nullptr);
    EXPECT_NE(before.find(c.named), std::string::npos) << before;
    EXPECT_EQ(c.filled == EF_DESC ? desc : longDesc, "imported words");
    EXPECT_EQ(c.filled == EF_DESC ? longDesc : desc, "");
    // The focus is in the target afterwards, so the line still names it.
    EXPECT_NE(after.find(c.named), std::string::npos) << after;
  }
}

TEST(DialogKeyLine, SaysVelmoIsWaitingWhileTheParentIsSlowAndNoMoreAfterwards) {
  DialogHarness h(ParentConfig(), 80, 24);
  std::string waiting;
  std::string afterwards;
  std::string dialogWhileWaiting;
  h.then([&] {
    pm::detail::setWaitingForPeer(true);
    waiting = keyLine(h);
    dialogWhileWaiting = h.display().text();
    pm::detail::setWaitingForPeer(false);
    afterwards = keyLine(h);
  });
  h.thenClose();
  h.run();
  h.deliver();
  EXPECT_EQ(waiting, " Velmo is waiting for the processor\u2026");
  EXPECT_NE(dialogWhileWaiting.find("Quarn Hatch"), std::string::npos);
  EXPECT_EQ(afterwards, AT_START_80);
}

}  // namespace
