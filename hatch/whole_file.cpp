// Reading a file whole through pread, so that the descriptor's offset stays where it was,
// and splitting it into lines.
#include "hatch/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fdio/guarded_open.h"
#include "hatch/report.h"

namespace hatch {

bool readWhole(int fd, const std::string& shown, std::string& text, std::string& error) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = "cannot examine " + shownText(shown) + ": " + std::strerror(errno);
    return false;
  }
  if (info.st_size > MAX_SPOOL_FILE_BYTES) {
    error = shownText(shown) + " is larger than any spool velmo-hatch reads";
    return false;
  }
  text.assign(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      error = "cannot read " + shownText(shown) + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return true;
}

std::vector<std::string> workLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
  return lines;
}

bool readGuardedFile(const std::string& path, std::string& text, std::string& error) {
  fdio::GuardedFile file = fdio::openGuarded(path, O_RDONLY, fdio::Creation::Never);
  if (!file.ok()) {
    error = file.message;
    return false;
  }
  return readWhole(file.fd.get(), path, text, error);
}

}  // namespace hatch
