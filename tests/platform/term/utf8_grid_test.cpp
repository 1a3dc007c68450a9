// UTF-8 coding at its edges, and the grid's damage tracking and text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/term/display.h"
#include "platform/term/utf8.h"

namespace {

struct DecodeCase {
  std::string bytes;
  std::u32string chars;
};

TEST(Utf8, DecodingIsStrict) {
  const DecodeCase cases[] = {
      {"A", U"A"},
      {"\xC3\xA9", U"\u00E9"},
      {"\xE2\x82\xAC", U"\u20AC"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"\x80"
       "A",
       U"\uFFFDA"},                                       // stray continuation
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong '/'
      {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},            // overlong, three bytes
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF5\x80", U"\uFFFD\uFFFD"},
      {"\xC3"
       "A",
       U"\uFFFDA"},             // broken off by ASCII
      {"\xE2\x82", U"\uFFFD"},  // truncated at the end
      {"\xC2\x9B", U"\u009B"},  // a C1 control decodes; isControl tells
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(term::fromUtf8(c.bytes), c.chars) << ::testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, UnfinishedSequencesAskForMore) {
  char32_t ch = 0;
  const unsigned char euro[] = {0xE2, 0x82, 0xAC};
  EXPECT_EQ(term::decodeUtf8(euro, 1, ch), 0U);
  EXPECT_EQ(term::decodeUtf8(euro, 2, ch), 0U);
  EXPECT_EQ(term::decodeUtf8(euro, 3, ch), 3U);
  EXPECT_EQ(ch, U'\u20AC');
  // A form that can never become valid is refused at once, not held.
  const unsigned char surrogate[] = {0xED, 0xA0};
  EXPECT_EQ(term::decodeUtf8(surrogate, 2, ch), 1U);
  EXPECT_EQ(ch, term::REPLACEMENT_CHARACTER);
}

TEST(Utf8, EncodingReplacesWhatIsNoCharacter) {
  EXPECT_EQ(term::toUtf8(U"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  std::string out;
  term::appendUtf8(out, 0xD800);
  term::appendUtf8(out, 0x110000);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
  for (char32_t ch = 0; ch < 0x11000; ch += 7) {
    if (ch >= 0xD800 && ch <= 0xDFFF) continue;
    EXPECT_EQ(term::fromUtf8(term::toUtf8(std::u32string(1, ch))), std::u32string(1, ch));
  }
}

TEST(Utf8, ControlsAreC0DelAndC1) {
  EXPECT_TRUE(term::isControl(0x00));
  EXPECT_TRUE(term::isControl(0x1B));
  EXPECT_TRUE(term::isControl(0x7F));
  EXPECT_TRUE(term::isControl(0x9B));
  EXPECT_FALSE(term::isControl(U' '));
  EXPECT_FALSE(term::isControl(0xA0));
  EXPECT_FALSE(term::isControl(U'\u2190'));
}

TEST(Utf8, SteppingVisitsTheSameCharacterStartsBothWays) {
  const struct {
    const char* what;
    std::string text;
    std::vector<std::size_t> starts;  // every place stepping forward reaches, end included
  } cases[] = {
      {"ASCII", "ab", {0, 1, 2}},
      {"two, three and four bytes", "\xC3\xA9\xE6\x96\x87\xF0\x9F\x98\x80", {0, 2, 5, 9}},
      {"a stray byte between characters", "\xC3\xA9\xFF\xC3\xA9", {0, 2, 3, 5}},
      {"a lead byte broken off by a character", "\xE6\xC3\xA9", {0, 1, 3}},
      {"a sequence cut by the end", "a\xE6\x96", {0, 1, 2, 3}},
      {"continuation bytes alone", "\x80\x80", {0, 1, 2}},
      {"an overlong form", "\xC0\xAF", {0, 1, 2}},
      {"a C1 control, shown byte by byte", "a\xC2\x85", {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::size_t> forward{0};
    for (std::size_t p = 0; p < c.text.size();) {
      p += term::utf8Step(c.text, p);
      forward.push_back(p);
    }
    EXPECT_EQ(forward, c.starts);
    std::vector<std::size_t> backward{c.text.size()};
    for (std::size_t p = c.text.size(); p > 0;) {
      p = term::utf8StepBack(c.text, p);
      backward.push_back(p);
    }
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, c.starts);
  }
}

TEST(Utf8, WideCharactersTakeTwoCells) {
  EXPECT_EQ(term::cellWidth(U'a'), 1);
  EXPECT_EQ(term::cellWidth(U'\u00E9'), 1);
  EXPECT_EQ(term::cellWidth(U'\u0436'), 1);  // Cyrillic
  EXPECT_EQ(term::cellWidth(U'\u2554'), 1);  // box drawing
  EXPECT_EQ(term::cellWidth(U'\u6587'), 2);  // CJK
  EXPECT_EQ(term::cellWidth(U'\uAC00'), 2);  // Hangul
  EXPECT_EQ(term::cellWidth(U'\uFF21'), 2);  // fullwidth A
  EXPECT_EQ(term::cellWidth(U'\U0001F600'), 2);
  EXPECT_EQ(term::cellWidth(U'\u303F'), 1);  // the half-width ideographic space
}

TEST(Grid, AWideCharacterIsWrittenOnceAndATailAloneReadsAsABlank) {
  term::Grid grid(6, 1);
  grid.put(0, 0, U'\u6587', term::Role::Field);
  grid.put(0, 1, term::WIDE_TAIL, term::Role::Field);
  grid.put(0, 2, U'x', term::Role::Field);
  EXPECT_TRUE(grid.wideAt(0, 0));
  EXPECT_FALSE(grid.wideAt(0, 2));
  EXPECT_EQ(grid.text(), "\xE6\x96\x87x");
  grid.put(0, 0, U'y', term::Role::Field);  // the wide character overwritten, its tail left
  EXPECT_FALSE(grid.wideAt(0, 0));
  EXPECT_EQ(grid.text(), "y x");
}

// A rectangle filled or taken over from another grid: the cells inside (cut to the grid)
// change, those outside stay, and the damage covers exactly the cells that changed, each the
// same as the same cells put one by one would give.
TEST(Grid, FillAndTakeChangeTheRectangleAndDamageWhatChanged) {
  struct Case {
    const char* name;
    int row, column, rows, columns;
  };
  const Case cases[] = {
      {"inside", 1, 2, 2, 3},
      {"over the top left edge", -1, -2, 3, 4},
      {"over the bottom right edge", 2, 7, 5, 9},
      {"empty", 1, 1, 0, 4},
      {"the whole grid", 0, 0, 4, 10},
      {"a row whose first cell stays", 2, 8, 1, 2},
      {"a row whose last cell stays", 2, 6, 1, 3},
      {"cells that all stay", 2, 8, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference: the same cells put one by one.
    const auto start = [] {
      term::Grid g(10, 4);
      g.put(1, 3, U'a', term::Role::Window);
      g.put(2, 8, U' ', term::Role::Window);
      g.clearDamage();
      return g;
    };
    term::Grid expected = start();
    for (int r = c.row; r < c.row + c.rows; ++r) {
      for (int col = c.column; col < c.column + c.columns; ++col) {
        expected.put(r, col, U' ', term::Role::Window);
      }
    }
    term::Grid filled = start();
    filled.fill(c.row, c.column, c.rows, c.columns, U' ', term::Role::Window);
    term::Grid taken = start();
    taken.take(expected, c.row, c.column, c.rows, c.columns);
    // A grid that keeps no damage gets the same cells.
    term::Grid filledUntracked = start();
    filledUntracked.keepNoDamage();
    filledUntracked.fill(c.row, c.column, c.rows, c.columns, U' ', term::Role::Window);
    term::Grid takenUntracked = start();
    takenUntracked.keepNoDamage();
    takenUntracked.take(expected, c.row, c.column, c.rows, c.columns);
    for (const term::Grid* g : {&filledUntracked, &takenUntracked}) {
      for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 10; ++col) {
          EXPECT_EQ(g->at(r, col), expected.at(r, col)) << r << "," << col;
        }
      }
    }
    for (const term::Grid* g : {&filled, &taken}) {
      EXPECT_EQ(g->text(), expected.text());
      for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        for (int col = 0; col < 10; ++col) {
          EXPECT_EQ(g->at(r, col), expected.at(r, col));
        }
        EXPECT_EQ(g->rowDamaged(r), expected.rowDamaged(r));
        if (expected.rowDamaged(r)) {
          EXPECT_EQ(g->damageFirst(r), expected.damageFirst(r));
          EXPECT_EQ(g->damageLast(r), expected.damageLast(r));
        }
      }
    }
  }
  // A grid of another size gives nothing.
  term::Grid small(3, 2);
  small.clearDamage();
  term::Grid other(4, 2);
  other.put(0, 0, U'q', term::Role::Window);
  small.take(other, 0, 0, 2, 3);
  EXPECT_EQ(small.at(0, 0), term::Cell{});
  EXPECT_FALSE(small.rowDamaged(0));
}

TEST(Grid, DamageCoversExactlyTheChangedColumns) {
  term::Grid grid(10, 3);
  EXPECT_TRUE(grid.rowDamaged(0));  // a new grid is all damaged
  EXPECT_EQ(grid.damageFirst(2), 0);
  EXPECT_EQ(grid.damageLast(2), 9);
  grid.clearDamage();
  for (int row = 0; row < 3; ++row) EXPECT_FALSE(grid.rowDamaged(row));

  grid.put(1, 7, U'x', term::Role::Window);
  grid.put(1, 3, U'y', term::Role::Window);
  grid.put(2, 5, U' ', term::Role::Desktop);  // unchanged: no damage
  grid.put(0, 4, U' ', term::Role::Window);   // a role change is a change
  EXPECT_FALSE(grid.rowDamaged(2));
  EXPECT_TRUE(grid.rowDamaged(0));
  EXPECT_EQ(grid.damageFirst(0), 4);
  EXPECT_EQ(grid.damageLast(0), 4);
  EXPECT_EQ(grid.damageFirst(1), 3);
  EXPECT_EQ(grid.damageLast(1), 7);

  // Outside positions change nothing and are read as blank.
  grid.clearDamage();
  grid.put(-1, 0, U'z', term::Role::Window);
  grid.put(0, 10, U'z', term::Role::Window);
  grid.put(3, 0, U'z', term::Role::Window);
  for (int row = 0; row < 3; ++row) EXPECT_FALSE(grid.rowDamaged(row));
  EXPECT_EQ(grid.at(5, 5), term::Cell{});
  EXPECT_FALSE(grid.rowDamaged(7));

  grid.damageAll();
  EXPECT_EQ(grid.damageFirst(2), 0);
  EXPECT_EQ(grid.damageLast(2), 9);
}

TEST(Grid, TextIsUtf8RowsWithoutTrailingBlanks) {
  term::Grid grid(6, 3);
  grid.put(0, 0, U'\u2554', term::Role::Border);
  grid.put(0, 1, U'a', term::Role::Window);
  grid.put(2, 2, U'\u0429', term::Role::Window);
  EXPECT_EQ(grid.text(),
            "\xE2\x95\x94"
            "a\n\n  \xD0\xA9");
  grid.resize(2, 1);
  EXPECT_EQ(grid.text(), "");
  EXPECT_TRUE(grid.rowDamaged(0));
  grid.resize(-3, 2);
  EXPECT_EQ(grid.columns(), 0);
  EXPECT_EQ(grid.text(), "\n");
}

}  // namespace
