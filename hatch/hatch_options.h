// velmo-hatch's command line: which spool, which configuration, and how the requests go out.
#pragma once

#include <string>

namespace hatch {

// Exit codes of velmo-hatch.
inline constexpr int EXIT_ALL_HATCHED = 0;
inline constexpr int EXIT_SOME_FAILED = 1;  // a request failed or was set aside
inline constexpr int EXIT_USAGE = 2;        // a wrong command line or configuration

// How long velmo-hatch waits for a link's busy flag by default, in seconds.
inline constexpr int DEFAULT_BUSY_WAIT = 60;

struct HatchOptions {
  bool help = false;
  bool version = false;
  bool requeue = false;
  bool dryRun = false;
  std::string configPath;  // empty: $FIDOCONFIG, /etc/ftn/config, /etc/fido/config
  std::string codepage;    // empty: VELMO_CODEPAGE, else 437
  std::string command;     // empty: hatch natively
  int busyWait = DEFAULT_BUSY_WAIT;
  std::string spool;
};

// Reads argv into `out`. Returns an empty string, or what is wrong with the command line.
std::string parseHatchOptions(int argc, char** argv, HatchOptions& out);

// The text of --help, every line within 80 columns.
const char* hatchUsageText();

}  // namespace hatch
