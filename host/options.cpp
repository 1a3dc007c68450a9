// Parsing and checking the host's command line, and its --help text.
#include "host/options.h"

#include "host/node_areas.h"
#include "nodeconfig/config_reader.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>

namespace host {
namespace {

bool parseInteger(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty()) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || end == nullptr || *end != '\0' || v < low || v > high) {
    return false;
  }
  value = v;
  return true;
}

struct BadReplyName {
  const char* name;
  BadReplyKind kind;
};
constexpr BadReplyName BAD_REPLY_NAMES[] = {
    {"over-long", BadReplyKind::OverLong},     {"no-nul", BadReplyKind::NoNul},
    {"zero-length", BadReplyKind::ZeroLength}, {"short-settings", BadReplyKind::ShortSettings},
    {"huge-length", BadReplyKind::HugeLength},
};

}  // namespace

const char* badReplyName(BadReplyKind kind) {
  for (const auto& entry : BAD_REPLY_NAMES) {
    if (entry.kind == kind) {
      return entry.name;
    }
  }
  return "?";
}

namespace {

// One option of the command line: its name (before any "=" of a "--" option) and its value,
// written inline (--name=value) or as the next argument.
class Option {
 public:
  Option(int argc, const char* const* argv, int& i)
      : argc_(argc), argv_(argv), i_(i), name_(argv[i]) {
    if (name_.rfind("--", 0) == 0) {
      const auto eq = name_.find('=');
      if (eq != std::string::npos) {
        value_ = name_.substr(eq + 1);
        name_.resize(eq);
        inlineValue_ = true;
      }
    }
  }

  const std::string& name() const { return name_; }
  bool hasInlineValue() const { return inlineValue_; }
  // The value: the inline one, or the next argument, which it then consumes. False when
  // there is none.
  bool take(std::string& into) {
    if (inlineValue_) {
      into = value_;
      return true;
    }
    if (i_ + 1 >= argc_) {
      return false;
    }
    into = argv_[++i_];
    return true;
  }
  // A value that may be left out: the inline one, or the next argument unless that is an
  // option ("-" first, "--" included), which stays for the loop. False when there is none.
  bool takeOptional(std::string& into) {
    if (inlineValue_) {
      into = value_;
      return true;
    }
    if (i_ + 1 >= argc_ || argv_[i_ + 1][0] == '-') {
      return false;
    }
    into = argv_[++i_];
    return true;
  }
  std::string needsValue() const { return name_ + " needs a value"; }

 private:
  int argc_;
  const char* const* argv_;
  int& i_;
  std::string name_;
  std::string value_;
  bool inlineValue_ = false;
};

constexpr long long INT32_LIMIT = std::numeric_limits<std::int32_t>::max();
constexpr long long UINT32_LIMIT = std::numeric_limits<std::uint32_t>::max();

// Each of these returns the error to show, or an empty string.

std::string takeFlag(const Option& option, bool& flag) {
  if (option.hasInlineValue()) {
    return option.name() + " takes no value";
  }
  flag = true;
  return {};
}

// A value that must not be empty.
std::string takeText(Option& option, std::string& text) {
  if (!option.take(text) || text.empty()) {
    return option.needsValue();
  }
  return {};
}

// A number from low to high; `wanted` says what the option wants in the error.
std::string takeNumber(Option& option, long long low, long long high, const char* wanted,
                       long long& n) {
  std::string v;
  if (!option.take(v)) {
    return option.needsValue();
  }
  if (!parseInteger(v, low, high, n)) {
    return option.name() + " must be " + wanted + ", not \"" + v + "\"";
  }
  return {};
}

// The options below each take a part of the command line; nullopt: not one of theirs.

// What the host runs and where it writes.
std::optional<std::string> runOption(Option& option, HostOptions& out) {
  const std::string& arg = option.name();
  if (arg == "--help" || arg == "-h") {
    return takeFlag(option, out.help);
  }
  if (arg == "--demo") {
    return takeFlag(option, out.demo);
  }
  if (arg == "--quiet") {
    return takeFlag(option, out.quiet);
  }
  if (arg == "--keep") {
    return takeFlag(option, out.keep);
  }
  if (arg == "--workdir") {
    return takeText(option, out.workdir);
  }
  if (arg == "--out") {
    return takeText(option, out.outPath);
  }
  if (arg == "--transcript") {
    return takeText(option, out.transcriptPath);
  }
  if (arg == "--codepage") {
    if (!option.take(out.codepage) || out.codepage.empty()) {
      return option.needsValue();
    }
    if (term::Codepage::byName(out.codepage.c_str()) == nullptr) {
      return "--codepage must be 437, 850 or 866, not \"" + out.codepage + "\"";
    }
    return std::string();
  }
  return std::nullopt;
}

// The settings record served, and the limits of the FILE_ID.DIZ extraction.
std::optional<std::string> settingsOption(Option& option, HostOptions& out) {
  const std::string& arg = option.name();
  long long n = 0;
  std::string error;
  if (arg == "--no-diz") {
    bool noDiz = false;
    error = takeFlag(option, noDiz);
    if (error.empty()) {
      out.settings.dizAvailable = 0;
    }
  } else if (arg == "--line-length") {
    error = takeNumber(option, 2, INT32_LIMIT, "a number of at least 2", n);
    if (error.empty()) {
      out.settings.lineLength = static_cast<std::int32_t>(n);
      out.layoutGiven |= LAYOUT_LINE_LENGTH;
    }
  } else if (arg == "--cont-char") {
    std::string v;
    if (!option.take(v)) {
      return option.needsValue();
    }
    if (v == "blank" || v == "space") {
      v = " ";
    }
    if (v.size() != 1) {
      return "--cont-char must be one character (or \"blank\"), not \"" + v + "\"";
    }
    out.settings.contChar = static_cast<std::uint8_t>(v[0]);
    out.layoutGiven |= LAYOUT_CONT_CHAR;
  } else if (arg == "--cont-column") {
    error = takeNumber(option, -1, INT32_LIMIT, "-1 or a column number", n);
    if (error.empty()) {
      out.settings.contColumn = static_cast<std::int32_t>(n);
      out.layoutGiven |= LAYOUT_CONT_COLUMN;
    }
  } else if (arg == "--bbs-flags") {
    error = takeNumber(option, 0, 0xFFFF, "a number from 0 to 0xFFFF", n);
    if (error.empty()) {
      out.settings.bbsFlags = static_cast<std::uint16_t>(n);
      out.layoutGiven |= LAYOUT_BBS_FLAGS;
    }
  } else if (arg == "--diz-max-bytes") {
    error =
        takeNumber(option, 1, std::numeric_limits<long long>::max(), "a number of bytes from 1", n);
    if (error.empty()) {
      out.dizLimits.maxBytes = static_cast<std::uint64_t>(n);
    }
  } else if (arg == "--diz-max-memory") {
    error = takeNumber(option, static_cast<long long>(DIZ_MIN_MEMORY),
                       std::numeric_limits<long long>::max(),
                       "a number of bytes from 16777216 (16 MiB)", n);
    if (error.empty()) {
      out.dizLimits.maxMemory = static_cast<std::uint64_t>(n);
    }
  } else if (arg == "--diz-max-seconds") {
    error = takeNumber(option, 1, 86400, "a number of seconds from 1 to 86400", n);
    if (error.empty()) {
      out.dizLimits.maxSeconds = static_cast<std::uint32_t>(n);
    }
  } else {
    return std::nullopt;
  }
  return error;
}

// The areas served; relative directories are made absolute against cwd.
std::optional<std::string> areaOption(Option& option, const std::string& cwd, HostOptions& out) {
  const std::string& arg = option.name();
  std::string v;
  if (arg == "--areas") {
    if (!option.take(v) || v.empty()) {
      return option.needsValue();
    }
    return out.areas.addFromFile(absoluteAgainst(v, cwd), cwd);
  }
  if (arg == "--area") {
    if (!option.take(v)) {
      return option.needsValue();
    }
    const auto eq = v.find('=');
    if (eq == std::string::npos) {
      return "--area wants TAG=DIRECTORY, not \"" + v + "\"";
    }
    const std::string error = out.areas.add(v.substr(0, eq), v.substr(eq + 1), cwd);
    return error.empty() ? error : "--area " + v + ": " + error;
  }
  return std::nullopt;
}

// --fidoconfig [FILE]: the node's configuration (FILE left out: FIDOCONFIG, else
// /etc/ftn/config, else /etc/fido/config); its areas join the list here, its layout is kept
// for parseOptions to apply.
std::optional<std::string> nodeConfigOption(Option& option, const std::string& cwd,
                                            HostOptions& out) {
  if (option.name() != "--fidoconfig") {
    return std::nullopt;
  }
  std::string path;
  if (!option.takeOptional(path)) {
    path = nodeconfig::defaultConfigPath(std::getenv("FIDOCONFIG"));
  }
  if (path.empty()) {
    return "--fidoconfig: the file name is empty";
  }
  BbsSettings layout;
  const std::string error = addNodeAreas(absoluteAgainst(path, cwd), out.areas, layout);
  if (!error.empty()) {
    return error;
  }
  out.nodeLayout = layout;
  return std::string();
}

// The FILES.BBS layout of the node's configuration, for the fields no option gave.
void applyNodeLayout(HostOptions& out) {
  if (!out.nodeLayout) {
    return;
  }
  const BbsSettings& layout = *out.nodeLayout;
  if ((out.layoutGiven & LAYOUT_LINE_LENGTH) == 0) {
    out.settings.lineLength = layout.lineLength;
  }
  if ((out.layoutGiven & LAYOUT_CONT_CHAR) == 0) {
    out.settings.contChar = layout.contChar;
  }
  if ((out.layoutGiven & LAYOUT_CONT_COLUMN) == 0) {
    out.settings.contColumn = layout.contColumn;
  }
  if ((out.layoutGiven & LAYOUT_BBS_FLAGS) == 0) {
    out.settings.bbsFlags = layout.bbsFlags;
  }
}

std::string takeBadReply(Option& option, HostOptions& out) {
  std::string v;
  if (!option.take(v)) {
    return option.needsValue();
  }
  long long n = 0;
  const auto colon = v.find(':');
  if (colon == std::string::npos || !parseInteger(v.substr(0, colon), 1, UINT32_LIMIT, n)) {
    return "--bad-reply wants N:KIND, not \"" + v + "\"";
  }
  const std::string kind = v.substr(colon + 1);
  bool known = false;
  for (const auto& entry : BAD_REPLY_NAMES) {
    if (kind == entry.name) {
      out.badReplies.push_back({static_cast<std::uint32_t>(n), entry.kind});
      known = true;
    }
  }
  if (!known) {
    return "--bad-reply: unknown kind \"" + kind +
           "\" (over-long, no-nul, zero-length, short-settings, huge-length)";
  }
  return {};
}

// The faults and the slowness the host plays.
std::optional<std::string> faultOption(Option& option, HostOptions& out) {
  const std::string& arg = option.name();
  long long n = 0;
  std::string error;
  if (arg == "--hatch-reply" || arg == "--diz-status") {
    error = takeNumber(option, 0, 255, "a byte value from 0 to 255", n);
    if (error.empty()) {
      (arg == "--hatch-reply" ? out.hatchReply : out.dizStatus) = static_cast<std::uint8_t>(n);
    }
  } else if (arg == "--hangup-after") {
    error = takeNumber(option, 1, UINT32_LIMIT, "a message number from 1", n);
    if (error.empty()) {
      out.hangupAfter = static_cast<std::uint32_t>(n);
    }
  } else if (arg == "--reply-delay") {
    error = takeNumber(option, 0, 600000, "milliseconds from 0 to 600000", n);
    if (error.empty()) {
      out.replyDelayMs = static_cast<std::uint32_t>(n);
    }
  } else if (arg == "--bad-reply") {
    error = takeBadReply(option, out);
  } else {
    return std::nullopt;
  }
  return error;
}

}  // namespace

std::string parseOptions(int argc, const char* const* argv, const std::string& cwd,
                         HostOptions& out) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--") {
      if (i + 1 >= argc) {
        return "-- must be followed by a program";
      }
      out.program = argv[i + 1];
      for (int j = i + 2; j < argc; ++j) {
        out.programArgs.emplace_back(argv[j]);
      }
      out.argsGiven = i + 2 < argc;
      break;
    }
    Option option(argc, argv, i);
    std::optional<std::string> error = runOption(option, out);
    if (!error) {
      error = settingsOption(option, out);
    }
    if (!error) {
      error = areaOption(option, cwd, out);
    }
    if (!error) {
      error = faultOption(option, out);
    }
    if (!error) {
      error = nodeConfigOption(option, cwd, out);
    }
    if (!error) {
      return "unknown option \"" + std::string(argv[i]) + "\"";
    }
    if (!error->empty()) {
      return *error;
    }
  }
  applyNodeLayout(out);
  return {};
}

const term::Codepage* resolveCodepage(const std::string& option, const char* environmentValue,
                                      std::string& error) {
  if (!option.empty()) {
    const term::Codepage* page = term::Codepage::byName(option.c_str());
    if (page == nullptr) {
      error = "--codepage must be 437, 850 or 866, not \"" + option + "\"";
    }
    return page;
  }
  if (environmentValue == nullptr || *environmentValue == '\0') {
    return term::Codepage::byNumber(437);
  }
  const term::Codepage* page = term::Codepage::byName(environmentValue);
  if (page == nullptr) {
    error = std::string("VELMO_CODEPAGE must be 437, 850 or 866, not \"") + environmentValue +
            "\" (or use --codepage)";
  }
  return page;
}

const char* usageText() {
  return R"(Usage: velmo-host [OPTIONS] [-- PROGRAM [ARGS...]]

The reference parent of velmo: creates the two pipes, starts the program with their
descriptor numbers (first the one the program reads from, then the one it writes to),
serves settings, areas, area look-ups and FILE_ID.DIZ extraction, accepts the hatch
requests and writes each as one JSON line, and checks the whole protocol on the way.

Program:
  -- PROGRAM [ARGS...]  start PROGRAM instead of "velmo" beside velmo-host; ARGS, when
                        given, replace the two descriptor numbers on its command line
  --workdir DIR         the program's working directory, where File_Id.Diz is unpacked
                        (default: a fresh temporary directory, removed afterwards)
  --keep                keep the temporary working directory (and the --demo tree)
                        and say where it is

Settings served (the 15-byte settings record; --fidoconfig sets the first four):
  --line-length N       FILES.BBS line buffer size (default 1024)
  --cont-char C         continuation marker, one character, or "blank" for indentation
                        (default "|")
  --cont-column N       continuation column, -1 for none (default 31)
  --bbs-flags N         FILES.BBS layout flags, decimal or 0x hex (default 0)
  --no-diz              announce that no FILE_ID.DIZ extraction is available

Texts:
  --codepage N          the code page of the program's texts: 437, 850 or 866 (default:
                        VELMO_CODEPAGE of velmo-host's environment, else 437); it is put
                        into the program's environment as VELMO_CODEPAGE, so both agree
FILE_ID.DIZ extraction (only the member at the archive's root counts; the archive is read
in a process of its own, with libarchive's own decoders only, never an external program):
  --diz-max-bytes N     stop reading an archive after N decompressed bytes, counting every
                        compression layer and all members read to reach the description
                        (default 268435456, 256 MiB); past it: DIZ_UNPACK_FAILED
  --diz-max-seconds N   stop an extraction after N seconds (default 10); past it:
                        DIZ_UNPACK_FAILED
  --diz-max-memory N    the memory the unpacking may hold, in bytes (default
                        268435456, 256 MiB; at least 16 MiB): an archive that
                        needs more is DIZ_UNPACK_FAILED, said on standard error
  File_Id.Diz is written to a new file and renamed over the name: whatever stood there is
  replaced, never opened, followed or truncated; a directory of that name is a failure.

Areas (served in command-line order; look-ups ignore the letter case of tags):
  --areas FILE          one "TAG DIRECTORY" per line; blank lines and # comments skipped
  --area TAG=DIR        one area
  --fidoconfig [FILE]   the FileArea lines of the node's fidoconfig file,
                        in its order (a passthrough area answers with
                        PassFileAreaDir); FILE left out: FIDOCONFIG of the
                        environment, else /etc/ftn/config, else
                        /etc/fido/config. Its FileDescPos and FileLDescString
                        give the FILES.BBS layout served, but for the
                        settings options given. An error in the file (named
                        with its line) ends velmo-host with code 2
  Directories are answered absolute (relative ones against velmo-host's own working
  directory) and ending in "/".

Output:
  --out FILE            append the JSON lines of accepted requests to FILE: each line with
                        one write under O_APPEND while holding an flock(2) lock on FILE,
                        then synced to disk, so that several runs and a script that takes
                        FILE away (renames it under the same lock) can share it (default:
                        standard output; on a terminal the lines are printed after the
                        program ends, when it has given the terminal back)
  FILE must be a regular file of yours or root's with one link: a symbolic or
  hard link, FIFO, device or another account's file there is refused, never
  followed or waited on. A new FILE is created with mode 0600.
  A request is answered with 1 only once its line is stored whole; a line that cannot be
  stored (a full disk, a file size limit, a closed output) is taken back, the request is
  answered with 0 and named on standard error, and velmo-host ends with code 4.
  --transcript FILE     write every message and reply with its framing, readable
  --quiet               no summary on standard error when the run is over (by default
                        one line per request handed over, such as
                        SOFTWARE <- VELMO10.ZIP (copy), or why nothing was hatched)
  JSON line: {"area","shortDesc","longDesc": texts up to their NUL, converted from the
  code page to UTF-8; "file","replaces": the names' bytes as they are when they are UTF-8;
  "type": "none"|"normal"|"copy"|"move"; "noloc": bool}. A name that is not UTF-8 reads
  with U+FFFD for each stray byte, and "fileHex" / "replacesHex" follow with its exact
  bytes in hexadecimal (two digits a byte)

Fault injection:
  --hatch-reply N       answer CMD_HATCH with N instead of 1; a request answered with
                        anything but 1 is refused and not written out
  --diz-status N        answer CMD_EXTRACT_DIZ with N and unpack nothing
  --hangup-after N      close both pipe ends after the Nth message received (from 1),
                        without answering it
  --bad-reply N:KIND    answer the Nth message with a malformed reply; the pipes stay open
                        until the program closes them. KIND is one of
                          over-long       a string past the program's buffer (81 bytes for
                                          area tags, 260 for directories); 16-byte settings
                          no-nul          the proper string without its NUL
                          zero-length     a length of 0 and no bytes
                          short-settings  the settings block with length 14
                          huge-length     the length field 0xFFFFFFF0 and nothing more
                        Only replies that carry a length can be malformed this way.
  --reply-delay MS      wait MS milliseconds before each reply, like a busy parent

Demo:
  --demo                build a small area tree in a temporary directory (FILES.BBS, a ZIP
                        with a FILE_ID.DIZ, text files), serve its areas and start the
                        program inside it; the JSON lines go to a new file in the temporary
                        directory that the summary names (unless --out is given)

Checks: CMD_SETTINGS first and once; the area list asked for once with CMD_FIRST_AREA and
CMD_NEXT_AREA only after a non-empty tag, and finished before anything else; look-ups,
extractions and CMD_DIALOG_DONE; then CMD_HATCH and CMD_END; string lengths that count
their NUL, with no NUL inside, within the program's buffers and never an empty area tag;
hatch blocks of exactly 3669 bytes whose texts end inside their fields; nothing after
CMD_END; no unknown command bytes. A deviation is reported on standard error with the
message number and the byte offset in the program's output.

Exit codes:
  the program's exit code, or 128 + signal number when it died of a signal (a program that
  ends without CMD_END is reported, but is no protocol error)
  2   velmo-host could not start the run (bad command line or code page, unreadable area
      list, no working directory, the program could not be started), or the
      --fidoconfig file is wrong
  3   the program broke the protocol
  4   a confirmed request could not be stored safely (writing, flushing or syncing its line
      failed); it was refused and named on standard error
  5   velmo-host itself was stopped: by SIGTERM, or by a SIGINT or SIGHUP that the program
      did not answer (the program was told to end, and killed when it did not within 3
      seconds; the terminal's modes are put back). A SIGINT or SIGHUP is otherwise passed on
      to the program, which closes its dialog or finishes delivering, and the run ends as
      usual
  6   the run ended normally but nothing was hatched (the dialog was closed)
  7   the terminal cannot be driven (TERM unset, its description not installed, or no
      cursor addressing); checked before the program starts, when there is a terminal

Before the program starts, velmo-host checks that the controlling terminal can be driven
and otherwise says what is wrong and what to try (TERM=xterm-256color, TERM=vt100).
)";
}

}  // namespace host
