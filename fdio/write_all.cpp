// The write loop: every byte or the errno of the write that failed.
#include "fdio/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace fdio {

int writeAll(int fd, const void* data, std::size_t size, std::size_t* written, StopCheck stop) {
  const auto* p = static_cast<const char*>(data);
  std::size_t done = 0;
  int error = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR && (stop == nullptr || !stop())) {
        continue;
      }
      error = errno;
      break;
    }
    if (n == 0) {
      error = EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (written != nullptr) {
    *written = done;
  }
  return error;
}

}  // namespace fdio
