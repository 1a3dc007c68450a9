// Path information, attributes, deletion, opening with a handle type, and directory search,
// mapped onto Linux: read-only is "no write permission bit", directories and regular files are
// the only objects with information, every failure is recorded in the per-thread indicator.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dos/directory_reader.h"
#include "platform/dos/dos.h"
#include "platform/dos/share_lock.h"
#include "platform/dos/streams.h"
#include "platform/dos/wildcard.h"

namespace {

constexpr mode_t ANY_WRITE = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr ULONG FILE_CREATED = 2;

APIRET fail(APIRET code) {
  dosNoteFailure(code);
  return code;
}

APIRET failFromErrno(APIRET fallback) { return fail(dosErrorFromErrno(errno, fallback)); }

void packTime(time_t when, FDATE& date, FTIME& time) {
  tm local{};
  if (localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
    date.value = 0;
    time.value = 0;
    return;
  }
  const int years = local.tm_year - 80 > 127 ? 127 : local.tm_year - 80;
  date.value = static_cast<USHORT>((years << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  time.value =
      static_cast<USHORT>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

ULONG clampSize(long long value) {
  if (value < 0) {
    return 0;
  }
  return value > 0xFFFFFFFFLL ? 0xFFFFFFFFU : static_cast<ULONG>(value);
}

ULONG attributesOf(const struct stat& info) {
  ULONG attributes = S_ISDIR(info.st_mode) ? FILE_DIRECTORY : FILE_NORMAL;
  if ((info.st_mode & ANY_WRITE) == 0) {
    attributes |= FILE_READONLY;
  }
  return attributes;
}

bool hasInformation(const struct stat& info) {
  return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
}

// Regular files and directories answer; anything else is reported as not found (it is no
// refusal: nothing is waited for because of it).
APIRET statObject(PCSZ path, struct stat& info) {
  if (path == nullptr) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (stat(path, &info) != 0) {
    return failFromErrno(ERROR_PATH_NOT_FOUND);
  }
  if (!hasInformation(info)) {
    return fail(ERROR_FILE_NOT_FOUND);
  }
  return NO_ERROR;
}

// The entry itself, never followed: every kind answers.
APIRET lstatEntry(PCSZ path, struct stat& info) {
  if (path == nullptr) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (lstat(path, &info) != 0) {
    return failFromErrno(ERROR_PATH_NOT_FOUND);
  }
  return NO_ERROR;
}

// The file status both path information and directory search report: times, sizes and
// attributes, FILE_SYSTEM added for an object that has no information of its own.
template <typename Status>
void fillStatus(const struct stat& st, Status& status) {
  packTime(st.st_mtime, status.fdateCreation, status.ftimeCreation);
  packTime(st.st_atime, status.fdateLastAccess, status.ftimeLastAccess);
  packTime(st.st_mtime, status.fdateLastWrite, status.ftimeLastWrite);
  status.cbFile = S_ISREG(st.st_mode) ? clampSize(st.st_size) : 0;
  status.cbFileAlloc = clampSize(static_cast<long long>(st.st_blocks) * 512);
  status.attrFile = attributesOf(st) | (hasInformation(st) ? 0 : FILE_SYSTEM);
}

// The checks and the look-up that DosQueryPathInfo and DosSetPathInfo share: the info level
// is FIL_STANDARD (the object a link leads to) or FIL_STANDARD_NOFOLLOW (the entry itself),
// and info holds a whole FILESTATUS3. Fills st from the entry the level names.
APIRET statForInfoLevel(PCSZ path, ULONG infoLevel, PVOID info, ULONG cbInfo, struct stat& st) {
  const bool entryItself = infoLevel == FIL_STANDARD_NOFOLLOW;
  if ((infoLevel != FIL_STANDARD && !entryItself) || info == nullptr ||
      cbInfo < sizeof(FILESTATUS3)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  return entryItself ? lstatEntry(path, st) : statObject(path, st);
}

}  // namespace

APIRET DosQueryPathInfo(PCSZ path, ULONG infoLevel, PVOID info, ULONG cbInfo) {
  struct stat st {};
  const APIRET rc = statForInfoLevel(path, infoLevel, info, cbInfo, st);
  if (rc != NO_ERROR) {
    return rc;
  }
  FILESTATUS3 status{};
  fillStatus(st, status);
  std::memcpy(info, &status, sizeof status);
  return NO_ERROR;
}

APIRET DosSetPathInfo(PCSZ path, ULONG infoLevel, PVOID info, ULONG cbInfo, ULONG /*options*/) {
  struct stat st {};
  const APIRET rc = statForInfoLevel(path, infoLevel, info, cbInfo, st);
  if (rc != NO_ERROR) {
    return rc;
  }
  const bool entryItself = infoLevel == FIL_STANDARD_NOFOLLOW;
  if (!hasInformation(st)) {
    return fail(ERROR_ACCESS_DENIED);  // a link, FIFO, socket or device: left as it is
  }
  if (entryItself && S_ISREG(st.st_mode) && st.st_nlink != 1) {
    return fail(ERROR_ACCESS_DENIED);  // a hard link: the mode is shared with its other names
  }
  FILESTATUS3 status{};
  std::memcpy(&status, info, sizeof status);
  const mode_t permissions = st.st_mode & 07777;
  const mode_t wanted = (status.attrFile & FILE_READONLY) != 0
                            ? static_cast<mode_t>(permissions & ~ANY_WRITE)
                            : static_cast<mode_t>(permissions | S_IWUSR);
  if (wanted == permissions) {
    return NO_ERROR;
  }
  // AT_SYMLINK_NOFOLLOW: if the name became a link after it was examined, the change is
  // refused instead of reaching what the link points to.
  const int changed =
      entryItself ? fchmodat(AT_FDCWD, path, wanted, AT_SYMLINK_NOFOLLOW) : chmod(path, wanted);
  if (changed != 0) {
    return failFromErrno(ERROR_ACCESS_DENIED);
  }
  return NO_ERROR;
}

APIRET DosDelete(PCSZ path) {
  if (path == nullptr) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  struct stat st {};
  if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    return fail(ERROR_ACCESS_DENIED);  // DosDelete removes files only
  }
  if (unlink(path) != 0) {
    return failFromErrno(ERROR_ACCESS_DENIED);
  }
  return NO_ERROR;
}

APIRET DosOpen(PCSZ name, HFILE* handle, PULONG action, ULONG /*size*/, ULONG attribute,
               ULONG openFlags, ULONG openMode, PVOID /*eaop*/) {
  if (name == nullptr || handle == nullptr || (openMode & OPEN_FLAGS_REGULAR_NOFOLLOW) != 0) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  const ULONG ifExists = openFlags & 0x0F;
  const bool createIfNew = (openFlags & 0xF0) == OPEN_ACTION_CREATE_IF_NEW;
  int accessMode = O_RDONLY;
  switch (openMode & 0x07) {
    case OPEN_ACCESS_READONLY:
      break;
    case OPEN_ACCESS_WRITEONLY:
      accessMode = O_WRONLY;
      break;
    case OPEN_ACCESS_READWRITE:
      accessMode = O_RDWR;
      break;
    default:
      return fail(ERROR_INVALID_PARAMETER);
  }
  const int lockKind = shareLockKind(openMode & 0x70);
  if (lockKind < 0) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (ifExists > OPEN_ACTION_REPLACE_IF_EXISTS || (ifExists == 0 && !createIfNew)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  // O_NONBLOCK keeps the open of a FIFO from waiting for its other end; cleared afterwards.
  const int base = accessMode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  ULONG outcome = FILE_EXISTED;
  int fd = -1;
  if (ifExists != 0) {
    const int truncate =
        ifExists == OPEN_ACTION_REPLACE_IF_EXISTS && accessMode != O_RDONLY ? O_TRUNC : 0;
    fd = open(name, base | truncate);
  } else {
    errno = ENOENT;
    if (access(name, F_OK) == 0) {
      return fail(ERROR_OPEN_FAILED);
    }
  }
  if (fd < 0 && errno == ENOENT && createIfNew) {
    const mode_t permissions = (attribute & FILE_READONLY) != 0 ? 0444 : 0666;
    fd = open(name, base | O_CREAT | O_EXCL, permissions);
    outcome = FILE_CREATED;
  }
  if (fd < 0) {
    return failFromErrno(ERROR_OPEN_FAILED);
  }
  const APIRET settled = settleOpenedFile(fd, lockKind);
  if (settled != NO_ERROR) {
    return fail(settled);
  }
  *handle = static_cast<HFILE>(fd);
  if (action != nullptr) {
    *action = outcome;
  }
  return NO_ERROR;
}

APIRET DosQueryHType(HFILE handle, PULONG type, PULONG deviceAttribute) {
  struct stat st {};
  if (type == nullptr || fstat(static_cast<int>(handle), &st) != 0) {
    return fail(ERROR_INVALID_HANDLE);
  }
  if (S_ISCHR(st.st_mode)) {
    *type = HANDTYPE_DEVICE;
  } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    *type = HANDTYPE_PIPE;
  } else {
    *type = HANDTYPE_FILE;
  }
  if (deviceAttribute != nullptr) {
    *deviceAttribute = 0;
  }
  return NO_ERROR;
}

// ---- Directory search ----------------------------------------------------------------------

namespace {

constexpr ULONG MAX_SEARCHES = 16;
// A search looks for a few names: the buffer of the C library's own directory reading.
constexpr std::size_t SEARCH_BUFFER = 32 * 1024;

struct Search {
  std::unique_ptr<DirectoryReader> reader;
  std::string pattern;
  ULONG attribute = 0;
};

std::mutex searchLock;
Search searches[MAX_SEARCHES];

// Moves the search to its next matching entry and describes it; lock held by the caller.
APIRET nextMatch(Search& search, PVOID findBuf, ULONG cbBuf, PULONG count) {
  if (findBuf == nullptr || cbBuf < sizeof(FILEFINDBUF3)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  DirectoryEntry entry;
  for (;;) {
    const int got = search.reader->next(entry);
    if (got <= 0) {
      if (got == 0) {
        return fail(ERROR_NO_MORE_FILES);
      }
      errno = -got;
      return failFromErrno(ERROR_NO_MORE_FILES);
    }
    // "." and ".." never come; the name is a C string (its record's NUL follows it).
    const char* name = entry.name.data();
    if (!matchesWildcard(search.pattern, entry.name)) {
      continue;
    }
    // FILE_SYSTEM asks for the entries themselves: not followed, of every kind.
    const bool entriesThemselves = (search.attribute & FILE_SYSTEM) != 0;
    struct stat st {};
    if (fstatat(search.reader->fd(), name, &st, entriesThemselves ? AT_SYMLINK_NOFOLLOW : 0) != 0 ||
        (!entriesThemselves && !hasInformation(st))) {
      continue;
    }
    if (S_ISDIR(st.st_mode) && (search.attribute & FILE_DIRECTORY) == 0) {
      continue;
    }
    const std::size_t length = entry.name.size();
    if (length >= CCHMAXPATH || length > 255) {
      continue;
    }
    FILEFINDBUF3 found{};
    fillStatus(st, found);
    found.cchName = static_cast<UCHAR>(length);
    std::memcpy(found.achName, name, length + 1);
    std::memcpy(findBuf, &found, sizeof found);
    if (count != nullptr) {
      *count = 1;
    }
    return NO_ERROR;
  }
}

}  // namespace

APIRET DosFindFirst(PCSZ fileSpec, HDIR* dir, ULONG attribute, PVOID findBuf, ULONG cbBuf,
                    PULONG count, ULONG infoLevel) {
  if (fileSpec == nullptr || dir == nullptr || *dir != HDIR_CREATE || infoLevel != FIL_STANDARD) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  const char* slash = std::strrchr(fileSpec, '/');
  std::string directory = ".";
  const char* pattern = fileSpec;
  if (slash != nullptr) {
    directory.assign(fileSpec, static_cast<std::size_t>(slash - fileSpec));
    if (directory.empty()) {
      directory = "/";
    }
    pattern = slash + 1;
  }
  const std::lock_guard<std::mutex> guard(searchLock);
  ULONG slot = 0;
  while (slot < MAX_SEARCHES && searches[slot].reader != nullptr) {
    ++slot;
  }
  if (slot == MAX_SEARCHES) {
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  auto reader = std::make_unique<DirectoryReader>(SEARCH_BUFFER);
  const int opened = reader->open(directory.c_str());
  if (opened != 0) {
    errno = opened;
    return failFromErrno(ERROR_PATH_NOT_FOUND);
  }
  Search& search = searches[slot];
  search.reader = std::move(reader);
  search.pattern = pattern;
  search.attribute = attribute;
  const APIRET rc = nextMatch(search, findBuf, cbBuf, count);
  if (rc != NO_ERROR) {
    search = Search{};
    return rc;
  }
  *dir = slot + 1;
  return NO_ERROR;
}

APIRET DosFindNext(HDIR dir, PVOID findBuf, ULONG cbBuf, PULONG count) {
  const std::lock_guard<std::mutex> guard(searchLock);
  if (dir == 0 || dir > MAX_SEARCHES || searches[dir - 1].reader == nullptr) {
    return fail(ERROR_INVALID_HANDLE);
  }
  return nextMatch(searches[dir - 1], findBuf, cbBuf, count);
}

APIRET DosFindClose(HDIR dir) {
  const std::lock_guard<std::mutex> guard(searchLock);
  if (dir == 0 || dir > MAX_SEARCHES || searches[dir - 1].reader == nullptr) {
    return fail(ERROR_INVALID_HANDLE);
  }
  searches[dir - 1] = Search{};
  return NO_ERROR;
}
