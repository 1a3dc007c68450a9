// Reading the child's messages: every byte's offset in its output kept, a stop signal heeded,
// and the while a program has to end the conversation after an interrupt.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace host {

// How a read of a message's bytes ended: with all of them, with the child's end closed before
// the first or after some, or with a stop signal.
enum class ReadEnd { Whole, Eof, Partial, Stopped };

// Reads from the child's end of the message pipe, which the caller owns and keeps open for the
// reader's lifetime.
class MessageReader {
 public:
  explicit MessageReader(int fd) : fd_(fd) {}

  // Reads `size` bytes into `buffer`. After an interrupt the program has a while to end the
  // conversation (each byte it sends gives it that while again); past it velmo-host stops
  // (host/stop_signals.h) and the read ends Stopped.
  ReadEnd read(void* buffer, std::size_t size);

  // After CMD_END: true when the end closes within `grace` without any further byte;
  // `extra` tells whether bytes came (false: the pipe stayed open too long).
  bool closesWithin(std::chrono::milliseconds grace, bool& extra);

  // The offset in the child's output of the next byte to be read.
  std::uint64_t offset() const { return offset_; }

 private:
  int fd_;
  std::uint64_t offset_ = 0;
  int interruptsSeen_ = 0;
  std::chrono::steady_clock::time_point graceUntil_{};
};

}  // namespace host
