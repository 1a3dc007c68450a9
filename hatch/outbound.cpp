// The outbound of a link: flow-file names, the busy flag, and queueing a file with its TIC.
#include "hatch/outbound.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "fdio/directory_sync.h"
#include "fdio/guarded_open.h"
#include "fdio/synced_append.h"
#include "fdio/unique_fd.h"
#include "fdio/wait.h"
#include "fdio/write_all.h"
#include "hatch/hatch_signals.h"

namespace hatch {
namespace {

// How often a busy flag is looked at again while it is held.
constexpr auto BUSY_POLL = std::chrono::milliseconds(200);
// The tag after the process id in our busy flags: how a flag of ours is told from others'.
constexpr const char* FLAG_OWNER = "velmo-hatch";
// What is read of a busy flag: FTS-5005 keeps its line under 70 characters.
constexpr std::size_t FLAG_READ = 80;

std::string reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

// Creates `path` and each missing directory above it.
bool makeDirectories(const std::string& path, std::string& error) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      error = reason("cannot create the directory " + part, errno);
      return false;
    }
    if (slash == std::string::npos) {
      break;
    }
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = path + " is no directory";
    return false;
  }
  return true;
}

// The first bytes of a busy flag of ours (guarded: another account's file or a link is not
// read), with the identity of the file read; false when there is none such.
bool readOwnFlag(const std::string& path, std::string& out, struct stat* info) {
  fdio::GuardedFile file = fdio::openGuarded(path, O_RDONLY, fdio::Creation::Never);
  if (!file.ok()) {
    return false;
  }
  out.assign(FLAG_READ, '\0');
  const ssize_t n = ::read(file.fd.get(), out.data(), out.size());
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return info == nullptr || ::fstat(file.fd.get(), info) == 0;
}

// The process id of a busy flag written by velmo-hatch ("PID velmo-hatch"), or 0.
pid_t ourFlagPid(const std::string& content) {
  long pid = 0;
  char owner[16] = {};
  if (std::sscanf(content.c_str(), "%ld %15s", &pid, owner) != 2 || pid <= 0 ||
      std::strcmp(owner, FLAG_OWNER) != 0) {
    return 0;
  }
  return static_cast<pid_t>(pid);
}

bool staleFlag(const std::string& content) {
  const pid_t pid = ourFlagPid(content);
  return pid != 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the flag at `path` when it is one of ours whose process is gone. Runs under an
// exclusive lock on the directory, which every velmo-hatch takes to clear a flag: the flag
// is read again under it, so that one run never removes the fresh flag that another has
// just set in place of the stale one. True when a flag was cleared.
bool clearStaleFlag(const std::string& directory, const std::string& path) {
  std::string content;
  if (!readOwnFlag(path, content, nullptr) || !staleFlag(content)) {
    return false;
  }
  fdio::UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir || ::flock(dir.get(), LOCK_EX) != 0) {
    return false;
  }
  const bool cleared =
      readOwnFlag(path, content, nullptr) && staleFlag(content) && ::unlink(path.c_str()) == 0;
  ::flock(dir.get(), LOCK_UN);
  return cleared;
}

}  // namespace

std::string flowDirectory(const std::string& outbound, std::uint16_t mainZone,
                          const nodeconfig::FtnAddress& link) {
  std::string directory = outbound;
  if (link.zone != mainZone) {
    directory += "." + hex(link.zone, link.zone > 0xFFF ? 4 : 3);
  }
  if (link.point != 0) {
    directory += "/" + hex(link.net, 4) + hex(link.node, 4) + ".pnt";
  }
  return directory;
}

std::string flowBaseName(const nodeconfig::FtnAddress& link) {
  if (link.point != 0) {
    return hex(link.point, 8);
  }
  return hex(link.net, 4) + hex(link.node, 4);
}

const char* flowExtension(nodeconfig::Flavour flavour) {
  switch (flavour) {
    case nodeconfig::Flavour::Hold:
      return "hlo";
    case nodeconfig::Flavour::Crash:
      return "clo";
    case nodeconfig::Flavour::Direct:
      return "dlo";
    case nodeconfig::Flavour::Immediate:
      return "ilo";
    case nodeconfig::Flavour::Normal:
      break;
  }
  return "flo";
}

std::string flowFilePath(const std::string& outbound, std::uint16_t mainZone,
                         const nodeconfig::FtnAddress& link, nodeconfig::Flavour flavour) {
  return flowDirectory(outbound, mainZone, link) + "/" + flowBaseName(link) + "." +
         flowExtension(flavour);
}

BusyFlag::~BusyFlag() {
  std::string ignored;
  release(ignored);
}

int BusyFlag::acquire(const std::string& directory, const std::string& base, int waitSeconds,
                      std::string& error) {
  if (held()) {
    return OUTBOUND_OK;
  }
  if (!makeDirectories(directory, error)) {
    return OUTBOUND_ERROR;
  }
  directory_ = directory;
  const std::string flag = directory + "/" + base + ".bsy";
  const auto deadline = fdio::Clock::now() + std::chrono::seconds(waitSeconds);
  for (;;) {
    path_ = flag;
    const int result = tryOnce(error);
    if (result == OUTBOUND_OK) {
      return result;
    }
    path_.clear();
    if (result != OUTBOUND_BUSY) {
      return result;
    }
    if (clearStaleFlag(directory, flag)) {
      continue;
    }
    const auto now = fdio::Clock::now();
    if (now >= deadline) {
      error = flag + " stayed for " + std::to_string(waitSeconds) + " s";
      return OUTBOUND_BUSY;
    }
    const auto next = now + BUSY_POLL < deadline ? now + BUSY_POLL : deadline;
    if (fdio::waitFor(-1, fdio::Direction::Readable, {hatchStopFd(), -1}, next) ==
            fdio::WaitEnd::Stopped ||
        hatchStopped()) {
      error = std::string("stopped by ") + hatchSignalName(hatchStopSignal()) +
              " while waiting for " + flag;
      return OUTBOUND_STOPPED;
    }
  }
}

int BusyFlag::tryOnce(std::string& error) {
  const std::string content = std::to_string(::getpid()) + " " + FLAG_OWNER + "\n";
  const std::string temporary = path_ + "." + std::to_string(::getpid()) + ".new";
  fdio::GuardedFile file;
  for (int attempt = 0; attempt < 2; ++attempt) {
    file = fdio::openGuarded(temporary, O_WRONLY, fdio::Creation::New, 0644);
    if (file.ok() || file.error != EEXIST) {
      break;
    }
    // Left by an earlier process of the same id, which is gone: this process is the id now.
    ::unlink(temporary.c_str());
  }
  if (!file.ok()) {
    error = file.message;
    return OUTBOUND_ERROR;
  }
  int err = fdio::writeAll(file.fd.get(), content.data(), content.size());
  const int closed = file.fd.close();
  if (err == 0) {
    err = closed;
  }
  if (err != 0) {
    ::unlink(temporary.c_str());
    error = reason("cannot write " + temporary, err);
    return OUTBOUND_ERROR;
  }
  const int linked = ::link(temporary.c_str(), path_.c_str());
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (linked == 0) {
    return OUTBOUND_OK;
  }
  if (linkError == EEXIST) {
    return OUTBOUND_BUSY;
  }
  error = reason("cannot create " + path_, linkError);
  return OUTBOUND_ERROR;
}

bool BusyFlag::release(std::string& error) {
  if (!held()) {
    return true;
  }
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    error = reason("cannot remove " + path_, errno);
    return false;
  }
  path_.clear();
  return true;
}

bool clearStaleBusyFlag(const std::string& directory, const std::string& base) {
  return clearStaleFlag(directory, directory + "/" + base + ".bsy");
}

int flowNamesFile(const std::string& flowPath, std::string_view ticPath, bool& names,
                  std::string& error) {
  names = false;
  fdio::GuardedFile file = fdio::openGuarded(flowPath, O_RDONLY, fdio::Creation::Never);
  if (file.outcome == fdio::Guarded::Missing) {
    return OUTBOUND_OK;
  }
  if (!file.ok()) {
    error = file.message;
    return OUTBOUND_ERROR;
  }
  std::string line;
  bool overlong = false;
  auto check = [&] {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    std::string_view name = line;
    if (!name.empty() && std::strchr("^#~-!@", name.front()) != nullptr) {
      name.remove_prefix(1);
    }
    if (!overlong && name == ticPath) {
      names = true;
    }
    line.clear();
    overlong = false;
  };
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(file.fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      error = reason("cannot read " + flowPath, errno);
      return OUTBOUND_ERROR;
    }
    if (n == 0) {
      break;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        check();
      } else if (line.size() <= ticPath.size() + 2) {
        line += buffer[i];
      } else {
        overlong = true;
      }
    }
  }
  if (!line.empty()) {
    check();
  }
  return OUTBOUND_OK;
}

int queueFileWithTic(const std::string& flowPath, const std::string& file, const std::string& tic,
                     std::string& error) {
  if (!fitsFlowLine(file) || !fitsFlowLine(tic)) {
    error = "a name in a flow line must be absolute and hold no line end";
    return OUTBOUND_ERROR;
  }
  fdio::GuardedFile flow =
      fdio::openGuarded(flowPath, O_RDWR | O_APPEND, fdio::Creation::IfMissing, 0644);
  if (!flow.ok()) {
    error = flow.message;
    return OUTBOUND_ERROR;
  }
  std::string text = file + "\n^" + tic + "\n";
  // A flow file whose last line has no line end (written by hand) must not swallow ours.
  struct stat info {};
  if (::fstat(flow.fd.get(), &info) == 0 && info.st_size > 0) {
    char last = '\n';
    if (::pread(flow.fd.get(), &last, 1, info.st_size - 1) == 1 && last != '\n') {
      text.insert(0, "\n");
    }
  }
  const fdio::AppendResult appended =
      fdio::syncedAppend(flow.fd.get(), text.data(), text.size(), hatchStopped);
  if (!appended.ok()) {
    error = std::string(fdio::appendStepName(appended.failed)) + " " + flowPath +
            " failed: " + std::strerror(appended.error);
    if (appended.cutBackError != 0) {
      error += "; cutting it back failed too: " + std::string(std::strerror(appended.cutBackError));
    }
    if (flow.outcome == fdio::Guarded::Created && info.st_size == 0) {
      ::unlink(flowPath.c_str());
    }
    return OUTBOUND_ERROR;
  }
  if (const int err = flow.fd.close(); err != 0) {
    error = reason("cannot write " + flowPath, err);
    return OUTBOUND_ERROR;
  }
  if (flow.outcome == fdio::Guarded::Created) {
    if (const int err = fdio::syncDirectoryOf(flowPath); err != 0) {
      error = reason("cannot sync the directory of " + flowPath, err);
      return OUTBOUND_ERROR;
    }
  }
  return OUTBOUND_OK;
}

bool fitsFlowLine(std::string_view path) {
  return !path.empty() && path.front() == '/' && path.find('\n') == std::string_view::npos &&
         path.find('\r') == std::string_view::npos;
}

}  // namespace hatch
