// Reading a directory many entries at a time: the kernel's records taken from one large
// buffer and checked before use, and what an entry is, asked of the file system only where
// the record does not say.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

// One entry as the kernel reported it: the name (no NUL inside, followed in memory by the NUL
// the kernel wrote, so that name.data() is a C string while the buffer holds it) and the
// record's type byte (DT_DIR, DT_REG, DT_LNK, DT_UNKNOWN, ...). A name may be longer than
// the system takes in a path (DirectoryRecords::MAX_NAME): a FUSE file system can list names
// of up to 1024 bytes, and the one such entry must not cost the rest of the directory.
struct DirectoryEntry {
  std::string_view name;
  unsigned char type = 0;
};

// The records of one read of a directory, walked front to back. The bytes come from the
// kernel but are checked as outside bytes: a record must lie wholly in the bytes read, be
// long enough for its fixed fields, and hold its name's NUL; the walk stops at the first
// record that breaks a rule (`broken()`), so it never reads past the end nor loops on a
// record of length 0.
class DirectoryRecords {
 public:
  // Longest name the system takes as a component of a path (NAME_MAX); a record may carry a
  // longer one, which can be listed but never opened or looked up.
  static constexpr std::size_t MAX_NAME = 255;

  DirectoryRecords(const char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  // The next record, "." and ".." included; false at the end or at a broken record.
  bool next(DirectoryEntry& entry);
  bool broken() const { return broken_; }

 private:
  const char* bytes_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool broken_ = false;
};

// A directory opened for reading and read a buffer at a time. Names handed out stay valid
// until the next call of next() that reads the buffer again, so a caller that keeps them
// copies them.
class DirectoryReader {
 public:
  // Enough for some thousands of entries a read: the cost of reading a directory is then
  // almost all the file system's, not the calls'.
  static constexpr std::size_t DEFAULT_BUFFER = 256 * 1024;
  // The least buffer that holds the longest record a file system gives: a name of up to 1024
  // bytes (FUSE's limit) with its fixed fields and NUL.
  static constexpr std::size_t MIN_BUFFER = 2048;

  explicit DirectoryReader(std::size_t bufferSize = DEFAULT_BUFFER);
  ~DirectoryReader();
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  // Opens `path` as a directory (never following it into anything else): 0, or the errno of
  // the failure.
  int open(const char* path);
  // The next entry, "." and ".." (and a name holding a "/", which no sound file system
  // gives) passed over: 1, 0 at the end, or minus the errno of a failed read (EIO for
  // records that break the rules).
  int next(DirectoryEntry& entry);
  // The open directory's descriptor (for looking entries up relative to it), or -1.
  int fd() const { return fd_; }

 private:
  int fill();

  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t bufferSize_;
  DirectoryRecords records_{nullptr, 0};
};

// Where readers take their records from: getdents64(2), or a stand-in that fills `buffer`
// as it would (tests: names that no file system at hand makes). Returns the source that was
// in use; nullptr puts getdents64 back.
using DirectoryRecordSource = long (*)(int fd, char* buffer, std::size_t size);
DirectoryRecordSource useDirectoryRecordSource(DirectoryRecordSource source);

// What a listed entry is for a file dialog or a search that follows links.
enum class EntryKind { DIRECTORY, REGULAR_FILE, OTHER };

// The kind of `entry` of the directory open at `dirFd`: a record typed DT_DIR or DT_REG is
// taken at its word (DIRECTORY, REGULAR_FILE), with no look-up; a link (which counts as what
// it leads to) and a record of unknown type (some file systems never fill the type) are
// looked up with fstatat, which neither opens the entry nor waits on it; a name to look up
// that no sound file system gives (empty, over MAX_NAME bytes, holding a "/" or a NUL) is
// not looked up at all. A dangling link, a FIFO, a socket, a device, other record types, and
// anything that is not or cannot be looked up are OTHER.
EntryKind entryKind(int dirFd, const DirectoryEntry& entry);
