// The message reader: waits beside the stop signals, the grace after an interrupt.
#include "host/message_reader.h"

#include <unistd.h>

#include <cerrno>

#include "fdio/wait.h"
#include "host/stop_signals.h"

namespace host {
namespace {

// How long a program may stay silent after an interrupt before velmo-host ends it: closing
// the dialog and sending the rest of the conversation takes a fraction of this.
constexpr std::chrono::seconds INTERRUPT_GRACE{5};

}  // namespace

ReadEnd MessageReader::read(void* buffer, std::size_t size) {
  auto* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    if (stopSignal() != 0) {
      return ReadEnd::Stopped;
    }
    // After an interrupt the program has a while to end the conversation; each byte it
    // sends gives it that while again.
    if (interruptCount() != interruptsSeen_) {
      interruptsSeen_ = interruptCount();
      graceUntil_ = std::chrono::steady_clock::now() + INTERRUPT_GRACE;
    }
    fdio::Clock::time_point until = fdio::NO_DEADLINE;
    if (interruptsSeen_ != 0) {
      if (fdio::Clock::now() > graceUntil_) {
        stopAfterInterrupt();
        return ReadEnd::Stopped;
      }
      until = graceUntil_;
    }
    // Waits on the stop signals too: a program that sends nothing must not hold the host.
    const fdio::WaitEnd end = fdio::waitFor(fd_, fdio::Direction::Readable, stopFds(), until);
    if (end == fdio::WaitEnd::Failed) {
      break;
    }
    if (stopSignal() != 0) {
      return ReadEnd::Stopped;
    }
    if (end != fdio::WaitEnd::Ready) {
      continue;
    }
    const ssize_t n = ::read(fd_, p + done, size - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;  // end of file, or a read error: the child's end is gone either way
    }
    done += static_cast<std::size_t>(n);
    offset_ += static_cast<std::uint64_t>(n);
    graceUntil_ = std::chrono::steady_clock::now() + INTERRUPT_GRACE;
  }
  if (done == size) {
    return ReadEnd::Whole;
  }
  return done == 0 ? ReadEnd::Eof : ReadEnd::Partial;
}

bool MessageReader::closesWithin(std::chrono::milliseconds grace, bool& extra) {
  extra = false;
  const auto deadline = fdio::Clock::now() + grace;
  for (;;) {
    const fdio::WaitEnd end = fdio::waitFor(fd_, fdio::Direction::Readable, stopFds(), deadline);
    if (stopSignal() != 0) {
      return false;
    }
    if (end == fdio::WaitEnd::Interrupted) {
      continue;
    }
    if (end != fdio::WaitEnd::Ready) {
      return false;
    }
    char byte;
    const ssize_t n = ::read(fd_, &byte, 1);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n == 1) {
      extra = true;
      return false;
    }
    return true;
  }
}

}  // namespace host
