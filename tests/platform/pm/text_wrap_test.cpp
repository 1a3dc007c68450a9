// Line breaking of message texts: line feeds, blanks, words wider than the room.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/pm/text_wrap.h"

namespace {

using Lines = std::vector<std::string>;

TEST(TextWrap, BreaksAtLineFeedsAndBlanks) {
  struct Case {
    const char* text;
    int width;
    Lines lines;
  };
  const Case cases[] = {
      {"", 10, {}},
      {"Area not found", 20, {"Area not found"}},
      {"This program is part of QUARN\nIt cannot be invoked by the user.",
       40,
       {"This program is part of QUARN", "It cannot be invoked by the user."}},
      {"Short Description Empty\nContinue ?", 12, {"Short", "Description", "Empty", "Continue ?"}},
      {"Replace file not found: Continue ?\nA.ZIP",
       60,
       {"Replace file not found: Continue ?", "A.ZIP"}},
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 3, {"one", "two", "thr", "ee"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"a\n\nb\n", 5, {"a", "", "b"}},
      {"dos line\r\nnext", 20, {"dos line", "next"}},
      {"wide   blanks here", 6, {"wide", "blanks", "here"}},
      {"exact fit", 9, {"exact fit"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pm::detail::wrapText(c.text, c.width), c.lines)
        << '"' << c.text << "\" at " << c.width;
  }
}

TEST(TextWrap, NoLineIsWiderThanTheRoom) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += std::string(static_cast<std::size_t>(i % 17 + 1), 'x') + (i % 5 == 0 ? "\n" : " ");
  }
  for (int width : {1, 5, 16, 60}) {
    for (const std::string& line : pm::detail::wrapText(text, width)) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(width));
      EXPECT_FALSE(!line.empty() && (line.front() == ' ' || line.back() == ' ')) << line;
    }
  }
}

// A name is cut only between its characters, counted in cells; blanks are part of it.
TEST(TextWrap, NamesBreakBetweenWholeCharacters) {
  struct Case {
    std::string name;
    int width;
    Lines lines;
  };
  const Case cases[] = {
      {"", 10, {}},
      {"a b  c.zip", 4, {"a b ", " c.z", "ip"}},
      // é is two bytes of one cell: four of them fill four cells.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       4,
       {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
      // A wide character that would cross the edge begins the next line.
      {"ab\xE6\x96\x87\xE6\x96\x87", 3, {"ab", "\xE6\x96\x87", "\xE6\x96\x87"}},
      // Stray bytes are one cell each, never joined to what follows.
      {"x\xFF\xE6\x96y", 2, {"x\xFF", "\xE6\x96", "y"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pm::detail::wrapName(c.name, c.width), c.lines)
        << '"' << c.name << "\" at " << c.width;
  }
}

}  // namespace
