// The run of velmo-host from the command line to the exit code.
#include "host/host_main.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <langinfo.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/child_process.h"
#include "host/demo_tree.h"
#include "host/json_sink.h"
#include "host/options.h"
#include "host/peer.h"
#include "host/request_json.h"
#include "host/stop_signals.h"
#include "host/summary.h"
#include "host/temp_dir.h"
#include "host/terminal_check.h"
#include "host/terminal_modes.h"
#include "host/transcript.h"

namespace host {
namespace {

// How long the program has to end after it was passed a stop signal, before it is killed.
constexpr std::chrono::milliseconds STOP_GRACE{3000};

// A closed standard handle would let a pipe take its number and be mistaken for it. Returns
// whether standard output was closed: then it leads nowhere, whatever now holds its number.
bool ensureStandardHandles() {
  bool stdoutClosed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0) {
      if (fd == STDOUT_FILENO) {
        stdoutClosed = true;
      }
      const int nul = ::open("/dev/null", O_RDWR);
      if (nul >= 0 && nul != fd) {
        ::close(nul);
      }
    }
  }
  return stdoutClosed;
}

std::string currentDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/";
}

// "velmo" in the directory of the running velmo-host.
std::string defaultProgram() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) {
    return "velmo";
  }
  std::string self(buffer, static_cast<std::size_t>(n));
  const auto slash = self.rfind('/');
  return self.substr(0, slash + 1) + "velmo";
}

int setupError(const std::string& text) {
  // A stop signal that broke off the setting up (an open waiting on a FIFO) ends the run as a
  // stop, not as a setup failure.
  if (stopSignal() != 0) {
    std::fprintf(stderr, "velmo-host: stopped by %s\n", stopSignalName(stopSignal()));
    return EXIT_HOST_STOPPED;
  }
  std::fprintf(stderr, "velmo-host: %s\n", text.c_str());
  return EXIT_HOST_SETUP;
}

// "request 2 (area "FILES", file "NEW.ZIP")"
std::string nameRequest(const HandOver& h) {
  return "request " + std::to_string(h.number) + " (area " + quoteBytes(h.request.area) +
         ", file " + quoteBytes(h.request.file) + ")";
}

// Each line of `text` with the program's prefix.
void tell(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::fprintf(stderr, "velmo-host: %s\n", text.substr(start, end - start).c_str());
    start = end + 1;
  }
}

// Where --demo keeps the JSON lines when no --out names a file: a new file beside the other
// temporary files, which the run names at its end and does not remove.
std::string demoOutputPath(std::string& problem) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
  if (pattern.back() != '/') {
    pattern.push_back('/');
  }
  pattern += "velmo-demo-hatched.XXXXXX.jsonl";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkstemps(buffer.data(), 6);
  if (fd < 0) {
    problem = "cannot create " + pattern + ": " + std::strerror(errno);
    return {};
  }
  ::close(fd);
  return buffer.data();
}

// Tells where the demo's files are before the dialog takes the screen; on a terminal it
// waits for Enter, so that the words can be read.
void introduceDemo(const std::string& root, const std::string& files) {
  std::fprintf(
      stderr,
      "velmo-host: the demo's files to hatch are in %s\n"
      "velmo-host:   VELMO10.ZIP, TOOLS.ZIP, NODEDIFF.002 and RELEASE.TXT, with their FILES.BBS\n"
      "velmo-host: its areas NODELIST, SOFTWARE and TEXTS are folders under %s/areas\n",
      files.c_str(), root.c_str());
  if (::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1) {
    std::fputs("velmo-host: press Enter to open the dialog ", stderr);
    std::fflush(stderr);
    char line[256];
    if (std::fgets(line, sizeof line, stdin) == nullptr) {
      std::fputc('\n', stderr);
    }
  }
}

// Whether the operator's terminal shows UTF-8 (the summary's arrow).
bool utf8Terminal() {
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}

}  // namespace

int runHost(int argc, const char* const* argv) {
  const bool stdoutClosed = ensureStandardHandles();
  installStopSignals();
  const std::string cwd = currentDirectory();

  HostOptions options;
  const std::string error = parseOptions(argc, argv, cwd, options);
  if (!error.empty()) {
    std::fprintf(stderr, "velmo-host: %s\nTry velmo-host --help.\n", error.c_str());
    return EXIT_HOST_SETUP;
  }
  if (options.help) {
    std::fputs(usageText(), stdout);
    return 0;
  }

  std::string problem;
  const term::Codepage* codepage =
      resolveCodepage(options.codepage, std::getenv("VELMO_CODEPAGE"), problem);
  if (codepage == nullptr) {
    return setupError(problem);
  }
  // The program reads its code page from VELMO_CODEPAGE: set here, it inherits the same one.
  if (::setenv("VELMO_CODEPAGE", std::to_string(codepage->number()).c_str(), 1) != 0) {
    return setupError("cannot set VELMO_CODEPAGE for the program");
  }

  problem = terminalProblem(std::getenv("TERM"));
  if (!problem.empty()) {
    tell(problem);
    return EXIT_TERMINAL;
  }
  TempDir demoDir;
  std::string demoOutput;
  if (options.demo) {
    if (!demoDir.create("velmo-demo", problem)) {
      return setupError(problem);
    }
    if (options.keep) {
      demoDir.keep();
    }
    DemoTree tree;
    problem = buildDemoTree(demoDir.path(), options.areas, tree);
    if (!problem.empty()) {
      return setupError(problem);
    }
    if (options.workdir.empty()) {
      options.workdir = tree.workdir;
    }
    if (options.outPath.empty()) {
      // The JSON lines would land raw on the operator's screen otherwise.
      options.outPath = demoOutputPath(problem);
      if (options.outPath.empty()) {
        return setupError(problem);
      }
      demoOutput = options.outPath;
    }
    introduceDemo(demoDir.path(), tree.workdir);
  }
  TempDir workTemp;
  std::string workdir;
  if (options.workdir.empty()) {
    if (!workTemp.create("velmo-host", problem)) {
      return setupError(problem);
    }
    if (options.keep) {
      workTemp.keep();
    }
    workdir = workTemp.path();
  } else {
    workdir = absoluteAgainst(options.workdir, cwd);
    struct stat info {};
    if (::stat(workdir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return setupError("the working directory " + workdir + " is not a directory");
    }
  }

  Transcript transcript;
  if (!options.transcriptPath.empty() && !transcript.open(options.transcriptPath)) {
    return setupError("cannot write the transcript " + options.transcriptPath);
  }
  JsonSink json;
  if (stdoutClosed) {
    json.setStdoutClosed();
  }
  if (!options.outPath.empty()) {
    if (!json.openFile(options.outPath, problem)) {
      return setupError(problem);
    }
  } else if (options.demo || ::isatty(STDOUT_FILENO) == 1) {
    // The dialog owns the terminal until the program ends: lines written meanwhile would land
    // on its screen and be gone when it gives the terminal back.
    json.setBuffered();
  }

  SpawnRequest spawn;
  spawn.program = options.program.empty() ? defaultProgram() : options.program;
  spawn.args =
      options.argsGiven ? options.programArgs : std::vector<std::string>{"{read}", "{write}"};
  spawn.workdir = workdir;
  TerminalModes terminal;
  terminal.save();
  HostPipes pipes;
  const pid_t pid = spawnChild(spawn, pipes, problem);
  if (pid < 0) {
    return setupError(problem);
  }
  {
    std::string line = "-- started " + spawn.program;
    for (const auto& a : spawn.startedArgs) {
      line += " " + a;
    }
    transcript.line(line + " in " + workdir);
  }

  PeerConfig config;
  config.settings = options.settings;
  config.areas = &options.areas;
  config.codepage = codepage;
  config.workdir = workdir;
  config.hatchReply = options.hatchReply;
  config.dizStatus = options.dizStatus;
  config.hangupAfter = options.hangupAfter;
  config.badReplies = options.badReplies;
  config.replyDelay = std::chrono::milliseconds(options.replyDelayMs);
  config.dizLimits = options.dizLimits;
  const PeerResult result = runPeer(config, pipes, transcript, json);

  bool killed = false;
  const ChildEnd childEnd = waitForChild(pid, STOP_GRACE, killed);
  // A program that died of a signal may not have given the terminal back.
  if (childEnd.signal != 0 || killed) {
    terminal.restore();
  }
  const std::string ending =
      childEnd.describe() + (killed ? " (killed: it did not end when told to)" : "");
  transcript.line("-- the program " + ending);
  const int stop = stopSignal();
  if (stop != 0) {
    transcript.line(std::string("-- velmo-host stopped by ") + stopSignalName(stop));
  } else if (interruptSignal() != 0) {
    transcript.line(std::string("-- ") + stopSignalName(interruptSignal()) +
                    " was left to the program");
  }

  // The requests refused because their line could not be stored: the operator confirmed them.
  bool storeFailed = result.storeFailed;
  for (const HandOver& h : result.handovers) {
    if (h.storeFailed) {
      std::fprintf(stderr, "velmo-host: %s was refused, its line could not be stored: %s\n",
                   nameRequest(h).c_str(), h.reason.c_str());
    }
  }
  std::string flushError;
  if (!json.flushBuffered(flushError)) {
    storeFailed = true;
    for (const HandOver& h : result.handovers) {
      if (h.acknowledged) {
        std::fprintf(stderr, "velmo-host: %s was accepted but could not be printed: %s\n",
                     nameRequest(h).c_str(), flushError.c_str());
      }
    }
  }
  for (const std::string& note : result.notes) {
    std::fprintf(stderr, "velmo-host: %s\n", note.c_str());
  }
  if (!transcript.problem().empty()) {
    std::fprintf(stderr, "velmo-host: cannot write the transcript %s: %s\n",
                 transcript.path().c_str(), transcript.problem().c_str());
  }
  const bool normal =
      stop == 0 && result.end == PeerEnd::Completed && childEnd.signal == 0 && childEnd.code == 0;
  const bool anyHandedOver = anyAccepted(result.handovers);
  if (!options.quiet) {
    const bool unicode = utf8Terminal();
    const RunOutcome outcome = normal ? RunOutcome::Normal
                               : stop != 0 || childEnd.signal != 0 || result.end == PeerEnd::HungUp
                                   ? RunOutcome::Interrupted
                                   : RunOutcome::Abnormal;
    for (const std::string& line : summaryLines(result.handovers, outcome, *codepage, unicode)) {
      std::fprintf(stderr, "velmo-host: %s\n", line.c_str());
    }
    if (!demoOutput.empty() && anyHandedOver) {
      std::fprintf(stderr, "velmo-host: the JSON lines are in %s\n", demoOutput.c_str());
    }
  }
  if (!demoOutput.empty() && !anyHandedOver) {
    ::unlink(demoOutput.c_str());
  }
  if (stop != 0) {
    std::fprintf(stderr, "velmo-host: stopped by %s; the program %s\n", stopSignalName(stop),
                 ending.c_str());
    return EXIT_HOST_STOPPED;
  }
  if (result.end == PeerEnd::ProtocolError) {
    std::fprintf(stderr, "velmo-host: %s\nvelmo-host: the program %s\n", result.error.c_str(),
                 ending.c_str());
    return storeFailed ? EXIT_NOT_STORED : EXIT_PROTOCOL_ERROR;
  }
  if (result.end != PeerEnd::Completed) {
    std::fprintf(stderr, "velmo-host: the program %s\n", ending.c_str());
  }
  if (options.demo && options.keep) {
    std::fprintf(stderr, "velmo-host: the demo tree is kept in %s\n", demoDir.path().c_str());
  }
  // A kept temporary directory is of use only when its name is known.
  if (options.keep && !workTemp.path().empty()) {
    std::fprintf(stderr, "velmo-host: the working directory is kept in %s\n",
                 workTemp.path().c_str());
  }
  if (storeFailed) {
    return EXIT_NOT_STORED;
  }
  return normal && !anyHandedOver ? EXIT_NOTHING_HATCHED : childEnd.code;
}

}  // namespace host
