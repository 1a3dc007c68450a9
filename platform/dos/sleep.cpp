// DosSleep through a replaceable sleeper: the real one blocks the calling thread for the whole
// time (signals do not cut it short); tests install a counting sleeper that returns at once.
#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/dos/dos.h"

namespace {

void realSleep(ULONG msec) {
  timespec remaining{static_cast<time_t>(msec / 1000U), static_cast<long>(msec % 1000U) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

std::atomic<DosSleeper> currentSleeper{realSleep};

}  // namespace

APIRET DosSleep(ULONG msec) {
  currentSleeper.load()(msec);
  return NO_ERROR;
}

DosSleeper dosSetSleeper(DosSleeper sleeper) {
  return currentSleeper.exchange(sleeper != nullptr ? sleeper : realSleep);
}
