// Temporary files beside a target: named after it and our process, created exclusively, and
// cleared away when the process that made one is gone.
#include "hatch/temporary_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "fdio/write_all.h"

namespace hatch {
namespace {

constexpr std::size_t NAME_LIMIT = 255;  // the longest name a Linux file system takes
constexpr std::string_view TAIL = ".hatch-tmp";

int openExclusive(int dirFd, const std::string& name, mode_t mode) {
  return ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// The process id in `entry` when it is a temporary name of `target`, else 0.
pid_t temporaryOwner(std::string_view entry, std::string_view target) {
  if (entry.size() < TAIL.size() + 3 || entry[0] != '.' ||
      entry.substr(entry.size() - TAIL.size()) != TAIL) {
    return 0;
  }
  entry.remove_suffix(TAIL.size());
  const std::size_t dot = entry.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == entry.size() || dot == 0) {
    return 0;
  }
  pid_t pid = 0;
  for (const char c : entry.substr(dot + 1)) {
    if (c < '0' || c > '9' || pid > 99999999) {
      return 0;
    }
    pid = pid * 10 + (c - '0');
  }
  const std::string_view cut = entry.substr(1, dot - 1);
  // The target itself, or the part of a long one that temporaryName kept.
  const bool named =
      cut == target || (cut.size() < target.size() && target.substr(0, cut.size()) == cut &&
                        entry.size() + TAIL.size() == NAME_LIMIT);
  return named ? pid : 0;
}

// Removes the temporary files of `target` whose processes are gone. Only a help to a repeated
// run: what cannot be read or removed stays, and the creation goes on.
void removeStale(int dirFd, std::string_view target) {
  const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) {
    return;
  }
  DIR* directory = ::fdopendir(listFd);
  if (directory == nullptr) {
    ::close(listFd);  // read only: nothing a failed close could lose
    return;
  }
  while (const dirent* entry = ::readdir(directory)) {
    const pid_t owner = temporaryOwner(entry->d_name, target);
    if (owner > 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH) {
      ::unlinkat(dirFd, entry->d_name, 0);
    }
  }
  ::closedir(directory);
}

}  // namespace

std::string temporaryName(std::string_view target) {
  const std::string tail = "." + std::to_string(::getpid()) + std::string(TAIL);
  const std::size_t room = NAME_LIMIT - 1 - tail.size();
  return "." + std::string(target.substr(0, room)) + tail;
}

int createTemporary(int dirFd, std::string_view target, mode_t mode, fdio::UniqueFd& fd,
                    std::string& name) {
  removeStale(dirFd, target);
  name = temporaryName(target);
  fd.reset(openExclusive(dirFd, name, mode));
  if (!fd && errno == EEXIST) {
    // Our process id is in the name: what stands there was left by a process that is gone.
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
