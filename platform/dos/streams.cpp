// Read streams over file descriptors: one buffer of raw bytes refilled with read(2), text mode
// applied while bytes leave the buffer (CRs dropped with memchr-found runs, Ctrl-Z cut off at
// fill time), sharing values as advisory flock locks, and the per-thread failure indicator.
#include "platform/dos/streams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos.h"

namespace {

constexpr ULONG DEFAULT_BUFFER = 4096;
constexpr char CTRL_Z = 26;

thread_local APIRET lastFailure = NO_ERROR;

}  // namespace

struct DosStream {
  int fd = -1;
  bool text = false;
  bool atEnd = false;
  bool error = false;
  bool cutOff = false;  // a Ctrl-Z was found: nothing more is read from the file
  char* data = nullptr;
  ULONG capacity = 0;
  ULONG position = 0;  // next byte to hand out
  ULONG filled = 0;    // end of the valid bytes
};

void dosNoteFailure(APIRET code) { lastFailure = code; }

APIRET dosStreamLastError() { return lastFailure; }

APIRET dosErrorFromErrno(int errnoValue, APIRET fallback) {
  switch (errnoValue) {
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EBUSY:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case EWOULDBLOCK:
      return ERROR_LOCK_VIOLATION;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
      return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    default:
      return fallback;
  }
}

namespace {

// Refills the buffer after every byte has been handed out. False at the end of the data or
// on a read error (then the stream's flags say which).
bool refill(DosStream& s) {
  s.position = 0;
  s.filled = 0;
  if (s.atEnd || s.error) {
    return false;
  }
  if (s.cutOff) {
    s.atEnd = true;
    return false;
  }
  ssize_t got = 0;
  do {
    got = read(s.fd, s.data, s.capacity);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    s.error = true;
    dosNoteFailure(dosErrorFromErrno(errno, ERROR_READ_FAULT));
    return false;
  }
  if (got == 0) {
    s.atEnd = true;
    return false;
  }
  s.filled = static_cast<ULONG>(got);
  if (s.text) {
    const void* z = std::memchr(s.data, CTRL_Z, s.filled);
    if (z != nullptr) {
      s.filled = static_cast<ULONG>(static_cast<const char*>(z) - s.data);
      s.cutOff = true;
      if (s.filled == 0) {
        s.atEnd = true;
        return false;
      }
    }
  }
  return true;
}

bool hasBytes(DosStream& s) { return s.position < s.filled || refill(s); }

// Moves up to `room` characters of the buffered run starting at the current position into
// out, stopping after a line feed when stopAtLineFeed is set. Returns the count stored and
// sets *sawLineFeed. In text mode one carriage return at most is dropped per call.
ULONG takeRun(DosStream& s, char* out, ULONG room, bool stopAtLineFeed, bool* sawLineFeed) {
  const char* run = s.data + s.position;
  ULONG span = s.filled - s.position;
  if (span > room) {
    span = room;
  }
  *sawLineFeed = false;
  if (stopAtLineFeed) {
    const void* lf = std::memchr(run, '\n', span);
    if (lf != nullptr) {
      span = static_cast<ULONG>(static_cast<const char*>(lf) - run) + 1;
      *sawLineFeed = true;
    }
  }
  if (s.text) {
    const void* cr = std::memchr(run, '\r', span);
    if (cr != nullptr) {
      const ULONG before = static_cast<ULONG>(static_cast<const char*>(cr) - run);
      std::memcpy(out, run, before);
      s.position += before + 1;
      *sawLineFeed = false;
      return before;
    }
  }
  std::memcpy(out, run, span);
  s.position += span;
  return span;
}

}  // namespace

DosStream* dosOpenStream(PCSZ name, PCSZ mode, ULONG share) {
  if (name == nullptr || mode == nullptr || mode[0] != 'r') {
    dosNoteFailure(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool text = true;
  for (const char* m = mode + 1; *m != '\0'; ++m) {
    if (*m == 'b') {
      text = false;
    } else if (*m != 't') {
      dosNoteFailure(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  int lockKind = 0;
  switch (share) {
    case OPEN_SHARE_DENYNONE:
      break;
    case OPEN_SHARE_DENYWRITE:
      lockKind = LOCK_SH;
      break;
    case OPEN_SHARE_DENYREADWRITE:
      lockKind = LOCK_EX;
      break;
    default:
      dosNoteFailure(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is refused below.
  const int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    dosNoteFailure(dosErrorFromErrno(errno, ERROR_OPEN_FAILED));
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    dosNoteFailure(ERROR_OPEN_FAILED);
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) {
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  if (lockKind != 0) {
    int rc = 0;
    do {
      rc = flock(fd, lockKind | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      const int why = errno;
      close(fd);
      dosNoteFailure(dosErrorFromErrno(why, ERROR_SHARING_VIOLATION));
      return nullptr;
    }
  }
  auto* stream = new DosStream;
  stream->fd = fd;
  stream->text = text;
  stream->data = new char[DEFAULT_BUFFER];
  stream->capacity = DEFAULT_BUFFER;
  return stream;
}

void dosCloseStream(DosStream* stream) {
  if (stream == nullptr) {
    return;
  }
  close(stream->fd);
  delete[] stream->data;
  delete stream;
}

bool dosSetStreamBuffer(DosStream* stream, ULONG size) {
  const ULONG pending = stream->filled - stream->position;
  if (size == 0 || size < pending) {
    return false;
  }
  char* data = new char[size];
  std::memcpy(data, stream->data + stream->position, pending);
  delete[] stream->data;
  stream->data = data;
  stream->capacity = size;
  stream->position = 0;
  stream->filled = pending;
  return true;
}

ULONG dosReadStream(DosStream* stream, void* buffer, ULONG n) {
  char* out = static_cast<char*>(buffer);
  ULONG stored = 0;
  bool unused = false;
  while (stored < n && hasBytes(*stream)) {
    stored += takeRun(*stream, out + stored, n - stored, false, &unused);
  }
  return stored;
}

ULONG dosReadStreamLine(DosStream* stream, char* buffer, ULONG n) {
  ULONG stored = 0;
  bool lineFeed = false;
  while (stored < n && !lineFeed && hasBytes(*stream)) {
    stored += takeRun(*stream, buffer + stored, n - stored, true, &lineFeed);
  }
  return stored;
}

bool dosSkipStreamLine(DosStream* stream) {
  DosStream& s = *stream;
  bool passed = false;
  while (hasBytes(s)) {
    const char* run = s.data + s.position;
    const ULONG span = s.filled - s.position;
    const void* lf = std::memchr(run, '\n', span);
    const ULONG taken =
        lf != nullptr ? static_cast<ULONG>(static_cast<const char*>(lf) - run) + 1 : span;
    if (!passed) {
      // In text mode carriage returns are not characters of the data.
      for (ULONG i = 0; i < taken && !passed; ++i) {
        passed = !s.text || run[i] != '\r';
      }
    }
    s.position += taken;
    if (lf != nullptr) {
      break;
    }
  }
  return passed;
}

void dosRewindStream(DosStream* stream) {
  stream->position = 0;
  stream->filled = 0;
  stream->atEnd = false;
  stream->cutOff = false;
  stream->error = false;
  if (lseek(stream->fd, 0, SEEK_SET) != 0) {
    stream->error = true;
    dosNoteFailure(dosErrorFromErrno(errno, ERROR_READ_FAULT));
  }
}

bool dosStreamAtEnd(const DosStream* stream) { return stream->atEnd; }

bool dosStreamError(const DosStream* stream) { return stream->error; }
