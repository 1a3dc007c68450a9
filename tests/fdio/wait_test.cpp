// The wait ends by the first of: a stop, an interrupt, the descriptor, the deadline; and a
// stop or an interrupt wakes it at once, from another thread or a signal handler.
#include "fdio/wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "fdio/wake_fd.h"

namespace {

using fdio::Clock;
using fdio::Direction;
using fdio::WaitEnd;

struct Pipe {
  int r = -1;
  int w = -1;
  Pipe() {
    int p[2];
    if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) {
      r = p[0];
      w = p[1];
    }
  }
  ~Pipe() {
    ::close(r);
    ::close(w);
  }
  void fill() const {
    const std::string block(65536, 'x');
    while (::write(w, block.data(), block.size()) > 0) {
    }
  }
};

struct Wakes {
  fdio::StopFds fds{fdio::openWakeFd(100), fdio::openWakeFd(100)};
  ~Wakes() {
    ::close(fds.stop);
    ::close(fds.interrupt);
  }
};

const char* name(WaitEnd end) {
  switch (end) {
    case WaitEnd::Ready:
      return "Ready";
    case WaitEnd::Stopped:
      return "Stopped";
    case WaitEnd::Interrupted:
      return "Interrupted";
    case WaitEnd::TimedOut:
      return "TimedOut";
    case WaitEnd::Failed:
      return "Failed";
  }
  return "?";
}

TEST(Wait, TheFirstOfStopInterruptDescriptorDeadlineWins) {
  enum Set { DATA = 1, STOP = 2, INTERRUPT = 4, FULL = 8, NONE_GIVEN = 16 };
  const struct {
    const char* what;
    int set;
    Direction direction;
    WaitEnd end;
  } cases[] = {
      {"data to read", DATA, Direction::Readable, WaitEnd::Ready},
      {"room to write", 0, Direction::Writable, WaitEnd::Ready},
      {"nothing to read", 0, Direction::Readable, WaitEnd::TimedOut},
      {"a full pipe", FULL, Direction::Writable, WaitEnd::TimedOut},
      {"a stop beside data", DATA | STOP, Direction::Readable, WaitEnd::Stopped},
      {"a stop beside an interrupt", STOP | INTERRUPT, Direction::Readable, WaitEnd::Stopped},
      {"an interrupt beside data", DATA | INTERRUPT, Direction::Readable, WaitEnd::Interrupted},
      {"an interrupt, no descriptor", INTERRUPT | NONE_GIVEN, Direction::Readable,
       WaitEnd::Interrupted},
      {"a pause without descriptor", NONE_GIVEN, Direction::Readable, WaitEnd::TimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pipe pipe;
    Wakes wakes;
    if (c.set & DATA) {
      ASSERT_EQ(::write(pipe.w, "x", 1), 1);
    }
    if (c.set & FULL) pipe.fill();
    if (c.set & STOP) fdio::pokeWakeFd(wakes.fds.stop);
    if (c.set & INTERRUPT) fdio::pokeWakeFd(wakes.fds.interrupt);
    const int fd =
        (c.set & NONE_GIVEN) ? -1 : (c.direction == Direction::Readable ? pipe.r : pipe.w);
    const WaitEnd end =
        fdio::waitFor(fd, c.direction, wakes.fds, Clock::now() + std::chrono::milliseconds(20));
    EXPECT_STREQ(name(end), name(c.end));
  }
}

TEST(Wait, AnInterruptIsSeenOnceAndAStopStays) {
  Wakes wakes;
  Pipe pipe;
  fdio::pokeWakeFd(wakes.fds.interrupt);
  fdio::pokeWakeFd(wakes.fds.interrupt);
  const auto soon = [] { return Clock::now() + std::chrono::milliseconds(10); };
  EXPECT_EQ(fdio::waitFor(pipe.r, Direction::Readable, wakes.fds, soon()), WaitEnd::Interrupted);
  EXPECT_EQ(fdio::waitFor(pipe.r, Direction::Readable, wakes.fds, soon()), WaitEnd::TimedOut);
  fdio::pokeWakeFd(wakes.fds.stop);
  EXPECT_EQ(fdio::waitFor(pipe.r, Direction::Readable, wakes.fds, soon()), WaitEnd::Stopped);
  EXPECT_EQ(fdio::waitFor(pipe.r, Direction::Readable, wakes.fds, soon()), WaitEnd::Stopped);
}

TEST(Wait, ADeadlineAlreadyPastStillSeesWhatIsThere) {
  Wakes wakes;
  Pipe pipe;
  ASSERT_EQ(::write(pipe.w, "x", 1), 1);
  const auto past = Clock::now() - std::chrono::seconds(1);
  EXPECT_EQ(fdio::waitFor(pipe.r, Direction::Readable, wakes.fds, past), WaitEnd::Ready);
  fdio::pokeWakeFd(wakes.fds.stop);
  EXPECT_EQ(fdio::waitFor(pipe.r, Direction::Readable, wakes.fds, past), WaitEnd::Stopped);
}

TEST(Wait, TheEndOfThePeerIsReady) {
  Wakes wakes;
  Pipe pipe;
  ::close(pipe.w);
  pipe.w = -1;
  EXPECT_EQ(fdio::waitFor(pipe.r, Direction::Readable, wakes.fds), WaitEnd::Ready);
}

fdio::StopFds* handlerStops = nullptr;
extern "C" void pokeStop(int) { fdio::pokeWakeFd(handlerStops->stop); }
extern "C" void doNothing(int) {}

// A signal that only interrupts the poll does not end an endless wait; the one whose handler
// pokes the stop descriptor does.
TEST(Wait, ASignalEndsTheWaitOnlyThroughItsDescriptor) {
  Wakes wakes;
  Pipe pipe;
  handlerStops = &wakes.fds;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = doNothing;
  ::sigaction(SIGUSR1, &action, nullptr);
  action.sa_handler = pokeStop;
  ::sigaction(SIGUSR2, &action, nullptr);
  const pthread_t waiter = ::pthread_self();
  std::thread signaller([waiter] {
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ::pthread_kill(waiter, SIGUSR1);
    }
    ::pthread_kill(waiter, SIGUSR2);
  });
  const WaitEnd end = fdio::waitFor(pipe.r, Direction::Readable, wakes.fds);
  signaller.join();
  EXPECT_EQ(end, WaitEnd::Stopped);
  char byte;
  EXPECT_EQ(::read(pipe.r, &byte, 1), -1);  // nothing was there: the wait did not end by it
}

TEST(PollTimeout, NeverNegativeAndAtMostAMinute) {
  EXPECT_EQ(fdio::pollTimeout(fdio::NO_DEADLINE), -1);
  EXPECT_EQ(fdio::pollTimeout(Clock::now() - std::chrono::seconds(1)), 0);
  EXPECT_EQ(fdio::pollTimeout(Clock::now() + std::chrono::hours(2)), 60000);
  const int t = fdio::pollTimeout(Clock::now() + std::chrono::seconds(30));
  EXPECT_GT(t, 29000);
  EXPECT_LE(t, 30000);
}

}  // namespace
