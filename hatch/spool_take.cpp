// Taking the spool under its lock, and listing what earlier takes left.
#include "hatch/spool_take.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "fdio/directory_sync.h"
#include "fdio/guarded_open.h"
#include "hatch/hatch_signals.h"

namespace hatch {
namespace {

// Attempts at finding the spool unchanged under its lock (each failed one means another
// process took it away in between).
constexpr int LOCK_ATTEMPTS = 100;
constexpr const char* WORK_MARK = ".work.";
constexpr const char* JOURNAL_SUFFIX = ".journal";

std::string reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The names in the spool's directory that begin SPOOL.work., sorted.
std::vector<std::string> workNames(const std::string& spool) {
  std::vector<std::string> names;
  const std::string directory = directoryOf(spool);
  const std::string prefix = nameOf(spool) + WORK_MARK;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) {
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) == 0) {
      names.push_back(directory + "/" + name);
    }
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Locks `fd` (the file opened at `path`) and checks that it is still the file there. 1: it
// is; 0: it was taken away meanwhile (the lock is let go); -1: an error.
int lockAndCheck(int fd, const std::string& path, std::string& error) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR && hatchStopSignal() == 0) {
      continue;
    }
    error = errno == EINTR ? std::string("stopped by ") + hatchSignalName(hatchStopSignal())
                           : reason("cannot lock " + path, errno);
    return -1;
  }
  const int named = fdio::isNamedBy(fd, AT_FDCWD, path);
  if (named < 0) {
    error = reason("cannot examine " + path, -named);
    return -1;
  }
  if (named == 1) {
    return 1;
  }
  ::flock(fd, LOCK_UN);
  return 0;
}

}  // namespace

int takeSpool(const std::string& spool, std::string& workPath, std::string& error) {
  for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
    fdio::GuardedFile opened = fdio::openGuarded(spool, O_RDONLY, fdio::Creation::Never);
    if (opened.outcome == fdio::Guarded::Missing) {
      return TAKE_NOTHING;
    }
    if (!opened.ok()) {
      error = opened.message;
      return TAKE_ERROR;
    }
    const int fd = opened.fd.get();
    const int locked = lockAndCheck(fd, spool, error);
    if (locked <= 0) {
      if (locked < 0) {
        return TAKE_ERROR;
      }
      continue;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size == 0) {
      return TAKE_NOTHING;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%lld%09ld", static_cast<long long>(now.tv_sec),
                  static_cast<long>(now.tv_nsec));
    // A placeholder of our own, made with O_EXCL, reserves the unique name; the spool is then
    // renamed over it.
    std::string name;
    fdio::GuardedFile placeholder;
    for (unsigned tries = 0; !placeholder.ok() && tries < 1000; ++tries) {
      char suffix[8];
      std::snprintf(suffix, sizeof suffix, "%06x",
                    (static_cast<unsigned>(::getpid()) * 2654435761u + tries * 40503u) & 0xFFFFFF);
      name = spool + WORK_MARK + stamp + "." + suffix;
      placeholder = fdio::openGuarded(name, O_WRONLY, fdio::Creation::New);
      if (!placeholder.ok() && placeholder.error != EEXIST) {
        break;
      }
    }
    if (!placeholder.ok()) {
      error = placeholder.message;
      return TAKE_ERROR;
    }
    placeholder.fd.reset();
    if (::rename(spool.c_str(), name.c_str()) != 0) {
      const int err = errno;
      ::unlink(name.c_str());
      error = reason("cannot rename " + spool + " to " + name, err);
      return TAKE_ERROR;
    }
    workPath = name;
    // Until the rename is on disk a crash could bring the spool back with lines already
    // hatched from the work file: nothing is hatched before it is.
    if (const int err = fdio::syncDirectoryOf(name); err != 0) {
      error = reason("cannot sync the directory of " + spool + " after taking it", err);
      return TAKE_UNSYNCED;
    }
    return TAKE_TAKEN;
  }
  error = spool + " keeps being replaced while it is taken";
  return TAKE_ERROR;
}

std::vector<std::string> listWorkFiles(const std::string& spool) {
  std::vector<std::string> files;
  for (const std::string& name : workNames(spool)) {
    if (!endsWith(name, JOURNAL_SUFFIX)) {
      files.push_back(name);
    }
  }
  return files;
}

std::vector<std::string> listOrphanJournals(const std::string& spool) {
  std::vector<std::string> journals;
  for (const std::string& name : workNames(spool)) {
    if (!endsWith(name, JOURNAL_SUFFIX)) {
      continue;
    }
    struct stat info {};
    const std::string work = name.substr(0, name.size() - std::strlen(JOURNAL_SUFFIX));
    if (::lstat(work.c_str(), &info) != 0 && errno == ENOENT) {
      journals.push_back(name);
    }
  }
  return journals;
}

SpoolLock::~SpoolLock() = default;

int SpoolLock::lock(const std::string& spool, bool create, std::string& error) {
  for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
    fdio::GuardedFile file =
        create ? fdio::openGuarded(spool, O_WRONLY | O_APPEND, fdio::Creation::IfMissing)
               : fdio::openGuarded(spool, O_RDONLY, fdio::Creation::Never);
    if (!file.ok()) {
      error = file.message;
      errno = file.outcome == fdio::Guarded::Missing ? ENOENT : EPERM;
      return -1;
    }
    created_ = file.outcome == fdio::Guarded::Created;
    fd_ = std::move(file.fd);
    const int locked = lockAndCheck(fd_.get(), spool, error);
    if (locked > 0) {
      return fd_.get();
    }
    fd_.reset();
    if (locked < 0) {
      return -1;
    }
  }
  error = spool + " keeps being replaced while it is locked";
  return -1;
}

}  // namespace hatch
