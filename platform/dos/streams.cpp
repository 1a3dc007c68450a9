// Read streams over file descriptors: one buffer of raw bytes refilled with read(2), text mode
// applied while bytes leave the buffer (a line's end and its carriage returns found in one
// scan and moved in whole runs; the data cut at a Ctrl-Z before any byte after it is handed
// out, by a reader of the bytes in hand or else by a look through the buffer), sharing
// values taken as locks (share_lock.h), and the per-thread failure indicator.
#include "platform/dos/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dos/dos.h"
#include "platform/dos/share_lock.h"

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
  // Text mode: index of the first carriage return at or after position (filled when there is
  // none), valid while crKnown; found once per run of bytes rather than once per line.
  ULONG nextCr = 0;
  bool crKnown = false;
  // Text mode: the bytes before this index are known to hold no Ctrl-Z.
  ULONG clearOfCtrlZ = 0;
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
  s.crKnown = false;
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
  s.clearOfCtrlZ = s.text ? 0 : s.filled;
  return true;
}

// OPEN_FLAGS_REGULAR_NOFOLLOW: opens `name` with the open(2) flags given (O_NONBLOCK among
// them) only when the entry itself is a regular file of one name. It is examined without
// following a link before anything is opened, so a FIFO or a device is never opened; the
// open cannot follow a link; and the descriptor must be the entry that was examined.
// -1 with *failure set: ERROR_OPEN_FAILED for an entry of another kind or one that changed
// in between, otherwise the code of the failed call.
int openRegularEntry(PCSZ name, int flags, APIRET* failure) {
  struct stat entry {};
  if (lstat(name, &entry) != 0) {
    *failure = dosErrorFromErrno(errno, ERROR_OPEN_FAILED);
    return -1;
  }
  // A file with a second name (a hard link) is not this entry's own: it may be a file from
  // anywhere that the entry was linked to.
  if (!S_ISREG(entry.st_mode) || entry.st_nlink != 1) {
    *failure = ERROR_OPEN_FAILED;
    return -1;
  }
  const int fd = open(name, flags | O_NOFOLLOW);
  if (fd < 0) {
    // ELOOP: the name became a link after it was examined.
    *failure = errno == ELOOP ? ERROR_OPEN_FAILED : dosErrorFromErrno(errno, ERROR_OPEN_FAILED);
    return -1;
  }
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != entry.st_dev ||
      opened.st_ino != entry.st_ino) {
    close(fd);
    *failure = ERROR_OPEN_FAILED;
    return -1;
  }
  return fd;
}

// The data ends at the Ctrl-Z at index z of the buffer.
void cutAt(DosStream& s, ULONG z) {
  s.filled = z;
  s.clearOfCtrlZ = z;
  s.cutOff = true;
  s.crKnown = false;
}

// Bytes in the buffer, read or refilled, that may hold a Ctrl-Z not looked for yet.
bool hasRawBytes(DosStream& s) { return s.position < s.filled || refill(s); }

// Bytes in the buffer that may be handed out: the buffer holds no Ctrl-Z before filled.
bool hasBytes(DosStream& s) {
  while (hasRawBytes(s)) {
    if (s.clearOfCtrlZ < s.filled) {
      const ULONG from = s.clearOfCtrlZ > s.position ? s.clearOfCtrlZ : s.position;
      const void* z = std::memchr(s.data + from, CTRL_Z, s.filled - from);
      if (z != nullptr) {
        cutAt(s, static_cast<ULONG>(static_cast<const char*>(z) - s.data));
      } else {
        s.clearOfCtrlZ = s.filled;
      }
    }
    if (s.position < s.filled) {
      return true;
    }
  }
  return false;
}

// The first line feed or carriage return at or after `from` in the buffered bytes, or
// filled: one pass over the bytes for both (16 at a time where SSE2 is there).
ULONG findLineFeedOrCr(const DosStream& s, ULONG from) {
  const char* p = s.data + from;
  const char* const end = s.data + s.filled;
#if defined(__SSE2__)
  const __m128i lineFeeds = _mm_set1_epi8('\n');
  const __m128i returns = _mm_set1_epi8('\r');
  const auto hitsIn16 = [&](const char* at) {
    __m128i bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeeds), _mm_cmpeq_epi8(bytes, returns))));
  };
  while (end - p >= 32) {
    const unsigned hits = hitsIn16(p) | (hitsIn16(p + 16) << 16);
    if (hits != 0) {
      return static_cast<ULONG>(p - s.data) + static_cast<ULONG>(__builtin_ctz(hits));
    }
    p += 32;
  }
  if (end - p >= 16) {
    const unsigned hits = hitsIn16(p);
    if (hits != 0) {
      return static_cast<ULONG>(p - s.data) + static_cast<ULONG>(__builtin_ctz(hits));
    }
    p += 16;
  }
#endif
  while (p < end && *p != '\n' && *p != '\r') {
    ++p;
  }
  return static_cast<ULONG>(p - s.data);
}

// Text mode, the lines that make up nearly every list: one that ends in a line feed with no
// carriage return before it, or in CR LF, and fits the room. Moved with one scan and one
// copy; false (nothing moved) for anything else, which takeRun then handles.
bool takeCommonLine(DosStream& s, char* out, ULONG room, ULONG* stored) {
  const ULONG end = findLineFeedOrCr(s, s.position);
  if (end == s.filled) {
    return false;
  }
  const ULONG before = end - s.position;
  if (before >= room) {
    return false;
  }
  if (s.data[end] == '\n') {
    std::memcpy(out, s.data + s.position, before + 1);
    s.position = end + 1;
  } else if (end + 1 < s.filled && s.data[end + 1] == '\n') {
    std::memcpy(out, s.data + s.position, before);
    out[before] = '\n';
    s.position = end + 2;
  } else {
    return false;
  }
  *stored = before + 1;
  return true;
}

// The first carriage return at or after `from` in the buffered bytes, or filled.
ULONG findCr(const DosStream& s, ULONG from) {
  const void* cr = std::memchr(s.data + from, '\r', s.filled - from);
  return cr != nullptr ? static_cast<ULONG>(static_cast<const char*>(cr) - s.data) : s.filled;
}

// Moves up to `room` characters of the buffered run starting at the current position into
// out, stopping after a line feed when stopAtLineFeed is set. Returns the count stored and
// sets *sawLineFeed. In text mode the carriage returns within the run are dropped, so a
// CR LF line comes out in one call.
ULONG takeRun(DosStream& s, char* out, ULONG room, bool stopAtLineFeed, bool* sawLineFeed) {
  const char* run = s.data + s.position;
  ULONG span = s.filled - s.position;
  *sawLineFeed = false;
  if (stopAtLineFeed) {
    const void* lf = std::memchr(run, '\n', span);
    if (lf != nullptr) {
      span = static_cast<ULONG>(static_cast<const char*>(lf) - run) + 1;
      *sawLineFeed = true;
    }
  }
  if (!s.text) {
    if (span > room) {
      span = room;
      *sawLineFeed = false;
    }
    std::memcpy(out, run, span);
    s.position += span;
    return span;
  }
  if (!s.crKnown || s.nextCr < s.position) {
    s.nextCr = findCr(s, s.position);
    s.crKnown = true;
  }
  // Copy the stretches between carriage returns until the span or the room is used up.
  const ULONG end = s.position + span;
  ULONG stored = 0;
  while (stored < room && s.position < end) {
    ULONG piece = (s.nextCr < end ? s.nextCr : end) - s.position;
    if (piece > room - stored) {
      piece = room - stored;
    }
    std::memcpy(out + stored, s.data + s.position, piece);
    stored += piece;
    s.position += piece;
    if (s.position == s.nextCr && s.nextCr < s.filled) {
      ++s.position;  // the carriage return itself
      s.nextCr = findCr(s, s.position);
    }
  }
  if (s.position < end) {
    *sawLineFeed = false;  // the room ended before the line feed
  }
  return stored;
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
  const bool entryItself = (share & OPEN_FLAGS_REGULAR_NOFOLLOW) != 0;
  const int lockKind = shareLockKind(share & ~static_cast<ULONG>(OPEN_FLAGS_REGULAR_NOFOLLOW));
  if (lockKind < 0) {
    dosNoteFailure(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is refused below.
  const int openFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  APIRET failure = NO_ERROR;
  const int fd = entryItself ? openRegularEntry(name, openFlags, &failure) : open(name, openFlags);
  if (fd < 0) {
    dosNoteFailure(entryItself ? failure : dosErrorFromErrno(errno, ERROR_OPEN_FAILED));
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    dosNoteFailure(ERROR_OPEN_FAILED);
    return nullptr;
  }
  const APIRET settled = settleOpenedFile(fd, lockKind);
  if (settled != NO_ERROR) {
    dosNoteFailure(settled);
    return nullptr;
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
  const ULONG clear =
      stream->clearOfCtrlZ > stream->position ? stream->clearOfCtrlZ - stream->position : 0;
  char* data = new char[size];
  std::memcpy(data, stream->data + stream->position, pending);
  delete[] stream->data;
  stream->data = data;
  stream->capacity = size;
  stream->position = 0;
  stream->filled = pending;
  stream->crKnown = false;
  stream->clearOfCtrlZ = clear;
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
    ULONG taken = 0;
    if (stream->text && takeCommonLine(*stream, buffer + stored, n - stored, &taken)) {
      stored += taken;
      break;
    }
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

DosStreamBytes dosStreamBytesInHand(DosStream* stream) {
  DosStream& s = *stream;
  if (!hasRawBytes(s)) {
    return DosStreamBytes{s.data, 0, s.text};
  }
  return DosStreamBytes{s.data + s.position, s.filled - s.position, s.text};
}

void dosPassStreamBytes(DosStream* stream, ULONG n) {
  DosStream& s = *stream;
  s.position += n < s.filled - s.position ? n : s.filled - s.position;
}

void dosEndStreamAt(DosStream* stream, ULONG n) {
  DosStream& s = *stream;
  if (s.text && n < s.filled - s.position) {
    cutAt(s, s.position + n);
  }
}

void dosRewindStream(DosStream* stream) {
  stream->position = 0;
  stream->filled = 0;
  stream->atEnd = false;
  stream->cutOff = false;
  stream->crKnown = false;
  stream->clearOfCtrlZ = 0;
  stream->error = false;
  if (lseek(stream->fd, 0, SEEK_SET) != 0) {
    stream->error = true;
    dosNoteFailure(dosErrorFromErrno(errno, ERROR_READ_FAULT));
  }
}

bool dosStreamAtEnd(const DosStream* stream) { return stream->atEnd; }

bool dosStreamError(const DosStream* stream) { return stream->error; }
