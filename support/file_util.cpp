// File and path helpers: the probe, the retrying open and delete, path splitting, bounded
// copies, line reading and the letter-case-blind name lookup, over the base services.
#include "support/file_util.h"

#include <cstring>

#include "platform/dos/dos.h"

namespace {

constexpr ULONG RETRY_PAUSE_MS = 1000;
constexpr ULONG ATTRIBUTES_THAT_PROTECT = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM;

int32_t probeByOpening(const char* path) {
  HFILE handle = 0;
  ULONG action = 0;
  if (DosOpen(path, &handle, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
              OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr) != NO_ERROR) {
    return 0;
  }
  ULONG type = HANDTYPE_FILE;
  ULONG deviceAttribute = 0;
  const APIRET rc = DosQueryHType(handle, &type, &deviceAttribute);
  DosClose(handle);
  return rc == NO_ERROR && (type & 0xFFU) == HANDTYPE_DEVICE ? PROBE_DEVICE : 0;
}

// One deletion attempt; clearing the attributes first is best effort. `level` says whether a
// link is followed for the attributes (DosDelete itself always removes the entry).
bool attemptDelete(const char* name, bool makeNormal, ULONG level) {
  if (makeNormal) {
    FILESTATUS3 status{};
    if (DosQueryPathInfo(name, level, &status, sizeof status) == NO_ERROR) {
      status.attrFile = FILE_NORMAL;
      DosSetPathInfo(name, level, &status, sizeof status, 0);
    }
  }
  return DosDelete(name) == NO_ERROR;
}

// Whether deleteWithRetry has something to delete: a file, or with entryItself any entry
// that is not a directory (a link, never followed, a FIFO, a device node).
bool deletable(const char* name, bool entryItself) {
  if (!entryItself) {
    return (probePath(name) & PROBE_FILE) != 0;
  }
  FILESTATUS3 status{};
  return DosQueryPathInfo(name, FIL_STANDARD_NOFOLLOW, &status, sizeof status) == NO_ERROR &&
         (status.attrFile & FILE_DIRECTORY) == 0;
}

}  // namespace

int32_t probePath(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    return 0;
  }
  const size_t length = std::strlen(path);
  const bool trailing = path[length - 1] == '/';
  const bool root = trailing && length == 1;
  char trimmed[CCHMAXPATH];
  const char* examined = path;
  if (trailing && !root) {
    if (length - 1 >= sizeof trimmed) {
      return 0;
    }
    std::memcpy(trimmed, path, length - 1);
    trimmed[length - 1] = '\0';
    examined = trimmed;
  }
  FILESTATUS3 status{};
  if (DosQueryPathInfo(examined, FIL_STANDARD, &status, sizeof status) != NO_ERROR) {
    return probeByOpening(examined);
  }
  const int32_t kind =
      (status.attrFile & FILE_DIRECTORY) != 0 || root ? PROBE_DIRECTORY : PROBE_FILE;
  if (trailing && kind != PROBE_DIRECTORY) {
    return 0;
  }
  return kind | ((status.attrFile & FILE_READONLY) == 0 ? PROBE_WRITABLE : 0);
}

bool accessRefused() {
  switch (dosStreamLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return true;
    default:
      return false;
  }
}

DosStream* openWithRetry(const char* name, const char* mode, ULONG share, int32_t retries) {
  DosStream* stream = dosOpenStream(name, mode, share);
  for (int32_t made = 0; stream == nullptr && accessRefused() && made < retries; ++made) {
    DosSleep(RETRY_PAUSE_MS);
    stream = dosOpenStream(name, mode, share);
  }
  return stream;
}

int32_t readTextFile(const char* name, ULONG share, int32_t retries, char* buffer,
                     int32_t capacity) {
  DosStream* stream = openWithRetry(name, "rt", share, retries);
  if (stream == nullptr) {
    buffer[0] = '\0';
    return -1;
  }
  const ULONG got = dosReadStream(stream, buffer, static_cast<ULONG>(capacity - 1));
  buffer[got] = '\0';
  dosCloseStream(stream);
  return static_cast<int32_t>(got);
}

int32_t deleteWithRetry(const char* name, int32_t retries, uint32_t options) {
  const bool entryItself = (options & DELETE_ENTRY_ITSELF) != 0;
  if (!deletable(name, entryItself)) {
    return 1;
  }
  const ULONG level = entryItself ? FIL_STANDARD_NOFOLLOW : FIL_STANDARD;
  const bool makeNormal = (options & DELETE_MAKE_NORMAL) != 0;
  if (!makeNormal) {
    FILESTATUS3 status{};
    if (DosQueryPathInfo(name, level, &status, sizeof status) != NO_ERROR) {
      return -1;
    }
    if ((status.attrFile & ATTRIBUTES_THAT_PROTECT) != 0) {
      return 2;
    }
  }
  if (attemptDelete(name, makeNormal, level)) {
    return 0;
  }
  for (int32_t made = 0; made < retries; ++made) {
    DosSleep(RETRY_PAUSE_MS);
    if (attemptDelete(name, makeNormal, level)) {
      return 0;
    }
  }
  return 3;
}

const char* namePart(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

char* splitPath(const char* path, char* directory, const char** namePosition) {
  const char* name = namePart(path);
  size_t n = static_cast<size_t>(name - path);
  if (n > CCHMAXPATH - 1) {
    n = CCHMAXPATH - 1;
  }
  std::memcpy(directory, path, n);
  directory[n] = '\0';
  if (namePosition != nullptr) {
    *namePosition = name;
  }
  return directory;
}

char* copyBounded(char* destination, const char* source, size_t size) {
  copyUpTo(destination, source, size);
  return destination;
}

char* copyUpTo(char* destination, const char* source, size_t size) {
  if (size == 0) {
    return destination;
  }
  const size_t n = strnlen(source, size - 1);
  std::memcpy(destination, source, n);
  destination[n] = '\0';
  return destination + n;
}

char* appendIfFits(char* destination, const char* text, size_t size) {
  const size_t have = strnlen(destination, size);
  const size_t add = std::strlen(text);
  if (have >= size || add >= size - have) {
    return nullptr;
  }
  std::memcpy(destination + have, text, add + 1);
  return destination;
}

char* readLine(char* buffer, int32_t size, DosStream* stream, int32_t* length) {
  if (buffer == nullptr || stream == nullptr || size < 1) {
    return nullptr;
  }
  if (size == 1) {
    // No room for any character: the line is passed over whole, so callers still advance.
    if (!dosSkipStreamLine(stream) || dosStreamError(stream)) {
      return nullptr;
    }
    buffer[0] = '\0';
    if (length != nullptr) {
      *length = 0;
    }
    return buffer;
  }
  ULONG stored = dosReadStreamLine(stream, buffer, static_cast<ULONG>(size - 1));
  if (stored == 0 || dosStreamError(stream)) {
    return nullptr;
  }
  if (buffer[stored - 1] == '\n') {
    --stored;
  } else {
    dosSkipStreamLine(stream);
  }
  buffer[stored] = '\0';
  if (length != nullptr) {
    *length = static_cast<int32_t>(stored);
  }
  return buffer;
}

bool findNameIgnoringCase(const char* path, char* result, size_t size, bool entryItself) {
  FILESTATUS3 status{};
  if (DosQueryPathInfo(path, entryItself ? FIL_STANDARD_NOFOLLOW : FIL_STANDARD, &status,
                       sizeof status) == NO_ERROR) {
    copyBounded(result, path, size);
    return std::strlen(path) < size;
  }
  copyBounded(result, path, size);
  const char* name = namePart(path);
  if (name[0] == '\0' || std::strpbrk(name, "*?") != nullptr) {
    return false;
  }
  FILEFINDBUF3 entry{};
  HDIR search = HDIR_CREATE;
  ULONG count = 1;
  const ULONG kinds = entryItself ? FILE_SYSTEM : FILE_NORMAL;
  if (DosFindFirst(path, &search, kinds, &entry, sizeof entry, &count, FIL_STANDARD) != NO_ERROR) {
    return false;
  }
  char best[CCHMAXPATH];
  copyBounded(best, entry.achName, sizeof best);
  count = 1;
  while (DosFindNext(search, &entry, sizeof entry, &count) == NO_ERROR) {
    if (std::strcmp(entry.achName, best) < 0) {
      copyBounded(best, entry.achName, sizeof best);
    }
    count = 1;
  }
  DosFindClose(search);
  const size_t directoryLength = static_cast<size_t>(name - path);
  if (directoryLength + std::strlen(best) >= size) {
    return false;
  }
  std::memcpy(result, path, directoryLength);
  copyBounded(result + directoryLength, best, size - directoryLength);
  return true;
}
