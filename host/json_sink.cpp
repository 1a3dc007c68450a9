// Appending the JSON lines: one write per line, under the file's lock, synced, and cut back
// when anything of it fails.
#include "host/json_sink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fdio/write_all.h"
#include "host/stop_signals.h"

namespace host {
namespace {

// Attempts at finding the file at the path unchanged under its lock before giving up (each
// failed attempt means another process took the file away in between).
constexpr int REOPEN_ATTEMPTS = 100;

std::string reason(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

std::string interrupted() { return std::string("interrupted by ") + stopSignalName(stopSignal()); }

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes all of `text` (one write call unless the kernel takes less); the number of bytes
// written is left in `written`. False with errno set on failure; a stop signal cuts it short.
bool writeWhole(int fd, const std::string& text, std::size_t& written) {
  const int error =
      fdio::writeAll(fd, text.data(), text.size(), &written, [] { return stopSignal() != 0; });
  errno = error;
  return error == 0;
}

// Takes back a failed append to a regular file: the file gets its length before the write.
std::string cutBack(int fd, off_t length, bool seek) {
  if (::ftruncate(fd, length) != 0) {
    return std::string("; cutting the file back failed: ") + std::strerror(errno);
  }
  if (seek && ::lseek(fd, length, SEEK_SET) < 0) {
    return std::string("; seeking back failed: ") + std::strerror(errno);
  }
  return {};
}

}  // namespace

JsonSink::~JsonSink() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

bool JsonSink::openFile(const std::string& path, std::string& error) {
  path_ = path;
  mode_ = Mode::File;
  for (;;) {
    const int existing = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
    if (existing >= 0) {
      fd_ = existing;
      created_ = false;
      return true;
    }
    if (errno == EINTR && stopSignal() == 0) {
      continue;
    }
    if (errno != ENOENT) {
      break;
    }
    const int made =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (made >= 0) {
      fd_ = made;
      created_ = true;
      return true;
    }
    if (errno == EEXIST || (errno == EINTR && stopSignal() == 0)) {
      continue;
    }
    break;
  }
  error = errno == EINTR ? interrupted() : reason(("cannot append to " + path).c_str(), errno);
  return false;
}

bool JsonSink::append(const std::string& line, std::string& error) {
  const std::string text = line + "\n";
  switch (mode_) {
    case Mode::File:
      return appendToFile(text, error);
    case Mode::Stdout:
      return appendToStdout(text, error);
    case Mode::Buffered:
      buffer_ += text;
      return true;
  }
  return false;
}

// Locks the open file and makes sure it is still the one at the path; reopens the path when
// the file was taken away (renamed or removed) meanwhile.
bool JsonSink::lockCurrentFile(std::string& error) {
  for (int attempt = 0; attempt < REOPEN_ATTEMPTS; ++attempt) {
    if (fd_ < 0 && !openFile(path_, error)) {
      return false;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR && stopSignal() == 0) {
        continue;
      }
      error = errno == EINTR ? interrupted() : reason(("cannot lock " + path_).c_str(), errno);
      return false;
    }
    struct stat open {};
    if (::fstat(fd_, &open) != 0) {
      error = reason(("cannot examine " + path_).c_str(), errno);
      return false;
    }
    // Only a regular file can be taken away; a device or a FIFO stays what the path names.
    if (!S_ISREG(open.st_mode)) {
      return true;
    }
    struct stat named {};
    if (::stat(path_.c_str(), &named) == 0 && named.st_dev == open.st_dev &&
        named.st_ino == open.st_ino) {
      return true;
    }
    ::close(fd_);  // also releases the lock
    fd_ = -1;
  }
  error = path_ + " keeps being replaced while it is written";
  return false;
}

bool JsonSink::appendToFile(const std::string& text, std::string& error) {
  if (!lockCurrentFile(error)) {
    return false;
  }
  struct stat before {};
  const bool regular = ::fstat(fd_, &before) == 0 && S_ISREG(before.st_mode);
  std::size_t written = 0;
  bool ok = writeWhole(fd_, text, written);
  if (!ok) {
    error =
        errno == EINTR ? interrupted() : reason(("writing to " + path_ + " failed").c_str(), errno);
  } else if (regular && ::fsync(fd_) != 0) {
    ok = false;
    error = reason(("syncing " + path_ + " to disk failed").c_str(), errno);
  } else if (regular && created_) {
    // The new file's name must reach the disk as well, or the line could vanish with it.
    const int dir = ::open(directoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) {
      ok = false;
      error = reason(("syncing the directory of " + path_ + " failed").c_str(), errno);
    } else {
      created_ = false;
    }
    if (dir >= 0) {
      ::close(dir);
    }
  }
  if (!ok) {
    if (regular) {
      error += cutBack(fd_, before.st_size, false);
    } else if (written > 0) {
      error += " (" + std::to_string(written) + " of " + std::to_string(text.size()) +
               " bytes went out)";
    }
  }
  ::flock(fd_, LOCK_UN);
  return ok;
}

bool JsonSink::appendToStdout(const std::string& text, std::string& error) {
  if (stdoutClosed_) {
    error = "standard output is closed";
    return false;
  }
  struct stat info {};
  const bool regular = ::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode);
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  const bool appending = flags >= 0 && (flags & O_APPEND) != 0;
  off_t before = 0;
  if (regular) {
    before = appending ? info.st_size : ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
  }
  std::size_t written = 0;
  if (writeWhole(STDOUT_FILENO, text, written)) {
    return true;
  }
  error = errno == EINTR ? interrupted() : reason("writing to standard output failed", errno);
  if (regular && before >= 0) {
    error += cutBack(STDOUT_FILENO, before, !appending);
  } else if (written > 0) {
    error +=
        " (" + std::to_string(written) + " of " + std::to_string(text.size()) + " bytes went out)";
  }
  return false;
}

bool JsonSink::flushBuffered(std::string& error) {
  if (buffer_.empty()) {
    return true;
  }
  if (stdoutClosed_) {
    error = "standard output is closed";
    return false;
  }
  // A stop signal does not cut this short: the lines are the run's result.
  if (const int err = fdio::writeAll(STDOUT_FILENO, buffer_.data(), buffer_.size()); err != 0) {
    error = reason("writing to standard output failed", err);
    return false;
  }
  buffer_.clear();
  return true;
}

}  // namespace host
