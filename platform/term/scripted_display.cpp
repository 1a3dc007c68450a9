// The scripted display: a queue of input items taken one by one, and the presented grid
// kept the way a terminal would keep it.
#include "platform/term/scripted_display.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/term/utf8.h"

namespace term {

// Queuing calls build Items and append them to script_. nextEvent takes them from the front,
// acting on steps, size changes and hang-ups on the way, and returns at the first event or resize.
// In the other direction, present copies the damaged cells into screen_, which the report of a
// used-up script prints. A resize item changes columns_ and rows_ alone: screen_ keeps its old
// size until a grid of another size is presented.
ScriptedDisplay::ScriptedDisplay(int columns, int rows)
    : columns_(columns < 0 ? 0 : columns), rows_(rows < 0 ? 0 : rows), screen_(columns_, rows_) {}

void ScriptedDisplay::queue(Item item) {
  const bool input = item.kind == Item::Kind::Event || item.kind == Item::Kind::Resize;
  // Joining is settled here, at queue time, against the item now at the back. With together_ on,
  // key, step, key leaves the second key unjoined, since a step lies between; an item queued into
  // an empty script is unjoined too.
  item.joined =
      together_ && input && !script_.empty() &&
      (script_.back().kind == Item::Kind::Event || script_.back().kind == Item::Kind::Resize);
  script_.push_back(std::move(item));
}

void ScriptedDisplay::queueEvent(Event event) {
  Item item;
  item.kind = Item::Kind::Event;
  item.event = std::move(event);
  queue(std::move(item));
}

void ScriptedDisplay::key(Key key, std::uint8_t mods) {
  Event event;
  event.type = Event::Type::Key;
  event.key = key;
  event.mods = mods;
  queueEvent(std::move(event));
}

void ScriptedDisplay::type(std::string_view utf8) {
  for (char32_t ch : fromUtf8(utf8)) {
    switch (ch) {
      case U'\n':
      // Each of the two characters is an Enter of its own, so "\r\n" queues two Enter events.
      case U'\r':
        key(Key::Enter);
        break;
      case U'\t':
        key(Key::Tab);
        break;
      case 0x1B:
        key(Key::Escape);
        break;
      case 0x08:
      case 0x7F:
        key(Key::Backspace);
        break;
      default: {
        Event event;
        event.type = Event::Type::Key;
        event.key = Key::Char;
        event.ch = ch;
        queueEvent(std::move(event));
      }
    }
  }
}

void ScriptedDisplay::closeRequest() {
  Event event;
  event.type = Event::Type::Close;
  queueEvent(std::move(event));
}

void ScriptedDisplay::alt(char32_t letter) {
  Event event;
  event.type = Event::Type::Key;
  event.key = Key::Char;
  event.ch = letter;
  event.mods = MOD_ALT;
  queueEvent(std::move(event));
}

void ScriptedDisplay::paste(std::string_view utf8) {
  Event event;
  event.type = Event::Type::Paste;
  const std::u32string text = fromUtf8(utf8);
  event.paste = pastedText(text);
  queueEvent(std::move(event));
}

namespace {

Event mouseEvent(int row, int column, MouseAction action) {
  Event event;
  event.type = Event::Type::Mouse;
  event.row = row;
  event.column = column;
  event.action = action;
  return event;
}

}  // namespace

void ScriptedDisplay::click(int row, int column, int button) {
  Event event = mouseEvent(row, column, MouseAction::Press);
  event.button = button;
  // Queued as a copy, because the same event is changed into the release below.
  queueEvent(event);
  event.action = MouseAction::Release;
  queueEvent(std::move(event));
}

void ScriptedDisplay::wheel(int row, int column, bool up) {
  queueEvent(mouseEvent(row, column, up ? MouseAction::WheelUp : MouseAction::WheelDown));
}

void ScriptedDisplay::resize(int columns, int rows) {
  Item item;
  item.kind = Item::Kind::Resize;
  item.columns = columns < 0 ? 0 : columns;
  item.rows = rows < 0 ? 0 : rows;
  queue(std::move(item));
}

void ScriptedDisplay::hangup() {
  Item item;
  item.kind = Item::Kind::Hangup;
  // Goes past queue(), so joined stays false and inputPending never reports a hang-up as waiting
  // input.
  script_.push_back(std::move(item));
}

void ScriptedDisplay::then(std::function<void()> step) {
  Item item;
  item.kind = Item::Kind::Step;
  item.step = std::move(step);
  script_.push_back(std::move(item));
}

void ScriptedDisplay::setExhaustedHandler(std::function<void()> handler) {
  exhaustedHandler_ = std::move(handler);
}

void ScriptedDisplay::exhausted() {
  // A handler that returns makes nextEvent give false for this call; items it queued are taken by
  // the next call.
  if (exhaustedHandler_) {
    exhaustedHandler_();
    return;
  }
  std::fputs("scripted display: input script exhausted while waiting for input\n", stderr);
  std::fputs(screen_.text().c_str(), stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  std::abort();
}

bool ScriptedDisplay::nextEvent(Event& event) {
  while (true) {
    // Tested before the empty script, so that a hang-up never ends in exhausted(). It also lasts:
    // items queued behind the hang-up are never taken and still count in pending().
    if (hungUp_) {
      event = Event{};
      event.type = Event::Type::Hangup;
      return false;
    }
    if (script_.empty()) {
      exhausted();
      event = Event{};
      return false;
    }
    // The item is moved out and removed before it is acted on, so a step can queue further items,
    // which changes script_, while its own function stays alive in this local.
    Item item = std::move(script_.front());
    script_.pop_front();
    switch (item.kind) {
      case Item::Kind::Step:
        if (item.step) {
          item.step();
        }
        break;
      case Item::Kind::Hangup:
        hungUp_ = true;
        break;
      case Item::Kind::Resize:
        columns_ = item.columns;
        rows_ = item.rows;
        event = Event{};
        event.type = Event::Type::Resize;
        return true;
      case Item::Kind::Event:
        event = std::move(item.event);
        return true;
    }
  }
}

bool ScriptedDisplay::inputPending() {
  // Looks at the front item without taking it. A step there is never joined, so the answer is
  // false and the step waits for nextEvent.
  return !hungUp_ && !script_.empty() && script_.front().joined;
}

void ScriptedDisplay::present(const Grid& grid, int caretRow, int caretColumn) {
  ++presents_;
  if (grid.columns() != screen_.columns() || grid.rows() != screen_.rows()) {
    // A new size: a terminal redraws everything then.
    screen_.resize(grid.columns(), grid.rows());
    screen_.take(grid, 0, 0, grid.rows(), grid.columns());
  } else {
    for (int row = 0; row < grid.rows(); ++row) {
      if (grid.rowDamaged(row)) {
        // damageLast is itself a damaged column, hence the + 1: damage from 3 to 7 copies 5 cells.
        screen_.take(grid, row, grid.damageFirst(row), 1,
                     grid.damageLast(row) - grid.damageFirst(row) + 1);
      }
    }
  }
  // A caret outside the grid on either axis sets both coordinates to -1: column 80 of an 80-column
  // grid counts as outside.
  const bool inside =
      caretRow >= 0 && caretColumn >= 0 && caretRow < grid.rows() && caretColumn < grid.columns();
  caretRow_ = inside ? caretRow : -1;
  caretColumn_ = inside ? caretColumn : -1;
}

void ScriptedDisplay::setTitle(const std::string& utf8) {
  // Only the first change saves the old title. After "A" and then "B", restoreTitle brings back
  // the text from before "A", and clearing the flag lets a later setTitle save afresh.
  if (!titleSaved_) {
    savedTitle_ = title_;
    titleSaved_ = true;
  }
  title_ = utf8;
}

void ScriptedDisplay::restoreTitle() {
  if (titleSaved_) {
    title_ = savedTitle_;
    titleSaved_ = false;
  }
}

}  // namespace term
