// The eventfd behind the stop signals: made above the low numbers, poked, drained.
#include "fdio/wake_fd.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace fdio {

int openWakeFd(int floor) {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) {
    return -1;
  }
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, floor);
  if (high < 0) {
    return fd;
  }
  ::close(fd);
  return high;
}

void pokeWakeFd(int fd) {
  if (fd < 0) {
    return;
  }
  const int saved = errno;
  const std::uint64_t one = 1;
  // A full counter (2^64 - 2 pokes) is still readable: nothing is lost when this fails.
  const ssize_t ignored = ::write(fd, &one, sizeof one);
  (void)ignored;
  errno = saved;
}

void drainWakeFd(int fd) {
  std::uint64_t count = 0;
  while (fd >= 0 && ::read(fd, &count, sizeof count) > 0) {
  }
}

}  // namespace fdio
