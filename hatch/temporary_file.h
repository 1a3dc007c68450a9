// The temporary file beside a file that velmo-hatch replaces or creates whole: its name, its
// exclusive creation in the target's directory, and writing it out durably.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "fdio/unique_fd.h"

namespace hatch {

// ".TARGET.PID.hatch-tmp" (the target's name cut so that the whole stays a valid name): our
// process id in it means that one standing there was left by a process that is gone.
std::string temporaryName(std::string_view target);

// Creates `name` in the directory open on `dirFd`, exclusively and never through a link
// (O_CREAT | O_EXCL | O_NOFOLLOW), for writing, at `mode` (the umask applies). A file left
// there under the name (by an earlier process with our id) is removed first. 0 and `fd`
// holding it, or the errno.
int createTemporary(int dirFd, const std::string& name, mode_t mode, fdio::UniqueFd& fd);

// Writes `data` to `fd`, syncs it and closes it (every result looked at). 0 or the errno.
int finishTemporary(fdio::UniqueFd& fd, std::string_view data);

}  // namespace hatch
