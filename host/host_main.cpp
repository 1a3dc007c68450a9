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
#include "host/diz_extract.h"
#include "host/json_sink.h"
#include "host/messages.h"
#include "host/options.h"
#include "host/peer.h"
#include "host/request_json.h"
#include "host/start_checks.h"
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

// Empty when it cannot be told (it was removed, say).
std::string currentDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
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
    tell(std::string("stopped by ") + stopSignalName(stopSignal()));
    return EXIT_HOST_STOPPED;
  }
  tell(text);
  return EXIT_HOST_SETUP;
}

// "request 2 (area "FILES", file "NEW.ZIP")"
std::string nameRequest(const HandOver& h) {
  return "request " + std::to_string(h.number) + " (area " + quoteBytes(h.request.area) +
         ", file " + quoteBytes(h.request.file) + ")";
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
  tell("the demo's files to hatch are in " + files +
       "\n  VELMO10.ZIP, TOOLS.ZIP, NODEDIFF.002, RELEASE.TXT and a FILES.BBS\n"
       "its areas NODELIST, SOFTWARE and TEXTS are folders under " +
       root + "/areas");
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
  const std::string startedIn = currentDirectory();
  const std::string cwd = startedIn.empty() ? "/" : startedIn;

  HostOptions options;
  const std::string error = parseOptions(argc, argv, cwd, options);
  if (!error.empty()) {
    tell(error);
    std::fputs("Try velmo-host --help.\n", stderr);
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

  const TerminalCheck terminalCheck = checkTerminal(std::getenv("TERM"));
  // velmo shows its dialog on the controlling terminal; a program given after "--" may need
  // none and is started as it is.
  if (!terminalCheck.present && options.program.empty()) {
    tell(NO_TERMINAL);
    return EXIT_TERMINAL;
  }
  if (!terminalCheck.problem.empty()) {
    tell(terminalCheck.problem);
    return EXIT_TERMINAL;
  }
  TempDir demoDir;
  std::string demoOutput;
  std::string demoFiles;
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
    demoFiles = tree.workdir;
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
  }
  problem = areaProblem(options.areas, options.allowNoAreas);
  if (!problem.empty()) {
    return setupError(problem);
  }
  // The program runs where the operator stands, so that a name typed relative to the folder
  // velmo-host was started in is found there.
  if (options.workdir.empty() && startedIn.empty()) {
    return setupError(
        "the directory velmo-host was started in cannot be found (was it removed?); start it "
        "in another, or give --workdir DIR");
  }
  const std::string workdir =
      options.workdir.empty() ? startedIn : absoluteAgainst(options.workdir, cwd);
  {
    struct stat info {};
    if (::stat(workdir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return setupError("the working directory " + workdir + " is not a directory");
    }
  }
  removeStaleTemporaries(workdir);
  if (options.demo) {
    introduceDemo(demoDir.path(), demoFiles);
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
  terminal.save(terminalCheck.handBack);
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
  // A program that died of a signal may not have given the terminal back: its screen, its
  // modes, and the keys typed into it that it never read.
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
      tell(nameRequest(h) + " was refused, its line could not be stored: " + h.reason);
    }
  }
  std::string flushError;
  if (!json.flushBuffered(flushError)) {
    storeFailed = true;
    for (const HandOver& h : result.handovers) {
      if (h.acknowledged) {
        tell(nameRequest(h) + " was accepted but could not be printed: " + flushError);
      }
    }
  }
  for (const std::string& note : result.notes) {
    tell(note);
  }
  if (!transcript.problem().empty()) {
    tell("cannot write the transcript " + transcript.path() + ": " + transcript.problem());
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
      tell(line);
    }
    if (!demoOutput.empty() && anyHandedOver) {
      tell("the JSON lines are in " + demoOutput);
    }
  }
  if (!demoOutput.empty() && !anyHandedOver) {
    ::unlink(demoOutput.c_str());
  }
  if (stop != 0) {
    tell(std::string("stopped by ") + stopSignalName(stop) + "; the program " + ending);
    return EXIT_HOST_STOPPED;
  }
  if (result.end == PeerEnd::ProtocolError) {
    tell(result.error + "\nthe program " + ending);
    return storeFailed ? EXIT_NOT_STORED : EXIT_PROTOCOL_ERROR;
  }
  if (result.end != PeerEnd::Completed) {
    tell("the program " + ending);
  }
  if (options.demo && options.keep) {
    tell("the demo tree is kept in " + demoDir.path());
  }
  if (storeFailed) {
    return EXIT_NOT_STORED;
  }
  return normal && !anyHandedOver ? EXIT_NOTHING_HATCHED : childEnd.code;
}

}  // namespace host
