// Making a directory entry durable: the fsync of the directory after an entry was created,
// renamed or removed in it (the file's own sync does not carry its name to the disk).
#pragma once

#include <string>

namespace fdio {

// fsync of the directory open on `dirFd`. 0, or the errno.
int syncDirectoryAt(int dirFd);

// Opens `directory` (O_DIRECTORY, so nothing else is ever opened), syncs it and closes it.
// 0, or the errno of the step that failed (the close's too).
int syncDirectory(const std::string& directory);

// The directory that holds `path`: its text up to the last "/" ("." when there is none, "/"
// for a name right under the root). Trailing "/" of `path` are ignored.
std::string directoryOf(const std::string& path);

// syncDirectory(directoryOf(path)): after creating or renaming `path`.
int syncDirectoryOf(const std::string& path);

}  // namespace fdio
