// Appending the JSON lines: one write per line, under the file's lock, synced, and cut back
// when anything of it fails.
#include "host/json_sink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fdio/directory_sync.h"
#include "fdio/guarded_open.h"
#include "fdio/synced_append.h"
#include "fdio/write_all.h"
#include "host/stop_signals.h"

namespace host {
namespace {

// Attempts at finding the file at the path unchanged under its lock before giving up (each
// failed attempt means another process took the file away in between).
constexpr int REOPEN_ATTEMPTS = 1000;

std::string reason(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

std::string interrupted() { return std::string("interrupted by ") + stopSignalName(stopSignal()); }

// Writes all of `text` (one write call unless the kernel takes less); the number of bytes
// written is left in `written`. False with errno set on failure; a stop signal cuts it short.
bool writeWhole(int fd, const std::string& text, std::size_t& written) {
  const int error = fdio::writeAll(fd, text.data(), text.size(), &written, stopRequested);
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
  fdio::GuardedFile file = fdio::openGuarded(path, O_WRONLY | O_APPEND, fdio::Creation::IfMissing);
  if (!file.ok()) {
    error = file.outcome == fdio::Guarded::Refused
                ? file.message
                : reason(("cannot append to " + path).c_str(), file.error);
    return false;
  }
  created_ = file.outcome == fdio::Guarded::Created;
  fd_ = file.fd.release();
  return true;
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
    // The name is looked at, not followed: a link put in the file's place is not its file.
    const int named = fdio::isNamedBy(fd_, AT_FDCWD, path_);
    if (named < 0) {
      error = reason(("cannot examine " + path_).c_str(), -named);
      return false;
    }
    if (named == 1) {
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
  // The file is a regular one (the guarded open saw to that), so the append can be synced
  // and, when it fails, taken back under the lock held.
  const fdio::AppendResult appended =
      fdio::syncedAppend(fd_, text.data(), text.size(), stopRequested);
  bool ok = appended.ok();
  if (appended.failed == fdio::AppendStep::Write) {
    error = appended.error == EINTR
                ? interrupted()
                : reason(("writing to " + path_ + " failed").c_str(), appended.error);
  } else if (appended.failed == fdio::AppendStep::Sync) {
    error = reason(("syncing " + path_ + " to disk failed").c_str(), appended.error);
  } else if (!ok) {
    error = reason(("cannot examine " + path_).c_str(), appended.error);
  } else if (created_) {
    // The new file's name must reach the disk as well, or the line could vanish with it.
    if (const int err = fdio::syncDirectoryOf(path_); err != 0) {
      ok = false;
      error = reason(("syncing the directory of " + path_ + " failed").c_str(), err);
      error += cutBack(fd_, appended.lengthBefore, false);
    } else {
      created_ = false;
    }
  }
  if (appended.cutBackError != 0) {
    error += std::string("; cutting the file back failed: ") + std::strerror(appended.cutBackError);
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
