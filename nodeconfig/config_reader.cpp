// Interpreting the keywords of the node's configuration that Velmo's programs use.
#include "nodeconfig/config_reader.h"

#include <unistd.h>

#include <sys/stat.h>
#include <cerrno>
#include <climits>
#include <cstring>

#include "nodeconfig/area_rules.h"
#include "nodeconfig/config_source.h"
#include "nodeconfig/file_area_options.h"
#include "nodeconfig/files_bbs_layout.h"

namespace nodeconfig {

std::string ConfigError::text() const {
  if (place.line == 0) {
    return place.file + ": " + message;
  }
  return place.file + ":" + std::to_string(place.line) + ": " + message;
}

std::string defaultConfigPath(const char* fidoconfigEnv) {
  if (fidoconfigEnv != nullptr && *fidoconfigEnv != '\0') {
    return fidoconfigEnv;
  }
  struct stat info {};
  if (::stat("/etc/ftn/config", &info) == 0) {
    return "/etc/ftn/config";
  }
  return "/etc/fido/config";
}

namespace {

// A FileArea line as read, its links not yet looked up.
struct PendingArea {
  FileArea area;
  std::vector<NamedLink> links;
};

class Interpreter {
 public:
  explicit Interpreter(NodeConfig& out) : out_(out) { out_ = NodeConfig{}; }

  int apply(const ConfigStatement& s, ConfigError& error);
  int finish(const std::string& topFile, ConfigError& error);

 private:
  int fail(const ConfigStatement& s, std::string message, ConfigError& error) const {
    error = ConfigError{s.place, std::move(message)};
    return CONFIG_INVALID;
  }
  // `path` absolute against the working directory; false when that cannot be found.
  bool absolute(const std::string& path, std::string& into);
  int path(const ConfigStatement& s, const char* name, std::string& into, ConfigError& error);
  int linkKeyword(const ConfigStatement& s, ConfigError& error);
  int fileArea(const ConfigStatement& s, ConfigError& error);
  int fileAreaDefaults(const ConfigStatement& s, ConfigError& error);

  NodeConfig& out_;
  std::string cwd_;
  Link linkDefaults_;
  Link* target_ = nullptr;  // the Link block or link defaults the link keywords change
  bool targetIsDefaults_ = false;
  FileAreaOptions areaDefaults_;
  std::vector<PendingArea> areas_;
  bool descPosSet_ = false;
  SourcePlace passDirPlace_;
};

bool Interpreter::absolute(const std::string& path, std::string& into) {
  if (!path.empty() && path[0] == '/') {
    into = path;
    return true;
  }
  if (cwd_.empty()) {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) {
      return false;
    }
    cwd_ = buffer;
  }
  into = absoluteAgainst(path, cwd_);
  return true;
}

// A directory keyword's value, absolute, without a trailing "/" (the root stays "/").
int Interpreter::path(const ConfigStatement& s, const char* name, std::string& into,
                      ConfigError& error) {
  const std::string_view value = unquote(s.rest);
  if (value.empty()) {
    return fail(s, std::string(name) + " needs a directory", error);
  }
  if (!absolute(std::string(value), into)) {
    return fail(s,
                std::string("cannot find the working directory for the relative ") + name + ": " +
                    std::strerror(errno),
                error);
  }
  while (into.size() > 1 && into.back() == '/') {
    into.pop_back();
  }
  return CONFIG_OK;
}

int Interpreter::linkKeyword(const ConfigStatement& s, ConfigError& error) {
  if (s.keyword == "link") {
    out_.links.push_back(linkDefaults_);
    target_ = &out_.links.back();
    targetIsDefaults_ = false;
    target_->name = s.rest;
    target_->place = s.place;
    return CONFIG_OK;
  }
  if (s.keyword == "linkdefaults") {
    const std::string mode = lowerCase(s.rest);
    if (mode.empty() || mode == "begin") {
      target_ = &linkDefaults_;
      targetIsDefaults_ = true;
    } else if (mode == "end") {
      target_ = nullptr;
    } else if (mode == "destroy") {
      linkDefaults_ = Link{};
      target_ = nullptr;
    } else {
      return fail(s, "LinkDefaults takes begin, end or destroy, not \"" + s.rest + "\"", error);
    }
    return CONFIG_OK;
  }
  if (target_ == nullptr) {
    return fail(s, s.keyword + " stands outside a Link block", error);
  }
  if (s.keyword == "aka" || s.keyword == "ouraka") {
    FtnAddress address;
    std::string addressError;
    if (!parseFtnAddress(unquote(s.rest), address, addressError)) {
      return fail(s, s.keyword + ": " + addressError, error);
    }
    if (s.keyword == "aka") {
      target_->aka = address;
    } else {
      target_->ourAka = address;
    }
  } else if (s.keyword == "password") {
    target_->password = std::string(unquote(s.rest));
  } else if (s.keyword == "ticpwd") {
    target_->ticPassword = std::string(unquote(s.rest));
  } else {
    const std::string value = lowerCase(unquote(s.rest));
    constexpr Flavour flavours[] = {Flavour::Normal, Flavour::Hold, Flavour::Crash, Flavour::Direct,
                                    Flavour::Immediate};
    for (Flavour f : flavours) {
      if (value == flavourName(f)) {
        target_->fileEchoFlavour = f;
        return CONFIG_OK;
      }
    }
    return fail(
        s, "FileEchoFlavour takes normal, hold, crash, direct or immediate, not \"" + s.rest + "\"",
        error);
  }
  return CONFIG_OK;
}

int Interpreter::fileArea(const ConfigStatement& s, ConfigError& error) {
  std::vector<std::string> words;
  std::string message;
  if (!splitWords(s.rest, words, message)) {
    return fail(s, "FileArea: " + message, error);
  }
  if (words.size() < 2) {
    return fail(s, "FileArea needs a tag and a directory (or Passthrough)", error);
  }
  if (words[1][0] == '-') {
    return fail(s,
                "FileArea " + words[0] + ": the directory (or Passthrough) comes before " +
                    "the options, not \"" + words[1] + "\"",
                error);
  }
  PendingArea pending;
  FileArea& area = pending.area;
  area.tag = words[0];
  area.place = s.place;
  message = areaTagError(area.tag);
  if (!message.empty()) {
    return fail(s, "FileArea: " + message, error);
  }
  for (const PendingArea& other : areas_) {
    if (sameTag(other.area.tag, area.tag)) {
      return fail(s,
                  "area " + area.tag + " is defined twice (first at line " +
                      std::to_string(other.area.place.line) + " of " + other.area.place.file + ")",
                  error);
    }
  }
  FileAreaOptions options = areaDefaults_;
  if (!applyFileAreaOptions({words.begin() + 2, words.end()}, options, message)) {
    return fail(s, "FileArea " + area.tag + ": " + message, error);
  }
  area.passthrough = options.pass || lowerCase(words[1]) == "passthrough";
  if (!area.passthrough) {
    std::string directory;
    if (!absolute(words[1], directory)) {
      return fail(s, "cannot find the working directory for the relative directory " + words[1],
                  error);
    }
    area.directory = directoryAnswer(area.tag, directory, "/", message);
    if (!message.empty()) {
      return fail(s, "FileArea: " + message, error);
    }
  }
  area.origin = options.origin;
  area.description = options.description.value_or("");
  pending.links = std::move(options.links);
  areas_.push_back(std::move(pending));
  return CONFIG_OK;
}

int Interpreter::fileAreaDefaults(const ConfigStatement& s, ConfigError& error) {
  if (s.rest.empty() || lowerCase(s.rest) == "off") {
    areaDefaults_ = FileAreaOptions{};
    return CONFIG_OK;
  }
  std::vector<std::string> words;
  std::string message;
  FileAreaOptions options;
  if (!splitWords(s.rest, words, message) || !applyFileAreaOptions(words, options, message)) {
    return fail(s, "FileAreaDefaults: " + message, error);
  }
  areaDefaults_ = std::move(options);
  return CONFIG_OK;
}

int Interpreter::apply(const ConfigStatement& s, ConfigError& error) {
  static constexpr std::string_view USED[] = {
      "address",         "outbound", "ticoutbound",      "passfileareadir", "link",
      "linkdefaults",    "aka",      "ouraka",           "password",        "ticpwd",
      "fileechoflavour", "filearea", "fileareadefaults", "filedescpos",     "fileldescstring"};
  bool used = false;
  for (std::string_view keyword : USED) {
    used = used || keyword == s.keyword;
  }
  if (!used) {
    return CONFIG_OK;  // a keyword of the node's other programs
  }
  if (s.backtick) {
    return fail(s,
                "a backtick command is refused: commands from the configuration are "
                "never run",
                error);
  }
  const std::string& k = s.keyword;
  if (k == "address") {
    const std::string_view first = std::string_view(s.rest).substr(0, s.rest.find_first_of(" \t"));
    FtnAddress address;
    std::string message;
    if (!parseFtnAddress(first, address, message)) {
      return fail(s, "Address: " + message, error);
    }
    out_.addresses.push_back(address);
    return CONFIG_OK;
  }
  if (k == "outbound") {
    return path(s, "Outbound", out_.outbound, error);
  }
  if (k == "ticoutbound") {
    return path(s, "TicOutbound", out_.ticOutbound, error);
  }
  if (k == "passfileareadir") {
    const int result = path(s, "PassFileAreaDir", out_.passFileAreaDir, error);
    if (result == CONFIG_OK && out_.passFileAreaDir != "/") {
      out_.passFileAreaDir.push_back('/');
    }
    passDirPlace_ = s.place;
    return result;
  }
  if (k == "filearea") {
    return fileArea(s, error);
  }
  if (k == "fileareadefaults") {
    return fileAreaDefaults(s, error);
  }
  if (k == "filedescpos") {
    const std::string& v = s.rest;
    int n = 0;
    bool digits = !v.empty() && v.size() <= 3;
    for (char c : v) {
      digits = digits && c >= '0' && c <= '9';
      n = digits ? n * 10 + (c - '0') : n;
    }
    if (!digits || n > FILE_DESC_POS_LIMIT) {
      return fail(s,
                  "FileDescPos must be a number from 0 to " + std::to_string(FILE_DESC_POS_LIMIT) +
                      ", not \"" + v + "\"",
                  error);
    }
    out_.fileDescPos = n;
    descPosSet_ = true;
    return CONFIG_OK;
  }
  if (k == "fileldescstring") {
    const std::string_view value = unquote(s.rest);
    if (value.size() > FILE_LDESC_STRING_LIMIT) {
      return fail(s,
                  "FileLDescString is longer than " + std::to_string(FILE_LDESC_STRING_LIMIT) +
                      " characters",
                  error);
    }
    out_.fileLDescString = std::string(value);
    return CONFIG_OK;
  }
  return linkKeyword(s, error);
}

int Interpreter::finish(const std::string& topFile, ConfigError& error) {
  if (out_.addresses.empty()) {
    error = ConfigError{{topFile, 0}, "the configuration gives no Address"};
    return CONFIG_INVALID;
  }
  if (!descPosSet_) {
    out_.fileDescPos = DEFAULT_FILE_DESC_POS;
  }
  if (out_.ticOutbound.empty()) {
    out_.ticOutbound = out_.outbound;
  }
  for (std::size_t i = 0; i < out_.links.size(); ++i) {
    if (out_.links[i].aka.zone == 0) {
      error = ConfigError{out_.links[i].place, "link " + out_.links[i].name + " has no Aka"};
      return CONFIG_INVALID;
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (out_.links[j].aka == out_.links[i].aka) {
        error = ConfigError{out_.links[i].place, "link " + formatFtnAddress(out_.links[i].aka) +
                                                     " is defined twice (first at line " +
                                                     std::to_string(out_.links[j].place.line) +
                                                     " of " + out_.links[j].place.file + ")"};
        return CONFIG_INVALID;
      }
    }
  }
  for (PendingArea& pending : areas_) {
    FileArea& area = pending.area;
    if (area.passthrough) {
      if (out_.passFileAreaDir.empty()) {
        error = ConfigError{area.place, "area " + area.tag +
                                            " is passthrough, but the configuration gives no "
                                            "PassFileAreaDir"};
        return CONFIG_INVALID;
      }
      if (out_.passFileAreaDir.size() > DIRECTORY_ANSWER_LIMIT) {
        error =
            ConfigError{passDirPlace_, "PassFileAreaDir is longer than " +
                                           std::to_string(DIRECTORY_ANSWER_LIMIT) + " characters"};
        return CONFIG_INVALID;
      }
    }
    for (const NamedLink& named : pending.links) {
      const Link* link = findLink(out_, named.address);
      if (link == nullptr) {
        error = ConfigError{area.place, "FileArea " + area.tag + ": unknown link " +
                                            formatFtnAddress(named.address) +
                                            " (no Link block has it as its Aka)"};
        return CONFIG_INVALID;
      }
      AreaLink areaLink;
      areaLink.link = static_cast<std::size_t>(link - out_.links.data());
      areaLink.readOnly = named.readOnly;
      areaLink.writeOnly = named.writeOnly;
      areaLink.mandatory = named.mandatory;
      areaLink.isDefault = named.isDefault;
      area.links.push_back(areaLink);
    }
    out_.fileAreas.push_back(std::move(area));
  }
  return CONFIG_OK;
}

}  // namespace

int readNodeConfig(const std::string& path, NodeConfig& out, ConfigError& error) {
  ConfigSource source;
  int result = source.open(path, error);
  if (result != CONFIG_OK) {
    return result;
  }
  Interpreter interpreter(out);
  while (true) {
    ConfigStatement statement;
    bool end = false;
    result = source.next(statement, end, error);
    if (result != CONFIG_OK) {
      return result;
    }
    if (end) {
      break;
    }
    result = interpreter.apply(statement, error);
    if (result != CONFIG_OK) {
      return result;
    }
  }
  return interpreter.finish(path, error);
}

}  // namespace nodeconfig
