// The multi-line entry field: import and export of line-feed text at the 2,047 limit as the
// hatch dialog uses them, chunked export, the CF text format, editing keys, Tab left to the
// dialog, scrolling; and the line index against a fresh count after every edit.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/pm/controls/text_lines.h"
#include "platform/pm/controls/text_rows.h"
#include "tests/platform/pm/controls_session_fixture.h"

namespace velmo_test {
namespace {

// These tests drive the multi-line field by messages and by scripted keys, then compare its text,
// offsets and screen cells with the expected ones. MleTest begins with the limit and the
// untranslated format set, and its load and capture helpers wrap the import and export messages.
// Keyboard tests queue events on the display first; nothing happens until run() plays them in the
// dialog's modal loop, so screen contents are picked up by then() steps inside the script.
// WrappingMleTest adds a narrow field of its own to the same dialog. The last two suites use the
// line and row indexes directly, without a session.
constexpr ULONG LIMIT = 2047;

// Lines of varied length, line-feed separated, exactly `size` bytes.
std::string lineText(std::size_t size) {
  std::string text;
  for (std::size_t line = 0; text.size() < size; ++line) {
    const std::size_t length = 5 + (line * 37) % 90;
    for (std::size_t i = 0; i < length && text.size() < size; ++i) {
      text += static_cast<char>('a' + (line + i) % 26);
    }
    // The line feed counts towards the size, so it is added only while there is room. A size of 8
    // gives "abcde", a line feed and "bc"; a size of 6 ends in the line feed.
    if (text.size() < size) {
      text += '\n';
    }
  }
  return text;
}

class MleTest : public ControlSession {
 protected:
  void SetUp() override {
    ControlSession::SetUp();
    // The base SetUp has to come first, since it creates the dialog this message goes to.
    send(MLE_TEXT, MLM_SETTEXTLIMIT, MPFROMLONG(LIMIT));
    // Without translation a line end is one byte both in the buffer and in the field, so byte
    // counts and text offsets can be compared directly.
    send(MLE_TEXT, MLM_FORMAT, MPFROMSHORT(MLFIE_NOTRANS));
  }
  // showRequest's way of putting a text in: delete all, then import at 0.
  ULONG load(std::string text, IPT& point) {
    // The count is larger than any text here, so the present length need not be asked for.
    send(MLE_TEXT, MLM_DELETE, MPFROMLONG(0), MPFROMLONG(0x7FFFFFFF));
    // The field is given the buffer's address, not a copy made here, so the bytes live in a member
    // that stays in place after load returns.
    buffer_ = std::move(text);
    buffer_.push_back('\0');
    send(MLE_TEXT, MLM_SETIMPORTEXPORT, MPFROMP(buffer_.data()), MPFROMLONG(buffer_.size()));
    point = 0;
    // The count leaves out the added NUL. An empty text therefore imports 0 bytes from a one-byte
    // buffer.
    return LONGFROMMR(send(MLE_TEXT, MLM_IMPORT, MPFROMP(&point), MPFROMLONG(buffer_.size() - 1)));
  }
  // captureRequest's way of reading it back: a 2,048-byte field, 2,047 exported, then a NUL.
  std::string capture(ULONG& remaining, IPT& point) {
    char field[LIMIT + 1];
    // The filler makes bytes the export failed to write show up as '#' in the comparison, instead
    // of passing as whatever the stack held.
    std::fill(std::begin(field), std::end(field), '#');
    send(MLE_TEXT, MLM_SETIMPORTEXPORT, MPFROMP(field), MPFROMLONG(LIMIT));
    point = 0;
    // This value goes in as the number of bytes wanted and comes back reduced by the number
    // delivered.
    remaining = LIMIT;
    const ULONG n = LONGFROMMR(send(MLE_TEXT, MLM_EXPORT, MPFROMP(&point), MPFROMP(&remaining)));
    EXPECT_LE(n, LIMIT);
    // EXPECT_LE records a failure but does not stop, so the index is capped to keep the NUL inside
    // the array even after a wrong count.
    field[std::min(n, LIMIT)] = '\0';
    return field;
  }

 private:
  std::string buffer_;
};

struct RoundTrip {
  const char* name;
  std::size_t size;
};

TEST_F(MleTest, ExportGivesBackWhatWasImported) {
  const RoundTrip cases[] = {
      {"empty", 0}, {"one line", 40}, {"many lines", 1500}, {"at the limit", LIMIT}};
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = lineText(c.size);
    // load sets the point to 0 before importing, so this odd start value must be gone afterwards,
    // even in the empty case, where nothing advances the point.
    IPT in = -5;
    EXPECT_EQ(load(text, in), c.size);
    EXPECT_EQ(in, static_cast<IPT>(c.size));
    EXPECT_EQ(LONGFROMMR(send(MLE_TEXT, MLM_QUERYTEXTLENGTH)), c.size);
    ULONG remaining = 0;
    IPT out = 0;
    EXPECT_EQ(capture(remaining, out), text);
    // For the 1,500-byte text this leaves 547 of the 2,047 bytes asked for.
    EXPECT_EQ(remaining, LIMIT - c.size);
    EXPECT_EQ(out, static_cast<IPT>(c.size));
  }
}

TEST_F(MleTest, ImportBeyondTheLimitTakesOnlyWhatFits) {
  // This is 53 bytes more than the field may hold.
  const std::string text = lineText(2100);
  IPT point = 0;
  EXPECT_EQ(load(text, point), LIMIT);
  EXPECT_EQ(point, static_cast<IPT>(LIMIT));
  ULONG remaining = 0;
  IPT out = 0;
  EXPECT_EQ(capture(remaining, out), text.substr(0, LIMIT));
  // A second import into the full field takes nothing.
  EXPECT_EQ(load(text, point), LIMIT);
  // The point is the end of the full text. Neither the count nor the point may move when no byte
  // fits.
  IPT end = static_cast<IPT>(LIMIT);
  std::string more = "xyz";
  send(MLE_TEXT, MLM_SETIMPORTEXPORT, MPFROMP(more.data()), MPFROMLONG(3));
  EXPECT_EQ(LONGFROMMR(send(MLE_TEXT, MLM_IMPORT, MPFROMP(&end), MPFROMLONG(3))), 0u);
  EXPECT_EQ(end, static_cast<IPT>(LIMIT));
}

TEST_F(MleTest, ImportAtAPointInsertsThereAndAdvancesIt) {
  IPT point = 0;
  load("first\nthird", point);
  std::string middle = "second\n";
  send(MLE_TEXT, MLM_SETIMPORTEXPORT, MPFROMP(middle.data()), MPFROMLONG(middle.size()));
  // "first" and its line feed take offsets 0 to 5, so 6 is the start of "third". The seven bytes
  // put in there move the point to 13.
  IPT at = 6;
  EXPECT_EQ(LONGFROMMR(send(MLE_TEXT, MLM_IMPORT, MPFROMP(&at), MPFROMLONG(middle.size()))), 7u);
  EXPECT_EQ(at, 13);
  EXPECT_EQ(textOf(MLE_TEXT), "first\nsecond\nthird");
}

TEST_F(MleTest, ExportInPiecesContinuesWhereItStopped) {
  IPT point = 0;
  load("abc\ndefgh", point);
  char part[4];
  send(MLE_TEXT, MLM_SETIMPORTEXPORT, MPFROMP(part), MPFROMLONG(sizeof part));
  IPT from = 0;
  // The request is larger than the four-byte buffer, so the buffer sets the size of the piece: 4
  // bytes go out and 100 - 4 = 96 stay wanted.
  ULONG count = 100;
  EXPECT_EQ(LONGFROMMR(send(MLE_TEXT, MLM_EXPORT, MPFROMP(&from), MPFROMP(&count))), 4u);
  EXPECT_EQ(std::string(part, 4), "abc\n");
  EXPECT_EQ(from, 4);
  EXPECT_EQ(count, 96u);
  // Now the count is the smaller bound. The point is passed on unchanged from the first export, so
  // the piece covers offsets 4 to 6.
  count = 3;
  EXPECT_EQ(LONGFROMMR(send(MLE_TEXT, MLM_EXPORT, MPFROMP(&from), MPFROMP(&count))), 3u);
  EXPECT_EQ(std::string(part, 3), "def");
  EXPECT_EQ(from, 7);
  EXPECT_EQ(count, 0u);
}

TEST_F(MleTest, TheCfTextFormatUsesCrLfAndNeverSplitsIt) {
  send(MLE_TEXT, MLM_FORMAT, MPFROMSHORT(MLFIE_CFTEXT));
  IPT point = 0;
  // The result counts source bytes, 9, while the field stores 8: the CR LF pair shrinks to one
  // line feed and the lone CR becomes one too.
  EXPECT_EQ(load("ab\r\ncd\ref", point), 9u);
  EXPECT_EQ(textOf(MLE_TEXT), "ab\ncd\nef");
  char out[16];
  send(MLE_TEXT, MLM_SETIMPORTEXPORT, MPFROMP(out), MPFROMLONG(sizeof out));
  IPT from = 0;
  ULONG count = 3;  // room for "ab" and half a line end
  EXPECT_EQ(LONGFROMMR(send(MLE_TEXT, MLM_EXPORT, MPFROMP(&from), MPFROMP(&count))), 2u);
  EXPECT_EQ(from, 2);
  // The point is an offset in the stored text, so the export resumes at the line feed at 2. The
  // six characters left grow to 8 bytes, as both line feeds become pairs.
  count = 16;
  EXPECT_EQ(LONGFROMMR(send(MLE_TEXT, MLM_EXPORT, MPFROMP(&from), MPFROMP(&count))), 8u);
  EXPECT_EQ(std::string(out, 8), "\r\ncd\r\nef");
}

TEST_F(MleTest, ANulEndsTheImport) {
  // The length is given because the string would otherwise end at the embedded NUL and the test
  // would lose its point.
  std::string text("ab\0cd", 5);
  send(MLE_TEXT, MLM_SETIMPORTEXPORT, MPFROMP(text.data()), MPFROMLONG(5));
  IPT point = 0;
  EXPECT_EQ(LONGFROMMR(send(MLE_TEXT, MLM_IMPORT, MPFROMP(&point), MPFROMLONG(5))), 2u);
  EXPECT_EQ(textOf(MLE_TEXT), "ab");
}

TEST_F(MleTest, TypingAndPastingStopAtTheLimit) {
  IPT point = 0;
  // Two bytes stay free, so "x" and "y" fit and everything after them has to be refused.
  load(lineText(LIMIT - 2), point);
  focus(MLE_TEXT);
  display.key(term::Key::End, term::MOD_CTRL);
  display.type("xyz");
  display.key(term::Key::Enter);
  display.paste("more");
  run();
  EXPECT_EQ(LONGFROMMR(send(MLE_TEXT, MLM_QUERYTEXTLENGTH)), LIMIT);
  EXPECT_EQ(textOf(MLE_TEXT), lineText(LIMIT - 2) + "xy");
  // One bell each for "z", for Enter and for the paste, which sounds once and not once per
  // character.
  EXPECT_EQ(display.bells(), 3);
}

TEST_F(MleTest, ALimitBelowTheTextIsRefused) {
  IPT point = 0;
  load("0123456789", point);
  EXPECT_EQ(LONGFROMMR(send(MLE_TEXT, MLM_SETTEXTLIMIT, MPFROMLONG(5))), 0u);
  EXPECT_EQ(textOf(MLE_TEXT), "0123456789");
  EXPECT_EQ(LONGFROMMR(send(MLE_TEXT, MLM_QUERYTEXTLIMIT)), LIMIT);
}

struct EditCase {
  const char* name;
  std::string start;
  // The function only queues events. The display is passed in because the lambdas in the table
  // capture nothing.
  std::function<void(term::ScriptedDisplay&)> keys;
  std::string expected;
};

TEST_F(MleTest, EditingKeys) {
  const EditCase cases[] = {
      {"Enter splits a line", "abcd",
       [](term::ScriptedDisplay& d) {
         d.key(term::Key::Right);
         d.key(term::Key::Right);
         d.key(term::Key::Enter);
       },
       "ab\ncd"},
      {"Backspace at a line start joins", "ab\ncd",
       [](term::ScriptedDisplay& d) {
         d.key(term::Key::Down);
         d.key(term::Key::Home);
         d.key(term::Key::Backspace);
       },
       "abcd"},
      {"Delete at a line end joins", "ab\ncd",
       [](term::ScriptedDisplay& d) {
         // End puts the caret before the line feed at offset 2, and Delete removes that line feed.
         d.key(term::Key::End);
         d.key(term::Key::Delete);
       },
       "abcd"},
      {"Up and Down keep the column", "abcdef\nx\nabcdef",
       [](term::ScriptedDisplay& d) {
         // The caret is at column 5 after Left. The line "x" can only hold it at column 1, yet the
         // second Down must return to 5, so the wanted column has to outlive the short line.
         d.key(term::Key::End);
         d.key(term::Key::Left);
         d.key(term::Key::Down);
         d.key(term::Key::Down);
         d.type("|");
       },
       "abcdef\nx\nabcde|f"},
      {"Shift selects across lines, typing replaces", "one\ntwo",
       [](term::ScriptedDisplay& d) {
         // The selection runs from offset 1 to offset 5, column 1 of the second line, and takes in
         // "ne", the line feed and "t".
         d.key(term::Key::Right);
         d.key(term::Key::Down, term::MOD_SHIFT);
         d.type("-");
       },
       "o-wo"},
      {"PgDn and PgUp", "1\n2\n3\n4\n5\n6\n7\n8",
       [](term::ScriptedDisplay& d) {
         d.key(term::Key::PageDown);
         d.key(term::Key::PageDown);
         d.key(term::Key::PageUp);
         d.type("*");
       },
       "1\n2\n*3\n4\n5\n6\n7\n8"},
      {"overwrite keeps line ends", "ab\ncd",
       [](term::ScriptedDisplay& d) {
         // "X" replaces "b"; at the line end "Y" and "Z" are inserted instead of replacing the
         // line feed. The case stands last, so overwrite mode cannot reach another case of the
         // table.
         d.key(term::Key::Insert);
         d.key(term::Key::Right);
         d.type("XYZ");
       },
       "aXYZ\ncd"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one dialog: run() dismisses it but TearDown destroys it, so setting the text
    // is what separates one case from the next.
    WinSetDlgItemText(dialog(), MLE_TEXT, c.start.c_str());
    focus(MLE_TEXT);
    c.keys(display);
    run();
    EXPECT_EQ(textOf(MLE_TEXT), c.expected);
  }
}

TEST_F(MleTest, TabIsLeftToTheDialog) {
  focus(MLE_TEXT);
  display.key(term::Key::Tab);
  run();
  EXPECT_EQ(textOf(MLE_TEXT), "");
  // The list box follows the field in the dialog template, which makes it the next tab stop.
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), control(LB_LIST));
}

TEST_F(MleTest, TheViewFollowsTheCursorBothWaysAndTheWheelScrolls) {
  // Three rows of 28 cells inside the border.
  std::string text;
  for (int i = 0; i < 10; ++i) {
    text += "line" + std::to_string(i) + "\n";
  }
  // The last line has 43 characters against 28 cells, so showing its end needs sideways scrolling
  // as well as vertical.
  text += std::string(40, '-') + "END";
  WinSetDlgItemText(dialog(), MLE_TEXT, text.c_str());
  focus(MLE_TEXT);
  std::string atEnd;
  std::string afterWheel;
  int caretColumn = -1;
  display.key(term::Key::End, term::MOD_CTRL);
  // The step runs between the key and the wheel turn, so it sees the view as the cursor movement
  // left it.
  display.then([&] {
    atEnd = display.text();
    caretColumn = display.caretColumn();
  });
  display.wheel(rowOf(MLE_TEXT) + 1, columnOf(MLE_TEXT) + 2, true);
  display.then([&] { afterWheel = display.text(); });
  run();
  EXPECT_NE(atEnd.find("END"), std::string::npos);
  EXPECT_EQ(atEnd.find("line0"), std::string::npos);
  EXPECT_LT(caretColumn, columnOf(MLE_TEXT) + 30);
  EXPECT_EQ(afterWheel.find("END"), std::string::npos);
}

// A field that wraps words: 10 columns and 3 rows inside its border.
class WrappingMleTest : public ControlSession {
 protected:
  static constexpr ULONG WRAPPING = 61;
  void SetUp() override {
    ControlSession::SetUp();
    // Position and size are in cells here, and the border takes one on each side: 12 by 5 leaves
    // 10 by 3. As a child of the dialog the field is found by its id in rowOf and columnOf.
    field = WinCreateWindow(dialog(), WC_MLE, "",
                            WS_VISIBLE | WS_TABSTOP | MLS_BORDER | MLS_WORDWRAP | MLS_IGNORETAB, 40,
                            2, 12, 5, dialog(), HWND_TOP, WRAPPING, nullptr, nullptr);
    ASSERT_NE(field, 0u);
  }
  // The three rows inside the border.
  std::vector<std::string> shown() const {
    // The cells come from the display's grid, so this is called in a then() step, while the dialog
    // is still up.
    const int row = rowOf(WRAPPING) + 1;
    const int column = columnOf(WRAPPING) + 1;
    return {cellsAt(row, column, 10), cellsAt(row + 1, column, 10), cellsAt(row + 2, column, 10)};
  }
  HWND field = 0;
};

TEST_F(WrappingMleTest, LinesBreakAfterTheLastBlankThatFits) {
  WinSetWindowText(field, "the quick brown fox jumps");
  std::vector<std::string> rows;
  WinSetFocus(HWND_DESKTOP, field);
  display.then([&] { rows = shown(); });
  run();
  // "the quick " fills all ten cells with its blank, and the cells after "jumps" read as blanks.
  EXPECT_EQ(rows, (std::vector<std::string>{"the quick ", "brown fox ", "jumps     "}));
}

TEST_F(WrappingMleTest, UpAndDownMoveByShownRows) {
  WinSetWindowText(field, "the quick brown fox jumps");
  WinSetFocus(HWND_DESKTOP, field);
  // The caret goes from offset 1 to 11, to 21 and back to 11, though the text is a single line
  // without line feeds.
  display.key(term::Key::Right);
  display.key(term::Key::Down);
  display.key(term::Key::Down);
  display.key(term::Key::Up);
  display.type("|");
  run();
  EXPECT_EQ(windowTextOf(field), "the quick b|rown fox jumps");
}

TEST_F(WrappingMleTest, TheViewFollowsTheCursorIntoLaterRows) {
  WinSetWindowText(field, "one two three four five six seven eight nine ten");
  WinSetFocus(HWND_DESKTOP, field);
  std::vector<std::string> rows;
  int caretRow = -1;
  display.key(term::Key::End, term::MOD_CTRL);
  display.then([&] {
    rows = shown();
    caretRow = display.caretRow();
  });
  run();
  // The text takes six rows: "one two ", "three ", "four five ", "six seven ", "eight " and "nine
  // ten". The view has to move down by three to show the last.
  EXPECT_EQ(rows.back(), "nine ten  ");
  EXPECT_EQ(caretRow, rowOf(WRAPPING) + 3);
}

TEST_F(WrappingMleTest, TheCaretAtTheEndOfAFullRowStaysInsideTheField) {
  // A caret drawn right after the tenth character would sit on the border, at column 11. Where it
  // goes instead depends on whether a row is left below.
  struct Case {
    const char* text;
    int row;     // below the field's top border line
    int column;  // from the field's left edge
  };
  const Case cases[] = {
      {"exactly10!", 2, 1},                       // the start of the next, empty row
      {"aaaaaaaaaabbbbbbbbbbcccccccccc", 3, 10},  // the last row: its last cell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WinSetWindowText(field, c.text);
    WinSetFocus(HWND_DESKTOP, field);
    int caretRow = -1;
    int caretColumn = -1;
    display.key(term::Key::End, term::MOD_CTRL);
    display.then([&] {
      caretRow = display.caretRow();
      caretColumn = display.caretColumn();
    });
    run();
    EXPECT_EQ(caretRow, rowOf(WRAPPING) + c.row);
    EXPECT_EQ(caretColumn, columnOf(WRAPPING) + c.column);
  }
}

struct WrapCase {
  const char* text;
  std::size_t width;
  // Offsets within the line at which its rows begin. The first is 0, and a width of 0 means no
  // wrapping.
  std::vector<std::size_t> starts;
};

TEST(TextRowsTest, RowStartsOfOneLine) {
  const WrapCase cases[] = {
      {"short", 10, {0}},
      {"exactly10!", 10, {0}},
      {"abcdefghijklmno", 10, {0, 10}},     // a word longer than the row is cut
      {"aaa bbb ccc ddd", 8, {0, 8}},       // "aaa bbb " then "ccc ddd"
      {"a bcdefghijkl", 5, {0, 2, 7, 12}},  // after the blank, then cuts
      {"no wrapping here at all", 0, {0}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.text);
    pm::detail::TextLines lines;
    lines.assign(c.text);
    const pm::detail::TextRows rows(lines, c.width);
    std::vector<std::size_t> starts;
    for (std::size_t r = 0; r < rows.rowCount(0); ++r) {
      starts.push_back(rows.rowStart(pm::detail::RowPos{0, r}));
    }
    EXPECT_EQ(starts, c.starts);
  }
}

// The line index after each edit equals the one counted afresh from the text.
TEST(TextLinesTest, TheIndexKeptByEditsMatchesAFreshCount) {
  // The fixed seed repeats the same edits on each run, so a reported step number can be
  // reproduced.
  std::mt19937 random(7);
  pm::detail::TextLines kept;
  for (int step = 0; step < 2000; ++step) {
    // The end of the text is a possible position, so appending and erasing at the end are covered
    // too.
    const std::size_t at = kept.size() == 0 ? 0 : random() % (kept.size() + 1);
    if (random() % 3 == 0) {
      // The count is 0 to 5 and may reach past the end of the text. Only about a third of the
      // steps erase, so the text grows over the run.
      kept.erase(at, random() % 6);
    } else {
      // The pieces cover no line feed, one alone, one in the middle and two in a row.
      const char* pieces[] = {"a", "\n", "bc\nd", "\n\n", "xyz"};
      kept.insert(at, pieces[random() % 5]);
    }
    pm::detail::TextLines fresh;
    fresh.assign(kept.text());
    // The assertion stops at the first difference, because later edits would build on an index
    // already wrong.
    ASSERT_EQ(kept.lineCount(), fresh.lineCount()) << "step " << step;
    for (std::size_t k = 0; k < fresh.lineCount(); ++k) {
      ASSERT_EQ(kept.lineStart(k), fresh.lineStart(k)) << "step " << step << " line " << k;
    }
    for (std::size_t offset = 0; offset <= kept.size(); offset += 7) {
      const std::size_t line = kept.lineOf(offset);
      ASSERT_LE(kept.lineStart(line), offset);
      ASSERT_LE(offset, kept.lineStart(line) + kept.lineLength(line));
    }
  }
}

}  // namespace
}  // namespace velmo_test
