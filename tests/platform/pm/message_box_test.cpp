// The message box on a scripted display: answers by key, captions and markers, placement,
// wrapping, the focus given back, and the journal with its responder.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pm/dialog_manager.h"
#include "platform/pm/pm.h"
#include "platform/pm/pm_host.h"
#include "platform/term/utf8.h"
#include "tests/platform/pm/modal_session_fixture.h"

namespace {

using term::Key;
using velmo_test::findRow;
using velmo_test::rowOf;

class MessageBoxTest : public velmo_test::ModalSession {};

// One scripted input for a key table.
struct Input {
  enum Kind { KEY, TEXT, ALT_KEY } kind;
  Key key = Key::None;
  const char* text = "";
};
Input press(Key k) { return Input{Input::KEY, k, ""}; }
Input typed(const char* t) { return Input{Input::TEXT, Key::None, t}; }
Input altKey(Key k) { return Input{Input::ALT_KEY, k, ""}; }

struct KeyCase {
  const char* name;
  ULONG style;
  std::vector<Input> inputs;
  ULONG answer;
  int bells = 0;  // the alarm rung for keys that answer nothing
};

void queue(term::ScriptedDisplay& display, const std::vector<Input>& inputs) {
  for (const Input& in : inputs) {
    switch (in.kind) {
      case Input::KEY:
        display.key(in.key);
        break;
      case Input::TEXT:
        display.type(in.text);
        break;
      case Input::ALT_KEY:
        display.key(in.key, term::MOD_ALT);
        break;
    }
  }
}

TEST_F(MessageBoxTest, ButtonsAnswerByEnterLettersAndArrows) {
  const KeyCase cases[] = {
      {"Enter on the only button", MB_ERROR | MB_ENTER, {press(Key::Enter)}, MBID_ENTER},
      {"Enter on the first button", MB_QUERY | MB_YESNO, {press(Key::Enter)}, MBID_YES},
      {"Space on the first button", MB_QUERY | MB_YESNO, {typed(" ")}, MBID_YES},
      {"y", MB_QUERY | MB_YESNO, {typed("y")}, MBID_YES},
      {"Y", MB_QUERY | MB_YESNO, {typed("Y")}, MBID_YES},
      {"n", MB_QUERY | MB_YESNO, {typed("n")}, MBID_NO},
      {"N", MB_QUERY | MB_YESNO, {typed("N")}, MBID_NO},
      {"Right then Enter", MB_QUERY | MB_YESNO, {press(Key::Right), press(Key::Enter)}, MBID_NO},
      {"Tab then Enter", MB_QUERY | MB_YESNO, {press(Key::Tab), press(Key::Enter)}, MBID_NO},
      {"Right, Left, Enter",
       MB_QUERY | MB_YESNO,
       {press(Key::Right), press(Key::Left), press(Key::Enter)},
       MBID_YES},
      {"Right twice wraps",
       MB_QUERY | MB_YESNO,
       {press(Key::Right), press(Key::Right), press(Key::Enter)},
       MBID_YES},
      {"Tab, Shift+Tab",
       MB_QUERY | MB_YESNO,
       {press(Key::Tab), press(Key::BackTab), press(Key::Enter)},
       MBID_YES},
      {"a letter of no button, then Enter",
       MB_QUERY | MB_YESNO,
       {typed("x"), press(Key::Enter)},
       MBID_YES,
       1},
      {"OK/Cancel: Right then Enter",
       MB_OKCANCEL,
       {press(Key::Right), press(Key::Enter)},
       MBID_CANCEL},
  };
  for (const KeyCase& c : cases) {
    queue(display, c.inputs);
    const int bells = display.bells();
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, owner(), "Continue ?", "Hatch Warning", 0, c.style),
              c.answer)
        << c.name;
    EXPECT_EQ(display.bells() - bells, c.bells) << c.name;
    EXPECT_EQ(display.pending(), 0u) << c.name;
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), ownerField()) << c.name;
  }
}

// A terminal that reports the Shift key with a capital letter: the letter still answers.
TEST_F(MessageBoxTest, AShiftedLetterAnswersAsThePlainOne) {
  display.then([] {
    term::Event e;
    e.type = term::Event::Type::Key;
    e.key = Key::Char;
    e.ch = U'N';
    e.mods = term::MOD_SHIFT;
    pm::detail::dispatchEvent(e);
  });
  display.key(Key::Enter);  // the box's own loop looks at its end after an event; Yes if still up
  EXPECT_EQ(
      WinMessageBox(HWND_DESKTOP, owner(), "Continue ?", "Hatch Warning", 0, MB_QUERY | MB_YESNO),
      static_cast<ULONG>(MBID_NO));
  EXPECT_EQ(display.pending(), 0u);
}

TEST_F(MessageBoxTest, AClickOnAButtonAnswers) {
  // Find the "No" button on the screen as drawn and click it.
  display.then([this] {
    const std::string screen = display.text();
    const int row = findRow(screen, "No ]");
    ASSERT_GE(row, 0) << screen;
    const std::u32string line = term::fromUtf8(rowOf(screen, row));
    display.click(row, static_cast<int>(line.find(U"No")));
  });
  EXPECT_EQ(
      WinMessageBox(HWND_DESKTOP, owner(), "Continue ?", "Hatch Warning", 0, MB_QUERY | MB_YESNO),
      static_cast<ULONG>(MBID_NO));
}

TEST_F(MessageBoxTest, EscapeAndCloseGiveTheNoOrTheOnlyAnswer) {
  const KeyCase cases[] = {
      {"Esc on Yes/No", MB_QUERY | MB_YESNO, {press(Key::Escape)}, MBID_NO},
      {"Esc on Enter", MB_ERROR | MB_ENTER, {press(Key::Escape)}, MBID_ENTER},
      {"Esc on OK/Cancel", MB_OKCANCEL, {press(Key::Escape)}, MBID_CANCEL},
      {"Esc on OK", MB_OK, {press(Key::Escape)}, MBID_OK},
      {"F3 on Yes/No", MB_QUERY | MB_YESNO, {press(Key::F3)}, MBID_NO},
      {"Alt+F4 on Yes/No", MB_WARNING | MB_YESNO, {altKey(Key::F4)}, MBID_NO},
  };
  for (const KeyCase& c : cases) {
    queue(display, c.inputs);
    const int bells = display.bells();
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, owner(), "Continue ?", "Hatch Warning", 0, c.style),
              c.answer)
        << c.name;
    EXPECT_EQ(display.bells() - bells, c.bells) << c.name;
    EXPECT_EQ(display.pending(), 0u) << c.name;
  }
}

TEST_F(MessageBoxTest, ShowsCaptionMarkerTextAndButtonCentredOverTheOwner) {
  std::string screen;
  snapshot(screen);
  display.key(Key::Escape);
  WinMessageBox(HWND_DESKTOP, owner(),
                "This program is part of QUARN\nIt cannot be invoked by the user.", "Hatch Error",
                0, MB_ERROR | MB_ENTER);

  const int title = findRow(screen, "Hatch Error");
  ASSERT_GE(title, 0) << screen;
  const int first = findRow(screen, "This program is part of QUARN");
  ASSERT_GT(first, title) << screen;
  EXPECT_NE(rowOf(screen, first).find("(X)"), std::string::npos) << screen;
  EXPECT_NE(rowOf(screen, first + 1).find("It cannot be invoked by the user."), std::string::npos)
      << screen;
  EXPECT_GT(findRow(screen, "Enter"), first + 1) << screen;

  // The owner (62 x 15 at the lower left of the 80 x 24 desktop) has its centre on row 16
  // and column 31; the box's text row lies near it, not at the desktop's centre column.
  const std::u32string line = term::fromUtf8(rowOf(screen, first));
  const std::size_t at = line.find(U"This program");
  ASSERT_NE(at, std::u32string::npos);
  const std::size_t lineLength = std::string("It cannot be invoked by the user.").size();
  const int centre = static_cast<int>(at + lineLength / 2);
  EXPECT_NEAR(centre, 31, 4) << screen;
  EXPECT_NEAR(first, 15, 3) << screen;
}

TEST_F(MessageBoxTest, NullCaptionShowsTheDefaultOfItsKind) {
  struct Case {
    ULONG style;
    const char* caption;
    const char* marker;
  };
  const Case cases[] = {
      {MB_ERROR | MB_ENTER, "Error", "(X)"},
      {MB_WARNING | MB_ENTER, "Warning", "(!)"},
      {MB_QUERY | MB_YESNO, "Question", "(?)"},
      {MB_INFORMATION | MB_OK, "Information", "(i)"},
  };
  for (const Case& c : cases) {
    std::string screen;
    snapshot(screen);
    display.key(Key::Escape);
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Something happened", nullptr, 0, c.style);
    const int title = findRow(screen, c.caption);
    EXPECT_GE(title, 0) << c.caption << "\n" << screen;
    const int text = findRow(screen, "Something happened");
    ASSERT_GT(text, title) << screen;
    EXPECT_NE(rowOf(screen, text).find(c.marker), std::string::npos) << screen;
  }
  ASSERT_EQ(pm::journal().messageBoxes.size(), 4u);
  EXPECT_FALSE(pm::journal().messageBoxes[0].hasCaption);
}

TEST_F(MessageBoxTest, LongTextIsWrappedAtBlanksInsideTheScreen) {
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += "word" + std::to_string(i) + " ";
  }
  text += "last.";
  std::string screen;
  snapshot(screen);
  display.key(Key::Escape);
  WinMessageBox(HWND_DESKTOP, owner(), text.c_str(), "Hatch Warning", 0, MB_WARNING | MB_ENTER);

  const int top = findRow(screen, "word0 ");
  const int bottom = findRow(screen, "last.");
  ASSERT_GE(top, 0) << screen;
  ASSERT_GT(bottom, top) << screen;
  std::string joined;
  for (int row = top; row <= bottom; ++row) {
    const std::u32string line = term::fromUtf8(rowOf(screen, row));
    EXPECT_LE(line.size(), 80u);
    joined += rowOf(screen, row) + "\n";
  }
  // Every word shows whole: none is split over two rows.
  for (int i = 0; i < 40; ++i) {
    const std::string word = "word" + std::to_string(i);
    EXPECT_NE(joined.find(word + " "), std::string::npos) << word << "\n" << screen;
  }
}

TEST_F(MessageBoxTest, TextBytesGoThroughTheCodePage) {
  std::string screen;
  snapshot(screen);
  display.key(Key::Escape);
  // ESC must never reach the terminal as a control; CP437 shows it as an arrow. "~" is text.
  WinMessageBox(HWND_DESKTOP, owner(), "bad\x1b[2Jname ~x", "Hatch Error", 0, MB_ERROR | MB_ENTER);
  EXPECT_GE(findRow(screen, "bad\xe2\x86\x90[2Jname ~x"), 0) << screen;
}

TEST_F(MessageBoxTest, FocusGoesBackWhereItWas) {
  const HWND other = WinWindowFromID(owner(), OWNER_OTHER);
  WinSetFocus(HWND_DESKTOP, other);
  display.key(Key::Escape);
  WinMessageBox(HWND_DESKTOP, owner(), "Area not found", "Hatch Error", 0, MB_ERROR | MB_ENTER);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), other);

  WinSetFocus(HWND_DESKTOP, 0);
  display.key(Key::Escape);
  WinMessageBox(HWND_DESKTOP, owner(), "Area not found", "Hatch Error", 0, MB_ERROR | MB_ENTER);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), 0u);
}

TEST_F(MessageBoxTest, JournalRecordsEveryBoxWithItsAnswer) {
  display.key(Key::Escape);
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, owner(), "Short Description Empty\nContinue ?",
                          "Hatch Warning", 5, MB_QUERY | MB_YESNO),
            static_cast<ULONG>(MBID_NO));
  ASSERT_EQ(pm::journal().messageBoxes.size(), 1u);
  const pm::MessageBoxRecord& r = pm::journal().messageBoxes[0];
  EXPECT_EQ(r.parent, HWND_DESKTOP);
  EXPECT_EQ(r.owner, owner());
  EXPECT_EQ(r.text, "Short Description Empty\nContinue ?");
  EXPECT_TRUE(r.hasCaption);
  EXPECT_EQ(r.caption, "Hatch Warning");
  EXPECT_EQ(r.id, 5u);
  EXPECT_EQ(r.style, 20u);
  EXPECT_EQ(r.result, static_cast<ULONG>(MBID_NO));
}

TEST_F(MessageBoxTest, ResponderAnswersAndNothingIsShown) {
  std::vector<std::string> seen;
  pm::setMessageBoxResponder([&seen](const pm::MessageBoxRecord& r) {
    seen.push_back(r.text);
    return static_cast<ULONG>(MBID_YES);
  });
  const int presentsBefore = display.presents();
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, owner(), "Replace file not found: Continue ?\nA.ZIP",
                          "Hatch Warning", 0, MB_QUERY | MB_YESNO),
            static_cast<ULONG>(MBID_YES));
  EXPECT_EQ(display.presents(), presentsBefore);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "Replace file not found: Continue ?\nA.ZIP");
  ASSERT_EQ(pm::journal().messageBoxes.size(), 1u);
  EXPECT_EQ(pm::journal().messageBoxes[0].result, static_cast<ULONG>(MBID_YES));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), ownerField());
}

TEST_F(MessageBoxTest, VanishedTerminalGivesTheSafeAnswerWithoutWaiting) {
  display.hangup();
  EXPECT_EQ(
      WinMessageBox(HWND_DESKTOP, owner(), "Continue ?", "Hatch Warning", 0, MB_QUERY | MB_YESNO),
      static_cast<ULONG>(MBID_NO));
}

}  // namespace

namespace {

// The key line under a message box names its own keys: what the focused button takes, what
// Esc answers, the answers by their marked letters.
TEST_F(MessageBoxTest, TheKeyLineNamesTheBoxsOwnKeys) {
  struct Case {
    ULONG style;
    const char* line;
  };
  const Case cases[] = {
      {MB_QUERY | MB_YESNO, " Space press  Esc no  Tab next  Alt+Y Yes  Alt+N No  F3 close"},
      {MB_ERROR | MB_ENTER, " Space press  Esc close  F3 close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string screen;
    snapshot(screen);
    display.key(Key::Escape);
    WinMessageBox(HWND_DESKTOP, owner(), "Text", "Caption", 0, c.style);
    const std::string bottom = rowOf(screen, display.rows() - 1);
    EXPECT_EQ(bottom, c.line) << screen;
  }
}

}  // namespace
