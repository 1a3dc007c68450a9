// The combination box: its list messages, Up and Down through the items, the drop-down
// opened by key or click and closed by Enter, Esc or a click, and its own text limit.
#include <string>
#include <vector>

#include "platform/pm/window.h"
#include "tests/platform/pm/controls_session_fixture.h"

namespace velmo_test {
namespace {

// Exercises the combination box through one control id: list messages to CB_LIST work on its
// items, while textOf(CB_LIST) reads its entry. The helpers fill and read back the list by
// message, and dropped tells whether the drop-down is open. Keys, clicks and pastes are queued on
// the display and take effect in run, so whatever holds only for a moment, such as an open
// drop-down, is captured by a queued step. Checks after run see the final state.
class ComboBoxTest : public ControlSession {
 protected:
  // Item i is inserted at index i, so the order is kept only when the list starts out empty. In a
  // filled list the new items would land in front of the old ones.
  void fill(const std::vector<std::string>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      send(CB_LIST, LM_INSERTITEM, MPFROMSHORT(i), MPFROMP(items[i].c_str()));
    }
  }
  // The index and the buffer size travel together in the first parameter. The size counts the
  // terminating zero, so texts longer than 99 characters come back cut.
  std::string item(int index) {
    char buffer[100];
    send(CB_LIST, LM_QUERYITEMTEXT, MPFROM2SHORT(index, sizeof buffer), MPFROMP(buffer));
    return buffer;
  }
  std::vector<std::string> items() {
    std::vector<std::string> all;
    const ULONG n = LONGFROMMR(send(CB_LIST, LM_QUERYITEMCOUNT));
    for (ULONG i = 0; i < n; ++i) {
      all.push_back(item(static_cast<int>(i)));
    }
    return all;
  }
  // The popup is one value for the whole session, so it must be compared with this box and not
  // merely be set.
  bool dropped() const { return pm::detail::sys().popup == control(CB_LIST); }
};

TEST_F(ComboBoxTest, ItemsGoWhereTheInsertionSays) {
  fill({"B", "A", "C"});
  EXPECT_EQ(items(), (std::vector<std::string>{"B", "A", "C"}));
  // The answer is the index where the item landed: 3 behind three items, and then 1 for E, which
  // moves A and C down.
  EXPECT_EQ(LONGFROMMR(send(CB_LIST, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("D"))), 3u);
  EXPECT_EQ(LONGFROMMR(send(CB_LIST, LM_INSERTITEM, MPFROMSHORT(1), MPFROMP("E"))), 1u);
  EXPECT_EQ(items(), (std::vector<std::string>{"B", "E", "A", "C", "D"}));
  send(CB_LIST, LM_DELETEALL);
  for (const char* t : {"pear", "Apple", "fig", "banana"}) {
    // Each item is placed among those already there: Apple goes before pear, fig between the two,
    // and banana between Apple and fig.
    send(CB_LIST, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(t));
  }
  EXPECT_EQ(items(), (std::vector<std::string>{"Apple", "banana", "fig", "pear"}));
  EXPECT_EQ(LONGFROMMR(send(CB_LIST, LM_QUERYSELECTION)), static_cast<ULONG>(LIT_NONE));
}

TEST_F(ComboBoxTest, ItemTextIsCutToTheBufferAndAMissingItemGivesNothing) {
  fill({"abcdef"});
  // Filled without a terminating zero, so the comparison below holds only if the message writes
  // one. Of the four bytes, three are left for text.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(LONGFROMMR(send(CB_LIST, LM_QUERYITEMTEXT, MPFROM2SHORT(0, 4), MPFROMP(buffer))), 3u);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(LONGFROMMR(send(CB_LIST, LM_QUERYITEMTEXT, MPFROM2SHORT(7, 4), MPFROMP(buffer))), 0u);
  // The empty string replaces the "abc" of the call before, so a caller does not take old text for
  // an answer.
  EXPECT_STREQ(buffer, "");
}

TEST_F(ComboBoxTest, UpAndDownPutTheNeighbouringItemIntoTheEntry) {
  fill({"alpha", "beta", "gamma"});
  std::vector<std::string> seen;
  // Queues a reading of the entry behind each key. Reading it after run would show the last text
  // only.
  const auto note = [&] { display.then([&] { seen.push_back(textOf(CB_LIST)); }); };
  focus(CB_LIST);
  // With nothing selected the first Down takes item 0. The last one finds gamma already reached
  // and stays there instead of wrapping round to alpha.
  for (term::Key k : {term::Key::Down, term::Key::Down, term::Key::Up, term::Key::Down,
                      term::Key::Down, term::Key::Down}) {
    display.key(k);
    note();
  }
  run();
  EXPECT_EQ(seen, (std::vector<std::string>{"alpha", "beta", "alpha", "beta", "gamma", "gamma"}));
  EXPECT_EQ(LONGFROMMR(send(CB_LIST, LM_QUERYSELECTION)), 2u);
}

TEST_F(ComboBoxTest, TypingEditsTheEntryAndAnItemReplacesIt) {
  fill({"alpha"});
  focus(CB_LIST);
  display.type("xy");
  display.key(term::Key::Down);
  display.type("Z");  // the item is selected whole: typing replaces it
  run();
  EXPECT_EQ(textOf(CB_LIST), "Z");
}

TEST_F(ComboBoxTest, TheDropDownTakesTheHighlightedItemWithEnter) {
  fill({"alpha", "beta", "gamma"});
  WinSetDlgItemText(dialog(), CB_LIST, "typed");
  focus(CB_LIST);
  bool open = false;
  std::string screen;
  display.key(term::Key::Down, term::MOD_ALT);
  display.then([&] {
    open = dropped();
    screen = display.text();
  });
  display.key(term::Key::Down);
  display.key(term::Key::Enter);
  run();
  EXPECT_TRUE(open);
  EXPECT_NE(screen.find("gamma"), std::string::npos);
  // The text "typed" begins no item, so the highlight starts on alpha and one Down brings it to
  // beta.
  EXPECT_EQ(textOf(CB_LIST), "beta");
  EXPECT_FALSE(dropped());
  EXPECT_TRUE(events.empty());  // Enter went to the list, not to the dialog
}

TEST_F(ComboBoxTest, EscClosesTheDropDownAndLeavesTheEntryAndTheDialog) {
  fill({"alpha", "beta"});
  WinSetDlgItemText(dialog(), CB_LIST, "mine");
  focus(CB_LIST);
  bool open = false;
  std::string after;
  display.key(term::Key::F4);
  display.then([&] { open = dropped(); });
  display.key(term::Key::Down);
  display.key(term::Key::Escape);
  display.then([&] { after = display.text(); });
  run();
  EXPECT_TRUE(open);
  EXPECT_FALSE(dropped());
  // Down had moved the highlight to beta, but a highlight reaches the entry only when it is taken.
  EXPECT_EQ(textOf(CB_LIST), "mine");
  // The entry reads "mine", so the list was the only place showing beta, and its absence means the
  // list was wiped from the screen.
  EXPECT_EQ(after.find("beta"), std::string::npos);
  // The Esc closed the list only: the dialog got no cancel.
  EXPECT_TRUE(events.empty());
}

TEST_F(ComboBoxTest, AClickOnTheMarkOpensAndAClickOnAnItemTakesIt) {
  fill({"alpha", "beta", "gamma"});
  focus(EF_TEXT);
  const int row = rowOf(CB_LIST);
  // Counting from 0, the mark is in the last cell, at offset 29.
  const int mark = columnOf(CB_LIST) + 29;  // the box is 30 cells wide
  display.click(row, mark);
  // Below the entry row lies the border, then the items in order.
  display.click(row + 2 + 2, columnOf(CB_LIST) + 3);
  run();
  EXPECT_EQ(textOf(CB_LIST), "gamma");
  EXPECT_FALSE(dropped());
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), control(CB_LIST));
}

TEST_F(ComboBoxTest, AClickInTheEntryPlacesTheCursor) {
  WinSetDlgItemText(dialog(), CB_LIST, "FILES");
  display.click(rowOf(CB_LIST), columnOf(CB_LIST) + 2);
  display.type("-");
  // The cursor stays behind the "-", so the "+" follows it. Had this click set the cursor to
  // column 2 again, the result would be "FI+-LES".
  display.click(rowOf(CB_LIST) + 6, columnOf(CB_LIST) + 2);  // below the entry: not a place
  display.type("+");
  run();
  EXPECT_EQ(textOf(CB_LIST), "FI-+LES");
  EXPECT_FALSE(dropped());
}

TEST_F(ComboBoxTest, ASecondClickOnTheMarkClosesTheDropDown) {
  fill({"alpha", "beta"});
  const int row = rowOf(CB_LIST);
  const int mark = columnOf(CB_LIST) + 29;
  bool openAfterFirst = false;
  display.click(row, mark);
  display.then([&] { openAfterFirst = dropped(); });
  display.click(row, mark);
  run();
  EXPECT_TRUE(openAfterFirst);
  EXPECT_FALSE(dropped());
  // Closing by the mark takes no item, so the entry stays empty.
  EXPECT_EQ(textOf(CB_LIST), "");
}

TEST_F(ComboBoxTest, TheEntryKeepsItsOwnLimitAgainstTypingAndItems) {
  send(CB_LIST, EM_SETTEXTLIMIT, MPFROMSHORT(4));
  fill({"longer item"});
  focus(CB_LIST);
  std::string typed;
  display.type("abcdef");
  display.then([&] { typed = textOf(CB_LIST); });
  display.key(term::Key::Down);
  run();
  EXPECT_EQ(typed, "abcd");
  // The limit of 4 also cuts text that was not typed: "longer item" arrives as "long", and the
  // text set below as "1234".
  EXPECT_EQ(textOf(CB_LIST), "long");
  WinSetDlgItemText(dialog(), CB_LIST, "123456");
  EXPECT_EQ(textOf(CB_LIST), "1234");
}

// A paste edits the entry as typing does: the limit holds, with the alarm for what is dropped,
// and an open drop-down follows the pasted text to the first item that begins with it, which
// Enter then takes.
TEST_F(ComboBoxTest, APasteEditsTheEntryAndTheOpenDropDownFollowsIt) {
  struct Paste {
    const char* name;
    int limit;
    const char* pasted;
    const char* pastedText;  // the entry's text after the paste
    bool bell;
    const char* taken;  // the entry's text after Enter in the drop-down
  };
  const Paste pastes[] = {
      {"follows to an item", 32, "ga", "ga", false, "gamma"},
      // Nothing begins with "be ": the highlight stays on the first item.
      {"line end made a blank", 32, "be\n", "be ", false, "alpha"},
      {"cut at the limit", 2, "bet", "be", true, "be"},
  };
  fill({"alpha", "beta", "gamma"});
  for (const Paste& c : pastes) {
    SCOPED_TRACE(c.name);
    // The passes share one box, so limit, text and selection are all reset. With gamma still
    // selected from the first pass, the drop-down could open there and not on alpha, which the
    // second pass expects.
    send(CB_LIST, EM_SETTEXTLIMIT, MPFROMSHORT(c.limit));
    WinSetDlgItemText(dialog(), CB_LIST, "");
    send(CB_LIST, LM_SELECTITEM, MPFROMSHORT(LIT_NONE), MPFROMSHORT(FALSE));
    focus(CB_LIST);
    // The bell count runs on over all passes, so only its growth within this one matters.
    const int bellsBefore = display.bells();
    std::string pastedText;
    bool open = false;
    // The drop-down has to be open before the paste, since the highlight is meant to follow the
    // pasted text.
    display.key(term::Key::Down, term::MOD_ALT);
    display.paste(c.pasted);
    display.then([&] {
      pastedText = textOf(CB_LIST);
      open = dropped();
    });
    display.key(term::Key::Enter);
    run();
    EXPECT_EQ(pastedText, c.pastedText);
    EXPECT_TRUE(open);
    EXPECT_EQ(display.bells() > bellsBefore, c.bell);
    // In the last pass "be" leads to beta, and the limit of 2 cuts that item to "be" again as it
    // is taken.
    EXPECT_EQ(textOf(CB_LIST), c.taken);
  }
}

TEST_F(ComboBoxTest, AFocusChangeClosesTheDropDown) {
  fill({"alpha"});
  focus(CB_LIST);
  display.key(term::Key::Down, term::MOD_ALT);
  display.key(term::Key::Tab);
  run();
  EXPECT_FALSE(dropped());
  // Tab is not swallowed by the open list: it closes the list and still moves the focus on.
  EXPECT_NE(WinQueryFocus(HWND_DESKTOP), control(CB_LIST));
}

TEST_F(ComboBoxTest, ALongListShowsOnlyTheRowsThatFitAndScrollsToItsEnd) {
  std::vector<std::string> many;
  for (int i = 0; i < 20000; ++i) {
    many.push_back("item " + std::to_string(i));
  }
  for (const std::string& t : many) {
    send(CB_LIST, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(t.c_str()));
  }
  ASSERT_EQ(LONGFROMMR(send(CB_LIST, LM_QUERYITEMCOUNT)), 20000u);
  focus(CB_LIST);
  std::string top;
  std::string end;
  display.key(term::Key::Down, term::MOD_ALT);
  // Nothing is selected and the entry is empty, so the list opens at its top.
  display.then([&] { top = display.text(); });
  display.key(term::Key::End);
  display.then([&] { end = display.text(); });
  // Items start two rows below the entry, so this point lies on the second visible one.
  display.wheel(rowOf(CB_LIST) + 3, columnOf(CB_LIST) + 3, true);
  display.key(term::Key::Enter);
  run();
  EXPECT_NE(top.find("item 0 "), std::string::npos);
  EXPECT_EQ(top.find("item 19999"), std::string::npos);
  EXPECT_NE(end.find("item 19999"), std::string::npos);
  EXPECT_EQ(end.find("item 0 "), std::string::npos);
  // The wheel scrolls the view, not the highlight.
  EXPECT_EQ(textOf(CB_LIST), "item 19999");
}

}  // namespace
}  // namespace velmo_test
