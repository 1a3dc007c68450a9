// Control texts with their "~" markers: the marked letter, the shown width, and what is
// drawn, including "~~", a trailing "~" and a second marker; and clipping.
#include <gtest/gtest.h>

#include <string>

#include "platform/pm/paint.h"

namespace pmtest {
namespace {

using pm::detail::Painter;

TEST(MarkedText, LetterWidthAndDrawing) {
  struct Case {
    const char* text;
    unsigned char mnemonic;
    int width;
    const char* shown;
    int markAt;  // column drawn in the mnemonic role, -1 when none
  };
  const Case cases[] = {
      {"Bro~wse", 'w', 6, "Browse", 3},
      {"~OK", 'O', 2, "OK", 0},
      {"No marker", 0, 9, "No marker", -1},
      {"a~~b", 0, 3, "a~b", -1},            // "~~" is one "~", not a marker
      {"a~~~b", 'b', 3, "a~b", 2},          // "~~" then "~b"
      {"end~", 0, 4, "end~", -1},           // a trailing "~" stands as it is
      {"~one ~two", 'o', 7, "one two", 0},  // only the first marker counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pm::detail::mnemonicOf(c.text), c.mnemonic);
    EXPECT_EQ(pm::detail::markedTextWidth(c.text), c.width);
    term::Grid grid(20, 1);
    Painter p(grid, false);
    EXPECT_EQ(p.markedText(0, 0, c.text, term::Role::Window, term::Role::Mnemonic, 20), c.width);
    EXPECT_EQ(grid.text(), c.shown);
    for (int column = 0; column < c.width; ++column) {
      EXPECT_EQ(grid.at(0, column).role == term::Role::Mnemonic, column == c.markAt) << column;
    }
  }
}

TEST(MarkedText, CutToWidthAndLiteralWhenAsked) {
  term::Grid grid(20, 1);
  Painter p(grid, false);
  EXPECT_EQ(p.markedText(0, 0, "Can~cel", term::Role::Window, term::Role::Mnemonic, 4), 4);
  EXPECT_EQ(grid.text(), "Canc");
  term::Grid literal(20, 1);
  Painter q(literal, false);
  EXPECT_EQ(q.markedText(0, 0, "~x", term::Role::Window, term::Role::Mnemonic, 20, false), 2);
  EXPECT_EQ(literal.text(), "~x");
  EXPECT_EQ(pm::detail::markedTextWidth("~x", false), 2);
}

TEST(Painter, ClipDropsEverythingOutside) {
  term::Grid grid(10, 3);
  Painter p(grid, false);
  p.setClip(pm::detail::CellRect{1, 2, 1, 3});
  p.fill(pm::detail::CellRect{0, 0, 3, 10}, term::Role::Field);
  p.text(1, 0, "abcdefgh", term::Role::Window, 8);
  EXPECT_EQ(grid.text(), "\n  cde\n");
  EXPECT_EQ(grid.at(0, 2).role, term::Role::Desktop);
  EXPECT_EQ(grid.at(1, 4).role, term::Role::Window);
  EXPECT_EQ(grid.at(1, 5).role, term::Role::Desktop);  // the fill stopped at the clip too
  p.put(-1, -1, U'x', term::Role::Window);             // off the grid: ignored
  p.clearClip();
  p.box(pm::detail::CellRect{0, 0, 3, 4}, term::Role::Border);
  EXPECT_EQ(grid.text(), "+--+\n| c|e\n+--+");
}

TEST(Painter, TextBytesGoThroughTheCodePage) {
  term::Grid grid(10, 1);
  Painter p(grid, true);
  p.text(0, 0, std::string("\x1B\x07\x82", 3), term::Role::Window, 10);
  // Code page 437: no byte reaches the terminal as a control.
  EXPECT_EQ(grid.at(0, 0).ch, U'\u2190');
  EXPECT_EQ(grid.at(0, 1).ch, U'\u2022');
  EXPECT_EQ(grid.at(0, 2).ch, U'\u00E9');
}

}  // namespace
}  // namespace pmtest
