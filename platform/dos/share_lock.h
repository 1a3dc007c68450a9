// The sharing values of the open calls as advisory flock locks: one reading for DosOpen and
// dosOpenStream alike.
#pragma once

#include "platform/dos/os2_types.h"

// The lock kind that stands for a sharing value: 0 for OPEN_SHARE_DENYNONE (no lock), LOCK_SH
// for OPEN_SHARE_DENYWRITE (readers share; a writer that locks is kept out), LOCK_EX for
// OPEN_SHARE_DENYREADWRITE and for OPEN_SHARE_DENYREAD. Denying other readers cannot be had
// with a shared lock, which every other reader may take as well, so DENYREAD holds the
// exclusive lock: it denies more than asked, never less. -1 for any other value.
int shareLockKind(ULONG share);

// Makes a descriptor that was opened with O_NONBLOCK (so that the open of a FIFO or a device
// does not wait for its other end) an ordinary blocking one, and takes the share lock of kind
// lockKind (0: none) on it without waiting. NO_ERROR with fd ready to use. On any failure
// (reading or setting the descriptor's flags, or the lock: ERROR_LOCK_VIOLATION when another
// open file description holds a lock in the way) fd is closed and the failure returned as a
// base-services error, so that the open fails as a whole and leaves no descriptor behind.
APIRET settleOpenedFile(int fd, int lockKind);
