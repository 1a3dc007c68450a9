// The fidoconfig file's own language: lines, comments (# or CommentChar), include, set and
// [VAR] expansion, and the conditionals. What is left are the statements of keywords, handed
// out one at a time for the reader to interpret.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nodeconfig/config_reader.h"

namespace nodeconfig {

// Bounds on outside bytes: a line (before and after its variables are expanded), a file, and
// how deep includes nest (which also stops a cycle that the file identity check cannot see,
// such as one through a growing chain of links).
inline constexpr std::size_t CONFIG_LINE_LIMIT = 16384;
inline constexpr std::size_t CONFIG_FILE_LIMIT = 16 * 1024 * 1024;
inline constexpr int INCLUDE_DEPTH_LIMIT = 16;

// One statement of a keyword the source does not handle itself.
struct ConfigStatement {
  SourcePlace place;
  std::string keyword;    // letter case of A-Z folded to lower case
  std::string rest;       // what follows the keyword, variables expanded, blanks trimmed
  bool backtick = false;  // the line asks for a command's output, which is never run
};

class ConfigSource {
 public:
  // [OS] is UNIX, [module] htick, and UNIX is defined (for "ifdef UNIX").
  ConfigSource();
  ~ConfigSource();
  ConfigSource(const ConfigSource&) = delete;
  ConfigSource& operator=(const ConfigSource&) = delete;

  // Opens the top file. Returns CONFIG_OK, or the failure with `error` filled.
  int open(const std::string& path, ConfigError& error);

  // The next statement in `out`, or `end` at the end of the top file. Returns CONFIG_OK, or
  // the failure with `error` filled (reading then stops for good).
  int next(ConfigStatement& out, bool& end, ConfigError& error);

  // [NAME] as expansion gives it: the file's own variables (names in any letter case), then
  // the environment (the name as written, then in upper case). False when undefined.
  bool lookUp(std::string_view name, std::string& value) const;

 private:
  struct Branch;
  struct OpenFile;

  int push(const std::string& path, const SourcePlace& from, ConfigError& error);
  int handleConditional(const std::string& keyword, const std::string& rest,
                        const SourcePlace& place, bool& handled, ConfigError& error);
  int evaluate(const std::string& expression, const SourcePlace& place, bool& result,
               ConfigError& error) const;
  int handleSet(const std::string& rest, const SourcePlace& place, ConfigError& error);
  std::string expand(std::string_view text) const;
  std::string stripComment(std::string_view line) const;
  bool active() const;

  std::vector<std::unique_ptr<OpenFile>> files_;
  std::map<std::string, std::string> variables_;  // names in upper case
  char commentChar_ = '#';
};

// Blanks and tabs removed from both ends.
std::string_view trimBlanks(std::string_view text);

// `text` without one pair of double quotes around it.
std::string_view unquote(std::string_view text);

// `name` with A-Z folded to lower case.
std::string lowerCase(std::string_view name);

}  // namespace nodeconfig
