// The file dialog's model: start place, directory reading (once per directory), filtering,
// and the meaning of a typed name.
#include "platform/pm/file_dialog_model.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/dos/ascii_case.h"
#include "platform/dos/directory_reader.h"
#include "platform/dos/wildcard.h"

namespace pm::detail {

namespace {

// The order of names: by letter case ignored, then by bytes, so that "a.zip" and "A.ZIP"
// keep a fixed order. Each name's first 8 bytes are folded once, into one number that decides
// most comparisons (names hold no NUL, so the zeros after a shorter name order it first, as
// bytes would); only names whose first 8 bytes fold alike are compared further.
constexpr std::size_t HEAD_BYTES = 8;

std::uint64_t headOf(std::string_view name) {
  std::uint64_t head = 0;
  for (std::size_t i = 0; i < HEAD_BYTES; ++i) {
    const auto byte = i < name.size() ? static_cast<unsigned char>(lowerAscii(name[i])) : 0U;
    head = head << 8 | byte;
  }
  return head;
}

// For two names whose heads are equal.
bool tailSortsBefore(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = HEAD_BYTES; i < n; ++i) {
    const auto x = static_cast<unsigned char>(lowerAscii(a[i]));
    const auto y = static_cast<unsigned char>(lowerAscii(b[i]));
    if (x != y) {
      return x < y;
    }
  }
  if (a.size() != b.size()) {
    return a.size() < b.size();
  }
  return a < b;
}

// Ranges of at most this many entries are put in order by insertion.
constexpr std::size_t SMALL_RANGE = 24;

// Puts entries[lo, hi) in order of their heads, whose bits from `shift` + 8 up are equal
// across the range: an in-place radix sort from the most significant byte down (each
// byte's buckets counted, the entries moved into them by cycles of swaps, each bucket then
// sorted by the next byte), so that the listing needs no second array.
template <typename Entries>
void sortRange(Entries& entries, std::size_t lo, std::size_t hi, unsigned shift) {
  if (hi - lo <= SMALL_RANGE) {
    for (std::size_t i = lo + 1; i < hi; ++i) {
      const auto e = entries[i];
      std::size_t j = i;
      for (; j > lo && entries[j - 1].head > e.head; --j) {
        entries[j] = entries[j - 1];
      }
      entries[j] = e;
    }
    return;
  }
  const auto digit = [shift](std::uint64_t head) {
    return static_cast<std::size_t>((head >> shift) & 0xFF);
  };
  std::array<std::size_t, 256> next{};
  for (std::size_t i = lo; i < hi; ++i) {
    ++next[digit(entries[i].head)];
  }
  std::array<std::size_t, 256> end{};
  std::size_t sum = lo;
  for (std::size_t b = 0; b < 256; ++b) {
    const std::size_t n = next[b];
    next[b] = sum;
    sum += n;
    end[b] = sum;
  }
  for (std::size_t b = 0; b < 256; ++b) {
    while (next[b] < end[b]) {
      auto e = entries[next[b]];
      std::size_t d = digit(e.head);
      while (d != b) {
        std::swap(e, entries[next[d]++]);
        d = digit(e.head);
      }
      entries[next[b]++] = e;
    }
  }
  if (shift == 0) {
    return;
  }
  // The next byte down; a last one narrower than a byte overlaps bits already in order.
  const unsigned lower = shift >= 8 ? shift - 8 : 0;
  std::size_t from = lo;
  for (std::size_t b = 0; b < 256; ++b) {
    if (end[b] - from > 1) {
      sortRange(entries, from, end[b], lower);
    }
    from = end[b];
  }
}

// Puts `entries` (each with a 64-bit `head`) in order of their heads; `varying` has the bits
// set in which some heads differ (the OR of every head XOR the first). Each head is first
// packed into its varying bits alone, in their order: the bits in which all heads agree
// cannot order them (a directory of "F700001.zip" ... "F900000.zip" keeps 4 bits of each
// digit and none of the "F" and the "."), so the radix sort has fewer bytes to pass through.
// Packing keeps the order and tells equal heads from unequal ones as before; the packed
// head replaces `head` in the entries.
template <typename Entries>
void sortByHead(Entries& entries, std::uint64_t varying) {
  // For each byte place with varying bits: where it lies, and each byte's varying bits
  // gathered to the low end.
  struct Place {
    unsigned shift;
    unsigned width;
    std::array<std::uint8_t, 256> packed;
  };
  std::vector<Place> places;
  unsigned bits = 0;
  for (std::size_t d = HEAD_BYTES; d-- > 0;) {
    const auto mask = static_cast<unsigned>((varying >> (8 * d)) & 0xFF);
    if (mask == 0) {
      continue;
    }
    Place place{static_cast<unsigned>(8 * d), 0, {}};
    for (unsigned v = 0; v < 256; ++v) {
      unsigned out = 0;
      unsigned k = 0;
      for (unsigned b = 0; b < 8; ++b) {
        if (((mask >> b) & 1U) != 0) {
          out |= ((v >> b) & 1U) << k++;
        }
      }
      place.packed[v] = static_cast<std::uint8_t>(out);
      place.width = k;
    }
    bits += place.width;
    places.push_back(place);
  }
  if (bits == 0) {
    return;  // every head alike (or no entries at all)
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto& e = entries[i];
    std::uint64_t packed = 0;
    for (const Place& place : places) {
      packed = packed << place.width | place.packed[(e.head >> place.shift) & 0xFF];
    }
    e.head = packed;
  }
  sortRange(entries, 0, entries.size(), bits > 8 ? bits - 8 : 0);
}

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

bool FileDialogModel::NameChunks::add(std::string_view name, std::uint32_t& place) {
  const std::size_t need = name.size() + 1;
  if (CHUNK - used_ < need) {
    if ((chunks_.size() + 1) * CHUNK > UINT32_MAX) {
      return false;
    }
    chunks_.push_back(std::unique_ptr<char[]>(new char[CHUNK]));
    used_ = 0;
  }
  char* to = chunks_.back().get() + used_;
  std::memcpy(to, name.data(), name.size());
  to[name.size()] = '\0';
  place = static_cast<std::uint32_t>((chunks_.size() - 1) * CHUNK + used_);
  used_ += need;
  return true;
}

FileDialogModel::Result FileDialogModel::readDirectory(const std::string& directory) {
  DirectoryReader reader;
  const int opened = reader.open(directory.c_str());
  if (opened != 0) {
    return failureOf(opened, UNREADABLE);
  }
  NameChunks names;
  EntryBlocks entries;
  std::uint64_t first = 0;
  std::uint64_t varying = 0;
  DirectoryEntry found;
  int got = 0;
  while ((got = reader.next(found)) > 0) {
    // Links count as what they point to; dangling ones, FIFOs and the like are left out.
    const EntryKind kind = entryKind(reader.fd(), found);
    if (kind == EntryKind::OTHER) {
      continue;
    }
    Entry e{headOf(found.name), 0, static_cast<std::uint16_t>(found.name.size()),
            kind == EntryKind::DIRECTORY};
    if (!names.add(found.name, e.place)) {
      return UNREADABLE;
    }
    if (entries.size() == 0) {
      first = e.head;
    }
    varying |= e.head ^ first;
    entries.push_back(e);
  }
  if (got < 0) {
    return UNREADABLE;
  }
  sortByHead(entries, varying);
  // Runs of equal heads put in order by the rest of their names.
  const auto nameIn = [&names](const Entry& e) {
    return std::string_view(names.at(e.place), e.length);
  };
  std::vector<Entry> run;
  for (std::size_t i = 0; i < entries.size();) {
    std::size_t j = i + 1;
    while (j < entries.size() && entries[j].head == entries[i].head) {
      ++j;
    }
    if (j - i > 1) {
      run.clear();
      for (std::size_t k = i; k < j; ++k) {
        run.push_back(entries[k]);
      }
      std::sort(run.begin(), run.end(), [&nameIn](const Entry& a, const Entry& b) {
        return tailSortsBefore(nameIn(a), nameIn(b));
      });
      for (std::size_t k = i; k < j; ++k) {
        entries[k] = run[k - i];
      }
    }
    i = j;
  }
  // The names laid out again in the order of the lists, so that filling and filtering the
  // lists read them front to back instead of all over the memory in the order the file
  // system hashed them; each name fetched a few entries ahead of its copy.
  NameChunks sorted;
  constexpr std::size_t AHEAD = 32;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + AHEAD < entries.size()) {
      __builtin_prefetch(names.at(entries[i + AHEAD].place));
    }
    Entry& e = entries[i];
    if (!sorted.add(nameIn(e), e.place)) {
      return UNREADABLE;
    }
  }
  names_ = std::move(sorted);
  entries_ = std::move(entries);
  directory_ = directory;
  rebuildLists();
  return OK;
}

void FileDialogModel::rebuildLists() {
  directories_.clear();
  files_.clear();
  // Room for the whole listing at once: only the part that is filled is ever touched.
  directories_.reserve(entries_.size() + 1);
  files_.reserve(entries_.size());
  if (directory_ != "/") {
    directories_.emplace_back("..");
  }
  const bool showHidden = !pattern_.empty() && pattern_.front() == '.';
  // "*" (or "**"...) matches every name: the filter need not be asked.
  const bool everyName = !pattern_.empty() && pattern_.find_first_not_of('*') == std::string::npos;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    const std::string_view name = nameOf(e);
    const bool hidden = name.front() == '.';
    if (e.isDirectory) {
      if (!hidden) {
        directories_.push_back(name);
      }
    } else if ((!hidden || showHidden) && (everyName || matchesWildcard(pattern_, name))) {
      files_.push_back(name);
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
  if (name.size() > DirectoryRecords::MAX_NAME) {
    return NAME_TOO_LONG;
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
    // A name over the system's own limit (one a FUSE file system listed) can be shown but
    // never opened, whatever the path's length.
    const Result r = name.size() > DirectoryRecords::MAX_NAME ? NAME_TOO_LONG
                     : full.size() > MAX_PATH_LENGTH          ? TOO_LONG
                                                              : checkListedFile(full);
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
