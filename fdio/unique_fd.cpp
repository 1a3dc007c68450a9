// The descriptor owner: move, release, a close that reports and a close that does not.
#include "fdio/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace fdio {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset(other.release());
  }
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int UniqueFd::close() {
  const int fd = release();
  if (fd < 0) {
    return 0;
  }
  // On Linux the descriptor is released even when close fails (EINTR included), so it is
  // never retried: a retry could close a descriptor another thread has just been given.
  return ::close(fd) == 0 ? 0 : errno;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) {
    const int saved = errno;  // an error path reports the errno it met, not this one
    ::close(fd_);
    errno = saved;
  }
  fd_ = fd;
}

}  // namespace fdio
