// An entry field that holds file names (PP_FILENAMES): in a UTF-8 locale it takes typed and
// pasted characters as their UTF-8 bytes, whole or not at all within its byte limit, steps
// over whole characters, lays wide characters out in two cells and shows a byte outside
// UTF-8 as a stand-in; outside a UTF-8 locale, and without the parameter, it is code-page text.
#include <string>

#include "platform/term/utf8.h"
#include "tests/platform/pm/controls_session_fixture.h"

namespace velmo_test {
namespace {

class NameFieldTest : public ControlSession {
 protected:
  void SetUp() override {
    ControlSession::SetUp();
    unsigned char names = 1;
    WinSetPresParam(control(EF_TEXT), PP_FILENAMES, sizeof names, &names);
    send(EF_TEXT, EM_SETTEXTLIMIT, MPFROMSHORT(259));
    focus(EF_TEXT);
  }

  // Runs the script and keeps the screen and the caret as they were before its end.
  void runAndLook() {
    display.then([this] {
      seen = display.grid();
      caret = display.caretColumn();
    });
    run();
  }

  int textRow() const { return rowOf(EF_TEXT); }
  int textColumn() const { return columnOf(EF_TEXT) + 1; }  // inside the margin

  // The field's cells as UTF-8, a wide character once.
  std::string shown(int cells = 20) const {
    std::string out;
    for (int c = textColumn(); c < textColumn() + cells; ++c) {
      const char32_t ch = seen.at(textRow(), c).ch;
      if (ch != term::WIDE_TAIL) {
        term::appendUtf8(out, ch);
      }
    }
    while (!out.empty() && out.back() == ' ') {
      out.pop_back();
    }
    return out;
  }

  term::Grid seen;
  int caret = -1;

  ULONG selection() { return LONGFROMMR(send(EF_TEXT, EM_QUERYSEL)); }

  void setText(const std::string& text, std::size_t cursor) {
    WinSetDlgItemText(dialog(), EF_TEXT, text.c_str());
    const auto at = static_cast<USHORT>(cursor);
    send(EF_TEXT, EM_SETSEL, MPFROM2SHORT(at, at));
    focus(EF_TEXT);
  }
};

struct NameCase {
  const char* what;
  std::string name;  // UTF-8, as the file system holds it
};

const NameCase NAMES[] = {
    {"ASCII", "plain.zip"},
    {"Latin accents", "caf\xC3\xA9 cr\xC3\xA8me.zip"},
    {"Cyrillic", "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.zip"},
    {"wide CJK", "\xE6\x96\x87\xE4\xBB\xB6.zip"},
    {"a blank", "two words.zip"},
};

TEST_F(NameFieldTest, TypedAndPastedNamesAreHeldAsTheirUtf8Bytes) {
  for (const NameCase& c : NAMES) {
    for (const bool pasted : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (pasted ? ", pasted" : ", typed"));
      setText("", 0);
      const int bells = display.bells();
      if (pasted) {
        display.paste(c.name);
      } else {
        display.type(c.name);
      }
      runAndLook();
      EXPECT_EQ(textOf(EF_TEXT), c.name);
      EXPECT_EQ(display.bells(), bells);
      EXPECT_EQ(shown(), c.name) << "shown as the characters themselves";
    }
  }
}

TEST_F(NameFieldTest, ACharacterThatWouldCrossTheLimitIsRefusedWhole) {
  const struct {
    const char* what;
    int limit;
    std::string before;
    std::size_t cursor;
    bool overwrite;
    std::string typed;  // typed, or pasted when it starts with "paste:"
    std::string expected;
    bool bell;
  } cases[] = {
      {"two bytes into one left", 5, "abcd", 4, false, "\xC3\xA9", "abcd", true},
      {"two bytes into two left", 5, "abc", 3, false, "\xC3\xA9", "abc\xC3\xA9", false},
      {"three bytes into two left", 5, "abc", 3, false, "\xE6\x96\x87", "abc", true},
      {"four bytes into three left", 4, "a", 1, false, "\xF0\x9F\x98\x80", "a", true},
      {"in the middle", 4, "abc", 1, false, "\xC3\xA9", "abc", true},
      {"overwriting one byte with three", 5, "abc\xC3\xA9", 0, true, "\xE6\x96\x87", "abc\xC3\xA9",
       true},
      {"overwriting two bytes with two", 5, "abc\xC3\xA9", 3, true, "\xC3\xBC", "abc\xC3\xBC",
       false},
      {"a paste stops before the character that crosses", 4, "", 0, false,
       "paste:a\xC3\xA9\xC3\xA9", "a\xC3\xA9", true},
      {"a paste of wide characters", 7, "x", 1, false, "paste:\xE6\x96\x87\xE4\xBB\xB6",
       "x\xE6\x96\x87\xE4\xBB\xB6", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    send(EF_TEXT, EM_SETTEXTLIMIT, MPFROMSHORT(c.limit));
    setText(c.before, c.cursor);
    send(EF_TEXT, EM_SETINSERTMODE, MPFROMSHORT(c.overwrite ? FALSE : TRUE));
    const int bells = display.bells();
    if (c.typed.rfind("paste:", 0) == 0) {
      display.paste(c.typed.substr(6));
    } else {
      display.type(c.typed);
    }
    run();
    send(EF_TEXT, EM_SETINSERTMODE, MPFROMSHORT(TRUE));
    EXPECT_EQ(textOf(EF_TEXT), c.expected);
    EXPECT_EQ(display.bells() > bells, c.bell);
  }
}

TEST_F(NameFieldTest, MovementAndDeletionStepOverWholeCharactersAndStrayBytesOneByOne) {
  // a, é (2 bytes), 文 (3 bytes), a stray 0xFF, b: the character starts are 0 1 3 6 7 8.
  const std::string text =
      "a\xC3\xA9\xE6\x96\x87\xFF"
      "b";
  setText(text, 0);
  std::vector<ULONG> steps;
  for (int i = 0; i < 6; ++i) {
    display.key(term::Key::Right);
    display.then([&] { steps.push_back(selection() & 0xFFFF); });
  }
  for (int i = 0; i < 6; ++i) {
    display.key(term::Key::Left);
    display.then([&] { steps.push_back(selection() & 0xFFFF); });
  }
  run();
  EXPECT_EQ(steps, (std::vector<ULONG>{1, 3, 6, 7, 8, 8, 7, 6, 3, 1, 0, 0}));

  setText(text, 1);
  display.key(term::Key::Right, term::MOD_SHIFT);
  display.key(term::Key::Right, term::MOD_SHIFT);
  run();
  EXPECT_EQ(selection(), 1u | (6u << 16)) << "the selection holds é and 文 whole";

  const struct {
    const char* what;
    std::size_t cursor;
    term::Key key;
    std::string expected;
  } deletions[] = {
      {"Backspace over b", 8, term::Key::Backspace, "a\xC3\xA9\xE6\x96\x87\xFF"},
      {"Backspace over the stray byte", 7, term::Key::Backspace,
       "a\xC3\xA9\xE6\x96\x87"
       "b"},
      {"Backspace over the wide character", 6, term::Key::Backspace,
       "a\xC3\xA9\xFF"
       "b"},
      {"Delete over é", 1, term::Key::Delete,
       "a\xE6\x96\x87\xFF"
       "b"},
      {"Delete over the wide character", 3, term::Key::Delete,
       "a\xC3\xA9\xFF"
       "b"},
  };
  for (const auto& d : deletions) {
    SCOPED_TRACE(d.what);
    setText(text, d.cursor);
    display.key(d.key);
    run();
    EXPECT_EQ(textOf(EF_TEXT), d.expected);
  }
}

TEST_F(NameFieldTest, WideCharactersTakeTwoCellsAndAStrayByteShowsAsAStandIn) {
  setText("\xE6\x96\x87x\xE9y", 0);
  display.key(term::Key::End);
  runAndLook();
  const term::Grid& grid = seen;
  const int row = textRow();
  const int col = textColumn();
  EXPECT_EQ(grid.at(row, col).ch, U'\u6587');
  EXPECT_EQ(grid.at(row, col + 1).ch, term::WIDE_TAIL);
  EXPECT_EQ(grid.at(row, col + 2).ch, U'x');
  // 0xE9 is no part of a character: its code-page glyph (Θ in 437), marked as a stand-in,
  // while a real Θ would not be marked.
  EXPECT_EQ(grid.at(row, col + 3).ch, U'\u0398');
  EXPECT_TRUE(grid.at(row, col + 3).standIn);
  EXPECT_FALSE(grid.at(row, col + 2).standIn);
  EXPECT_EQ(grid.at(row, col + 4).ch, U'y');
  EXPECT_EQ(caret, col + 5) << "the caret counts cells, not bytes";
  EXPECT_EQ(textOf(EF_TEXT), "\xE6\x96\x87x\xE9y") << "the stray byte is kept";
}

TEST_F(NameFieldTest, ScrollingKeepsWholeCharactersAndTheCursorInView) {
  // Fifteen wide characters are 30 cells in a field of 20.
  std::string text;
  for (int i = 0; i < 15; ++i) {
    term::appendUtf8(text, static_cast<char32_t>(0x4E00 + i));
  }
  setText(text, 0);
  display.key(term::Key::End);
  runAndLook();
  const auto first = static_cast<std::size_t>(LONGFROMMR(send(EF_TEXT, EM_QUERYFIRSTCHAR)));
  EXPECT_EQ(first % 3, 0u) << "the view starts at a character";
  EXPECT_GE(caret, textColumn());
  EXPECT_LT(caret, textColumn() + 20);
  // The last characters are in view, in two cells each, and the caret follows them.
  std::string tail;
  for (int i = 6; i < 15; ++i) {
    term::appendUtf8(tail, static_cast<char32_t>(0x4E00 + i));
  }
  EXPECT_EQ(shown(), tail);
  EXPECT_EQ(caret, textColumn() + 18);

  display.key(term::Key::Home);
  runAndLook();
  EXPECT_EQ(LONGFROMMR(send(EF_TEXT, EM_QUERYFIRSTCHAR)), 0u);
  EXPECT_EQ(caret, textColumn());
}

TEST_F(NameFieldTest, AClickLandsOnTheCharacterUnderIt) {
  setText(
      "\xE6\x96\x87\xE4\xBB\xB6"
      "ab",
      0);
  run();
  // Cells: 文 文 件 件 a b; the second cell of 件 is still 件.
  display.click(textRow(), textColumn() + 3);
  run();
  EXPECT_EQ(selection() & 0xFFFF, 3u);
  display.click(textRow(), textColumn() + 4);
  run();
  EXPECT_EQ(selection() & 0xFFFF, 6u);
}

TEST_F(NameFieldTest, ASelectionEndingInsideACharacterIsShownOverTheWholeCharacter) {
  setText(
      "\xE6\x96\x87\xE4\xBB\xB6"
      "ab",
      0);                                        // 文件ab: cells 文 文 件 件 a b
  send(EF_TEXT, EM_SETSEL, MPFROM2SHORT(1, 4));  // from inside 文 to inside 件
  runAndLook();
  const int col = textColumn();
  const char32_t cells[] = {U'\u6587', term::WIDE_TAIL, U'\u4EF6', term::WIDE_TAIL, U'a', U'b'};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(seen.at(textRow(), col + i).ch, cells[i]) << "cell " << i;
    EXPECT_FALSE(seen.at(textRow(), col + i).standIn) << "cell " << i;
    EXPECT_EQ(seen.at(textRow(), col + i).role == term::Role::Selection, i < 4) << "cell " << i;
  }
}

TEST_F(NameFieldTest, OutsideAUtf8LocaleANameFieldIsCodePageText) {
  display.setUtf8Locale(false);
  setText("", 0);
  display.type("caf\xC3\xA9");  // é is 0x82 in code page 437
  run();
  EXPECT_EQ(textOf(EF_TEXT), "caf\x82");
}

TEST_F(NameFieldTest, AFieldWithoutTheParameterStaysCodePageText) {
  unsigned char off = 0;
  WinSetPresParam(control(EF_TEXT), PP_FILENAMES, sizeof off, &off);
  setText("", 0);
  display.type("caf\xC3\xA9");
  display.paste("\xD0\x96");  // Ж: not in code page 437, refused
  run();
  EXPECT_EQ(textOf(EF_TEXT), "caf\x82");
}

// A control in a pasted name is dropped as it is when typed (it would act as an end, a line
// break or an escape wherever the name goes); the rest of the paste is kept, and the alarm
// says that something was left out.
TEST_F(NameFieldTest, APasteDropsItsControlsAndKeepsTheRest) {
  setText("x", 1);
  const int bells = display.bells();
  display.paste("a\x1B[2Jb\xC2\x9B");  // ESC, and CSI as a C1 control
  run();
  EXPECT_EQ(textOf(EF_TEXT), "xa[2Jb");
  EXPECT_EQ(display.bells() - bells, 1);
}

}  // namespace
}  // namespace velmo_test
