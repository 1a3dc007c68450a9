// The wait: one poll over the descriptor and the stop signals' descriptors, until a deadline.
#include "fdio/wait.h"

#include <poll.h>

#include <cerrno>

#include "fdio/wake_fd.h"

namespace fdio {
namespace {

constexpr long long LONGEST_POLL_MS = 60000;

bool readable(const pollfd& p) { return (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0; }

}  // namespace

int pollTimeout(Clock::time_point deadline) {
  if (deadline == NO_DEADLINE) {
    return -1;
  }
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) {
    return 0;
  }
  const long long ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(ms < LONGEST_POLL_MS ? ms : LONGEST_POLL_MS);
}

WaitEnd waitFor(int fd, Direction direction, const StopFds& stops, Clock::time_point deadline) {
  const short wanted = direction == Direction::Readable ? POLLIN : POLLOUT;
  for (;;) {
    const int timeout = pollTimeout(deadline);
    // poll passes over a negative descriptor: what is not given is not watched.
    pollfd fds[3] = {{stops.stop, POLLIN, 0}, {stops.interrupt, POLLIN, 0}, {fd, wanted, 0}};
    const int r = ::poll(fds, 3, timeout);
    if (r < 0) {
      if (errno == EINTR) {
        continue;
      }
      return WaitEnd::Failed;
    }
    if (stops.stop >= 0 && readable(fds[0])) {
      return WaitEnd::Stopped;
    }
    if (stops.interrupt >= 0 && readable(fds[1])) {
      drainWakeFd(stops.interrupt);
      return WaitEnd::Interrupted;
    }
    if (fd >= 0 && (fds[2].revents & (wanted | POLLHUP | POLLERR | POLLNVAL)) != 0) {
      return WaitEnd::Ready;
    }
    if (r == 0 && timeout == 0) {
      return WaitEnd::TimedOut;
    }
    if (r == 0 && deadline != NO_DEADLINE && Clock::now() >= deadline) {
      return WaitEnd::TimedOut;
    }
  }
}

}  // namespace fdio
