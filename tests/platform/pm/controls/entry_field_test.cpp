// The entry field: its limit against typing, pasting and set text; selection, first
// character, insert and overwrite, read-only, clicks and scrolling.
#include <functional>
#include <string>

#include "tests/platform/pm/controls_session_fixture.h"

namespace velmo_test {
namespace {

// The tests put the field in a known state with messages sent straight to it, then queue keys,
// text, pastes or clicks on the scripted display, which run() plays. Text, selection and bells are
// read once run() returns, while screen rows and the caret are taken by callbacks queued with
// then(), at their own place in the script. The table tests use one session for their rows, so
// limit, text and insert mode carry over from row to row and must be set again before each script.
class EntryFieldTest : public ControlSession {};

struct LimitCase {
  const char* name;
  int limit;  // < 0: the default
  std::string typed;
  std::string expected;
  // The exact number of refusals, one bell per character: seven typed against a limit of 5 ring
  // twice.
  int bells;
};

TEST_F(EntryFieldTest, TypingStopsAtTheLimit) {
  const LimitCase cases[] = {
      {"under", 10, "abc", "abc", 0},
      {"at and beyond", 5, "abcdefg", "abcde", 2},
      {"zero", 0, "ab", "", 2},
      {"default 32", -1, std::string(40, 'k'), std::string(32, 'k'), 8},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    WinSetDlgItemText(dialog(), EF_TEXT, "");
    if (c.limit >= 0) {
      send(EF_TEXT, EM_SETTEXTLIMIT, MPFROMSHORT(c.limit));
    } else {
      // The row before has left the limit at 0, so 32 has to be set by hand here; the limit of an
      // untouched field has its own test below.
      send(EF_TEXT, EM_SETTEXTLIMIT, MPFROMSHORT(32));
    }
    focus(EF_TEXT);
    // The bell counter runs on through all the rows, so only the difference belongs to this one.
    const int bellsBefore = display.bells();
    display.type(c.typed);
    run();
    EXPECT_EQ(textOf(EF_TEXT), c.expected);
    EXPECT_EQ(display.bells() - bellsBefore, c.bells);
  }
}

// No limit is sent here, so the field's own default is what drops the 33rd character.
TEST_F(EntryFieldTest, TheDefaultLimitIs32) {
  focus(EF_TEXT);
  display.type(std::string(33, 'z'));
  run();
  EXPECT_EQ(textOf(EF_TEXT), std::string(32, 'z'));
}

struct PasteCase {
  const char* name;
  int limit;
  std::string before;
  std::string pasted;
  std::string expected;
  // Whether the bell rang at all, not how often: "cut at the limit" loses two characters, and the
  // count is left open.
  bool bell;
};

// A CR LF pair is one line end, so the five bytes "a\r\nb\n" become the four of "a b ". The blank
// counts against the limit too: "abc\ndef" at limit 5 keeps "abc", the blank and "d".
TEST_F(EntryFieldTest, PasteTurnsEachLineEndIntoOneBlankAndKeepsTheLimit) {
  const PasteCase cases[] = {
      {"two lines", 32, "", "one\ntwo", "one two", false},
      {"CR LF and a final end", 32, "", "a\r\nb\n", "a b ", false},
      {"into text at its end", 32, "x", "yz", "xyz", false},
      {"cut at the limit", 5, "", "abc\ndef", "abc d", true},
      {"full field", 3, "abc", "d", "abc", true},
  };
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit goes before the text because set text is cut to whatever limit is in force.
    send(EF_TEXT, EM_SETTEXTLIMIT, MPFROMSHORT(c.limit));
    WinSetDlgItemText(dialog(), EF_TEXT, c.before.c_str());
    // Both ends at the text's length make an empty selection there, so the paste is added to the
    // old text and replaces none of it.
    send(EF_TEXT, EM_SETSEL, MPFROM2SHORT(c.before.size(), c.before.size()));
    focus(EF_TEXT);
    const int bellsBefore = display.bells();
    display.paste(c.pasted);
    run();
    EXPECT_EQ(textOf(EF_TEXT), c.expected);
    EXPECT_EQ(display.bells() > bellsBefore, c.bell);
  }
}

TEST_F(EntryFieldTest, SetTextAndALowerLimitCutTheText) {
  send(EF_TEXT, EM_SETTEXTLIMIT, MPFROMSHORT(4));
  WinSetDlgItemText(dialog(), EF_TEXT, "abcdef");
  EXPECT_EQ(textOf(EF_TEXT), "abcd");
  // Lowering the limit cuts text already held, at once and without a new set text.
  send(EF_TEXT, EM_SETTEXTLIMIT, MPFROMSHORT(2));
  EXPECT_EQ(textOf(EF_TEXT), "ab");
  EXPECT_EQ(WinQueryDlgItemTextLength(dialog(), EF_TEXT), 2);
}

TEST_F(EntryFieldTest, TypingReplacesTheSelectionThatSetSelMade) {
  WinSetDlgItemText(dialog(), EF_TEXT, "hello world");
  send(EF_TEXT, EM_SETSEL, MPFROM2SHORT(0, 5));
  // The reply packs the start in the low 16 bits and the end in the high 16, so 0 and 5 cover
  // "hello".
  EXPECT_EQ(LONGFROMMR(send(EF_TEXT, EM_QUERYSEL)), 0u | (5u << 16));
  focus(EF_TEXT);
  display.type("J");
  run();
  EXPECT_EQ(textOf(EF_TEXT), "J world");
  // Five characters gave way to one, and the selection collapses to the cursor just behind it, at
  // 1.
  EXPECT_EQ(LONGFROMMR(send(EF_TEXT, EM_QUERYSEL)), 1u | (1u << 16));
}

TEST_F(EntryFieldTest, SetSelIsKeptInsideTheText) {
  WinSetDlgItemText(dialog(), EF_TEXT, "abc");
  // An end past the text is pulled back to its length, here from 900 to 3, while the valid start
  // of 2 stays.
  send(EF_TEXT, EM_SETSEL, MPFROM2SHORT(2, 900));
  EXPECT_EQ(LONGFROMMR(send(EF_TEXT, EM_QUERYSEL)), 2u | (3u << 16));
}

struct KeyCase {
  const char* name;
  std::string start;
  std::function<void(term::ScriptedDisplay&)> keys;
  std::string expected;
};

TEST_F(EntryFieldTest, EditingKeys) {
  const KeyCase cases[] = {
      {"overwrite after Insert", "abc",
       [](term::ScriptedDisplay& d) {
         d.key(term::Key::Insert);
         d.type("XY");
       },
       "XYc"},
      {"overwrite appends at the end", "ab",
       [](term::ScriptedDisplay& d) {
         // Insert switches to overwrite, but at the end there is no character to replace, so the
         // text grows.
         d.key(term::Key::Insert);
         d.key(term::Key::End);
         d.type("cd");
       },
       "abcd"},
      {"Insert twice inserts again", "abc",
       [](term::ScriptedDisplay& d) {
         d.key(term::Key::Insert);
         d.key(term::Key::Insert);
         d.type("X");
       },
       "Xabc"},
      {"Shift+Right selects, typing replaces", "abcdef",
       [](term::ScriptedDisplay& d) {
         d.key(term::Key::Right);
         d.key(term::Key::Right, term::MOD_SHIFT);
         d.key(term::Key::Right, term::MOD_SHIFT);
         d.type("-");
       },
       "a-def"},
      {"Shift+End then Backspace", "abcdef",
       [](term::ScriptedDisplay& d) {
         d.key(term::Key::Right);
         d.key(term::Key::Right);
         // This selects offsets 2 to 6, and Backspace then removes all of "cdef" instead of the
         // one character before the cursor.
         d.key(term::Key::End, term::MOD_SHIFT);
         d.key(term::Key::Backspace);
       },
       "ab"},
      {"Shift+Home from the end then Delete", "abc",
       [](term::ScriptedDisplay& d) {
         d.key(term::Key::End);
         d.key(term::Key::Home, term::MOD_SHIFT);
         d.key(term::Key::Delete);
       },
       ""},
      {"Backspace and Delete around the cursor", "abcd",
       [](term::ScriptedDisplay& d) {
         d.key(term::Key::Right);
         d.key(term::Key::Right);
         // From offset 2, Backspace takes "b" and leaves the cursor at 1, where Delete takes "c".
         d.key(term::Key::Backspace);
         d.key(term::Key::Delete);
       },
       "ad"},
      {"Ctrl+Left and Ctrl+Right move by words", "one two three",
       [](term::ScriptedDisplay& d) {
         d.key(term::Key::End);
         // Word moves stop at the start of a word: from the end to offset 8, before "three", and
         // later from Home to offset 4, before "two".
         d.key(term::Key::Left, term::MOD_CTRL);
         d.type("[");
         d.key(term::Key::Home);
         d.key(term::Key::Right, term::MOD_CTRL);
         d.type("]");
       },
       "one ]two [three"},
      {"Left at the start and Right at the end stay", "ab",
       [](term::ScriptedDisplay& d) {
         d.key(term::Key::Left);
         d.type("<");
         d.key(term::Key::End);
         d.key(term::Key::Right);
         d.type(">");
       },
       "<ab>"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    send(EF_TEXT, EM_SETTEXTLIMIT, MPFROMSHORT(32));
    // Setting the text puts the cursor at its start, which the rows rely on: "X" typed into "abc"
    // gives "Xabc".
    WinSetDlgItemText(dialog(), EF_TEXT, c.start.c_str());
    // Some scripts leave the field in overwrite mode, which would otherwise carry into the next
    // row.
    send(EF_TEXT, EM_SETINSERTMODE, MPFROMSHORT(TRUE));
    focus(EF_TEXT);
    c.keys(display);
    run();
    EXPECT_EQ(textOf(EF_TEXT), c.expected);
  }
}

TEST_F(EntryFieldTest, OverwriteNeverExceedsTheLimit) {
  send(EF_TEXT, EM_SETTEXTLIMIT, MPFROMSHORT(3));
  WinSetDlgItemText(dialog(), EF_TEXT, "ab");
  focus(EF_TEXT);
  display.key(term::Key::Insert);
  // "w" and "x" replace "a" and "b" without adding length, "y" fills the third place, and "z" has
  // neither a character to replace nor room.
  display.type("wxyz");
  run();
  EXPECT_EQ(textOf(EF_TEXT), "wxy");
}

TEST_F(EntryFieldTest, ReadOnlyRefusesEditsWithTheBell) {
  focus(EF_READONLY);
  display.type("x");
  display.key(term::Key::Backspace);
  display.paste("y");
  run();
  EXPECT_EQ(textOf(EF_READONLY), "ro");
  // One bell for each refused action: the character, the Backspace and the paste.
  EXPECT_EQ(display.bells(), 3);
}

TEST_F(EntryFieldTest, ACharacterOutsideTheCodePageIsRefused) {
  focus(EF_TEXT);
  display.type(
      "a\xE4\xB8\xAD"
      "b");  // U+4E2D has no byte in code page 437
  run();
  EXPECT_EQ(textOf(EF_TEXT), "ab");
  // The three UTF-8 bytes arrive as one character, so there is one bell, and the "b" after it is
  // still taken.
  EXPECT_EQ(display.bells(), 1);
}

// The glyphs of the line-end and tab bytes typed into a single-line field give one blank
// each, as a paste does: such a byte would split the line wherever it goes.
TEST_F(EntryFieldTest, TypedLineEndAndTabGlyphsBecomeBlanks) {
  focus(EF_TEXT);
  display.type("a\u25D9b\u266Ac\u25CBd\u2190e");  // 0x0A, 0x0D, 0x09; 0x1B stays itself
  run();
  EXPECT_EQ(textOf(EF_TEXT),
            "a b c d\x1B"
            "e");
  // A glyph turned into a blank counts as accepted, so nothing rings.
  EXPECT_EQ(display.bells(), 0);
}

// Byte 0 would end the text for every program that reads it: neither a key nor a paste that
// carries it gets in, whoever sends them.
TEST_F(EntryFieldTest, AByteZeroIsNeverTaken) {
  // The messages go directly to each control, past the display, so the control itself has to
  // refuse the byte.
  for (ULONG id : {EF_TEXT, MLE_TEXT}) {
    SCOPED_TRACE(id);
    WinSetDlgItemText(dialog(), id, "ab");
    term::Event typed;
    typed.type = term::Event::Type::Key;
    typed.key = term::Key::Char;
    typed.ch = U'\u2400';
    send(id, WM_CHAR, MPFROMP(&typed), MPFROMLONG(0));
    const char pasted[] = {'x', '\0', 'y'};
    // The length is passed as 3 so that the zero and the "y" behind it belong to the paste; it is
    // refused whole, not cut after "x".
    send(id, WM_PASTE, MPFROMP(pasted), MPFROMLONG(3));
    EXPECT_EQ(WinQueryDlgItemTextLength(dialog(), id), 2);
    EXPECT_EQ(textOf(id), "ab");
  }
}

TEST_F(EntryFieldTest, FirstCharAndScrollingKeepTheCursorInView) {
  // The field shows 20 cells less its margin: 20 characters of text.
  send(EF_TEXT, EM_SETTEXTLIMIT, MPFROMSHORT(100));
  WinSetDlgItemText(dialog(), EF_TEXT, "0123456789abcdefghijKLMNOPQRSTUVWXYZ");
  send(EF_TEXT, EM_SETFIRSTCHAR, MPFROMSHORT(10));
  EXPECT_EQ(LONGFROMMR(send(EF_TEXT, EM_QUERYFIRSTCHAR)), 10u);
  std::string shownAtTen;
  std::string shownAtEnd;
  int caretAtEnd = -1;
  // Queued ahead of End, so it sees the view that starts at 10, before the key scrolls it.
  display.then([&] { shownAtTen = screenRow(rowOf(EF_TEXT)); });
  display.key(term::Key::End);
  display.then([&] {
    shownAtEnd = screenRow(rowOf(EF_TEXT));
    caretAtEnd = display.caretColumn();
  });
  focus(EF_TEXT);
  run();
  EXPECT_NE(shownAtTen.find("abcdefghijKLMNOPQR"), std::string::npos) << shownAtTen;
  EXPECT_EQ(shownAtTen.find("0123"), std::string::npos) << shownAtTen;
  EXPECT_NE(shownAtEnd.find("QRSTUVWXYZ"), std::string::npos) << shownAtEnd;
  EXPECT_EQ(shownAtEnd.find("abc"), std::string::npos) << shownAtEnd;
  const int fieldLeft = columnOf(EF_TEXT);
  EXPECT_GT(caretAtEnd, fieldLeft);
  EXPECT_LT(caretAtEnd, fieldLeft + 22);
  // The 36 characters do not fit the field, so bringing the cursor to the end must move the view
  // on from 10.
  EXPECT_GT(LONGFROMMR(send(EF_TEXT, EM_QUERYFIRSTCHAR)), 10u);
}

TEST_F(EntryFieldTest, AClickPlacesTheCursor) {
  WinSetDlgItemText(dialog(), EF_TEXT, "abcdef");
  // The margin takes the field's first cell: the click lands before "d".
  display.click(rowOf(EF_TEXT), columnOf(EF_TEXT) + 1 + 3);
  // The typed bar makes the cursor's place visible in the text.
  display.type("|");
  run();
  EXPECT_EQ(textOf(EF_TEXT), "abc|def");
  // The test never sets the focus itself; the click has to bring it.
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), control(EF_TEXT));
}

TEST_F(EntryFieldTest, TheFieldShowsItsTextAndTheCaret) {
  WinSetDlgItemText(dialog(), EF_TEXT, "seen");
  focus(EF_TEXT);
  std::string row;
  int caretRow = -1;
  int caretColumn = -1;
  display.key(term::Key::End);
  display.then([&] {
    row = cellsAt(rowOf(EF_TEXT), columnOf(EF_TEXT), 6);
    caretRow = display.caretRow();
    caretColumn = display.caretColumn();
  });
  run();
  // The first blank is the margin and the last is the empty cell behind the text, where the caret
  // stands.
  EXPECT_EQ(row, " seen ");
  EXPECT_EQ(caretRow, rowOf(EF_TEXT));
  EXPECT_EQ(caretColumn, columnOf(EF_TEXT) + 1 + 4);
}

}  // namespace
}  // namespace velmo_test
