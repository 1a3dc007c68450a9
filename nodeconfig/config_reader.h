// Reading the node's fidoconfig file: the file's own language (comments, include, set and
// [VAR], conditionals) and the keywords Velmo's programs use; every other keyword is passed
// over.
#pragma once

#include <string>

#include "nodeconfig/node_config.h"

namespace nodeconfig {

// Results of readNodeConfig. The programs end with exit code 2 on any but CONFIG_OK.
inline constexpr int CONFIG_OK = 0;
inline constexpr int CONFIG_NOT_FOUND = 1;   // the file (or an included one) does not exist
inline constexpr int CONFIG_UNREADABLE = 2;  // it exists but cannot be opened or read
inline constexpr int CONFIG_INVALID = 3;     // what it says is wrong (error names the line)

// Where reading stopped and why.
struct ConfigError {
  SourcePlace place;    // the file and line at fault; line 0 when the fault is the whole file
  std::string message;  // what is wrong, for example "unknown link 2:5020/99 in FileArea"

  // "FILE:LINE: MESSAGE", or "FILE: MESSAGE" for line 0.
  std::string text() const;
};

// The configuration file to read when none is named: `fidoconfigEnv` (the value of
// FIDOCONFIG, nullptr when unset) when it is not empty, else /etc/ftn/config when that
// exists, else /etc/fido/config.
std::string defaultConfigPath(const char* fidoconfigEnv);

// Reads the configuration at `path` into `out` (replacing what it held). The file's language:
// - a comment is a line whose first non-blank character is the comment character ("#", or
//   what CommentChar sets for the lines after it), or the rest of a line from that character
//   standing between blanks (or a blank and the end);
// - "include FILE" reads FILE in place, a relative name against the including file's
//   directory; a file that is already being read, or includes nested deeper than 16 files,
//   are errors;
// - "set NAME=VALUE" sets a variable (an empty VALUE removes it); [NAME] in a line is the
//   file's variable (names in any letter case), else the environment's (as written, then in
//   upper case); [OS] is "UNIX", [module] "htick", and UNIX is defined; a bracket that names
//   no variable stays as written;
// - if/elseif take A==B, A!=B (letter case ignored), A=~PATTERN, A!~PATTERN (PATTERN with *
//   and ?, letter case ignored), each side without its double quotes, optionally after
//   "not "; ifdef/ifndef test a variable; else and endif; a conditional closes in its file.
// Lines of branches not taken are not looked at beyond their conditionals. A backtick
// command is refused, never run: an error in a line the reader uses (a keyword above, set,
// include, a condition), and other programs' lines are passed over. Returns CONFIG_OK, or
// another result with `error` filled; `out` is then unspecified.
int readNodeConfig(const std::string& path, NodeConfig& out, ConfigError& error);

}  // namespace nodeconfig
