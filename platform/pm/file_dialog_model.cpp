// The file dialog's model: start place, directory reading (once per directory), filtering,
// and the meaning of a typed name.
#include "platform/pm/file_dialog_model.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "platform/dos/ascii_case.h"
#include "platform/dos/wildcard.h"

namespace pm::detail {

namespace {

// The order of names: by letter case ignored, then by bytes, so that "a.zip" and "A.ZIP"
// keep a fixed order. Each name's first 8 bytes are folded once, into one number that decides
// most comparisons (names hold no NUL, so the zeros after a shorter name order it first, as
// bytes would); only names whose first 8 bytes fold alike are compared further.
struct SortedEntry {
  uint64_t head;
  std::size_t index;  // into the entries as read
};

SortedEntry sortKey(const std::string& name, std::size_t index) {
  SortedEntry key{0, index};
  for (std::size_t i = 0; i < 8; ++i) {
    const auto byte = i < name.size() ? static_cast<unsigned char>(lowerAscii(name[i])) : 0U;
    key.head = key.head << 8 | byte;
  }
  return key;
}

bool sortsBefore(const SortedEntry& a, const SortedEntry& b, const std::string& nameA,
                 const std::string& nameB) {
  if (a.head != b.head) {
    return a.head < b.head;
  }
  const std::size_t n = std::min(nameA.size(), nameB.size());
  for (std::size_t i = 8; i < n; ++i) {
    const auto x = static_cast<unsigned char>(lowerAscii(nameA[i]));
    const auto y = static_cast<unsigned char>(lowerAscii(nameB[i]));
    if (x != y) {
      return x < y;
    }
  }
  if (nameA.size() != nameB.size()) {
    return nameA.size() < nameB.size();
  }
  return nameA < nameB;
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// What a failed look-up of a path means to the operator; `otherwise` for the failures that
// have no meaning of their own here.
FileDialogModel::Result failureOf(int errnoValue, FileDialogModel::Result otherwise) {
  switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
      return FileDialogModel::NOT_FOUND;
    case ELOOP:
      return FileDialogModel::LINK_LOOP;
    case ENAMETOOLONG:
      return FileDialogModel::NAME_TOO_LONG;
    default:
      return otherwise;
  }
}

// ".." alone, as typed: the parent of the shown directory.
bool isParentName(std::string_view typed) { return typed == ".." || typed == "../"; }

}  // namespace

bool hasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

std::string normalisePath(std::string_view base, std::string_view path) {
  std::string joined;
  if (path.empty() || path.front() != '/') {
    joined.assign(base);
    joined += '/';
  }
  joined += path;

  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") {
      continue;
    }
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
      continue;
    }
    parts.push_back(part);
  }
  if (parts.empty()) {
    return "/";
  }
  std::string out;
  for (const std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out;
}

std::string parentDirectory(std::string_view directory) {
  const std::string path = normalisePath("/", directory);
  if (path == "/") {
    return path;
  }
  const std::size_t slash = path.rfind('/');
  return path.substr(0, slash + 1);
}

std::string lastComponent(std::string_view directory) {
  const std::string path = normalisePath("/", directory);
  if (path == "/") {
    return "";
  }
  return path.substr(path.rfind('/') + 1);
}

void FileDialogModel::start(std::string_view fullFile, std::string_view currentDirectory) {
  const std::string base = normalisePath("/", currentDirectory);
  std::string_view dirPart;
  std::string_view namePart = fullFile;
  const std::size_t slash = fullFile.rfind('/');
  if (slash != std::string_view::npos) {
    dirPart = fullFile.substr(0, slash + 1);
    namePart = fullFile.substr(slash + 1);
  }
  std::string directory = normalisePath(base, dirPart);
  std::string pattern = namePart.empty() ? std::string("*") : std::string(namePart);

  // A start path naming a directory without a pattern ("dir/sub") opens that directory.
  if (!hasWildcard(pattern)) {
    const std::string whole = normalisePath(base, fullFile);
    struct stat st {};
    if (stat(whole.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      directory = whole;
      pattern = "*";
    }
  }
  pattern_ = pattern;
  if (directory.back() != '/') {
    directory += '/';
  }
  entries_.clear();
  for (;;) {
    if (readDirectory(directory) == OK) {
      return;
    }
    if (directory == "/") {
      directory_ = directory;
      rebuildLists();
      return;
    }
    directory = parentDirectory(directory);
  }
}

FileDialogModel::Result FileDialogModel::readDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return failureOf(errno, UNREADABLE);
  }
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    close(fd);
    return UNREADABLE;
  }
  std::vector<Entry> entries;
  for (;;) {
    errno = 0;
    const dirent* e = readdir(dir.get());
    if (e == nullptr) {
      if (errno != 0) {
        return UNREADABLE;
      }
      break;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    bool isDirectory = false;
    bool isFile = false;
    if (e->d_type == DT_DIR) {
      isDirectory = true;
    } else if (e->d_type == DT_REG) {
      isFile = true;
    } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      // Links count as what they point to; dangling ones are left out.
      struct stat st {};
      if (fstatat(dirfd(dir.get()), e->d_name, &st, 0) == 0) {
        isDirectory = S_ISDIR(st.st_mode);
        isFile = S_ISREG(st.st_mode);
      }
    }
    if (isDirectory || isFile) {
      entries.push_back(Entry{std::string(name), isDirectory});
    }
  }
  std::vector<SortedEntry> order;
  order.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    order.push_back(sortKey(entries[i].name, i));
  }
  std::sort(order.begin(), order.end(), [&entries](const SortedEntry& a, const SortedEntry& b) {
    return sortsBefore(a, b, entries[a.index].name, entries[b.index].name);
  });
  // The entries put in that order where they are, one cycle of the permutation at a time (an
  // index that points at itself is done).
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (order[k].index == k) {
      continue;
    }
    Entry held = std::move(entries[k]);
    std::size_t at = k;
    while (order[at].index != k) {
      const std::size_t from = order[at].index;
      entries[at] = std::move(entries[from]);
      order[at].index = at;
      at = from;
    }
    entries[at] = std::move(held);
    order[at].index = at;
  }
  entries_ = std::move(entries);
  directory_ = directory;
  rebuildLists();
  return OK;
}

void FileDialogModel::rebuildLists() {
  directories_.clear();
  files_.clear();
  if (directory_ != "/") {
    directories_.emplace_back("..");
  }
  const bool showHidden = !pattern_.empty() && pattern_.front() == '.';
  for (const Entry& e : entries_) {
    const bool hidden = e.name.front() == '.';
    if (e.isDirectory) {
      if (!hidden) {
        directories_.push_back(e.name);
      }
    } else if ((!hidden || showHidden) && matchesWildcard(pattern_, e.name)) {
      files_.push_back(e.name);
    }
  }
}

FileDialogModel::Result FileDialogModel::enterDirectory(std::string_view name) {
  if (name == "..") {
    return goUp(nullptr);
  }
  if (name.empty() || name.find('/') != std::string_view::npos) {
    return NOT_FOUND;
  }
  return readDirectory(directory_ + std::string(name) + "/");
}

FileDialogModel::Result FileDialogModel::goUp(std::string* left) {
  const std::string name = lastComponent(directory_);
  if (name.empty()) {
    if (left != nullptr) {
      left->clear();
    }
    return OK;
  }
  std::string from = name;
  std::string target = parentDirectory(directory_);
  for (;;) {
    const Result r = readDirectory(target);
    if (r == OK && left != nullptr) {
      *left = from;
    }
    // Only a directory that has gone is passed over; one that exists but cannot be read is
    // reported, as when it is entered.
    if (r != NOT_FOUND || target == "/") {
      return r;
    }
    from = lastComponent(target);
    target = parentDirectory(target);
  }
}

void FileDialogModel::setPattern(std::string_view pattern) {
  pattern_ = pattern.empty() ? std::string("*") : std::string(pattern);
  rebuildLists();
}

std::string FileDialogModel::here() const {
  return directory_.size() > 1 ? directory_.substr(0, directory_.size() - 1) : directory_;
}

bool FileDialogModel::changesPlace(std::string_view typed) const {
  if (typed.empty()) {
    return false;
  }
  if (isParentName(typed)) {
    return true;
  }
  const std::size_t slash = typed.rfind('/');
  if (hasWildcard(slash == std::string_view::npos ? typed : typed.substr(slash + 1))) {
    return true;
  }
  struct stat st {};
  return stat(normalisePath(here(), typed).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileDialogModel::Result FileDialogModel::enterText(std::string_view typed) {
  if (typed.empty()) {
    return EMPTY;
  }
  if (isParentName(typed)) {
    return goUp(nullptr);
  }
  const std::string base = here();
  const std::size_t slash = typed.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? typed : typed.substr(slash + 1);
  if (hasWildcard(last)) {
    const std::string_view dirPart =
        slash == std::string_view::npos ? std::string_view() : typed.substr(0, slash + 1);
    std::string target = normalisePath(base, dirPart);
    if (target.back() != '/') {
      target += '/';
    }
    if (target != directory_) {
      const Result r = readDirectory(target);
      if (r != OK) {
        return r;
      }
    }
    setPattern(last);
    return OK;
  }

  const std::string full = normalisePath(base, typed);
  struct stat st {};
  if (stat(full.c_str(), &st) != 0) {
    return failureOf(errno, NOT_FOUND);
  }
  if (S_ISDIR(st.st_mode)) {
    return readDirectory(full == "/" ? full : full + "/");
  }
  if (!S_ISREG(st.st_mode)) {
    return NOT_A_FILE;
  }
  if (full.size() > MAX_PATH_LENGTH) {
    return TOO_LONG;
  }
  confirmed_.assign(1, full);
  return CONFIRMED;
}

FileDialogModel::Result FileDialogModel::confirmNames(const std::vector<std::string>& names) {
  if (names.empty()) {
    return EMPTY;
  }
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) {
    std::string full = directory_ + name;
    const Result r = full.size() > MAX_PATH_LENGTH ? TOO_LONG : checkListedFile(full);
    if (r != OK) {
      refused_ = name;
      return r;
    }
    paths.push_back(std::move(full));
  }
  confirmed_ = std::move(paths);
  return CONFIRMED;
}

FileDialogModel::Result FileDialogModel::checkListedFile(const std::string& full) {
  struct stat st {};
  if (stat(full.c_str(), &st) != 0) {
    return failureOf(errno, NOT_FOUND);
  }
  return S_ISREG(st.st_mode) ? OK : NOT_A_FILE;
}

int FileDialogModel::directoryIndex(std::string_view name) const {
  const auto it = std::find(directories_.begin(), directories_.end(), name);
  return it == directories_.end() ? -1 : static_cast<int>(it - directories_.begin());
}

int FileDialogModel::fileIndex(std::string_view name) const {
  const auto it = std::find(files_.begin(), files_.end(), name);
  return it == files_.end() ? -1 : static_cast<int>(it - files_.begin());
}

}  // namespace pm::detail
