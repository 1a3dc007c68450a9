// The terminal display's input: keys, mouse reports and pastes read from the terminal's own
// descriptor and decoded by the KeyParser, with the escape delay and the events that the
// signal handlers leave. Knows nothing of curses.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "platform/term/display.h"
#include "platform/term/key_parser.h"

namespace term {

// What input asks of the screen it is typed into. Lifetime must exceed that of the
// TerminalInput that reads for it.
class InputScreen {
 public:
  // The terminal taken again after a stop shows the caret: where the screen keeps it hidden,
  // it is hidden again.
  virtual void hideCaretAgain() = 0;
  // Reads the terminal's size again after a window change; false when no usable size can be
  // read.
  virtual bool takeSize() = 0;
  virtual int screenRows() const = 0;
  virtual int screenColumns() const = 0;

 protected:
  ~InputScreen() = default;
};

class TerminalInput {
 public:
  // Reads from `fd`, a descriptor that never blocks. `unicode`: the terminal's locale is
  // UTF-8 (else typed bytes are decoded in the locale's own encoding). `lookup` finds the
  // key sequences of the terminal's description.
  TerminalInput(int fd, bool unicode, KeyParser::CapabilityLookup lookup, InputScreen& screen);

  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  // Display::nextEvent, Display::inputPending and Display::takeWaitingInput.
  bool nextEvent(Event& event);
  bool inputPending();
  bool takeWaitingInput();
  int descriptor() const { return fd_; }

 private:
  // One read of what the terminal has sent, handed to the parser; read(2)'s result.
  ssize_t readAndFeed();
  void feed(const char* bytes, std::size_t size);
  bool parsed(Event& event);
  bool takePeeked(Event& event);
  bool takeSignalEvent(Event& event);

  int fd_;
  InputScreen& screen_;
  int delay_;
  long lastFed_ = 0;  // when input was last handed to the parser (monotonic milliseconds)
  bool hungUp_ = false;
  KeyParser parser_;
  std::size_t waitingBytes_ = 0;  // read while waiting on the parent, not yet asked for
  Event peeked_;
  bool peekedValid_ = false;
};

}  // namespace term
