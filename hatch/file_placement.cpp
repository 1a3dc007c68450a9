// Placing a hatched file: copied through a temporary file beside its target, moved by
// rename (or by copy across file systems), or read where it is; the CRC-32 comes from the
// pass that moves the bytes.
#include "hatch/file_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <memory>

#include "fdio/directory_sync.h"
#include "fdio/unique_fd.h"
#include "fdio/write_all.h"
#include "hatch/file_reading.h"
#include "hatch/temporary_file.h"

namespace hatch {
namespace {

// The copy buffer: large enough that a gigabyte is few system calls, small enough that
// velmo-hatch stays within a few MiB however large the file.
constexpr std::size_t BUFFER_SIZE = 1 << 20;
// Every this many bytes the copy's written pages are started towards the disk, so that the
// closing sync does not find a whole file's worth waiting.
constexpr std::uint64_t WRITEBACK_STEP = 8ULL << 20;

bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

int openSource(const std::string& path, int& error, struct stat& info, fdio::UniqueFd& fd) {
  fd.reset(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    error = errno;
    if (error == ENOENT) {
      return PLACE_SOURCE_MISSING;
    }
    return error == ELOOP ? PLACE_SOURCE_NOT_REGULAR : PLACE_READ_FAILED;
  }
  if (::fstat(fd.get(), &info) != 0) {
    error = errno;
    return PLACE_READ_FAILED;
  }
  if (!S_ISREG(info.st_mode)) {
    error = 0;
    return PLACE_SOURCE_NOT_REGULAR;
  }
  return PLACE_OK;
}

bool sameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool unchanged(const struct stat& before, const struct stat& after) {
  return sameInode(before, after) && before.st_size == after.st_size &&
         before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
         before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

// Reads `in` to its end, adding the bytes to `crc` and, when `out` is not -1, writing them
// there. PLACE_OK with `bytes` the count, or PLACE_READ_FAILED / PLACE_WRITE_FAILED with
// `error`.
int pass(int in, int out, unsigned char* buffer, std::uint32_t& crc, std::uint64_t& bytes,
         int& error) {
  uLong sum = ::crc32(0L, Z_NULL, 0);
  bytes = 0;
  std::uint64_t started = 0;  // bytes already sent on towards the disk
  bool writeback = out >= 0;
  for (;;) {
    const ssize_t n = readRetrying(in, buffer, BUFFER_SIZE);
    if (n < 0) {
      error = errno;
      return PLACE_READ_FAILED;
    }
    if (n == 0) {
      break;
    }
    const auto count = static_cast<std::size_t>(n);
    sum = ::crc32(sum, buffer, static_cast<uInt>(count));
    if (out >= 0) {
      error = fdio::writeAll(out, buffer, count);
      if (error != 0) {
        return PLACE_WRITE_FAILED;
      }
    }
    bytes += count;
    if (writeback && bytes - started >= WRITEBACK_STEP) {
      // Only a head start for the closing fsync, which stays the guarantee: where the file
      // system does not take it, the copy goes on without.
      writeback =
          ::sync_file_range(out, static_cast<off_t>(started), static_cast<off_t>(bytes - started),
                            SYNC_FILE_RANGE_WRITE) == 0;
      started = bytes;
    }
  }
  crc = static_cast<std::uint32_t>(sum);
  return PLACE_OK;
}

// The placed file's figures from one read pass over `fd`.
int measure(int fd, const struct stat& info, PlacedFile& out) {
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[BUFFER_SIZE]);
  std::uint64_t bytes = 0;
  const int result = pass(fd, -1, buffer.get(), out.crc32, bytes, out.error);
  if (result != PLACE_OK) {
    out.failedPath = out.path;
    return result;
  }
  struct stat after {};
  if (::fstat(fd, &after) != 0 || !unchanged(info, after) ||
      bytes != static_cast<std::uint64_t>(info.st_size)) {
    out.failedPath = out.path;
    return PLACE_CHANGED;
  }
  out.size = bytes;
  out.mtime = info.st_mtim.tv_sec;
  return PLACE_OK;
}

// Copies the open source into `name` of the target directory through a temporary file, with
// the source's modification time, and syncs file and directory.
int copyInto(int source, const struct stat& info, int dirFd, const std::string& directory,
             const std::string& name, PlacedFile& out) {
  std::string temporary;
  fdio::UniqueFd copy;
  out.error = createTemporary(dirFd, name, 0644, copy, temporary);
  if (out.error != 0) {
    out.failedPath = directory + temporary;
    return PLACE_WRITE_FAILED;
  }
  const auto fail = [&](int result, const std::string& path) {
    out.failedPath = path;
    copy.reset();
    ::unlinkat(dirFd, temporary.c_str(), 0);  // the first failure is the one reported
    return result;
  };
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[BUFFER_SIZE]);
  std::uint64_t bytes = 0;
  int result = pass(source, copy.get(), buffer.get(), out.crc32, bytes, out.error);
  if (result != PLACE_OK) {
    return fail(result, result == PLACE_READ_FAILED ? out.path : directory + temporary);
  }
  struct stat after {};
  if (::fstat(source, &after) != 0 || !unchanged(info, after) ||
      bytes != static_cast<std::uint64_t>(info.st_size)) {
    out.error = 0;
    return fail(PLACE_CHANGED, out.path);
  }
  const timespec times[2] = {{0, UTIME_OMIT}, info.st_mtim};
  if (::futimens(copy.get(), times) != 0 || ::fsync(copy.get()) != 0) {
    out.error = errno;
    return fail(PLACE_WRITE_FAILED, directory + temporary);
  }
  out.error = copy.close();
  if (out.error != 0) {
    return fail(PLACE_WRITE_FAILED, directory + temporary);
  }
  if (::renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) != 0) {
    out.error = errno;
    return fail(PLACE_WRITE_FAILED, directory + name);
  }
  out.error = fdio::syncDirectoryAt(dirFd);
  if (out.error != 0) {
    out.failedPath = directory;
    return PLACE_WRITE_FAILED;
  }
  out.size = bytes;
  out.mtime = info.st_mtim.tv_sec;
  return PLACE_OK;
}

// Removes the moved file's source, when its name still holds the file that was copied, and
// makes that durable.
int removeSource(const std::string& source, const struct stat& copied, PlacedFile& out) {
  struct stat now {};
  if (::lstat(source.c_str(), &now) != 0) {
    if (errno == ENOENT) {
      return PLACE_OK;
    }
    out.error = errno;
    out.failedPath = source;
    return PLACE_REMOVE_FAILED;
  }
  if (!sameInode(now, copied)) {
    // Another file took the name while the copy ran: it is not ours to remove.
    out.error = 0;
    out.failedPath = source;
    return PLACE_CHANGED;
  }
  if (::unlink(source.c_str()) != 0 && errno != ENOENT) {
    out.error = errno;
    out.failedPath = source;
    return PLACE_REMOVE_FAILED;
  }
  out.error = fdio::syncDirectoryOf(source);
  if (out.error != 0) {
    out.failedPath = fdio::directoryOf(source);
    return PLACE_REMOVE_FAILED;
  }
  return PLACE_OK;
}

// The target's entry, not followed: 0 and `info`, or the errno.
int statTarget(int dirFd, const std::string& name, struct stat& info) {
  return ::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// A move repeated after its source went: the file at the target is the one the first
// attempt placed when it has the recorded size and time.
int acceptPlaced(const PlacementRequest& request, int dirFd, const std::string& name,
                 PlacedFile& out) {
  out.failedPath = request.source;
  out.error = ENOENT;
  if (!request.expectedKnown) {
    return PLACE_SOURCE_MISSING;
  }
  fdio::UniqueFd fd(
      ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) != request.expectedSize ||
      info.st_mtim.tv_sec != request.expectedMtime) {
    return PLACE_SOURCE_MISSING;
  }
  out.error = 0;
  out.failedPath.clear();
  return measure(fd.get(), info, out);
}

}  // namespace

int probeSource(const std::string& path, std::uint64_t& size, std::int64_t& mtime, int& error) {
  error = 0;
  struct stat info {};
  fdio::UniqueFd fd;
  const int result = openSource(path, error, info, fd);
  if (result == PLACE_OK) {
    size = static_cast<std::uint64_t>(info.st_size);
    mtime = info.st_mtim.tv_sec;
  }
  return result;
}

int placeFile(const PlacementRequest& request, PlacedFile& out) {
  out = PlacedFile{};
  const std::size_t slash = request.source.rfind('/');
  out.name = slash == std::string::npos ? request.source : request.source.substr(slash + 1);
  if (!isPlainName(out.name)) {
    out.failedPath = request.source;
    return PLACE_BAD_NAME;
  }
  const bool intoPass = request.noLoc || request.areaDirectory.empty();
  std::string directory = intoPass ? request.passDirectory : request.areaDirectory;
  if (directory.empty()) {
    return PLACE_NO_DIRECTORY;
  }
  if (directory.back() != '/') {
    directory.push_back('/');
  }
  // Every type leaves a file that is already at its target where it is (for Normal and no
  // type that is the rule; for Copy and Move there is nothing left to do); otherwise Move
  // moves and the others copy.
  const bool moving = request.type == HatchType::Move;
  out.inArea = !intoPass;
  out.path = directory + out.name;

  fdio::UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) {
    out.error = errno;
    out.failedPath = directory;
    return PLACE_WRITE_FAILED;
  }
  struct stat info {};
  fdio::UniqueFd source;
  int result = openSource(request.source, out.error, info, source);
  if (result == PLACE_SOURCE_MISSING && moving) {
    return acceptPlaced(request, dir.get(), out.name, out);
  }
  if (result != PLACE_OK) {
    out.failedPath = request.source;
    return result;
  }
  if (request.expectedKnown && (static_cast<std::uint64_t>(info.st_size) != request.expectedSize ||
                                info.st_mtim.tv_sec != request.expectedMtime)) {
    // Not the file the first attempt set out with: a repeated run never hatches another.
    out.error = 0;
    out.failedPath = request.source;
    return PLACE_CHANGED;
  }
  struct stat target {};
  if (statTarget(dir.get(), out.name, target) == 0 && sameInode(target, info)) {
    // Already where it belongs (put there by the operator, or by an earlier attempt).
    const std::string placed = out.path;
    out.path = request.source;
    result = measure(source.get(), info, out);
    out.path = placed;
    return result;
  }
  if (moving && info.st_nlink == 1) {
    if (::rename(request.source.c_str(), out.path.c_str()) == 0) {
      // The name was renamed, not the descriptor: what arrived must be the file examined.
      struct stat arrived {};
      if (statTarget(dir.get(), out.name, arrived) != 0 || !sameInode(arrived, info)) {
        // Something else took the file's place meanwhile: it goes back where it came from.
        out.error = ::rename(out.path.c_str(), request.source.c_str()) == 0 ? 0 : errno;
        out.failedPath = request.source;
        return PLACE_CHANGED;
      }
      out.error = fdio::syncDirectoryAt(dir.get());
      if (out.error == 0) {
        out.error = fdio::syncDirectoryOf(request.source);
      }
      if (out.error != 0) {
        out.failedPath = directory;
        return PLACE_WRITE_FAILED;
      }
      return measure(source.get(), info, out);
    }
    if (errno != EXDEV) {
      out.error = errno;
      out.failedPath = request.source;
      return PLACE_WRITE_FAILED;
    }
  }
  const std::string shown = out.path;
  out.path = request.source;
  result = copyInto(source.get(), info, dir.get(), directory, out.name, out);
  out.path = shown;
  if (result == PLACE_OK && moving) {
    result = removeSource(request.source, info, out);
  }
  return result;
}

int removeReplacedFiles(const std::string& directory, const std::vector<std::string>& names,
                        const std::string& keep, std::string& failedName, int& error) {
  failedName.clear();
  error = 0;
  for (const std::string& name : names) {
    if (!isPlainName(name)) {
      failedName = name;
      return PLACE_BAD_NAME;
    }
  }
  fdio::UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) {
    error = errno;
    failedName = directory;
    return PLACE_REMOVE_FAILED;
  }
  bool removed = false;
  for (const std::string& name : names) {
    if (name == keep) {
      continue;
    }
    if (::unlinkat(dir.get(), name.c_str(), 0) == 0) {
      removed = true;
    } else if (errno != ENOENT) {
      error = errno;
      failedName = name;
      return PLACE_REMOVE_FAILED;
    }
  }
  if (removed) {
    error = fdio::syncDirectoryAt(dir.get());
    if (error != 0) {
      failedName = directory;
      return PLACE_REMOVE_FAILED;
    }
  }
  return PLACE_OK;
}

const char* placementMessage(int result) {
  switch (result) {
    case PLACE_OK:
      return "placed";
    case PLACE_SOURCE_MISSING:
      return "the file is gone";
    case PLACE_SOURCE_NOT_REGULAR:
      return "the file is a link, directory, FIFO or device";
    case PLACE_NO_DIRECTORY:
      return "no PassFileAreaDir to place the file into";
    case PLACE_READ_FAILED:
      return "the file could not be read";
    case PLACE_WRITE_FAILED:
      return "the file could not be placed";
    case PLACE_REMOVE_FAILED:
      return "a file could not be removed";
    case PLACE_BAD_NAME:
      return "a name is no plain file name";
    case PLACE_CHANGED:
      return "the file changed while it was being placed";
    default:
      return "unknown result";
  }
}

}  // namespace hatch
