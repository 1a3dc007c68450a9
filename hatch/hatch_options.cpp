// Reading velmo-hatch's command line.
#include "hatch/hatch_options.h"

#include <charconv>
#include <cstring>

namespace hatch {
namespace {

// The longest busy wait taken: a day. A longer one is a typing error, not a wish.
constexpr int MAX_BUSY_WAIT = 86400;

// The value of an option given as "--name VALUE" or "--name=VALUE"; nullptr when `arg` is
// not that option. `missing` is set when the value is absent.
const char* optionValue(const char* name, int argc, char** argv, int& i, bool& missing) {
  const std::size_t length = std::strlen(name);
  const char* arg = argv[i];
  if (std::strncmp(arg, name, length) != 0) {
    return nullptr;
  }
  if (arg[length] == '=') {
    return arg + length + 1;
  }
  if (arg[length] != '\0') {
    return nullptr;
  }
  if (i + 1 >= argc) {
    missing = true;
    return "";
  }
  return argv[++i];
}

}  // namespace

std::string parseHatchOptions(int argc, char** argv, HatchOptions& out) {
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!out.spool.empty()) {
        return "only one SPOOL may be given (\"" + out.spool + "\" and \"" + arg + "\")";
      }
      out.spool = arg;
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      out.help = true;
      continue;
    }
    if (arg == "--version") {
      out.version = true;
      continue;
    }
    if (arg == "--requeue") {
      out.requeue = true;
      continue;
    }
    if (arg == "--dry-run") {
      out.dryRun = true;
      continue;
    }
    bool missing = false;
    if (const char* value = optionValue("--config", argc, argv, i, missing)) {
      if (missing || *value == '\0') {
        return "--config needs a FILE";
      }
      out.configPath = value;
      continue;
    }
    if (const char* value = optionValue("--codepage", argc, argv, i, missing)) {
      if (missing || *value == '\0') {
        return "--codepage needs a number: 437, 850 or 866";
      }
      out.codepage = value;
      continue;
    }
    if (const char* value = optionValue("--command", argc, argv, i, missing)) {
      if (missing || *value == '\0') {
        return "--command needs a PROGRAM";
      }
      out.command = value;
      continue;
    }
    if (const char* value = optionValue("--busy-wait", argc, argv, i, missing)) {
      const char* end = value + std::strlen(value);
      int seconds = -1;
      const auto [stop, failure] = std::from_chars(value, end, seconds);
      if (missing || *value == '\0' || failure != std::errc() || stop != end || seconds < 0 ||
          seconds > MAX_BUSY_WAIT) {
        return "--busy-wait needs SECONDS from 0 to " + std::to_string(MAX_BUSY_WAIT) + ", not \"" +
               value + "\"";
      }
      out.busyWait = seconds;
      continue;
    }
    return "unknown option \"" + arg + "\"";
  }
  if (out.help || out.version) {
    return {};
  }
  if (out.spool.empty()) {
    return "the SPOOL to hatch from is missing";
  }
  if (out.requeue && (out.dryRun || !out.command.empty())) {
    return "--requeue takes no --dry-run or --command";
  }
  return {};
}

const char* hatchUsageText() {
  return R"(Usage: velmo-hatch [OPTIONS] SPOOL
       velmo-hatch --requeue SPOOL

Hatches every request that velmo-host stored in SPOOL (velmo-host --out SPOOL):
places the file in its file area and its FILES.BBS, writes a TIC file for each
link of the area and queues the file and the TIC in the link's flow file in the
outbound, each exactly once, also after a run that was killed halfway. A request
that cannot be hatched goes to SPOOL.failed with the reason; the rest go on.

Options:
  --config FILE       the node's fidoconfig file (default: $FIDOCONFIG, else
                      /etc/ftn/config, else /etc/fido/config)
  --codepage N        the code page of the TIC files' texts: 437, 850 or 866
                      (default: VELMO_CODEPAGE, else 437), as for velmo-host
  --busy-wait SECONDS how long to wait for a link's busy flag (.bsy) that the
                      mailer holds, before the request fails (default: 60)
  --command PROGRAM   hand each request to a tick processor's hatch command
                      instead, as PROGRAM --area TAG --file PATH --type TYPE
                      [--replaces NAMES] [--desc TEXT] [--long-desc-file FILE]
                      [--noloc], every value one argument, no shell
  --dry-run           print what each request would write where; change nothing
  --requeue           put the requests of SPOOL.failed back into SPOOL, except
                      those interrupted while being hatched (check them first)
  --help              this text
  --version           the version

Exit codes: 0 every request hatched, 1 a request failed or was set aside,
2 a wrong command line or configuration.
)";
}

}  // namespace hatch
