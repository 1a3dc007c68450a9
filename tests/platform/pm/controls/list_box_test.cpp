// The list box: cursor keys and paging over thousands of items, letter jumps, marks toggled by
// Space, choices by Enter and click, and the notifications its owner gets.
#include <string>
#include <vector>

#include "platform/pm/controls/controls.h"
#include "platform/term/codepage.h"
#include "tests/platform/pm/controls_session_fixture.h"
#include "tests/platform/pm/latin_locale_fixture.h"

namespace velmo_test {
namespace {

class ListBoxTest : public ControlSession {
 protected:
  void fill(const std::vector<std::string>& items) {
    for (const std::string& t : items) {
      send(LB_LIST, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(t.c_str()));
    }
  }
  LONG cursor() const {
    return static_cast<LONG>(LONGFROMMR(send(LB_LIST, pm::detail::LM_QUERYCURSOR)));
  }
  std::vector<USHORT> codes() const {
    std::vector<USHORT> all;
    for (const ControlEvent& e : events) {
      if (e.msg == WM_CONTROL && e.id == LB_LIST) {
        all.push_back(e.code);
      }
    }
    return all;
  }
};

TEST_F(ListBoxTest, KeysMoveTheCursorAndTellTheOwner) {
  std::vector<std::string> many;
  for (int i = 0; i < 5000; ++i) {
    many.push_back("file" + std::to_string(i));
  }
  fill(many);
  focus(LB_LIST);
  std::vector<LONG> seen;
  std::string screenAtEnd;
  const auto note = [&] { display.then([&] { seen.push_back(cursor()); }); };
  display.key(term::Key::Down);  // from no cursor to the first item
  note();
  display.key(term::Key::PageDown);  // seven rows in view: six on
  note();
  display.key(term::Key::End);
  note();
  display.then([&] { screenAtEnd = display.text(); });
  display.key(term::Key::Down);  // at the end: nothing moves
  note();
  display.key(term::Key::Home);
  note();
  display.key(term::Key::Enter);
  run();
  EXPECT_EQ(seen, (std::vector<LONG>{0, 6, 4999, 4999, 0}));
  EXPECT_NE(screenAtEnd.find("file4999"), std::string::npos);
  EXPECT_EQ(screenAtEnd.find("file0 "), std::string::npos);
  EXPECT_EQ(codes(), (std::vector<USHORT>{pm::detail::LN_SELECT, pm::detail::LN_SELECT,
                                          pm::detail::LN_SELECT, pm::detail::LN_SELECT,
                                          pm::detail::LN_ENTER}));
}

TEST_F(ListBoxTest, ALetterJumpsToTheNextItemStartingWithIt) {
  fill({"apple", "Banana", "avocado", "berry", "cherry"});
  focus(LB_LIST);
  std::vector<LONG> seen;
  for (const char* letter : {"b", "b", "B", "a", "z"}) {
    display.type(letter);
    display.then([&] { seen.push_back(cursor()); });
  }
  run();
  // Case is ignored and the search wraps; a letter that starts no item leaves the cursor.
  EXPECT_EQ(seen, (std::vector<LONG>{1, 3, 1, 2, 2}));
}

// Sorting and letter jumps take A-Z and a-z as the same letters and every other byte as only
// itself, under a locale that folds more: 0xC4 and 0xE4 are two different characters of the
// code page, which a Latin-1 locale's tolower would make one.
TEST_F(ListBoxTest, SortingAndLetterJumpsFoldOnlyAsciiLettersWhateverTheLocale) {
  LatinLocale latin;
  if (!latin.active()) {
    GTEST_SKIP() << "no ISO-8859-1 locale can be built here (localedef)";
  }
  for (const char* t : {"\xE4"
                        "a",
                        "\xC4"
                        "z",
                        "beta", "Alpha"}) {
    send(LB_LIST, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(t));
  }
  std::vector<std::string> order;
  for (SHORT k = 0; k < 4; ++k) {
    char buffer[16] = {};
    send(LB_LIST, LM_QUERYITEMTEXT, MPFROM2SHORT(k, sizeof buffer), MPFROMP(buffer));
    order.emplace_back(buffer);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "beta",
                                             "\xC4"
                                             "z",
                                             "\xE4"
                                             "a"}));

  const term::Codepage& cp = term::Codepage::active();
  std::vector<LONG> seen;
  for (const ULONG byte : {0xE4U, 0xC4U, 0x41U, 0x62U}) {
    term::Event typed;
    typed.type = term::Event::Type::Key;
    typed.key = term::Key::Char;
    typed.ch = cp.toUnicode(static_cast<unsigned char>(byte));
    send(LB_LIST, WM_CHAR, MPFROMP(&typed), MPFROMLONG(byte));
    seen.push_back(cursor());
  }
  EXPECT_EQ(seen, (std::vector<LONG>{3, 2, 0, 1}));
}

TEST_F(ListBoxTest, SpaceTogglesMarksOnlyInAMultipleList) {
  fill({"one", "two", "three"});
  focus(LB_LIST);
  display.key(term::Key::Down);
  display.type(" ");  // single list: no mark
  display.then([&] { send(LB_LIST, pm::detail::LM_SETMULTI, MPFROMSHORT(TRUE)); });
  display.type(" ");
  display.key(term::Key::Down);
  display.key(term::Key::Down);
  display.type(" ");
  display.key(term::Key::Up);
  display.type(" ");
  display.type(" ");
  run();
  const auto marked = [&](int i) {
    return LONGFROMMR(send(LB_LIST, pm::detail::LM_QUERYMARKED, MPFROMSHORT(i))) != 0;
  };
  EXPECT_TRUE(marked(0));
  EXPECT_FALSE(marked(1));
  EXPECT_TRUE(marked(2));
  // The marked items one after the other, as a multiple selection is read.
  EXPECT_EQ(LONGFROMMR(send(LB_LIST, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST))), 0u);
  EXPECT_EQ(LONGFROMMR(send(LB_LIST, LM_QUERYSELECTION, MPFROMSHORT(0))), 2u);
  EXPECT_EQ(LONGFROMMR(send(LB_LIST, LM_QUERYSELECTION, MPFROMSHORT(2))),
            static_cast<ULONG>(LIT_NONE));
  std::size_t toggles = 0;
  for (USHORT c : codes()) {
    toggles += c == pm::detail::LN_TOGGLE ? 1 : 0;
  }
  EXPECT_EQ(toggles, 4u);
}

TEST_F(ListBoxTest, AClickMovesTheCursorAndASecondClickChooses) {
  fill({"one", "two", "three"});
  display.click(rowOf(LB_LIST) + 1, columnOf(LB_LIST) + 2);
  display.click(rowOf(LB_LIST) + 1, columnOf(LB_LIST) + 2);
  display.click(rowOf(LB_LIST) + 5, columnOf(LB_LIST) + 2);  // below the last item
  run();
  EXPECT_EQ(cursor(), 1);
  EXPECT_EQ(codes(), (std::vector<USHORT>{pm::detail::LN_SELECT, pm::detail::LN_ENTER}));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), control(LB_LIST));
}

TEST_F(ListBoxTest, TheWheelScrollsTheViewOnly) {
  std::vector<std::string> many;
  for (int i = 0; i < 50; ++i) {
    many.push_back("row" + std::to_string(i));
  }
  fill(many);
  send(LB_LIST, pm::detail::LM_SETCURSOR, MPFROMSHORT(0));
  std::string screen;
  display.wheel(rowOf(LB_LIST) + 2, columnOf(LB_LIST) + 2, false);
  display.wheel(rowOf(LB_LIST) + 2, columnOf(LB_LIST) + 2, false);
  display.then([&] { screen = display.text(); });
  run();
  EXPECT_EQ(screen.find("row0 "), std::string::npos);
  EXPECT_NE(screen.find("row6"), std::string::npos);
  EXPECT_EQ(cursor(), 0);
}

// Many items in one message land where the same items sent one by one would.
TEST_F(ListBoxTest, ManyItemsInOneMessageGoWhereSingleInsertsWould) {
  struct Case {
    const char* what;
    LONG index;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"after the last", LIT_END, {"b", "d", "x", "", "a"}},
      {"from an index on", 1, {"b", "x", "", "a", "d"}},
      {"past the end", 40, {"b", "d", "x", "", "a"}},
      {"each in its place", LIT_SORTASCENDING, {"", "a", "b", "d", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    send(LB_LIST, LM_DELETEALL);
    fill({"b", "d"});
    const PCSZ texts[] = {"x", nullptr, "a"};
    LBOXINFO info{c.index, 3, 0, 0};
    EXPECT_EQ(LONGFROMMR(send(LB_LIST, LM_INSERTMULTITEMS, MPFROMP(&info), MPFROMP(texts))), 3u);
    std::vector<std::string> items;
    const auto count = LONGFROMMR(send(LB_LIST, LM_QUERYITEMCOUNT));
    for (ULONG i = 0; i < count; ++i) {
      char text[16] = {};
      send(LB_LIST, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof text), MPFROMP(text));
      items.emplace_back(text);
    }
    EXPECT_EQ(items, c.expected);
  }
  LBOXINFO none{LIT_END, 2, 0, 0};
  EXPECT_EQ(LONGFROMMR(send(LB_LIST, LM_INSERTMULTITEMS, MPFROMP(&none), MPVOID)), 0u)
      << "no texts: nothing inserted";
  EXPECT_EQ(LONGFROMMR(send(LB_LIST, LM_QUERYITEMCOUNT)), 5u);
}

}  // namespace
}  // namespace velmo_test
