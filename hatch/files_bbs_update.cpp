// Changing an area's FILES.BBS: the edit of the list's bytes (lines decided by the rules its
// reader uses) and the replacement of the list on disk through a new file.
#include "hatch/files_bbs_update.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "fdio/directory_sync.h"
#include "fdio/unique_fd.h"
#include "hatch/file_reading.h"
#include "hatch/temporary_file.h"
#include "support/file_util.h"
#include "support/files_bbs.h"
#include "support/files_bbs_lines.h"

namespace hatch {
namespace {

constexpr char LIST_NAME[] = "Files.Bbs";
constexpr char CTRL_Z = '\x1A';

// The width a name is padded to before the size and date columns, and the size column's: an
// 8.3 name, 8 digits and a date then put the text at column 31.
constexpr std::size_t NAME_WIDTH = 12;
constexpr std::size_t SIZE_COLUMN_WIDTH = 8;

// One line of the old list: where its bytes lie (its line feed included) and how a reader
// sees it (carriage returns dropped, cut to the line length less one).
struct ListLine {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string seen;
};

// A line's bytes as a reader sees them in text mode: carriage returns dropped, ended by a
// line feed or a Ctrl-Z, at most `visible` characters.
std::string seenText(std::string_view bytes, std::size_t visible) {
  std::string seen;
  for (std::size_t i = 0;
       i < bytes.size() && bytes[i] != '\n' && bytes[i] != CTRL_Z && seen.size() < visible; ++i) {
    if (bytes[i] != '\r') {
      seen.push_back(bytes[i]);
    }
  }
  return seen;
}

std::vector<ListLine> splitLines(std::string_view list, std::size_t visible) {
  std::vector<ListLine> lines;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t feed = list.find('\n', at);
    const std::size_t end = feed == std::string_view::npos ? list.size() : feed + 1;
    ListLine line;
    line.start = at;
    line.end = end;
    line.seen = seenText(list.substr(at, end - at), visible);
    lines.push_back(std::move(line));
    at = end;
  }
  return lines;
}

// How much of a line a reader sees: its line buffer less the terminator.
std::size_t visibleLength(const nodeconfig::BbsSettings& layout) {
  return layout.lineLength < 2 ? 1 : static_cast<std::size_t>(layout.lineLength) - 1;
}

// An entry line, or one that begins with a byte above 127: the entry of an 8-bit name (a
// UTF-8 one, say) that list readers of the node take for an entry, though Velmo's reader
// passes over it. Such entries are replaced and removed like any other.
bool isEntryOrEightBitLine(const std::string& seen) {
  return isListEntryLine(seen.c_str()) || static_cast<unsigned char>(seen[0]) > 0x7F;
}

bool matchesAny(const std::string& seen, const std::vector<const std::string*>& names) {
  if (!isEntryOrEightBitLine(seen)) {
    return false;
  }
  for (const std::string* name : names) {
    if (listEntryNameIs(seen.c_str(), name->c_str(), name->size())) {
      return true;
    }
  }
  return false;
}

// The entry line can hold the name: no blank, tab or control in it, not "-" alone (which
// with the blank after it makes a comment line), and within what a reader sees of a line.
bool isListableName(const std::string& name, const nodeconfig::BbsSettings& layout) {
  if (name.empty() || name == "-" || name.size() > visibleLength(layout)) {
    return false;
  }
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7F) {
      return false;
    }
  }
  return true;
}

// The date column for `mtime` under the layout's date order, held within 1980-2079.
std::string dateColumn(std::int64_t mtime, std::uint16_t flags) {
  const time_t when = static_cast<time_t>(mtime);
  tm local{};
  if (localtime_r(&when, &local) == nullptr) {
    local = tm{};
    local.tm_year = 80;
    local.tm_mday = 1;
  }
  if (local.tm_year < 80) {
    local.tm_year = 80;
    local.tm_mon = 0;
    local.tm_mday = 1;
  } else if (local.tm_year > 179) {
    local.tm_year = 179;
    local.tm_mon = 11;
    local.tm_mday = 31;
  }
  const int year = local.tm_year % 100;
  const int month = local.tm_mon + 1;
  const int day = local.tm_mday;
  char text[40];
  switch (flags & BBS_DATE_ORDER_MASK) {
    case 0:
      std::snprintf(text, sizeof text, "%02d-%02d-%02d", month, day, year);
      break;
    case 1:
      std::snprintf(text, sizeof text, "%02d-%02d-%02d", day, month, year);
      break;
    case 2:
      std::snprintf(text, sizeof text, "%02d-%02d-%02d", year, month, day);
      break;
    default:
      std::snprintf(text, sizeof text, "%02d%02d%02d", year, month, day);
      break;
  }
  return text;
}

// The description's lines as a list can carry them: carriage returns dropped, a Ctrl-Z a
// blank, leading empty lines left out (a reader never shows them).
std::vector<std::string> descriptionLines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (const char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else if (c != '\r') {
      lines.back().push_back(c == CTRL_Z ? ' ' : c);
    }
  }
  std::size_t first = 0;
  while (first + 1 < lines.size() && lines[first].empty()) {
    ++first;
  }
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
  return lines;
}

// One continuation line holding `piece` under the layout.
std::string continuationLine(const nodeconfig::BbsSettings& layout, const std::string& piece) {
  std::string line(static_cast<std::size_t>(layout.contColumn), ' ');
  if (layout.contChar == ' ') {
    return line + piece;
  }
  line.push_back(static_cast<char>(layout.contChar));
  if (!piece.empty() && (layout.bbsFlags & nodeconfig::BBS_KEEP_MARKER_BLANK) == 0) {
    line.push_back(' ');
  }
  return line + piece;
}

// The layout carries continuation lines that a reader takes as such (within what it sees
// of a line).
bool continues(const nodeconfig::BbsSettings& layout) {
  if (layout.contColumn < 0) {
    return false;
  }
  const std::string written = continuationLine(layout, "x");
  const std::string probe = seenText(written, visibleLength(layout));
  if (probe.size() != written.size()) {  // a marker that ends the line or the list
    return false;
  }
  const char* text = listContinuationText(probe.c_str(), static_cast<char>(layout.contChar),
                                          layout.contColumn, layout.bbsFlags);
  return text != nullptr && std::string_view(text) == "x";
}

// The lines of the entry, each with `eol`.
std::string entryText(const FilesBbsEntry& entry, const nodeconfig::BbsSettings& layout,
                      std::string_view eol) {
  std::string head = entry.name;
  if ((layout.bbsFlags & nodeconfig::BBS_NO_COLUMNS) == 0) {
    head.append(head.size() < NAME_WIDTH ? NAME_WIDTH - head.size() : 0, ' ');
    const std::string size = std::to_string(entry.size);
    head.push_back(' ');
    head.append(size.size() < SIZE_COLUMN_WIDTH ? SIZE_COLUMN_WIDTH - size.size() : 0, ' ');
    head.append(size);
    head.push_back(' ');
    head.append(dateColumn(entry.mtime, layout.bbsFlags));
  }
  std::vector<std::string> lines = descriptionLines(entry.description);
  const bool hasContinuations = continues(layout);
  if (!hasContinuations) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      joined.append(i == 0 ? "" : " ").append(lines[i]);
    }
    lines.assign(1, joined);
  }
  // A first line that a reader would take apart (its leading blanks skipped, its words
  // beginning with "/" read as options) starts on the first continuation line instead.
  const std::string& first = lines.front();
  const bool firstOnEntryLine = !hasContinuations || first.empty() ||
                                (first[0] != ' ' && first[0] != '\t' && first[0] != '/');
  std::string out = head;
  if (firstOnEntryLine && !first.empty()) {
    const std::size_t column =
        layout.contColumn > 0 ? static_cast<std::size_t>(layout.contColumn) : 0;
    out.append(out.size() < column ? column - out.size() : 1, ' ');
    out.append(first);
  }
  out.append(eol);
  for (std::size_t i = firstOnEntryLine ? 1 : 0; i < lines.size(); ++i) {
    out.append(continuationLine(layout, lines[i])).append(eol);
  }
  return out;
}

}  // namespace

const std::string& listedDescription(const std::string& shortDesc, const std::string& longDesc) {
  return longDesc.empty() ? shortDesc : longDesc;
}

int editFilesBbs(std::string_view oldList, const nodeconfig::BbsSettings& layout,
                 const FilesBbsEntry* entry, const std::vector<std::string>& removedNames,
                 std::string& newList) {
  newList.clear();
  if (entry != nullptr && !isListableName(entry->name, layout)) {
    return BBS_UPDATE_UNLISTABLE_NAME;
  }
  // Readers stop at a Ctrl-Z: the lines before it are the list, the bytes from it on stay
  // as they are.
  const std::size_t listEnd = std::min(oldList.find(CTRL_Z), oldList.size());
  std::string_view seenPart = oldList.substr(0, listEnd);
  const std::size_t visible = visibleLength(layout);
  // Indentation from column 0 continues an entry to the end of the list: there the entry
  // can only stand last, and its own continuation lines cannot be told from entries. So the
  // entry that an earlier run wrote last is recognised whole, and written again in its place.
  const bool entryLast = layout.contChar == ' ' && layout.contColumn == 0;
  if (entryLast && entry != nullptr) {
    for (const std::string_view ending : {"\n", "\r\n"}) {
      const std::string written = entryText(*entry, layout, ending);
      if (seenPart.size() >= written.size() &&
          seenPart.substr(seenPart.size() - written.size()) == written &&
          (seenPart.size() == written.size() ||
           seenPart[seenPart.size() - written.size() - 1] == '\n')) {
        seenPart.remove_suffix(written.size());
        break;
      }
    }
  }
  const std::vector<ListLine> lines = splitLines(seenPart, visible);
  std::vector<const std::string*> ownName;
  if (entry != nullptr) {
    ownName.push_back(&entry->name);
  }
  std::vector<const std::string*> allNames = ownName;
  for (const std::string& name : removedNames) {
    allNames.push_back(&name);
  }
  const char contChar = static_cast<char>(layout.contChar);

  // Which lines go: the entries of the names, each with its continuation lines (where every
  // line continues, up to the next entry line, so that no other file's entry goes with
  // it), and where the new entry takes the place of its first old one.
  std::vector<bool> goes(lines.size(), false);
  std::size_t place = lines.size();
  for (std::size_t i = 0; i < lines.size();) {
    if (!matchesAny(lines[i].seen, allNames)) {
      ++i;
      continue;
    }
    if (place == lines.size() && !entryLast && !ownName.empty() &&
        matchesAny(lines[i].seen, ownName)) {
      place = i;
    }
    goes[i++] = true;
    while (i < lines.size() &&
           listContinuationText(lines[i].seen.c_str(), contChar, layout.contColumn,
                                layout.bbsFlags) != nullptr &&
           !(entryLast && isEntryOrEightBitLine(lines[i].seen))) {
      goes[i++] = true;
    }
  }
  // New lines end as the first line that stays ends (so that a repeated edit, which finds
  // the same lines staying, chooses alike); a line without its line feed counts by the
  // carriage return it ends with, which the completed line keeps.
  bool crlf = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!goes[i]) {
      const std::string_view bytes = seenPart.substr(lines[i].start, lines[i].end - lines[i].start);
      crlf = bytes.size() >= 2 && bytes.back() == '\n' ? bytes[bytes.size() - 2] == '\r'
                                                       : !bytes.empty() && bytes.back() == '\r';
      break;
    }
  }
  const std::string_view eol = crlf ? "\r\n" : "\n";

  std::string out;
  out.reserve(oldList.size() + 256);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == place) {
      out.append(entryText(*entry, layout, eol));
    }
    if (!goes[i]) {
      out.append(seenPart.substr(lines[i].start, lines[i].end - lines[i].start));
    }
  }
  if (entry != nullptr && place == lines.size()) {
    if (!out.empty() && out.back() != '\n') {
      out.append(out.back() == '\r' ? "\n" : eol);  // the last line gets its end
    }
    out.append(entryText(*entry, layout, eol));
  }
  out.append(oldList.substr(listEnd));
  newList = std::move(out);
  return BBS_UPDATE_OK;
}

namespace {

// The list as read: its bytes and the identity that tells whether it changed since.
struct ReadList {
  bool exists = false;
  std::string bytes;
  struct stat info {};
};

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Reads the list `name` of the directory: never through a link, never blocking on a FIFO, a
// regular file with one link only. BBS_UPDATE_OK with list.exists false when there is none.
int readList(int dirFd, const std::string& name, ReadList& list, int& error) {
  list = ReadList{};
  fdio::UniqueFd fd(
      ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    error = errno;
    if (error == ENOENT) {
      error = 0;
      return BBS_UPDATE_OK;
    }
    return error == ELOOP ? BBS_UPDATE_NOT_REGULAR : BBS_UPDATE_READ_FAILED;
  }
  if (::fstat(fd.get(), &list.info) != 0) {
    error = errno;
    return BBS_UPDATE_READ_FAILED;
  }
  if (!S_ISREG(list.info.st_mode)) {
    return BBS_UPDATE_NOT_REGULAR;
  }
  if (list.info.st_nlink != 1) {
    return BBS_UPDATE_LINKED;
  }
  list.bytes.reserve(static_cast<std::size_t>(list.info.st_size));
  error = readToEnd(fd.get(), list.bytes);
  if (error != 0) {
    return BBS_UPDATE_READ_FAILED;
  }
  list.exists = true;
  return BBS_UPDATE_OK;
}

// The name the directory's list goes by: "Files.Bbs" as spelled, else an entry of that name
// in any letter case, else "Files.Bbs" for a new list.
std::string listNameIn(const std::string& directory) {
  const std::string wanted = directory + LIST_NAME;
  std::string found(wanted.size() + 256, '\0');
  if (findNameIgnoringCase(wanted.c_str(), found.data(), found.size(), true)) {
    found.resize(std::char_traits<char>::length(found.c_str()));
    const std::size_t slash = found.rfind('/');
    return slash == std::string::npos ? found : found.substr(slash + 1);
  }
  return LIST_NAME;
}

// Writes `bytes` as the list `name` of the directory through a temporary file renamed over
// it; `mode` is the old list's permissions. 0 or the errno, with `failed` the name concerned.
int replaceList(int dirFd, const std::string& name, std::string_view bytes, mode_t mode,
                const ReadList& old, std::string& failed) {
  std::string temporary;
  fdio::UniqueFd fd;
  int error = createTemporary(dirFd, name, 0644, fd, temporary);
  failed = temporary;
  if (error != 0) {
    return error;
  }
  if (old.exists && ::fchmod(fd.get(), mode & 07777) != 0) {
    error = errno;
  }
  if (error == 0) {
    error = finishTemporary(fd, bytes);
  }
  if (error == 0) {
    // Another program that changed the list meanwhile must not lose its change: the caller
    // reads the list again.
    struct stat now {};
    const bool present = ::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (present != old.exists || (present && !sameFile(now, old.info))) {
      error = EAGAIN;
    }
  }
  if (error == 0 && ::renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) != 0) {
    error = errno;
    failed = name;
  }
  if (error != 0) {
    ::unlinkat(dirFd, temporary.c_str(), 0);  // what is reported is the first failure
    return error;
  }
  failed = name;
  return fdio::syncDirectoryAt(dirFd);
}

// Holds an exclusive lock on the directory while it lives.
class DirectoryLock {
 public:
  explicit DirectoryLock(int dirFd) : fd_(dirFd) {
    while ((result_ = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    error_ = result_ == 0 ? 0 : errno;
  }
  ~DirectoryLock() {
    if (result_ == 0) {
      ::flock(fd_, LOCK_UN);
    }
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  int error() const { return error_; }

 private:
  int fd_;
  int result_ = -1;
  int error_ = 0;
};

// How often a list that another program changed under us is read and edited again.
constexpr int CHANGE_ATTEMPTS = 5;

}  // namespace

int updateFilesBbs(const std::string& directory, const nodeconfig::BbsSettings& layout,
                   const FilesBbsEntry* entry, const std::vector<std::string>& removedNames,
                   int& error, std::string& failedPath) {
  error = 0;
  failedPath.clear();
  const std::string base =
      directory.empty() || directory.back() == '/' ? directory : directory + '/';
  if (entry != nullptr && !isListableName(entry->name, layout)) {
    return BBS_UPDATE_UNLISTABLE_NAME;
  }
  fdio::UniqueFd dir(::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) {
    error = errno;
    failedPath = base;
    return BBS_UPDATE_READ_FAILED;
  }
  const DirectoryLock lock(dir.get());
  if (lock.error() != 0) {
    error = lock.error();
    failedPath = base;
    return BBS_UPDATE_READ_FAILED;
  }
  for (int attempt = 0;; ++attempt) {
    const std::string name = listNameIn(base);
    failedPath = base + name;
    ReadList old;
    int result = readList(dir.get(), name, old, error);
    if (result != BBS_UPDATE_OK) {
      return result;
    }
    if (!old.exists && entry == nullptr) {
      failedPath.clear();
      return BBS_UPDATE_OK;  // nothing to take out of a list that is not there
    }
    std::string edited;
    result = editFilesBbs(old.bytes, layout, entry, removedNames, edited);
    if (result != BBS_UPDATE_OK) {
      return result;
    }
    if (old.exists && edited == old.bytes) {
      failedPath.clear();
      return BBS_UPDATE_OK;  // already as wanted: an earlier run got this far
    }
    std::string failed;
    error = replaceList(dir.get(), name, edited, old.info.st_mode, old, failed);
    if (error == EAGAIN && attempt + 1 < CHANGE_ATTEMPTS) {
      continue;
    }
    if (error != 0) {
      failedPath = base + failed;
      return BBS_UPDATE_WRITE_FAILED;
    }
    failedPath.clear();
    return BBS_UPDATE_OK;
  }
}

const char* filesBbsUpdateMessage(int result) {
  switch (result) {
    case BBS_UPDATE_OK:
      return "the list was updated";
    case BBS_UPDATE_UNLISTABLE_NAME:
      return "the name cannot stand in FILES.BBS (a blank, a control, too long)";
    case BBS_UPDATE_NOT_REGULAR:
      return "the list is a link, directory, FIFO or device";
    case BBS_UPDATE_LINKED:
      return "the list has other hard links";
    case BBS_UPDATE_READ_FAILED:
      return "the list could not be read";
    case BBS_UPDATE_WRITE_FAILED:
      return "the new list could not be written";
    default:
      return "unknown result";
  }
}

}  // namespace hatch
