// What a file of a test holds, read without blocking (a FIFO planted in its place reads as
// empty).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace fdio_test {

inline std::string contents(const std::string& path) {
  std::string s;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  char buffer[4096];
  ssize_t n;
  while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
    s.append(buffer, static_cast<std::size_t>(n));
  }
  if (fd >= 0) ::close(fd);
  return s;
}

}  // namespace fdio_test
