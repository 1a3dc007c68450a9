// The sharing values of the open calls as advisory flock locks.
#include "platform/dos/share_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/streams.h"

int shareLockKind(ULONG share) {
  switch (share) {
    case OPEN_SHARE_DENYNONE:
      return 0;
    case OPEN_SHARE_DENYWRITE:
      return LOCK_SH;
    case OPEN_SHARE_DENYREAD:
    case OPEN_SHARE_DENYREADWRITE:
      return LOCK_EX;
    default:
      return -1;
  }
}

namespace {

// Takes the lock of kind lockKind (0: none) on fd without waiting, an interrupted attempt
// tried again.
APIRET takeShareLock(int fd, int lockKind) {
  if (lockKind == 0) {
    return NO_ERROR;
  }
  int rc = 0;
  do {
    rc = flock(fd, lockKind | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? NO_ERROR : dosErrorFromErrno(errno, ERROR_SHARING_VIOLATION);
}

}  // namespace

APIRET settleOpenedFile(int fd, int lockKind) {
  const int flags = fcntl(fd, F_GETFL);
  APIRET rc = NO_ERROR;
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    rc = dosErrorFromErrno(errno, ERROR_OPEN_FAILED);
  } else {
    rc = takeShareLock(fd, lockKind);
  }
  if (rc != NO_ERROR) {
    close(fd);
  }
  return rc;
}
