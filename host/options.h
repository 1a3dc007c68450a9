// The host's command line: what to start, what to serve, which faults to inject.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/areas.h"
#include "host/diz_extract.h"
#include "host/wire.h"
#include "platform/term/codepage.h"

namespace host {

// Exit codes of the host itself; otherwise it passes on the child's code (128 + signal).
inline constexpr int EXIT_HOST_SETUP = 2;      // bad command line, or the run could not be set up
inline constexpr int EXIT_PROTOCOL_ERROR = 3;  // the child broke the protocol
inline constexpr int EXIT_NOT_STORED = 4;      // a confirmed request could not be stored safely
inline constexpr int EXIT_HOST_STOPPED = 5;  // SIGTERM, or an interrupt the program left unanswered
inline constexpr int EXIT_NOTHING_HATCHED = 6;  // the run ended normally, nothing was handed over
inline constexpr int EXIT_TERMINAL = 7;  // the terminal cannot be driven: TERM unset or unknown

// The FILES.BBS layout options; a --fidoconfig file's layout fills only the fields whose
// option was not given, wherever on the line it stands.
inline constexpr std::uint8_t LAYOUT_LINE_LENGTH = 0x01;
inline constexpr std::uint8_t LAYOUT_CONT_CHAR = 0x02;
inline constexpr std::uint8_t LAYOUT_CONT_COLUMN = 0x04;
inline constexpr std::uint8_t LAYOUT_BBS_FLAGS = 0x08;

// Malformed replies that --bad-reply sends in place of the proper one.
enum class BadReplyKind {
  OverLong,       // a string one byte longer than the child's buffer allows (81 tags, 260 dirs)
  NoNul,          // the proper text without its NUL
  ZeroLength,     // length 0, no bytes
  ShortSettings,  // the settings block with length 14 and 14 bytes
  HugeLength,     // the length field 0xFFFFFFF0 and nothing after it
};

struct BadReply {
  std::uint32_t message;  // 1-based number of the message to answer wrongly
  BadReplyKind kind;
};

struct HostOptions {
  bool help = false;
  bool demo = false;
  bool keep = false;
  bool quiet = false;  // no summary of the run on standard error

  std::string program;                   // empty: "velmo" beside the host's executable
  std::vector<std::string> programArgs;  // replace the two handle numbers when given
  bool argsGiven = false;

  std::string workdir;  // empty: a fresh temporary directory
  std::string outPath;
  std::string transcriptPath;

  BbsSettings settings;
  std::uint8_t layoutGiven = 0;           // LAYOUT_* bits of the layout options given on the line
  std::optional<BbsSettings> nodeLayout;  // the layout of the last --fidoconfig file
  AreaList areas;

  std::optional<std::uint8_t> hatchReply;
  std::optional<std::uint8_t> dizStatus;
  std::uint32_t hangupAfter = 0;  // 0: never
  std::vector<BadReply> badReplies;
  std::uint32_t replyDelayMs = 0;  // a slow parent: each reply waits this long

  std::string codepage;  // --codepage as given; empty: not given
  DizLimits dizLimits;   // --diz-max-bytes, --diz-max-seconds, --diz-max-memory
};

// Parses argv[1..]. Relative area directories are made absolute against `cwd`. A
// --fidoconfig file is read where it stands: its file areas join the served areas in that
// place, and its FILES.BBS layout is taken for the layout options not given. Returns an
// empty string, or the error to show (with the usage hint left to the caller).
std::string parseOptions(int argc, const char* const* argv, const std::string& cwd,
                         HostOptions& out);

// The code page of the run: --codepage when given, else VELMO_CODEPAGE of the host's
// environment (`environmentValue`, nullptr when unset), else 437. An unknown value gives
// nullptr and the error to show.
const term::Codepage* resolveCodepage(const std::string& option, const char* environmentValue,
                                      std::string& error);

// The --help text.
const char* usageText();

const char* badReplyName(BadReplyKind kind);

}  // namespace host
