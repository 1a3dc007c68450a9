// Directory reading with getdents64 into one large buffer, the records checked before use.
#include "platform/dos/directory_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// The fixed fields of a linux_dirent64 record: inode (8 bytes), offset of the next (8), the
// record's length (2), the type (1); the name follows with its NUL.
constexpr std::size_t RECORD_LENGTH_AT = 16;
constexpr std::size_t TYPE_AT = 18;
constexpr std::size_t NAME_AT = 19;

long kernelRecords(int fd, char* buffer, std::size_t size) {
  return static_cast<long>(getdents64(fd, buffer, size));
}

DirectoryRecordSource recordSource = &kernelRecords;

}  // namespace

DirectoryRecordSource useDirectoryRecordSource(DirectoryRecordSource source) {
  const DirectoryRecordSource previous = recordSource;
  recordSource = source != nullptr ? source : &kernelRecords;
  return previous;
}

bool DirectoryRecords::next(DirectoryEntry& entry) {
  if (broken_ || at_ >= size_) {
    return false;
  }
  const std::size_t left = size_ - at_;
  if (left <= NAME_AT) {
    broken_ = true;
    return false;
  }
  const char* record = bytes_ + at_;
  std::uint16_t length = 0;
  std::memcpy(&length, record + RECORD_LENGTH_AT, sizeof length);
  // The name needs one byte and its NUL; the record must end within what was read.
  if (length < NAME_AT + 2 || length > left) {
    broken_ = true;
    return false;
  }
  // The name may run up to the record's end, also past MAX_NAME: the caller decides what an
  // over-long name is worth, and the walk goes on past it.
  const void* nul = std::memchr(record + NAME_AT, '\0', length - NAME_AT);
  if (nul == nullptr || nul == record + NAME_AT) {
    broken_ = true;
    return false;
  }
  entry.name = std::string_view(
      record + NAME_AT,
      static_cast<std::size_t>(static_cast<const char*>(nul) - (record + NAME_AT)));
  entry.type = static_cast<unsigned char>(record[TYPE_AT]);
  at_ += length;
  return true;
}

DirectoryReader::DirectoryReader(std::size_t bufferSize)
    : bufferSize_(std::max(bufferSize, MIN_BUFFER)) {}

DirectoryReader::~DirectoryReader() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

int DirectoryReader::open(const char* path) {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  records_ = DirectoryRecords(nullptr, 0);
  if (!buffer_) {
    buffer_.reset(new char[bufferSize_]);
  }
  // O_DIRECTORY refuses anything but a directory before it is opened, so a FIFO is never
  // waited on.
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  fd_ = fd;
  return 0;
}

int DirectoryReader::fill() {
  for (;;) {
    const long got = recordSource(fd_, buffer_.get(), bufferSize_);
    if (got >= 0) {
      records_ = DirectoryRecords(buffer_.get(), static_cast<std::size_t>(got));
      return static_cast<int>(got > 0);
    }
    if (errno != EINTR) {
      return -errno;
    }
  }
}

int DirectoryReader::next(DirectoryEntry& entry) {
  if (fd_ < 0) {
    return -EBADF;
  }
  for (;;) {
    if (!records_.next(entry)) {
      if (records_.broken()) {
        return -EIO;
      }
      const int filled = fill();
      if (filled <= 0) {
        return filled;
      }
      continue;
    }
    // A name never holds a "/" on a sound file system; one that did would name a path.
    if (entry.name == "." || entry.name == ".." || entry.name.find('/') != std::string_view::npos) {
      continue;
    }
    return 1;
  }
}

EntryKind entryKind(int dirFd, const DirectoryEntry& entry) {
  switch (entry.type) {
    case DT_DIR:
      return EntryKind::DIRECTORY;
    case DT_REG:
      return EntryKind::REGULAR_FILE;
    case DT_LNK:
    case DT_UNKNOWN:
      break;
    default:
      return EntryKind::OTHER;  // FIFO, socket, device: never looked at further
  }
  char name[DirectoryRecords::MAX_NAME + 1];
  if (entry.name.empty() || entry.name.size() > DirectoryRecords::MAX_NAME ||
      entry.name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return EntryKind::OTHER;
  }
  std::memcpy(name, entry.name.data(), entry.name.size());
  name[entry.name.size()] = '\0';
  struct stat st {};
  if (fstatat(dirFd, name, &st, 0) != 0) {
    return EntryKind::OTHER;
  }
  if (S_ISDIR(st.st_mode)) {
    return EntryKind::DIRECTORY;
  }
  return S_ISREG(st.st_mode) ? EntryKind::REGULAR_FILE : EntryKind::OTHER;
}
