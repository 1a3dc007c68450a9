// Reads that go on through interruptions.
#include "hatch/file_reading.h"

#include <unistd.h>

#include <cerrno>

namespace hatch {

ssize_t readRetrying(int fd, void* buffer, std::size_t size) {
  ssize_t n = 0;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

int readToEnd(int fd, std::string& bytes) {
  char chunk[16384];
  for (;;) {
    const ssize_t n = readRetrying(fd, chunk, sizeof chunk);
    if (n < 0) {
      return errno;
    }
    if (n == 0) {
      return 0;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace hatch
