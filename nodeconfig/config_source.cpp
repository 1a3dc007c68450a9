// Reading the fidoconfig file's lines and its own language.
#include "nodeconfig/config_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos/ascii_case.h"
#include "platform/dos/wildcard.h"

namespace nodeconfig {

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view unquote(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

std::string lowerCase(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    c = ::lowerAscii(c);
  }
  return out;
}

namespace {

std::string upperCase(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    c = ::upperAscii(c);
  }
  return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

ConfigError failure(const SourcePlace& place, std::string message) {
  return ConfigError{place, std::move(message)};
}

// Reads the whole regular file at `path`. Returns CONFIG_OK or the failure, with `error`
// saying why; `from` is the place that named the file (line 0 for the top file).
int readWholeFile(const std::string& path, const SourcePlace& from, std::string& content,
                  struct stat& info, ConfigError& error) {
  const bool top = from.line == 0;
  const std::string what = top ? "the configuration file " + path : "included file " + path;
  const SourcePlace where = top ? SourcePlace{path, 0} : from;
  // O_NONBLOCK: a FIFO put where the file should be must not hang the program.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    error = failure(where, "cannot open " + what + ": " + std::strerror(e));
    return e == ENOENT ? CONFIG_NOT_FOUND : CONFIG_UNREADABLE;
  }
  int result = CONFIG_OK;
  if (::fstat(fd, &info) != 0) {
    error = failure(where, "cannot examine " + what + ": " + std::strerror(errno));
    result = CONFIG_UNREADABLE;
  } else if (!S_ISREG(info.st_mode)) {
    error = failure(where, what + " is not a regular file");
    result = CONFIG_UNREADABLE;
  } else if (static_cast<unsigned long long>(info.st_size) > CONFIG_FILE_LIMIT) {
    error = failure(where, what + " is larger than " +
                               std::to_string(CONFIG_FILE_LIMIT / (1024 * 1024)) + " MiB");
    result = CONFIG_INVALID;
  }
  char buffer[8192];
  while (result == CONFIG_OK) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      error = failure(where, "cannot read " + what + ": " + std::strerror(errno));
      result = CONFIG_UNREADABLE;
    } else if (n == 0) {
      break;
    } else if (content.size() + static_cast<std::size_t>(n) > CONFIG_FILE_LIMIT) {
      error = failure(where, what + " is larger than " +
                                 std::to_string(CONFIG_FILE_LIMIT / (1024 * 1024)) + " MiB");
      result = CONFIG_INVALID;
    } else {
      content.append(buffer, static_cast<std::size_t>(n));
    }
  }
  if (::close(fd) != 0 && result == CONFIG_OK) {
    error = failure(where, "cannot read " + what + ": " + std::strerror(errno));
    result = CONFIG_UNREADABLE;
  }
  return result;
}

}  // namespace

// One open if ... endif.
struct ConfigSource::Branch {
  SourcePlace place;        // the if, ifdef or ifndef line
  bool outerActive = true;  // the lines around the conditional are read
  bool taken = false;       // this branch's lines are read
  bool anyTaken = false;    // some branch so far was taken
  bool seenElse = false;
};

struct ConfigSource::OpenFile {
  std::string path;
  std::string content;
  std::size_t pos = 0;
  int line = 0;
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<Branch> branches;
};

ConfigSource::ConfigSource() {
  variables_["OS"] = "UNIX";
  variables_["MODULE"] = "htick";
  variables_["UNIX"] = "UNIX";
}

ConfigSource::~ConfigSource() = default;

int ConfigSource::open(const std::string& path, ConfigError& error) {
  files_.clear();
  return push(path, SourcePlace{path, 0}, error);
}

int ConfigSource::push(const std::string& path, const SourcePlace& from, ConfigError& error) {
  if (static_cast<int>(files_.size()) >= INCLUDE_DEPTH_LIMIT) {
    error = failure(from,
                    "includes nest deeper than " + std::to_string(INCLUDE_DEPTH_LIMIT) + " files");
    return CONFIG_INVALID;
  }
  auto file = std::make_unique<OpenFile>();
  file->path = path;
  struct stat info {};
  const int result = readWholeFile(path, from, file->content, info, error);
  if (result != CONFIG_OK) {
    return result;
  }
  file->device = info.st_dev;
  file->inode = info.st_ino;
  for (const auto& open : files_) {
    if (open->device == file->device && open->inode == file->inode) {
      error =
          failure(from, "include cycle: " + path + " is already being read (" + open->path + ")");
      return CONFIG_INVALID;
    }
  }
  files_.push_back(std::move(file));
  return CONFIG_OK;
}

bool ConfigSource::active() const {
  const auto& branches = files_.back()->branches;
  return branches.empty() || branches.back().taken;
}

bool ConfigSource::lookUp(std::string_view name, std::string& value) const {
  const auto found = variables_.find(upperCase(name));
  if (found != variables_.end()) {
    value = found->second;
    return true;
  }
  for (const std::string& candidate : {std::string(name), upperCase(name)}) {
    if (const char* env = std::getenv(candidate.c_str())) {
      value = env;
      return true;
    }
  }
  return false;
}

std::string ConfigSource::expand(std::string_view text) const {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto open = text.find('[', i);
    if (open == std::string_view::npos) {
      break;
    }
    const auto close = text.find(']', open + 1);
    if (close == std::string_view::npos) {
      break;
    }
    const std::string_view name = text.substr(open + 1, close - open - 1);
    std::string value;
    out.append(text.substr(i, open - i));
    const bool plainName = !name.empty() && name.find_first_of(" \t[") == std::string_view::npos;
    if (plainName && lookUp(name, value)) {
      out += value;
      i = close + 1;
    } else {
      // Not a variable: kept as written (descriptions such as "[NEW] tools" stay intact).
      out.push_back('[');
      i = open + 1;
    }
  }
  out.append(text.substr(i));
  return out;
}

std::string ConfigSource::stripComment(std::string_view line) const {
  const std::string_view body = trimBlanks(line);
  if (!body.empty() && body.front() == commentChar_) {
    return {};
  }
  // Within a line a comment is the comment character between blanks (or a blank and the end).
  for (std::size_t i = 1; i < body.size(); ++i) {
    if (body[i] == commentChar_ && isBlank(body[i - 1]) &&
        (i + 1 == body.size() || isBlank(body[i + 1]))) {
      return std::string(trimBlanks(body.substr(0, i)));
    }
  }
  return std::string(body);
}

int ConfigSource::evaluate(const std::string& expression, const SourcePlace& place, bool& result,
                           ConfigError& error) const {
  std::string text = expand(expression);
  if (text.find('`') != std::string::npos) {
    error = failure(place,
                    "a backtick command in a condition is refused: commands from the "
                    "configuration are never run");
    return CONFIG_INVALID;
  }
  std::string_view view = trimBlanks(text);
  bool negate = false;
  if (view.size() > 4 && lowerCase(view.substr(0, 4)) == "not ") {
    negate = true;
    view = trimBlanks(view.substr(4));
  }
  bool quoted = false;
  std::size_t op = std::string_view::npos;
  for (std::size_t i = 0; i + 1 < view.size(); ++i) {
    if (view[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && (view[i] == '=' || view[i] == '!') &&
               (view[i + 1] == '=' || view[i + 1] == '~')) {
      op = i;
      break;
    }
  }
  if (op == std::string_view::npos) {
    error = failure(place, "the condition \"" + std::string(view) +
                               "\" is none of A==B, A!=B, A=~PATTERN, A!~PATTERN");
    return CONFIG_INVALID;
  }
  const std::string_view left = unquote(trimBlanks(view.substr(0, op)));
  const std::string_view right = unquote(trimBlanks(view.substr(op + 2)));
  const bool pattern = view[op + 1] == '~';
  bool holds = pattern ? matchesWildcard(right, left) : lowerCase(left) == lowerCase(right);
  if (view[op] == '!') {
    holds = !holds;
  }
  result = negate ? !holds : holds;
  return CONFIG_OK;
}

int ConfigSource::handleConditional(const std::string& keyword, const std::string& rest,
                                    const SourcePlace& place, bool& handled, ConfigError& error) {
  auto& branches = files_.back()->branches;
  handled = true;
  if (keyword == "if" || keyword == "ifdef" || keyword == "ifndef") {
    Branch branch;
    branch.place = place;
    branch.outerActive = active();
    if (branch.outerActive) {
      bool holds = false;
      if (keyword == "if") {
        const int result = evaluate(rest, place, holds, error);
        if (result != CONFIG_OK) {
          return result;
        }
      } else {
        const std::string_view name = unquote(trimBlanks(rest));
        if (name.empty() || name.find_first_of(" \t") != std::string_view::npos) {
          error = failure(place, keyword + " needs one variable name");
          return CONFIG_INVALID;
        }
        std::string value;
        holds = lookUp(name, value) == (keyword == "ifdef");
      }
      branch.taken = holds;
      branch.anyTaken = holds;
    }
    branches.push_back(branch);
    return CONFIG_OK;
  }
  if (keyword == "elseif" || keyword == "else" || keyword == "endif") {
    if (branches.empty()) {
      error = failure(place, keyword + " without an if");
      return CONFIG_INVALID;
    }
    Branch& branch = branches.back();
    if (keyword == "endif") {
      branches.pop_back();
      return CONFIG_OK;
    }
    if (branch.seenElse) {
      error = failure(place, keyword + " after the else of the if at line " +
                                 std::to_string(branch.place.line));
      return CONFIG_INVALID;
    }
    if (keyword == "else") {
      branch.seenElse = true;
      branch.taken = branch.outerActive && !branch.anyTaken;
      branch.anyTaken = true;
      return CONFIG_OK;
    }
    branch.taken = false;
    if (branch.outerActive && !branch.anyTaken) {
      bool holds = false;
      const int result = evaluate(rest, place, holds, error);
      if (result != CONFIG_OK) {
        return result;
      }
      branch.taken = holds;
      branch.anyTaken = holds;
    }
    return CONFIG_OK;
  }
  handled = false;
  return CONFIG_OK;
}

int ConfigSource::handleSet(const std::string& rest, const SourcePlace& place, ConfigError& error) {
  const std::string text = expand(rest);
  if (text.find('`') != std::string::npos) {
    error = failure(place,
                    "a backtick command in set is refused: commands from the "
                    "configuration are never run");
    return CONFIG_INVALID;
  }
  const std::string_view body = unquote(trimBlanks(text));
  const auto eq = body.find('=');
  const std::string_view name =
      eq == std::string_view::npos ? body : trimBlanks(body.substr(0, eq));
  if (eq == std::string_view::npos || name.empty() ||
      name.find_first_of(" \t[]") != std::string_view::npos) {
    error = failure(place, "set needs NAME=VALUE, not \"" + std::string(body) + "\"");
    return CONFIG_INVALID;
  }
  const std::string_view value = unquote(trimBlanks(body.substr(eq + 1)));
  if (value.empty()) {
    variables_.erase(upperCase(name));
  } else {
    variables_[upperCase(name)] = std::string(value);
  }
  return CONFIG_OK;
}

int ConfigSource::next(ConfigStatement& out, bool& end, ConfigError& error) {
  end = false;
  while (!files_.empty()) {
    OpenFile& file = *files_.back();
    if (file.pos >= file.content.size()) {
      if (!file.branches.empty()) {
        error = failure(file.branches.back().place, "if without endif at the end of the file");
        return CONFIG_INVALID;
      }
      files_.pop_back();
      continue;
    }
    auto newline = file.content.find('\n', file.pos);
    if (newline == std::string::npos) {
      newline = file.content.size();
    }
    std::string_view raw(file.content.data() + file.pos, newline - file.pos);
    file.pos = newline + 1;
    ++file.line;
    const SourcePlace place{file.path, file.line};
    if (!raw.empty() && raw.back() == '\r') {
      raw.remove_suffix(1);
    }
    if (raw.size() > CONFIG_LINE_LIMIT) {
      error =
          failure(place, "the line is longer than " + std::to_string(CONFIG_LINE_LIMIT) + " bytes");
      return CONFIG_INVALID;
    }
    if (raw.find('\0') != std::string_view::npos) {
      error = failure(place, "the line holds a NUL byte");
      return CONFIG_INVALID;
    }
    const std::string line = stripComment(raw);
    if (line.empty()) {
      continue;
    }
    const auto keywordEnd = line.find_first_of(" \t");
    const std::string keyword = lowerCase(line.substr(0, keywordEnd));
    const std::string rest = keywordEnd == std::string::npos
                                 ? std::string()
                                 : std::string(trimBlanks(line.substr(keywordEnd)));
    bool handled = false;
    const int result = handleConditional(keyword, rest, place, handled, error);
    if (result != CONFIG_OK) {
      return result;
    }
    if (handled || !active()) {
      continue;
    }
    if (keyword == "set") {
      const int setResult = handleSet(rest, place, error);
      if (setResult != CONFIG_OK) {
        return setResult;
      }
      continue;
    }
    const std::string expanded = expand(rest);
    if (expanded.size() > CONFIG_LINE_LIMIT) {
      error = failure(place, "the line is longer than " + std::to_string(CONFIG_LINE_LIMIT) +
                                 " bytes once its variables are expanded");
      return CONFIG_INVALID;
    }
    const bool backtick = expanded.find('`') != std::string::npos;
    if (keyword == "commentchar") {
      const std::string_view value = unquote(trimBlanks(expanded));
      if (value.size() != 1 || isBlank(value[0])) {
        error = failure(place, "CommentChar needs one character, not \"" + expanded + "\"");
        return CONFIG_INVALID;
      }
      commentChar_ = value[0];
      continue;
    }
    if (keyword == "include") {
      if (backtick) {
        error = failure(place,
                        "a backtick command in include is refused: commands from the "
                        "configuration are never run");
        return CONFIG_INVALID;
      }
      const std::string_view name = unquote(trimBlanks(expanded));
      if (name.empty()) {
        error = failure(place, "include needs a file name");
        return CONFIG_INVALID;
      }
      // A relative name is taken against the directory of the file that names it.
      std::string path(name);
      if (path[0] != '/') {
        path = directoryOf(file.path) + path;
      }
      const int pushed = push(path, place, error);
      if (pushed != CONFIG_OK) {
        return pushed;
      }
      continue;
    }
    out.place = place;
    out.keyword = keyword;
    out.rest = std::string(trimBlanks(expanded));
    out.backtick = backtick;
    return CONFIG_OK;
  }
  end = true;
  return CONFIG_OK;
}

}  // namespace nodeconfig
