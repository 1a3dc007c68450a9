// FILE_ID.DIZ extraction: the unpacking process, its bounds, and the file put in place.
#include "host/diz_extract.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "fdio/unique_fd.h"
#include "fdio/wait.h"
#include "fdio/write_all.h"
#include "host/diz_unpack.h"
#include "host/forked_descriptors.h"
#include "host/reap.h"
#include "host/stop_signals.h"
#include "host/wire.h"

namespace host {
namespace {

using fdio::UniqueFd;

// The unpacking process reports one status byte, a mark ('M' when it ran out of memory,
// else '-'), and the detail text.
constexpr std::size_t REPORT_LIMIT = 1024;
constexpr char OUT_OF_MEMORY_MARK = 'M';

#if defined(__SANITIZE_ADDRESS__)
constexpr bool MEMORY_LIMIT_HOLDS = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool MEMORY_LIMIT_HOLDS = false;
#else
constexpr bool MEMORY_LIMIT_HOLDS = true;
#endif
#else
constexpr bool MEMORY_LIMIT_HOLDS = true;
#endif

// In the unpacking process: the report of an allocation of our own that fails, made before
// the limit is set, since nothing can be allocated by then.
constexpr char OUT_OF_MEMORY_TEXT[] = "out of memory";
int outOfMemoryFd = -1;
char outOfMemoryReport[2 + sizeof OUT_OF_MEMORY_TEXT] = {};

void reportOutOfMemory() {
  const std::size_t size = sizeof outOfMemoryReport - 1;  // without the text's NUL
  ::_exit(fdio::writeAll(outOfMemoryFd, outOfMemoryReport, size) == 0 ? 0 : 1);
}

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// The new files' names: "." + File_Id.Diz + "." + eight of these.
constexpr char TEMPORARY_LETTERS[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t TEMPORARY_RANDOM = 8;

std::string temporaryPrefix() { return std::string(".") + DIZ_FILE_NAME + "."; }

bool isTemporaryName(const char* name) {
  const std::string prefix = temporaryPrefix();
  if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) {
    return false;
  }
  const char* random = name + prefix.size();
  return std::strlen(random) == TEMPORARY_RANDOM &&
         std::strspn(random, TEMPORARY_LETTERS) == TEMPORARY_RANDOM;
}

// The entries of the directory open as `dir`, each passed to `visit` until it returns false.
// False when the directory cannot be read.
template <typename Visit>
bool eachEntry(int dir, Visit visit) {
  const int copy = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) {
    return false;
  }
  DIR* d = ::fdopendir(copy);
  if (d == nullptr) {
    ::close(copy);
    return false;
  }
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    if (!visit(e->d_name)) {
      break;
    }
    errno = 0;
  }
  const bool ok = errno == 0;
  ::closedir(d);
  return ok;
}

// The entry named File_Id.Diz in any letter case in `dir`, or "" when there is none. A
// directory that cannot be read counts as holding one ("?"): nothing may be put there blind.
std::string entryInTheWay(int dir) {
  std::string found;
  if (!eachEntry(dir, [&](const char* name) {
        if (::strcasecmp(name, DIZ_FILE_NAME) == 0) {
          found = name;
          return false;
        }
        return true;
      })) {
    return found.empty() ? "?" : found;
  }
  return found;
}

DizResult inTheWay(const std::string& entry, const std::string& directory) {
  DizResult r{DIZ_UNPACK_FAILED,
              entry == "?" ? "cannot read the directory " + directory
                           : entry + " already stands in " + directory + " and is never replaced"};
  r.inTheWay = entry;
  return r;
}

// Gives the finished file its name, never over an entry that stands there: false with errno
// EEXIST when one does. Where the file system cannot rename without replacing, a second hard
// link does the same and the new name is dropped.
bool placeWithoutReplacing(int dir, const std::string& temporary) {
  if (::renameat2(dir, temporary.c_str(), dir, DIZ_FILE_NAME, RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return false;
  }
  if (::linkat(dir, temporary.c_str(), dir, DIZ_FILE_NAME, 0) != 0) {
    return false;
  }
  ::unlinkat(dir, temporary.c_str(), 0);
  return true;
}

// A new file of a fresh name beside File_Id.Diz. O_EXCL makes the name ours alone; O_NOFOLLOW
// says so once more for a link that might stand there. It is locked while it is in use, so
// that another velmo-host starting in the same directory does not take it for a stale one.
int createTemporary(int dir, std::string& name) {
  const char* letters = TEMPORARY_LETTERS;
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[TEMPORARY_RANDOM] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      const auto t = static_cast<unsigned long long>(
          std::chrono::steady_clock::now().time_since_epoch().count());
      for (std::size_t i = 0; i < sizeof random; ++i) {
        random[i] = static_cast<unsigned char>((t >> (i * 7)) + static_cast<unsigned>(attempt));
      }
    }
    name = temporaryPrefix();
    for (unsigned char r : random) {
      name.push_back(letters[r % (sizeof TEMPORARY_LETTERS - 1)]);
    }
    const int fd = ::openat(dir, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0) {
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::unlinkat(dir, name.c_str(), 0);
        ::close(fd);
        errno = error;
        return -1;
      }
      return fd;
    }
    if (errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

[[noreturn]] void unpackInChild(int archiveFd, int outFd, int reportFd, const DizLimits& limits,
                                pid_t host) {
  resetSignalsInChild();
  // Ends with the host, whatever ends it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != host) {
    ::_exit(1);
  }
  closeAllBut(archiveFd, outFd, reportFd);
  // A stranger's file must not leave a core dump behind, nor run anything that a name on
  // PATH would find; and the process holds itself to the time bound too.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  const rlimit cpu{limits.maxSeconds + 1U, limits.maxSeconds + 2U};
  ::setrlimit(RLIMIT_CPU, &cpu);
  ::setenv("PATH", "/nonexistent", 1);
  // What a hostile header makes the reader allocate is held to the memory limit: past it an
  // allocation fails, which libarchive reports (ENOMEM) and our own code reports here.
  outOfMemoryFd = reportFd;
  outOfMemoryReport[0] = static_cast<char>(DIZ_UNPACK_FAILED);
  outOfMemoryReport[1] = OUT_OF_MEMORY_MARK;
  std::memcpy(outOfMemoryReport + 2, OUT_OF_MEMORY_TEXT, sizeof OUT_OF_MEMORY_TEXT);
  std::set_new_handler(reportOutOfMemory);
  if (MEMORY_LIMIT_HOLDS) {
    const rlimit data{limits.maxMemory, limits.maxMemory};
    ::setrlimit(RLIMIT_DATA, &data);
  }

  DizResult r = unpackDiz(archiveFd, outFd, limits.maxBytes);
  if (r.status == DIZ_OK && ::close(outFd) != 0) {
    r = {DIZ_UNPACK_FAILED, errnoText("closing the description failed")};
  }
  std::string report(1, static_cast<char>(r.status));
  report += r.outOfMemory ? OUT_OF_MEMORY_MARK : '-';
  report += r.detail.substr(0, REPORT_LIMIT - 2);
  // A report that does not reach the host in full is no result: the host tells the ending.
  ::_exit(fdio::writeAll(reportFd, report.data(), report.size()) == 0 ? 0 : 1);
}

std::string endingOf(int status) {
  if (WIFSIGNALED(status)) {
    return "the unpacking process died of signal " + std::to_string(WTERMSIG(status));
  }
  return "the unpacking process exited with code " + std::to_string(WEXITSTATUS(status)) +
         " without a result";
}

// Why the wait for the unpacking process's report that ended with `end` ends the extraction
// before the report is in: the wait failed, a stop signal or an interrupt came, or the time
// ran out. Nothing while the report may still come.
std::optional<DizResult> cutShort(fdio::WaitEnd end, int interruptsBefore,
                                  const DizLimits& limits) {
  if (end == fdio::WaitEnd::Failed) {
    return DizResult{DIZ_UNPACK_FAILED, errnoText("waiting for the unpacking process failed")};
  }
  if (stopSignal() != 0) {
    return DizResult{DIZ_UNPACK_FAILED,
                     std::string("interrupted by ") + stopSignalName(stopSignal()), true};
  }
  if (interruptCount() != interruptsBefore) {
    return DizResult{DIZ_UNPACK_FAILED,
                     std::string("interrupted by ") + stopSignalName(interruptSignal())};
  }
  if (end == fdio::WaitEnd::TimedOut) {
    return DizResult{DIZ_UNPACK_FAILED, "unpacking took longer than " +
                                            std::to_string(limits.maxSeconds) + " seconds"};
  }
  return std::nullopt;
}

// Waits for the unpacking process's report until the deadline or a stop signal; the process
// is killed in both cases.
DizResult awaitReport(pid_t pid, int reportFd, const DizLimits& limits) {
  const auto deadline = fdio::Clock::now() + std::chrono::seconds(limits.maxSeconds);
  // An interrupt cuts the extraction short; the reply still goes to the program, which is
  // about to end the conversation.
  const int interruptsBefore = interruptCount();
  std::string report;
  char buffer[REPORT_LIMIT];
  for (;;) {
    // Without stop signals installed (their descriptors -1) only the report is watched.
    const fdio::WaitEnd end =
        fdio::waitFor(reportFd, fdio::Direction::Readable, stopFds(), deadline);
    if (const std::optional<DizResult> cut = cutShort(end, interruptsBefore, limits)) {
      killAndReap(pid);
      return *cut;
    }
    if (end != fdio::WaitEnd::Ready) {
      continue;
    }
    const ssize_t n = ::read(reportFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n > 0) {
      report.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    break;  // the process closed its end: it has ended or is about to
  }
  int status = 0;
  reap(pid, status);
  if (report.size() < 2 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {DIZ_UNPACK_FAILED, endingOf(status)};
  }
  if (report[1] == OUT_OF_MEMORY_MARK) {
    return {DIZ_UNPACK_FAILED,
            "the archive needs more memory than the " + std::to_string(limits.maxMemory) +
                " bytes allowed (" + report.substr(2) + ")",
            false, true};
  }
  return {static_cast<std::uint8_t>(report[0]), report.substr(2)};
}

}  // namespace

bool dizMemoryLimitHolds() { return MEMORY_LIMIT_HOLDS; }

DizResult extractDiz(const std::string& archivePath, const std::string& directory,
                     const DizLimits& limits) {
  // O_NONBLOCK: a FIFO or a device in the archive's place must not hold the open.
  UniqueFd archiveFd(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (archiveFd.get() < 0) {
    return {DIZ_UNPACK_FAILED, errnoText("cannot open " + archivePath)};
  }
  struct stat info {};
  if (::fstat(archiveFd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return {DIZ_UNPACK_FAILED, archivePath + " is not a regular file"};
  }
  const int flags = ::fcntl(archiveFd.get(), F_GETFL);
  if (flags >= 0) {
    ::fcntl(archiveFd.get(), F_SETFL, flags & ~O_NONBLOCK);
  }

  UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    return {DIZ_UNPACK_FAILED, errnoText("cannot open the directory " + directory)};
  }
  if (const std::string entry = entryInTheWay(dir.get()); !entry.empty()) {
    return inTheWay(entry, directory);
  }
  std::string temporary;
  UniqueFd out(createTemporary(dir.get(), temporary));
  if (out.get() < 0) {
    return {DIZ_UNPACK_FAILED, errnoText("cannot create a new file in " + directory)};
  }
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::unlinkat(dir.get(), temporary.c_str(), 0);
    return {DIZ_UNPACK_FAILED, errnoText("pipe")};
  }
  UniqueFd reportRead(report[0]);
  UniqueFd reportWrite(report[1]);

  const pid_t host = ::getpid();
  pid_t pid;
  {
    const StopSignalsBlocked blocked;
    pid = ::fork();
    if (pid == 0) {
      unpackInChild(archiveFd.get(), out.get(), reportWrite.get(), limits, host);
    }
  }
  reportWrite.reset();
  // `out` stays open, and the new file locked, until it has its name.
  DizResult result = pid < 0 ? DizResult{DIZ_UNPACK_FAILED, errnoText("fork")}
                             : awaitReport(pid, reportRead.get(), limits);
  if (result.status == DIZ_OK) {
    // An entry of another letter case that came meanwhile is looked for once more; the
    // rename itself never replaces one of the very name.
    if (const std::string entry = entryInTheWay(dir.get()); !entry.empty()) {
      result = inTheWay(entry, directory);
    } else if (!placeWithoutReplacing(dir.get(), temporary)) {
      result = errno == EEXIST
                   ? inTheWay(DIZ_FILE_NAME, directory)
                   : DizResult{DIZ_UNPACK_FAILED,
                               errnoText(std::string("cannot put ") + DIZ_FILE_NAME + " in place")};
    }
  }
  if (result.status != DIZ_OK) {
    ::unlinkat(dir.get(), temporary.c_str(), 0);
  }
  out.reset();  // the lock ends: the program opens the file next, sharing it
  return result;
}

int removeStaleTemporaries(const std::string& directory) {
  UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    return 0;
  }
  std::vector<std::string> names;
  eachEntry(dir.get(), [&](const char* name) {
    if (isTemporaryName(name)) {
      names.emplace_back(name);
    }
    return true;
  });
  int removed = 0;
  for (const std::string& name : names) {
    // O_NONBLOCK: a FIFO of that name must not hold the start.
    UniqueFd file(::openat(dir.get(), name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid() || info.st_nlink != 1 ||
        ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    // Still the file just looked at under that name: nothing else is removed.
    struct stat now {};
    if (::fstatat(dir.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == info.st_dev && now.st_ino == info.st_ino &&
        ::unlinkat(dir.get(), name.c_str(), 0) == 0) {
      ++removed;
    }
  }
  return removed;
}

}  // namespace host
