// The descriptor a signal handler makes readable, so that a wait sees the signal at once: an
// eventfd, poked from the handler and drained by the waiter.
#pragma once

namespace fdio {

// A new non-blocking, close-on-exec eventfd, moved to the lowest free number at or above
// `floor` where it can be (the low numbers stay free for a child's pipe ends, which some
// programs can only take as a single digit). -1 with errno set when none can be made.
int openWakeFd(int floor);

// Makes `fd` readable; it stays readable until drained. Async-signal-safe, keeps errno; does
// nothing for a negative `fd`.
void pokeWakeFd(int fd);

// Reads `fd` empty, so that it is readable again only after the next poke.
void drainWakeFd(int fd);

}  // namespace fdio
