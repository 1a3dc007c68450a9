// The guarded open: look without following, open without blocking, check the descriptor.
#include "fdio/guarded_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fdio {
namespace {

// How often a name that changes between the look and the open is looked at again.
constexpr int ATTEMPTS = 8;

std::string kindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  return "not a regular file";
}

// Empty for a file that passes; else the reason, worded to follow the file's path.
std::string judge(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) {
    return "is " + kindOf(info.st_mode);
  }
  if (info.st_uid != ::geteuid() && info.st_uid != 0) {
    return "is owned by uid " + std::to_string(info.st_uid) +
           ", not by the user running this or root";
  }
  if (info.st_nlink != 1) {
    return "has " + std::to_string(info.st_nlink) + " hard links";
  }
  return {};
}

GuardedFile failed(Guarded outcome, int error, std::string message) {
  GuardedFile f;
  f.outcome = outcome;
  f.error = error;
  f.message = std::move(message);
  return f;
}

GuardedFile refused(const std::string& shown, const std::string& why) {
  return failed(Guarded::Refused, 0, "refusing " + shown + ": it " + why);
}

GuardedFile failedErrno(const std::string& what, const std::string& shown, int error) {
  return failed(Guarded::Failed, error, what + " " + shown + ": " + std::strerror(error));
}

}  // namespace

std::string whatIsWrong(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return std::string("cannot be examined: ") + std::strerror(errno);
  }
  return judge(info);
}

int isNamedBy(int fd, int dirFd, const std::string& name) {
  struct stat open {};
  if (::fstat(fd, &open) != 0) {
    return -errno;
  }
  struct stat named {};
  if (::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return 0;
  }
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino ? 1 : 0;
}

GuardedFile openGuardedAt(int dirFd, const std::string& name, const std::string& shown, int access,
                          Creation creation, mode_t mode) {
  if ((access & (O_CREAT | O_EXCL | O_TRUNC)) != 0) {
    return failedErrno("cannot open", shown, EINVAL);
  }
  const int flags = access | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    struct stat named {};
    bool created = false;
    UniqueFd fd;
    if (::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      const int err = errno;
      if (err != ENOENT) {
        return failedErrno("cannot examine", shown, err);
      }
      if (creation == Creation::Never) {
        return failed(Guarded::Missing, err, shown + " does not exist");
      }
      fd.reset(::openat(dirFd, name.c_str(), flags | O_CREAT | O_EXCL, mode));
      if (!fd) {
        if (errno == EEXIST && creation != Creation::New) {
          continue;  // made by someone else meanwhile: looked at as an existing file
        }
        return failedErrno("cannot create", shown, errno);
      }
      created = true;
    } else {
      if (creation == Creation::New) {
        return failed(Guarded::Failed, EEXIST, shown + " already exists");
      }
      // What is not a regular file is refused before any open: opening a device can act.
      if (std::string why = judge(named); !S_ISREG(named.st_mode)) {
        return refused(shown, why);
      }
      fd.reset(::openat(dirFd, name.c_str(), flags | O_NONBLOCK));
      if (!fd) {
        const int err = errno;
        if (err == ENOENT || err == ELOOP || err == ENXIO) {
          continue;  // replaced meanwhile: look again at what stands there now
        }
        return failedErrno("cannot open", shown, err);
      }
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) {
      return failedErrno("cannot examine", shown, errno);
    }
    if (opened.st_nlink == 0 && S_ISREG(opened.st_mode)) {
      continue;  // removed since the open: the name may hold a new file by now
    }
    if (std::string why = judge(opened); !why.empty()) {
      return refused(shown, why);
    }
    if (!created) {
      const int now = ::fcntl(fd.get(), F_GETFL);
      if (now < 0 || ::fcntl(fd.get(), F_SETFL, now & ~O_NONBLOCK) != 0) {
        return failedErrno("cannot open", shown, errno);
      }
    }
    GuardedFile f;
    f.fd = std::move(fd);
    f.outcome = created ? Guarded::Created : Guarded::Opened;
    return f;
  }
  return failed(Guarded::Failed, EAGAIN, shown + " keeps changing while it is opened");
}

GuardedFile openGuarded(const std::string& path, int access, Creation creation, mode_t mode) {
  return openGuardedAt(AT_FDCWD, path, path, access, creation, mode);
}

}  // namespace fdio
