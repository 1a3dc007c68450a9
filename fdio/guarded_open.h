// Opening a file in a directory that other accounts may write (a shared spool directory):
// nothing that another account can plant under the name (a symbolic or hard link, a FIFO, a
// device, a file of its own) is ever followed, blocked on, truncated or written.
#pragma once

#include <sys/types.h>

#include <string>

#include "fdio/unique_fd.h"

namespace fdio {

enum class Creation {
  Never,      // the file must exist
  IfMissing,  // opened when it exists, created when it does not
  New,        // created, never opened: a name that exists fails with EEXIST
};

enum class Guarded {
  Opened,   // an existing file, checked
  Created,  // a new file made by this call (its directory is not synced: see syncDirectoryOf)
  Missing,  // Creation::Never and nothing stands under the name (error ENOENT)
  Refused,  // something stands under the name that must not be used; `message` says what
  Failed,   // the open or an examination failed (EEXIST for Creation::New); `error` is errno
};

struct GuardedFile {
  UniqueFd fd;
  Guarded outcome = Guarded::Failed;
  int error = 0;        // errno for Missing and Failed; 0 for Refused
  std::string message;  // unless opened: one line naming the path and what is wrong with it
  bool ok() const { return outcome == Guarded::Opened || outcome == Guarded::Created; }
};

// Opens `path` for `access` (O_RDONLY, O_WRONLY or O_RDWR, optionally with O_APPEND; the
// guard adds O_CLOEXEC and O_NOCTTY itself, and O_CREAT, O_EXCL, O_TRUNC are refused with
// EINVAL: a file is truncated, if at all, only after it has passed the checks) and holds it to
// what a file of ours in a shared directory must be:
//  - no symbolic link at the name (O_NOFOLLOW; the directories on the way may be links,
//    they are the operator's choice);
//  - a regular file: a FIFO, socket, device or directory is refused without being opened for
//    real (the open is non-blocking and O_NONBLOCK is cleared only after the checks), so it
//    never blocks;
//  - owned by the running user (the effective uid) or by root;
//  - exactly one link: a hard link to someone else's file is refused.
// A missing file is created (Creation allowing) with O_CREAT | O_EXCL | O_NOFOLLOW at
// `mode` (0600 unless told; the umask may take more away), so that a name planted between
// the look and the creation fails the creation instead of being used. A name that changes
// while it is examined is examined again, a few times, then Failed with EAGAIN.
GuardedFile openGuarded(const std::string& path, int access, Creation creation, mode_t mode = 0600);

// The same for `name` in the directory open on `dirFd` (AT_FDCWD: the working directory);
// `name` must be a plain name or a relative path whose last part is checked as above.
// `shown` names the file in messages (the path the operator knows it by).
GuardedFile openGuardedAt(int dirFd, const std::string& name, const std::string& shown, int access,
                          Creation creation, mode_t mode = 0600);

// The checks above on a descriptor already open (after a rename under a lock, say): empty
// when it is a regular file of the running user or root with one link, else the reason in
// words ("is a FIFO", "has 2 hard links", "is owned by uid 1001, not by the user running
// this or root"), to follow the path in a message.
std::string whatIsWrong(int fd);

// Whether `name` in the directory open on `dirFd` (AT_FDCWD: the working directory) names,
// as it stands now and without following a link, the file open on `fd`: 1 when it does, 0
// when the name is gone or names something else (a link to the same file included), -errno
// when `fd` cannot be examined. Whoever locks a shared file (a writer appending, a taker about
// to rename it away) asks it once the lock is held: the file may have been taken away
// between the open and the lock.
int isNamedBy(int fd, int dirFd, const std::string& name);

}  // namespace fdio
