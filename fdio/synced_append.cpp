// The durable append: one write at the end, the data synced, a failed record taken back.
#include "fdio/synced_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fdio {

const char* appendStepName(AppendStep step) {
  switch (step) {
    case AppendStep::None:
      return "appending";
    case AppendStep::Examine:
      return "examining";
    case AppendStep::Write:
      return "writing";
    case AppendStep::Sync:
      return "syncing";
  }
  return "appending";
}

AppendResult syncedAppend(int fd, const void* record, std::size_t size, StopCheck stop) {
  AppendResult result;
  struct stat before {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &before) != 0 || flags < 0) {
    result.failed = AppendStep::Examine;
    result.error = errno;
    return result;
  }
  if (!S_ISREG(before.st_mode) || (flags & O_APPEND) == 0) {
    result.failed = AppendStep::Examine;
    result.error = EINVAL;
    return result;
  }
  result.lengthBefore = before.st_size;
  result.error = writeAll(fd, record, size, &result.written, stop);
  if (result.error != 0) {
    result.failed = AppendStep::Write;
  } else if (::fdatasync(fd) != 0) {
    result.failed = AppendStep::Sync;
    result.error = errno;
  }
  if (!result.ok() && ::ftruncate(fd, before.st_size) != 0) {
    result.cutBackError = errno;
  }
  return result;
}

}  // namespace fdio
