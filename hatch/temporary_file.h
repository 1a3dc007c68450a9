// The temporary file beside a file that velmo-hatch replaces or creates whole: its name, its
// exclusive creation in the target's directory, and writing it out durably.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "fdio/unique_fd.h"

namespace hatch {

// ".TARGET.PID.hatch-tmp" (the target's name cut so that the whole stays a valid name): the
// process id in it tells whether the process that made it is still there.
std::string temporaryName(std::string_view target);

// Creates the temporary file of `target` in the directory open on `dirFd`, exclusively and
// never through a link (O_CREAT | O_EXCL | O_NOFOLLOW), for writing, at `mode` (the umask
// applies); `name` gets its name. Temporary files of the same target that processes now gone
// left there (a run killed in the middle of a copy, say) are removed first, so that a
// repeated run clears what the killed one left. 0 and `fd` holding it, or the errno.
int createTemporary(int dirFd, std::string_view target, mode_t mode, fdio::UniqueFd& fd,
                    std::string& name);

// Writes `data` to `fd`, syncs it and closes it (every result looked at). 0 or the errno.
int finishTemporary(fdio::UniqueFd& fd, std::string_view data);

}  // namespace hatch
