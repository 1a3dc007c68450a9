// The scratch directory that holds a fuzz target's FILES.BBS list, made once per process and
// removed at exit, and the writing of whole files into it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos.h"
#include "tests/fuzz/fuzz_input.h"

namespace fuzztest {

// Writes `bytes` as the whole of the file at `path`; false when closing it failed.
inline bool writeBytes(const char* path, const std::uint8_t* bytes, std::size_t size) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  require(fd >= 0);
  std::size_t written = 0;
  while (written < size) {
    const ssize_t now = write(fd, bytes + written, size - written);
    require(now > 0);
    written += static_cast<std::size_t>(now);
  }
  return close(fd) == 0;
}

// The list's directory and the list in it. Plain arrays, so that they outlive every other
// static and the exit handler can still use them.
inline char listDirectoryPath[64];
inline char listPath[80];

inline void removeListDirectory() {
  unlink(listPath);
  rmdir(listDirectoryPath);
}

inline void noPause(ULONG) {}

// The directory of the list, with a trailing "/": made on the first call as `prefix` and six
// random characters, in memory where there is a tmpfs, since the list is rewritten for every
// input. DosSleep is made to return at once, so that no retry of the reader waits.
inline const char* listDirectory(const char* prefix) {
  if (listDirectoryPath[0] == '\0') {
    std::snprintf(listDirectoryPath, sizeof listDirectoryPath, "%s/%s-XXXXXX",
                  access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp", prefix);
    require(mkdtemp(listDirectoryPath) != nullptr);
    std::snprintf(listPath, sizeof listPath, "%s/Files.Bbs", listDirectoryPath);
    std::strcat(listDirectoryPath, "/");
    dosSetSleeper(noPause);
    std::atexit(removeListDirectory);
  }
  return listDirectoryPath;
}

// Writes the list anew (Files.Bbs in listDirectory(prefix)); false when closing it failed.
inline bool writeList(const char* prefix, const std::uint8_t* bytes, std::size_t size) {
  listDirectory(prefix);
  return writeBytes(listPath, bytes, size);
}

}  // namespace fuzztest
