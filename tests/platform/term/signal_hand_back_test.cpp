// The write of the hand-back on a descriptor that never blocks: refused while another process
// writes to the same terminal, it still gets through whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/term/signal_hand_back.h"

namespace {

std::size_t count(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    ++n;
  }
  return n;
}

TEST(HandBackWrite, ANonBlockingWriteGetsThroughWhileAnotherWriterHoldsTheTerminal) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(slave, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  const int own = ::open(::ttyname(slave), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(own, 0);

  std::atomic<bool> done{false};
  std::atomic<int> otherWrites{0};
  std::string received;
  std::thread reader([&] {
    char buffer[65536];
    for (;;) {
      pollfd in{master, POLLIN, 0};
      if (::poll(&in, 1, 100) <= 0) {
        if (done.load()) {
          return;
        }
        continue;
      }
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) {
        return;
      }
      received.append(buffer, static_cast<std::size_t>(n));
    }
  });
  // Another writer on the terminal all the while, as the shell that took it back may be.
  std::thread other([&] {
    char filler[512];
    std::memset(filler, 'x', sizeof filler);
    while (!done.load()) {
      if (::write(slave, filler, sizeof filler) > 0) {
        otherWrites.fetch_add(1);
      }
    }
  });

  while (otherWrites.load() < 10) {
    std::this_thread::yield();  // the other writer is under way
  }
  const std::string word = "<reset sequences>";
  constexpr int WRITES = 500;
  for (int i = 0; i < WRITES; ++i) {
    term::writeAll(own, word.data(), word.size());
  }
  done.store(true);
  other.join();
  reader.join();
  ::close(own);
  ::close(slave);
  ::close(master);
  EXPECT_EQ(count(received, word), static_cast<std::size_t>(WRITES));
}

}  // namespace
