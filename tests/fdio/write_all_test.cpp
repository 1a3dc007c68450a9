// writeAll delivers every byte through partial writes and signals, reports the errno of a
// write that fails, and gives up on EINTR only when its stop check says so.
#include "fdio/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

namespace {

extern "C" void onSignal(int) {}

// SIGUSR1 without SA_RESTART, so that a blocked write returns EINTR.
void installInterrupting() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGUSR1, &action, nullptr);
}

std::string pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 23);
  return s;
}

// A reader that takes the pipe's bytes slowly, so the writer meets full pipes and partial
// writes, and is hit by signals on the way.
TEST(WriteAll, EveryByteArrivesThroughPartialWritesAndSignals) {
  installInterrupting();
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  ::fcntl(p[1], F_SETPIPE_SZ, 4096);
  const std::string data = pattern(1 << 20);
  std::string received;
  const pthread_t writer = ::pthread_self();
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buffer[1000];
    int reads = 0;
    for (;;) {
      const ssize_t n = ::read(p[0], buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
      if (++reads % 50 == 0 && !done) ::pthread_kill(writer, SIGUSR1);
    }
  });
  std::size_t written = 0;
  const int error = fdio::writeAll(p[1], data.data(), data.size(), &written);
  done = true;
  ::close(p[1]);
  reader.join();
  ::close(p[0]);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(written, data.size());
  EXPECT_TRUE(received == data);
}

TEST(WriteAll, AWriteThatFailsReportsItsErrnoAndWhatWentOut) {
  ::signal(SIGPIPE, SIG_IGN);
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  ::close(p[0]);
  std::size_t written = 99;
  EXPECT_EQ(fdio::writeAll(p[1], "abc", 3, &written), EPIPE);
  EXPECT_EQ(written, 0U);
  ::close(p[1]);

  const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(fdio::writeAll(readOnly, "abc", 3), EBADF);
  ::close(readOnly);
}

std::atomic<bool> stopNow{false};
bool stopRequested() { return stopNow.load(); }

TEST(WriteAll, AStopCheckEndsAnInterruptedWriteWithEintr) {
  installInterrupting();
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  ::fcntl(p[1], F_SETPIPE_SZ, 4096);
  const std::string data = pattern(64 * 1024);  // more than the pipe holds: the write blocks
  const pthread_t writer = ::pthread_self();
  std::atomic<bool> finished{false};
  stopNow = true;
  std::thread signaller([&] {
    while (!finished) {
      ::pthread_kill(writer, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::size_t written = 0;
  const int error = fdio::writeAll(p[1], data.data(), data.size(), &written, stopRequested);
  finished = true;
  signaller.join();
  stopNow = false;
  EXPECT_EQ(error, EINTR);
  EXPECT_LT(written, data.size());  // what the pipe took before the write blocked
  ::close(p[0]);
  ::close(p[1]);
}

}  // namespace
