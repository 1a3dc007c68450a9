// Appending one record to a file so that it is either wholly on disk or not there at all.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "fdio/write_all.h"

namespace fdio {

// The step of an append that failed.
enum class AppendStep {
  None,     // nothing failed
  Examine,  // the descriptor is not a regular file opened with O_APPEND, or fstat failed
  Write,    // the write (a full disk, a file size limit, a stop)
  Sync,     // fdatasync: the record may not be on the disk
};

struct AppendResult {
  AppendStep failed = AppendStep::None;
  int error = 0;            // the errno of the failed step
  std::size_t written = 0;  // bytes of the record that went out before it failed
  int cutBackError = 0;     // when the record could not be taken back: the errno of ftruncate
  off_t lengthBefore = 0;   // the file's length before the append (to take it back later)
  bool ok() const { return failed == AppendStep::None; }
};

// "examining", "writing" or "syncing": the step in words, for a message.
const char* appendStepName(AppendStep step);

// Appends `size` bytes of `record` to `fd`, a regular file opened with O_APPEND, with one
// write (more only where the kernel takes less), then fdatasync. Once it returns ok the
// record is on the disk, whole; a new file's name is not (see syncDirectoryOf). When the
// write or the sync fails the file is cut back to its length before the append, so that no
// part of the record stays: the caller must hold what keeps other writers out meanwhile
// (an flock that every writer of the file takes), or their records could be cut with it.
// `stop` is asked on EINTR, as by writeAll.
AppendResult syncedAppend(int fd, const void* record, std::size_t size, StopCheck stop = nullptr);

}  // namespace fdio
