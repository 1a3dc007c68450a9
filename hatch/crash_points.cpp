// Counting the points at which something reached the disk, for the crash tests.
#include "hatch/crash_points.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace hatch {
namespace {

long killAt = 0;
long reached = 0;

}  // namespace

void loadCrashPoint() {
  const char* value = std::getenv("VELMO_HATCH_KILL_AT");
  killAt = value == nullptr ? 0 : std::strtol(value, nullptr, 10);
  reached = 0;
}

void crashPoint() {
  if (killAt > 0 && ++reached == killAt) {
    ::kill(::getpid(), SIGKILL);
  }
}

}  // namespace hatch
