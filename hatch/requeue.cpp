// Moving the requeueable entries of the failed file back into the spool.
#include "hatch/requeue.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fdio/directory_sync.h"
#include "fdio/guarded_open.h"
#include "fdio/synced_append.h"
#include "fdio/write_all.h"
#include "hatch/failed_file.h"
#include "hatch/report.h"
#include "hatch/spool_take.h"
#include "hatch/whole_file.h"

namespace hatch {
namespace {

std::string reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// Syncs the directory of `path` after a name there changed; false with `error` set.
bool syncedDirectory(const std::string& path, std::string& error) {
  if (const int err = fdio::syncDirectoryOf(path); err != 0) {
    error = reason("cannot sync the directory of " + shownText(path), err);
    return false;
  }
  return true;
}

// Replaces the failed file by one holding `text` (written under a new name, synced, renamed
// over it), or removes it when `text` is empty.
bool rewriteFailed(const std::string& path, const std::string& text, std::string& error) {
  if (text.empty()) {
    if (::unlink(path.c_str()) != 0) {
      error = reason("cannot remove " + shownText(path), errno);
      return false;
    }
    return syncedDirectory(path, error);
  }
  const std::string fresh = path + "." + std::to_string(::getpid()) + ".new";
  ::unlink(fresh.c_str());  // one a killed run of the same id left
  fdio::GuardedFile file = fdio::openGuarded(fresh, O_WRONLY, fdio::Creation::New);
  if (!file.ok()) {
    error = file.message;
    return false;
  }
  int err = fdio::writeAll(file.fd.get(), text.data(), text.size());
  if (err == 0 && ::fsync(file.fd.get()) != 0) {
    err = errno;
  }
  if (const int closed = file.fd.close(); err == 0) {
    err = closed;
  }
  if (err == 0 && ::rename(fresh.c_str(), path.c_str()) != 0) {
    err = errno;
  }
  if (err != 0) {
    ::unlink(fresh.c_str());
    error = reason("cannot rewrite " + shownText(path), err);
    return false;
  }
  return syncedDirectory(path, error);
}

}  // namespace

bool requeueFailed(const std::string& spool, RequeueCounts& counts, std::string& error) {
  const std::string failedPath = spool + ".failed";
  fdio::GuardedFile failed = fdio::openGuarded(failedPath, O_RDONLY, fdio::Creation::Never);
  if (failed.outcome == fdio::Guarded::Missing) {
    return true;
  }
  if (!failed.ok()) {
    error = failed.message;
    return false;
  }
  // The spool's lock first, as velmo-host and the take hold it; then the failed file's, which
  // every run that adds to it takes.
  SpoolLock spoolLock;
  const int spoolFd = spoolLock.lock(spool, true, error);
  if (spoolFd < 0) {
    return false;
  }
  while (::flock(failed.fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      error = reason("cannot lock " + shownText(failedPath), errno);
      return false;
    }
  }
  std::string text;
  if (!readWhole(failed.fd.get(), failedPath, text, error)) {
    return false;
  }
  std::string back;
  std::string kept;
  for (const std::string& entry : workLines(text)) {
    if (entry.empty()) {
      continue;
    }
    std::string request;
    if (requeueable(entry, request)) {
      back += request + "\n";
      ++counts.requeued;
    } else {
      kept += entry + "\n";
      ++counts.kept;
    }
  }
  if (counts.requeued == 0) {
    return true;
  }
  const fdio::AppendResult appended = fdio::syncedAppend(spoolFd, back.data(), back.size());
  if (!appended.ok()) {
    error = std::string(fdio::appendStepName(appended.failed)) + " " + shownText(spool) +
            " failed: " + std::strerror(appended.error);
    counts = {};
    return false;
  }
  if (spoolLock.created() && !syncedDirectory(spool, error)) {
    return false;
  }
  // The spool holds them now: a run killed before the failed file is rewritten leaves them
  // in both, and a second --requeue would queue them twice; the window is this one rename.
  if (!rewriteFailed(failedPath, kept, error)) {
    error += " (the requests were put back; remove them from it by hand)";
    return false;
  }
  return true;
}

}  // namespace hatch
