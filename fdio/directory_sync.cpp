// Syncing a directory after a change of its entries.
#include "fdio/directory_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fdio/unique_fd.h"

namespace fdio {

int syncDirectoryAt(int dirFd) { return ::fsync(dirFd) == 0 ? 0 : errno; }

int syncDirectory(const std::string& directory) {
  UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) {
    return errno;
  }
  const int synced = syncDirectoryAt(dir.get());
  const int closed = dir.close();
  return synced != 0 ? synced : closed;
}

std::string directoryOf(const std::string& path) {
  std::string::size_type end = path.size();
  while (end > 1 && path[end - 1] == '/') {
    --end;
  }
  const auto slash = path.rfind('/', end - 1);
  if (end == 0 || slash == std::string::npos) {
    return ".";
  }
  std::string::size_type dirEnd = slash;
  while (dirEnd > 0 && path[dirEnd - 1] == '/') {
    --dirEnd;
  }
  return dirEnd == 0 ? "/" : path.substr(0, dirEnd);
}

int syncDirectoryOf(const std::string& path) { return syncDirectory(directoryOf(path)); }

}  // namespace fdio
