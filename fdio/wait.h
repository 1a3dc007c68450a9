// One wait on a descriptor beside the stop signals and a deadline: the single place where
// velmo-host and velmo-hatch block on something that may never come.
#pragma once

#include <chrono>

namespace fdio {

using Clock = std::chrono::steady_clock;

// No deadline: the wait ends only by the descriptor or a stop.
inline constexpr Clock::time_point NO_DEADLINE = Clock::time_point::max();

// The descriptors of the stop signals (wake descriptors, see fdio/wake_fd.h): `stop` stays
// readable once a hard stop came, `interrupt` becomes readable with each interrupt and is
// drained by the wait that sees it. -1 for either: not watched.
struct StopFds {
  int stop = -1;
  int interrupt = -1;
};

enum class Direction { Readable, Writable };

enum class WaitEnd {
  Ready,        // `fd` is readable or writable, or at its end or in error: the next call says
  Stopped,      // the stop descriptor is readable
  Interrupted,  // an interrupt came (its descriptor is drained: the next wait blocks again)
  TimedOut,     // the deadline passed first
  Failed,       // poll failed; errno says why
};

// Waits until `fd` (-1: none, a pause) is ready in `direction`, a stop or an interrupt comes,
// or `deadline` passes, and says which. When several hold at once the first of Stopped,
// Interrupted, Ready wins; a deadline already past still looks once, without blocking, so a
// stop or data that is there is seen. A signal that interrupts the poll (EINTR) does not end
// the wait: a stop signal's handler pokes its descriptor, which ends it. With nothing to
// watch (every descriptor -1) and no deadline it never returns.
WaitEnd waitFor(int fd, Direction direction, const StopFds& stops,
                Clock::time_point deadline = NO_DEADLINE);

// The milliseconds left until `deadline` for poll(2): rounded up, so that a wait does not
// wake just before it, at least 0, at most a minute (a long wait looks at the clock again);
// -1 for NO_DEADLINE.
int pollTimeout(Clock::time_point deadline);

}  // namespace fdio
