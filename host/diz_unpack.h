// Reading an archive for its FILE_ID.DIZ: the work itself, done in a process of its own by
// extractDiz (host/diz_extract.h), which also bounds its time and places the result.
#pragma once

#include <cstdint>

#include "host/diz_extract.h"

namespace host {

// True for a member name that is the description: FILE_ID.DIZ in any letter case at the
// archive's root, also written "./FILE_ID.DIZ". A name in a folder, with "../", or absolute is
// not (either separator, "/" or "\", counts).
bool isRootDizName(const char* path);

// Reads the archive on `archiveFd` (a regular file, at its start) and copies the first regular
// root member named FILE_ID.DIZ to `outFd`. Every decompressing stage counts against
// `maxBytes`: each compression layer's output and the data of every member read on the way
// (members before the description are read, not skipped, so that their cost is known). A file
// that no format recognises gives DIZ_UNKNOWN_ARCHIVE, and so does an intact compressed file
// that holds no archive; an archive without the member DIZ_NOT_FOUND; a damaged archive, a
// damaged or truncated compressed stream, more than `maxBytes`, a member over DIZ_SIZE_LIMIT
// or a failed write DIZ_UNPACK_FAILED. A failure for want of memory (an allocation that
// libarchive or its decoders could not make) is marked `outOfMemory`.
DizResult unpackDiz(int archiveFd, int outFd, std::uint64_t maxBytes);

}  // namespace host
