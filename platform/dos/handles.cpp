// DosRead, DosWrite and DosClose on file descriptors: one read or write(2) per call,
// repeated only when a signal interrupted it before any byte moved, errors as result codes;
// a read from a pipe that stays silent for a while is told to the registered wait notice
// (while one is registered, a read first takes what is there without waiting, and only one
// that would wait pays for the timed wait), and the registered wait input is taken while the
// read waits.
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>

#include "platform/dos/dos.h"

namespace {

// Read from signal handlers too, hence a lock-free atomic.
std::atomic<bool> transferring{false};

// Marks one transfer on a handle other than 2 for dosTransferring, for its whole duration.
class TransferMark {
 public:
  explicit TransferMark(HFILE handle) : marked_(handle != 2) {
    if (marked_) {
      transferring.store(true);
    }
  }
  ~TransferMark() {
    if (marked_) {
      transferring.store(false);
    }
  }
  TransferMark(const TransferMark&) = delete;
  TransferMark& operator=(const TransferMark&) = delete;

 private:
  bool marked_;
};

// Handle numbers beyond the descriptor range can never be open.
bool toDescriptor(HFILE handle, int& fd) {
  if (handle > static_cast<HFILE>(INT_MAX)) {
    return false;
  }
  fd = static_cast<int>(handle);
  return true;
}

APIRET transferError(int error, APIRET fault) {
  switch (error) {
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EPIPE:
    case ECONNRESET:
      return ERROR_BROKEN_PIPE;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EFAULT:
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return fault;
  }
}

DosWaitNotice waitNotice = nullptr;
int waitInputFd = -1;
DosWaitInput waitInput = nullptr;

int millisecondsSince(const timespec& start) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 +
                          (now.tv_nsec - start.tv_nsec) / 1000000);
}

// Waits until `fd` brings something or ends (true), or `timeout` milliseconds passed (false;
// -1 waits for ever), taking the registered wait input meanwhile: once at the start (a signal
// may have come since the last wait), then whenever it has something or a signal came.
bool waitReadable(int fd, int timeout) {
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  bool watchInput = waitInputFd >= 0;
  const auto takeInput = [&watchInput] {
    const DosWaitInput take = waitInput;
    if (take != nullptr && !take()) {
      watchInput = false;
    }
  };
  takeInput();
  for (;;) {
    int left = -1;
    if (timeout >= 0) {
      left = timeout - millisecondsSince(start);
      if (left < 0) {
        left = 0;
      }
    }
    pollfd ready[2] = {{fd, POLLIN, 0}, {watchInput ? waitInputFd : -1, POLLIN, 0}};
    const int n = ::poll(ready, 2, left);
    if (n < 0) {
      if (errno != EINTR) {
        return true;  // read(2) tells what became of the handle
      }
      takeInput();
      continue;
    }
    if (n == 0) {
      return false;
    }
    if (ready[0].revents != 0) {
      return true;  // something came (or the pipe ended); read(2) tells which
    }
    takeInput();
  }
}

// Waits up to WAIT_NOTICE_MS for the handle to bring something, and gives the notice when it
// did not; true then, so that the notice is taken back after the read.
bool noticeSilence(int fd) {
  if (waitReadable(fd, waitNotice != nullptr ? WAIT_NOTICE_MS : -1)) {
    return false;
  }
  const DosWaitNotice notice = waitNotice;
  if (notice != nullptr) {
    notice(true);
  }
  waitReadable(fd, -1);
  return notice != nullptr;
}

// The same for a handle of unknown kind. Only pipes are waited on this way: a file or a
// terminal answers at once or has its own reader.
bool noticeSlowPipe(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
    return false;
  }
  return noticeSilence(fd);
}

// One read that takes what the descriptor holds without waiting for more (RWF_NOWAIT); -1
// with EAGAIN when it would wait, -1 with another error where the kernel or the descriptor
// cannot read that way.
ssize_t readWithoutWaiting(int fd, void* buffer, ULONG size) {
  iovec part{buffer, size};
  ssize_t got = -1;
  do {
    got = ::preadv2(fd, &part, 1, -1, RWF_NOWAIT);
  } while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

void dosSetWaitNotice(DosWaitNotice notice) { waitNotice = notice; }

void dosSetWaitInput(int fd, DosWaitInput take) {
  waitInput = take;
  waitInputFd = take != nullptr ? fd : -1;
}

APIRET DosRead(HFILE hFile, PVOID buffer, ULONG cbRead, PULONG actual) {
  if (actual == nullptr || (buffer == nullptr && cbRead != 0)) {
    return ERROR_INVALID_PARAMETER;
  }
  *actual = 0;
  int fd = -1;
  if (!toDescriptor(hFile, fd)) {
    return ERROR_INVALID_HANDLE;
  }
  // The whole wait is one transfer, the part before the notice too.
  const TransferMark mark(hFile);
  ssize_t got = -1;
  bool noticed = false;
  if (cbRead != 0 && (waitNotice != nullptr || waitInput != nullptr)) {
    // What a pipe holds already is taken at once; only a read that would wait waits for the
    // notice's time first.
    got = readWithoutWaiting(fd, buffer, cbRead);
    if (got < 0) {
      // Only a handle that can wait answers "not yet" (a pipe, a socket; a file whose bytes
      // are not in memory, on which the wait ends at once); one that cannot be read this way
      // at all (a terminal) is looked at first.
      noticed = errno == EAGAIN ? noticeSilence(fd) : noticeSlowPipe(fd);
    }
  }
  while (got < 0) {
    got = read(fd, buffer, cbRead);
    if (got < 0 && errno != EINTR) {
      break;
    }
  }
  const int readError = errno;
  if (noticed && waitNotice != nullptr) {
    waitNotice(false);
  }
  errno = readError;
  if (got < 0) {
    return transferError(errno, ERROR_READ_FAULT);
  }
  *actual = static_cast<ULONG>(got);
  return NO_ERROR;
}

APIRET DosWrite(HFILE hFile, const void* buffer, ULONG cbWrite, PULONG actual) {
  if (actual == nullptr || (buffer == nullptr && cbWrite != 0)) {
    return ERROR_INVALID_PARAMETER;
  }
  *actual = 0;
  if (hFile == 2) {
    dosReleaseTerminal();
  }
  int fd = -1;
  if (!toDescriptor(hFile, fd)) {
    return ERROR_INVALID_HANDLE;
  }
  ssize_t put = -1;
  const TransferMark mark(hFile);
  do {
    put = write(fd, buffer, cbWrite);
  } while (put < 0 && errno == EINTR);
  if (put < 0) {
    return transferError(errno, ERROR_WRITE_FAULT);
  }
  *actual = static_cast<ULONG>(put);
  return NO_ERROR;
}

// close(2) is not repeated on EINTR: Linux has released the descriptor by then, and a second
// close could hit a descriptor that another open has reused meanwhile.
APIRET DosClose(HFILE hFile) {
  int fd = -1;
  if (!toDescriptor(hFile, fd)) {
    return ERROR_INVALID_HANDLE;
  }
  if (close(fd) != 0 && errno != EINTR) {
    return transferError(errno, ERROR_WRITE_FAULT);
  }
  return NO_ERROR;
}

bool dosTransferring() { return transferring.load(); }
