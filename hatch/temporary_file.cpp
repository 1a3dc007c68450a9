// Temporary files beside a target: named after it and our process, created exclusively.
#include "hatch/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fdio/write_all.h"

namespace hatch {
namespace {

constexpr std::size_t NAME_LIMIT = 255;  // the longest name a Linux file system takes

int openExclusive(int dirFd, const std::string& name, mode_t mode) {
  return ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

}  // namespace

std::string temporaryName(std::string_view target) {
  const std::string tail = "." + std::to_string(::getpid()) + ".hatch-tmp";
  const std::size_t room = NAME_LIMIT - 1 - tail.size();
  return "." + std::string(target.substr(0, room)) + tail;
}

int createTemporary(int dirFd, const std::string& name, mode_t mode, fdio::UniqueFd& fd) {
  fd.reset(openExclusive(dirFd, name, mode));
  if (!fd && errno == EEXIST) {
    if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
      return errno;
    }
    fd.reset(openExclusive(dirFd, name, mode));
  }
  return fd ? 0 : errno;
}

int finishTemporary(fdio::UniqueFd& fd, std::string_view data) {
  int error = fdio::writeAll(fd.get(), data.data(), data.size());
  if (error == 0 && ::fsync(fd.get()) != 0) {
    error = errno;
  }
  const int closed = fd.close();
  return error != 0 ? error : closed;
}

}  // namespace hatch
