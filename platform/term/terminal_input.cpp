// The terminal display's input: the wait on the terminal and the signal handlers' wake
// pipe, the escape delay and the paste's idle limit, and the bytes read handed to the parser.
#include "platform/term/terminal_input.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <utility>

#include "platform/term/signal_hand_back.h"
#include "platform/term/utf8.h"

namespace term {

namespace {

// How long a paste waits for its end marker after its last byte, in milliseconds.
constexpr int PASTE_IDLE_MS = 2000;
// What is read from the terminal while the process waits on its parent, at most: far more
// than anyone types, and a runaway sender cannot exhaust memory.
constexpr std::size_t WAIT_INPUT_LIMIT = 1 << 20;

// How long held bytes wait for the rest of their key: ESC and a key that follows within it
// are Alt+key. Long enough for a slow link that splits Alt+letter into its two bytes (a lone
// Esc drops the request on show); ESCDELAY, in milliseconds from 1 to 1000, sets another.
int escapeDelay() {
  const char* value = std::getenv("ESCDELAY");
  if (value != nullptr && *value != '\0') {
    char* end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    if (end != nullptr && *end == '\0' && ms >= 1 && ms <= 1000) {
      return static_cast<int>(ms);
    }
  }
  return 300;
}

long monotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Typed bytes in the locale's own multibyte encoding, for terminals that are not UTF-8.
std::size_t decodeLocale(const unsigned char* data, std::size_t size, char32_t& ch) {
  if (size == 0) {
    return 0;
  }
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t took = std::mbrtowc(&wide, reinterpret_cast<const char*>(data), size, &state);
  if (took == static_cast<std::size_t>(-2)) {
    return 0;
  }
  if (took == static_cast<std::size_t>(-1) || took == 0 || wide < 0 || wide > 0x10FFFF) {
    ch = REPLACEMENT_CHARACTER;
    return 1;
  }
  ch = static_cast<char32_t>(wide);
  return took;
}

}  // namespace

TerminalInput::TerminalInput(int fd, bool unicode, KeyParser::CapabilityLookup lookup,
                             InputScreen& screen)
    : fd_(fd), screen_(screen), delay_(escapeDelay()) {
  parser_.addTerminfoSequences(lookup);
  if (!unicode) {
    parser_.setDecoder(&decodeLocale);
  }
}

bool TerminalInput::nextEvent(Event& event) {
  waitingBytes_ = 0;  // what was taken while waiting is being handed on
  if (takePeeked(event)) {
    return true;
  }
  while (true) {
    // Bytes held for the rest of a key were typed before the signal came: the key they make
    // (once the rest came, or the escape delay passed) goes first, so that no key typed
    // before a resize or a close acts after it.
    const bool holding = parser_.waiting() && !parser_.inPaste();
    if (handBack.released == 0 && !holding && takeSignalEvent(event)) {
      return true;
    }
    if (parsed(event)) {
      return true;
    }
    if (hungUp_ || handBack.released != 0) {
      event = Event{};
      event.type = Event::Type::Hangup;
      return false;
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeDescriptor(), POLLIN, 0}};
    // A paste in progress waits for its end marker, but not for ever: a terminal that
    // stops half-way must not swallow every key after it.
    // Held bytes wait the escape delay from the last byte read, however often a signal
    // wakes the wait meanwhile.
    const int wait = parser_.inPaste() ? PASTE_IDLE_MS
                     : parser_.waiting()
                         ? static_cast<int>(std::max(0L, lastFed_ + delay_ - monotonicMs()))
                         : -1;
    const int ready = ::poll(fds, 2, wait);
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        continue;
      }
      hungUp_ = true;
      continue;
    }
    if (ready == 0) {
      if (parser_.inPaste()) {
        parser_.finishPaste();
      } else {
        parser_.timeout();
      }
      if (parsed(event)) {
        return true;  // before a signal that came while it was held
      }
      continue;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      drainWakePipe();
      continue;  // what the handlers left is taken at the top
    }
    if ((fds[0].revents & POLLIN) != 0) {
      const ssize_t n = readAndFeed();
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        hungUp_ = true;  // end of input or the terminal went away
      }
    } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      hungUp_ = true;
    }
  }
}

bool TerminalInput::inputPending() {
  if (peekedValid_) {
    return true;
  }
  if (hungUp_ || handBack.released != 0) {
    return false;
  }
  if (!parsed(peeked_)) {
    // What the terminal sent meanwhile, read without waiting. A resize is left to
    // nextEvent, which presents it as soon as it has been taken.
    pollfd fd{fd_, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0 || (fd.revents & POLLIN) == 0) {
      return false;
    }
    if (readAndFeed() <= 0) {
      return false;  // nextEvent finds out what became of the terminal
    }
    if (!parsed(peeked_)) {
      return false;
    }
  }
  peekedValid_ = true;
  return true;
}

bool TerminalInput::takeWaitingInput() {
  // A read from the background would stop the process (SIGTTIN) while it waits on its
  // parent; what is typed then is the shell's.
  if (hungUp_ || handBack.released != 0 || !inForeground()) {
    return false;
  }
  for (;;) {
    if (waitingBytes_ >= WAIT_INPUT_LIMIT) {
      return false;  // the rest waits in the terminal; the flush at the end drops it
    }
    const ssize_t n = readAndFeed();
    if (n > 0) {
      waitingBytes_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      return true;
    }
    hungUp_ = true;  // end of input or the terminal went away: nextEvent tells the windows
    return false;
  }
}

ssize_t TerminalInput::readAndFeed() {
  char buffer[4096];
  const ssize_t n = ::read(fd_, buffer, sizeof buffer);
  if (n > 0) {
    feed(buffer, static_cast<std::size_t>(n));
  }
  return n;
}

// Bytes read from the terminal into the parser. Bytes held that more input could complete
// (a lone ESC, a paste without its end) are first decided as they stand when their wait
// has run out since they came: input read late, after a wait on the parent, must not join
// an Esc typed long before to an Alt+letter.
void TerminalInput::feed(const char* bytes, std::size_t size) {
  const long now = monotonicMs();
  if (parser_.waiting()) {
    const long idle = now - lastFed_;
    if (parser_.inPaste()) {
      if (idle >= PASTE_IDLE_MS) {
        parser_.finishPaste();
      }
    } else if (idle >= delay_) {
      parser_.timeout();
    }
  }
  parser_.feed(bytes, size);
  lastFed_ = now;
}

// The next complete event of the bytes read so far.
bool TerminalInput::parsed(Event& event) {
  while (parser_.next(event)) {
    if (event.type == Event::Type::Mouse &&
        (event.row >= screen_.screenRows() || event.column >= screen_.screenColumns())) {
      continue;  // a report from beyond the screen (sent before a shrink) names no cell
    }
    return true;
  }
  return false;
}

// The event inputPending took ahead, once.
bool TerminalInput::takePeeked(Event& event) {
  if (!peekedValid_) {
    return false;
  }
  event = std::move(peeked_);
  peekedValid_ = false;
  return true;
}

// What the signal handlers left, as one event: after a continue or any window change a
// Resize (everything is drawn again), after an interrupt or hang-up a Close.
bool TerminalInput::takeSignalEvent(Event& event) {
  if (handBack.pendingContinue != 0) {
    handBack.pendingContinue = 0;
    handBack.pendingResize = 0;  // one whole picture covers both
    screen_.hideCaretAgain();
    screen_.takeSize();  // the size may have changed while the process was stopped
    event = Event{};
    event.type = Event::Type::Resize;
    return true;
  }
  if (handBack.pendingResize != 0) {
    handBack.pendingResize = 0;
    if (screen_.takeSize()) {
      event = Event{};
      event.type = Event::Type::Resize;
      return true;
    }
  }
  if (handBack.pendingClose != 0) {
    handBack.pendingClose = 0;
    event = Event{};
    event.type = Event::Type::Close;
    return true;
  }
  return false;
}

}  // namespace term
