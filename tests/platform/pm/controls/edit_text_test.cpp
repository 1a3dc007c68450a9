// The edit model that the entry line and the MLE share: the same character step over bytes
// and over the units of a name, the moves and deletions by it, and the program's edits that
// keep the cursor and the anchor in their places.
#include "platform/pm/controls/edit_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using pm::detail::EditText;

// The places a walk forward visits, and a walk back from the end visits them again.
std::vector<std::size_t> stops(const EditText& edit) {
  std::vector<std::size_t> forward{0};
  for (std::size_t p = 0; p < edit.size();) {
    p = edit.next(p);
    forward.push_back(p);
  }
  std::vector<std::size_t> back{edit.size()};
  for (std::size_t p = edit.size(); p > 0;) {
    p = edit.prev(p);
    back.push_back(p);
  }
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(forward, back);
  return forward;
}

TEST(EditTextTest, OneStepOverBytesAndOverTheUnitsOfAName) {
  struct Case {
    const char* what;
    std::string text;
    bool utf8;
    std::vector<std::size_t> stops;
    int cells;
  };
  const Case cases[] = {
      {"code-page bytes", "a\xc3\xa4z", false, {0, 1, 2, 3, 4}, 4},
      {"a name in UTF-8", "a\xc3\xa4z", true, {0, 1, 3, 4}, 3},
      {"a wide character", "\xe4\xb8\xad.", true, {0, 3, 4}, 3},
      {"a byte outside UTF-8",
       "a\xff"
       "b",
       true,
       {0, 1, 2, 3},
       3},
      {"a cut character", "a\xe4\xb8", true, {0, 1, 2, 3}, 3},
      {"empty", "", true, {0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditText edit;
    edit.setUtf8(c.utf8);
    edit.assign(c.text);
    EXPECT_EQ(stops(edit), c.stops);
    EXPECT_EQ(edit.cellsOf(0, edit.size()), c.cells);
    EXPECT_EQ(edit.cellsAt(edit.size()), 1);
  }
}

TEST(EditTextTest, MovesAndDeletionsGoByWholeCharacters) {
  EditText edit;
  edit.setUtf8(true);
  edit.assign("a\xc3\xa4z");
  edit.moveTo(4, false);
  edit.stepLeft(true);
  EXPECT_EQ(edit.cursor(), 3u);
  EXPECT_EQ(edit.anchor(), 4u);
  edit.stepLeft(false);  // the selection's start, the selection gone
  EXPECT_EQ(edit.cursor(), 3u);
  EXPECT_FALSE(edit.hasSelection());
  EXPECT_TRUE(edit.deleteBefore());
  EXPECT_EQ(edit.text(), "az");
  EXPECT_EQ(edit.cursor(), 1u);
  EXPECT_TRUE(edit.deleteAt());
  EXPECT_EQ(edit.text(), "a");
  EXPECT_FALSE(edit.deleteAt());
  edit.moveTo(0, false);
  EXPECT_FALSE(edit.deleteBefore());
}

TEST(EditTextTest, TheProgramsEditsKeepTheCursorAndTheAnchorInPlace) {
  struct Case {
    const char* what;
    bool insert;
    std::size_t at;
    std::size_t count;  // erased bytes
    std::size_t anchor;
    std::size_t cursor;
  };
  // "0123456789" with the anchor at 2 and the cursor at 6.
  const Case cases[] = {
      {"inserted before both", true, 1, 0, 5, 9},
      {"inserted between", true, 4, 0, 2, 9},
      {"inserted at the cursor", true, 6, 0, 2, 6},
      {"erased before both", false, 0, 2, 0, 4},
      {"erased across the anchor", false, 1, 3, 1, 3},
      {"erased around the cursor", false, 5, 3, 2, 5},
      {"erased after both", false, 7, 3, 2, 6},
      {"erased past the end", false, 20, 3, 2, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditText edit;
    edit.assign("0123456789");
    edit.select(2, 6);
    if (c.insert) {
      edit.insertAt(c.at, "abc");
    } else {
      EXPECT_EQ(edit.eraseAt(c.at, c.count), c.at < 10 ? c.count : 0u);
    }
    EXPECT_EQ(edit.anchor(), c.anchor);
    EXPECT_EQ(edit.cursor(), c.cursor);
    EXPECT_EQ(edit.lines().lineCount(), 1u);
  }
}

}  // namespace
