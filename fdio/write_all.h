// Writing the whole of a buffer to a descriptor, through interruptions and partial writes.
#pragma once

#include <cstddef>

namespace fdio {

// Asked when a write is interrupted by a signal (EINTR): true gives up (the stop that the
// signal brought wins over the rest of the write), false or no check writes on.
using StopCheck = bool (*)();

// Writes all `size` bytes of `data` to `fd`, retrying EINTR (unless `stop` says to give up)
// and continuing after a partial write. Returns 0 once every byte is written, else the errno
// of the write that failed (EINTR when `stop` gave up; EIO for a write that took no byte,
// which a pipe or file never does while it can take any). `written`, when given, holds the
// bytes that went out in either case. A blocking descriptor is expected: EAGAIN is an error.
int writeAll(int fd, const void* data, std::size_t size, std::size_t* written = nullptr,
             StopCheck stop = nullptr);

}  // namespace fdio
