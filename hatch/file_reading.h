// Reading from a descriptor through interruptions: one read, or everything to the end.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace hatch {

// read(2), retried while a signal interrupts it: the bytes read, 0 at the end, -1 with errno.
ssize_t readRetrying(int fd, void* buffer, std::size_t size);

// Appends everything from the descriptor's position to its end to `bytes`. 0, or the errno.
int readToEnd(int fd, std::string& bytes);

}  // namespace hatch
