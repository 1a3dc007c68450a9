// Closing or marking a forked process's descriptors by range: close_range, or a loop up to
// the descriptor limit where the kernel has no close_range. Only async-signal-safe calls.
#include "host/forked_descriptors.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace host {
namespace {

// Where the kernel cannot do the range, each descriptor up to the limit is taken in turn (a
// limit beyond 65536 is cut there, so that the loop stays short).
unsigned lastDescriptor() {
  const long open = ::sysconf(_SC_OPEN_MAX);
  return static_cast<unsigned>(open > 0 && open < 65536 ? open - 1 : 65535);
}

// Descriptors from `first` to `last` closed, or with `onExecOnly` marked to close at exec.
// A descriptor that is not open is passed over: nothing is lost by its close failing.
void closeRange(unsigned first, unsigned last, bool onExecOnly) {
  if (::syscall(SYS_close_range, first, last, onExecOnly ? CLOSE_RANGE_CLOEXEC : 0U) == 0) {
    return;
  }
  const unsigned end = std::min(last, lastDescriptor());
  for (unsigned fd = first; fd <= end; ++fd) {
    const int d = static_cast<int>(fd);
    if (!onExecOnly) {
      ::close(d);
    } else if (const int flags = ::fcntl(d, F_GETFD); flags >= 0) {
      ::fcntl(d, F_SETFD, flags | FD_CLOEXEC);
    }
  }
}

}  // namespace

void markAllCloseOnExec() { closeRange(3U, ~0U, true); }

void closeAllBut(int a, int b, int c) {
  int keep[3] = {a, b, c};
  std::sort(keep, keep + 3);
  unsigned from = 3;
  for (int fd : keep) {
    if (static_cast<unsigned>(fd) > from) {
      closeRange(from, static_cast<unsigned>(fd) - 1, false);
    }
    from = std::max(from, static_cast<unsigned>(fd) + 1);
  }
  closeRange(from, ~0U, false);
}

}  // namespace host
