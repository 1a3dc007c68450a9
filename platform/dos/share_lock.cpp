// The sharing values of the open calls as advisory flock locks.
#include "platform/dos/share_lock.h"

#include <sys/file.h>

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
