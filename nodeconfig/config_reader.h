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

// Reads the configuration at `path` into `out` (replacing what it held). [VAR] takes the
// file's own variables first, then the environment; [OS] is "UNIX" and [module] "htick". A
// backtick command is refused, never run. Returns CONFIG_OK, or another result with `error`
// filled; `out` is then unspecified.
int readNodeConfig(const std::string& path, NodeConfig& out, ConfigError& error);

}  // namespace nodeconfig
