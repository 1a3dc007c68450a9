// A display for tests: input comes from a queue the test fills (keys, text, paste, mouse,
// resize, hang-up, and steps of the test's own run between events), and what the window
// system presents is kept as a grid that the test reads as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "platform/term/display.h"

namespace term {

class ScriptedDisplay : public Display {
 public:
  ScriptedDisplay(int columns, int rows);

  // ---- The script, taken in the order queued ----
  void key(Key key, std::uint8_t mods = MOD_NONE);
  // One Key::Char event per character; '\n' and '\r' are Enter, '\t' Tab, ESC Escape,
  // BS and DEL Backspace. Invalid UTF-8 arrives as U+FFFD, as from a terminal.
  void type(std::string_view utf8);
  // The letter with MOD_ALT, as a terminal sends ESC and the letter.
  void alt(char32_t letter);
  // One Paste event; CR LF and a lone CR become '\n', as the terminal driver delivers them.
  void paste(std::string_view utf8);
  // A press and a release of the button at the cell (0-based, top row 0).
  void click(int row, int column, int button = 1);
  void wheel(int row, int column, bool up);
  // The size changes when the item is taken; then a Resize event is returned.
  void resize(int columns, int rows);
  // The terminal goes away: from then on nextEvent returns false (the event's type is
  // Hangup), without calling the exhaustion handler.
  void hangup();
  // An interrupt or hang-up taken as a close request: one Close event.
  void closeRequest();
  // A step of the test, run when reached: after the event before it was taken and before the
  // next one is returned. A step may queue further items.
  void then(std::function<void()> step);
  // While on, each event or resize queued arrives together with the item queued before it,
  // in one read of the terminal, as keys typed faster than the program takes them do; the
  // window system then handles them all before it presents the screen. Off (the default),
  // every item arrives on its own.
  void setTogether(bool together) { together_ = together; }

  // What nextEvent does when the script is used up. The default writes "scripted display:
  // input script exhausted while waiting for input" and the screen to stderr and aborts, so
  // that a test fails at once instead of hanging; when a handler returns, nextEvent returns
  // false.
  void setExhaustedHandler(std::function<void()> handler);
  void setUtf8Locale(bool utf8) { utf8Locale_ = utf8; }

  // ---- What the window system did ----
  // The screen as the last present left it: only damaged cells are taken over, as a real
  // terminal keeps what it was not told to change.
  std::string text() const { return screen_.text(); }
  // Its damage marks the cells the presents changed since forgetChanges (all of them at
  // first), so that a test can look at what changed alone.
  const Grid& grid() const { return screen_; }
  void forgetChanges() { screen_.clearDamage(); }
  int caretRow() const { return caretRow_; }
  int caretColumn() const { return caretColumn_; }
  int bells() const { return bells_; }
  // The terminal title: "" until set, the text before the first setTitle after restoreTitle.
  const std::string& title() const { return title_; }
  int presents() const { return presents_; }
  // Items of the script not yet taken.
  std::size_t pending() const { return script_.size(); }
  bool released() const { return released_; }
  // What the window system last said through setWindowsUp.
  bool windowsUp() const { return windowsUp_; }

  // ---- Display ----
  int columns() const override { return columns_; }
  int rows() const override { return rows_; }
  void present(const Grid& grid, int caretRow, int caretColumn) override;
  bool nextEvent(Event& event) override;
  bool inputPending() override;
  void bell() override { ++bells_; }
  void setTitle(const std::string& utf8) override;
  void restoreTitle() override;
  bool utf8Locale() const override { return utf8Locale_; }
  void release() override { released_ = true; }
  void setWindowsUp(bool up) override { windowsUp_ = up; }

 private:
  struct Item {
    enum class Kind : std::uint8_t { Event, Resize, Hangup, Step };
    Kind kind = Kind::Event;
    Event event;
    int columns = 0;
    int rows = 0;
    std::function<void()> step;
    bool joined = false;  // arrives with the item before it
  };
  void queueEvent(Event event);
  void queue(Item item);
  void exhausted();

  int columns_;
  int rows_;
  std::deque<Item> script_;
  std::function<void()> exhaustedHandler_;
  bool utf8Locale_ = true;
  bool together_ = false;
  bool hungUp_ = false;
  bool released_ = false;
  bool windowsUp_ = false;
  Grid screen_;
  int caretRow_ = -1;
  int caretColumn_ = -1;
  int bells_ = 0;
  int presents_ = 0;
  std::string title_;
  std::string savedTitle_;
  bool titleSaved_ = false;
};

}  // namespace term
