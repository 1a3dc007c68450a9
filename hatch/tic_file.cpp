// The TIC file of one hatch for one link: its text, and its creation in TicOutbound under a
// fresh name that shows only a complete file.
#include "hatch/tic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "fdio/directory_sync.h"
#include "fdio/unique_fd.h"
#include "hatch/file_reading.h"
#include "hatch/temporary_file.h"
#include "nodeconfig/ftn_address.h"

namespace hatch {
namespace {

constexpr char CRLF[] = "\r\n";

// How many names of one seed are tried before giving up: enough that only a directory full
// of TIC files runs out.
constexpr int NAME_ATTEMPTS = 64;

bool holdsLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// A description's text as a TIC line carries it: a carriage return, a line feed or a Ctrl-Z
// would end the line or the file early in a reader, and become blanks.
std::string lineSafe(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\r' || c == '\n' || c == '\x1A') {
      c = ' ';
    }
  }
  return out;
}

void addLine(std::string& out, std::string_view keyword, std::string_view value) {
  out.append(keyword);
  if (!value.empty()) {
    out.push_back(' ');
    out.append(value);
  }
  out.append(CRLF);
}

// Adds `keyword value`, which fits one line, or TIC_LINE_TOO_LONG / TIC_BAD_TEXT.
int addFixedLine(std::string& out, std::string_view keyword, std::string_view value) {
  if (holdsLineBreak(value)) {
    return TIC_BAD_TEXT;
  }
  if (keyword.size() + 1 + value.size() > TIC_LINE_LIMIT) {
    return TIC_LINE_TOO_LONG;
  }
  addLine(out, keyword, value);
  return TIC_OK;
}

// Adds `text` under `keyword` in as many lines as it needs: each breaks at the last blank that
// still fits (the blanks at the break are dropped), or where the line is full when no blank
// is there.
void addWrappedLines(std::string& out, std::string_view keyword, std::string_view text) {
  const std::size_t room = TIC_LINE_LIMIT - keyword.size() - 1;
  while (text.size() > room) {
    std::size_t cut = text.rfind(' ', room);
    std::size_t next = cut;
    if (cut == std::string_view::npos || cut == 0) {
      cut = room;
      next = room;
    } else {
      while (cut > 0 && text[cut - 1] == ' ') {
        --cut;
      }
    }
    if (cut == 0) {  // nothing but blanks up to the break
      cut = room;
      next = room;
    }
    addLine(out, keyword, text.substr(0, cut));
    while (next < text.size() && text[next] == ' ') {
      ++next;
    }
    text.remove_prefix(next);
  }
  addLine(out, keyword, text);
}

bool isDosNameCharacter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
    return true;
  }
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// "Sun Nov 9 21:08:18 2014": the UTC time in the form of the standard's example, in English
// whatever the locale.
std::string utcText(std::int64_t seconds) {
  static const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t when = static_cast<time_t>(seconds);
  tm parts{};
  if (gmtime_r(&when, &parts) == nullptr) {
    parts = tm{};
    parts.tm_mday = 1;
    parts.tm_year = 70;
    parts.tm_wday = 4;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %d %02d:%02d:%02d %d", DAYS[parts.tm_wday % 7],
                MONTHS[parts.tm_mon % 12], parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                parts.tm_year + 1900);
  return text;
}

// A 64-bit mix (splitmix64's finaliser): neighbouring seeds give unrelated names.
std::uint64_t mix(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15ULL;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
  return value ^ (value >> 31);
}

// Eight lower-case letters and digits and ".tic".
std::string ticName(std::uint64_t value) {
  static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name(8, '0');
  for (char& c : name) {
    c = DIGITS[value % 36];
    value /= 36;
  }
  return name + ".tic";
}

// The file `name` in the directory holds exactly `text` (a regular file, not followed).
bool holdsExactly(int dirFd, const std::string& name, std::string_view text) {
  fdio::UniqueFd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) != text.size()) {
    return false;
  }
  std::string held;
  return readToEnd(fd.get(), held) == 0 && held == text;
}

}  // namespace

bool isDosName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3 ||
      (dot != std::string_view::npos && extension.empty())) {
    return false;
  }
  const auto valid = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(),
                       [](char c) { return isDosNameCharacter(static_cast<unsigned char>(c)); });
  };
  return valid(base) && valid(extension);
}

int ticText(const TicRecord& record, const nodeconfig::Link& to, std::string& out) {
  out.clear();
  std::string text;
  const std::string origin = nodeconfig::formatFtnAddress(record.origin);
  int result = addFixedLine(text, "Area", record.area);
  if (result == TIC_OK && !record.areaDesc.empty()) {
    const std::string desc = lineSafe(record.areaDesc);
    addLine(text, "Areadesc", std::string_view(desc).substr(0, TIC_LINE_LIMIT - 9));
  }
  if (result == TIC_OK) {
    addLine(text, "Origin", origin);
    addLine(text, "From", to.ourAka ? nodeconfig::formatFtnAddress(*to.ourAka) : origin);
    addLine(text, "To", nodeconfig::formatFtnAddress(to.aka));
    result = addFixedLine(text, "File", record.fileName);
  }
  if (result == TIC_OK && !isDosName(record.fileName)) {
    result = addFixedLine(text, "Lfile", record.fileName);
  }
  if (result == TIC_OK) {
    addLine(text, "Size", std::to_string(record.size));
    addLine(text, "Date", std::to_string(record.date));
    if (!record.shortDesc.empty()) {
      addWrappedLines(text, "Desc", lineSafe(record.shortDesc));
    }
    std::string_view rest = record.longDesc;
    while (!rest.empty() && rest.back() == '\n') {  // the editor's last line end
      rest.remove_suffix(1);
    }
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      addWrappedLines(text, "Ldesc", lineSafe(rest.substr(0, end)));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
  }
  for (std::size_t i = 0; result == TIC_OK && i < record.replaces.size(); ++i) {
    result = addFixedLine(text, "Replaces", record.replaces[i]);
  }
  if (result == TIC_OK) {
    addLine(text, "Created", "by velmo-hatch " VELMO_VERSION);
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", record.crc32);
    addLine(text, "Crc", crc);
    addLine(
        text, "Path",
        origin + ' ' + std::to_string(record.hatchTime) + ' ' + utcText(record.hatchTime) + " UTC");
    std::vector<nodeconfig::FtnAddress> seen = record.recipients;
    seen.push_back(record.origin);
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    for (const nodeconfig::FtnAddress& address : seen) {
      addLine(text, "Seenby", nodeconfig::formatFtnAddress(address));
    }
    const std::string& password = nodeconfig::ticPasswordOf(to);
    if (!password.empty()) {
      result = addFixedLine(text, "Pw", password);
    }
  }
  if (result == TIC_OK) {
    out = std::move(text);
  }
  return result;
}

nodeconfig::FtnAddress originOf(const nodeconfig::NodeConfig& config,
                                const nodeconfig::FileArea& area) {
  return area.origin ? *area.origin : config.mainAddress();
}

std::vector<const nodeconfig::Link*> receivingLinks(const nodeconfig::NodeConfig& config,
                                                    const nodeconfig::FileArea& area) {
  std::vector<const nodeconfig::Link*> links;
  for (const nodeconfig::AreaLink& areaLink : area.links) {
    if (!areaLink.writeOnly && areaLink.link < config.links.size()) {
      links.push_back(&config.links[areaLink.link]);
    }
  }
  return links;
}

int createTicFile(const std::string& directory, std::string_view text, std::uint64_t seed,
                  std::string& path, int& error) {
  path.clear();
  error = 0;
  if (seed == 0 && ::getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
    seed = static_cast<std::uint64_t>(::time(nullptr)) ^
           (static_cast<std::uint64_t>(::getpid()) << 32);
  }
  fdio::UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) {
    error = errno;
    return TIC_WRITE_FAILED;
  }
  const std::string base =
      directory.empty() || directory.back() == '/' ? directory : directory + '/';
  std::string temporary;
  fdio::UniqueFd file;
  error = createTemporary(dir.get(), "velmo-hatch.tic", 0644, file, temporary);
  if (error == 0) {
    error = finishTemporary(file, text);
    if (error != 0) {
      ::unlinkat(dir.get(), temporary.c_str(), 0);
    }
  }
  if (error != 0) {
    return TIC_WRITE_FAILED;
  }
  int result = TIC_NO_FREE_NAME;
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    const std::string name = ticName(mix(seed + static_cast<std::uint64_t>(attempt)));
    const int linked = ::linkat(dir.get(), temporary.c_str(), dir.get(), name.c_str(), 0);
    const int linkError = linked == 0 ? 0 : errno;
    if (linked == 0 || (linkError == EEXIST && holdsExactly(dir.get(), name, text))) {
      path = base + name;
      result = TIC_OK;
      break;
    }
    if (linkError != EEXIST) {
      error = linkError;
      result = TIC_WRITE_FAILED;
      break;
    }
  }
  if (::unlinkat(dir.get(), temporary.c_str(), 0) != 0 && result == TIC_OK) {
    error = errno;
    result = TIC_WRITE_FAILED;
  }
  if (result == TIC_OK) {
    error = fdio::syncDirectoryAt(dir.get());
    if (error != 0) {
      result = TIC_WRITE_FAILED;
    }
  }
  if (result != TIC_OK) {
    path.clear();
  }
  return result;
}

const char* ticMessage(int result) {
  switch (result) {
    case TIC_OK:
      return "written";
    case TIC_LINE_TOO_LONG:
      return "a name, tag or password is longer than a TIC line (255)";
    case TIC_BAD_TEXT:
      return "a name, tag or password holds a line break";
    case TIC_WRITE_FAILED:
      return "the TIC file could not be written";
    case TIC_NO_FREE_NAME:
      return "no free name for a TIC file was found";
    default:
      return "unknown result";
  }
}

}  // namespace hatch
