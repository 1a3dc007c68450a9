// Reading, appending to and removing the journal of a work file.
#include "hatch/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fdio/directory_sync.h"
#include "fdio/guarded_open.h"
#include "fdio/synced_append.h"
#include "hatch/crash_points.h"
#include "hatch/hatch_signals.h"
#include "hatch/whole_file.h"

namespace hatch {
namespace {

std::string reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

}  // namespace

Journal::~Journal() = default;  // closing the descriptor gives up the lock

int Journal::open(const std::string& workPath, std::string& error) {
  path_ = workPath + ".journal";
  fdio::GuardedFile file = fdio::openGuarded(path_, O_RDWR | O_APPEND, fdio::Creation::IfMissing);
  if (!file.ok()) {
    error = file.message;
    return JOURNAL_ERROR;
  }
  created_ = file.outcome == fdio::Guarded::Created;
  fd_ = std::move(file.fd);
  while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) {
      continue;
    }
    const int err = errno;
    fd_.reset();
    if (err == EWOULDBLOCK) {
      return JOURNAL_BUSY;
    }
    error = reason("cannot lock " + path_, err);
    return JOURNAL_ERROR;
  }
  std::string text;
  if (!readWhole(fd_.get(), path_, text, error)) {
    return JOURNAL_ERROR;
  }
  lines_.clear();
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    const std::string entry = text.substr(start, end - start);
    char* rest = nullptr;
    const long number = std::strtol(entry.c_str(), &rest, 10);
    if (number > 0 && rest != nullptr && *rest == ' ') {
      apply(number, rest + 1);
    }
  }
  // A record cut short by a crash ends in no line feed: close it, so the next one stands on
  // its own line.
  if (start < text.size() && !append("\n", error)) {
    return JOURNAL_ERROR;
  }
  return JOURNAL_OPEN;
}

bool Journal::stillInPlace() const {
  return fd_ && fdio::isNamedBy(fd_.get(), AT_FDCWD, path_) == 1;
}

const LineProgress& Journal::line(long number) { return lines_[number]; }

void Journal::apply(long number, const std::string& text) {
  LineProgress& line = lines_[number];
  const auto blank = text.find(' ');
  const std::string word = text.substr(0, blank);
  const std::string value = blank == std::string::npos ? "" : text.substr(blank + 1);
  if (word == "started") {
    line.started = true;
    line.byCommand = value == "command";
    long long size = 0;
    long long mtime = 0;
    long long time = 0;
    if (std::sscanf(value.c_str(), "native %lld %lld %lld", &size, &mtime, &time) == 3) {
      line.sourceSize = static_cast<std::uint64_t>(size);
      line.sourceMtime = mtime;
      line.hatchTime = time;
    }
  } else if (word == "placed") {
    line.placed = true;
    line.placedPath = value;
  } else if (word == "listed") {
    line.listed = true;
  } else if (word == "tic") {
    const auto space = value.find(' ');
    if (space != std::string::npos) {
      line.tics[value.substr(0, space)] = value.substr(space + 1);
    }
  } else if (word == "queued") {
    if (std::find(line.queued.begin(), line.queued.end(), value) == line.queued.end()) {
      line.queued.push_back(value);
    }
  } else if (word == "done" || word == "failed") {
    line.finished = true;
  }
}

bool Journal::append(const std::string& text, std::string& error) {
  const fdio::AppendResult appended =
      fdio::syncedAppend(fd_.get(), text.data(), text.size(), hatchStopped);
  if (!appended.ok()) {
    error = std::string(fdio::appendStepName(appended.failed)) + " the journal " + path_ +
            " failed: " + std::strerror(appended.error);
    return false;
  }
  // The new journal's name must reach the disk with its first record.
  if (created_) {
    if (const int err = fdio::syncDirectoryOf(path_); err != 0) {
      error = reason("cannot sync the directory of " + path_, err);
      return false;
    }
    created_ = false;
  }
  return true;
}

bool Journal::record(long number, const std::string& text, std::string& error) {
  if (!append(std::to_string(number) + " " + text + "\n", error)) {
    return false;
  }
  apply(number, text);
  crashPoint();
  return true;
}

bool Journal::recordAll(long number, const std::vector<std::string>& texts, std::string& error) {
  std::string entries;
  for (const std::string& text : texts) {
    entries += std::to_string(number) + " " + text + "\n";
  }
  if (!append(entries, error)) {
    return false;
  }
  for (const std::string& text : texts) {
    apply(number, text);
  }
  crashPoint();
  return true;
}

bool Journal::remove(std::string& error) {
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    error = reason("cannot remove " + path_, errno);
    return false;
  }
  return true;
}

}  // namespace hatch
