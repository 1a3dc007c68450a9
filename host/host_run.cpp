// The run of velmo-host in its steps: the command line, the checks before the start, the
// program started, the conversation, the program's end, what the operator is told, the exit
// code.
#include "host/host_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <langinfo.h>
#include <stdlib.h>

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
#include "host/run_record.h"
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
// temporary files, which the run names at its end when it holds lines and removes otherwise.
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
  if (::close(fd) != 0) {
    problem = std::string("cannot create ") + buffer.data() + ": " + std::strerror(errno);
    ::unlink(buffer.data());
    return {};
  }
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

// Returned by a step after which the run goes on; any other result is the exit code.
constexpr int GO_ON = -1;

// What the run holds from the command line to its end, made in this order by the steps and
// given up in the reverse order when the run returns.
struct HostRun {
  bool stdoutClosed = false;  // standard output leads nowhere (host/json_sink.h)
  std::string startedIn;      // empty when it cannot be told
  std::string base;           // what relative names are taken against: startedIn, or "/"
  HostOptions options;
  const term::Codepage* codepage = nullptr;
  TerminalCheck terminalCheck;
  TempDir demoDir;
  std::string demoFiles;   // the demo's folder of files to hatch
  std::string demoOutput;  // the demo's own file of JSON lines, when no --out named one
  std::string workdir;     // absolute: where the program runs
  Transcript transcript;
  JsonSink json;
  TerminalModes terminal;
  pid_t pid = -1;
  HostPipes pipes;
};

// The command line, and the code page that velmo-host and the program share.
int parseCommandLine(int argc, const char* const* argv, HostRun& run) {
  run.stdoutClosed = ensureStandardHandles();
  installStopSignals();
  run.startedIn = currentDirectory();
  run.base = run.startedIn.empty() ? "/" : run.startedIn;
  const std::string error = parseOptions(argc, argv, run.base, run.options);
  if (!error.empty()) {
    tell(error);
    std::fputs("Try velmo-host --help.\n", stderr);
    return EXIT_HOST_SETUP;
  }
  if (run.options.help) {
    // Help that did not reach its reader (a full disk, say) is no success.
    if (std::fputs(usageText(), stdout) == EOF || std::fflush(stdout) != 0) {
      return setupError(std::string("cannot write the help: ") + std::strerror(errno));
    }
    return 0;
  }
  std::string problem;
  run.codepage = resolveCodepage(run.options.codepage, std::getenv("VELMO_CODEPAGE"), problem);
  if (run.codepage == nullptr) {
    return setupError(problem);
  }
  // The program reads its code page from VELMO_CODEPAGE: set here, it inherits the same one.
  if (::setenv("VELMO_CODEPAGE", std::to_string(run.codepage->number()).c_str(), 1) != 0) {
    return setupError("cannot set VELMO_CODEPAGE for the program");
  }
  return GO_ON;
}

// A terminal the program can drive, before anything is made for the run.
int checkTheTerminal(HostRun& run) {
  run.terminalCheck = checkTerminal(std::getenv("TERM"));
  // velmo shows its dialog on the controlling terminal; a program given after "--" may need
  // none and is started as it is.
  if (!run.terminalCheck.present && run.options.program.empty()) {
    tell(NO_TERMINAL);
    return EXIT_TERMINAL;
  }
  if (!run.terminalCheck.problem.empty()) {
    tell(run.terminalCheck.problem);
    return EXIT_TERMINAL;
  }
  return GO_ON;
}

// --demo: the tree of areas and new files, served and run in unless the options say otherwise.
int buildDemo(HostRun& run) {
  std::string problem;
  if (!run.demoDir.create("velmo-demo", problem)) {
    return setupError(problem);
  }
  if (run.options.keep) {
    run.demoDir.keep();
  }
  DemoTree tree;
  problem = buildDemoTree(run.demoDir.path(), run.options.areas, tree);
  if (!problem.empty()) {
    return setupError(problem);
  }
  run.demoFiles = tree.workdir;
  if (run.options.workdir.empty()) {
    run.options.workdir = tree.workdir;
  }
  if (run.options.outPath.empty()) {
    // The JSON lines would land raw on the operator's screen otherwise.
    run.options.outPath = demoOutputPath(problem);
    if (run.options.outPath.empty()) {
      return setupError(problem);
    }
    run.demoOutput = run.options.outPath;
  }
  return GO_ON;
}

// What would only fail in the middle of the operator's work: the areas and the working
// directory.
int checkAreasAndWorkdir(HostRun& run) {
  const std::string problem = areaProblem(run.options.areas, run.options.allowNoAreas);
  if (!problem.empty()) {
    return setupError(problem);
  }
  // The program runs where the operator stands, so that a name typed relative to the folder
  // velmo-host was started in is found there.
  if (run.options.workdir.empty() && run.startedIn.empty()) {
    return setupError(
        "the directory velmo-host was started in cannot be found (was it removed?); start it "
        "in another, or give --workdir DIR");
  }
  run.workdir =
      run.options.workdir.empty() ? run.startedIn : absoluteAgainst(run.options.workdir, run.base);
  struct stat info {};
  if (::stat(run.workdir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return setupError("the working directory " + run.workdir + " is not a directory");
  }
  return GO_ON;
}

// The working directory cleared of the temporary files that runs now gone left there, and
// for the demo the operator told where its files are.
void prepareWorkdir(const HostRun& run) {
  removeStaleTemporaries(run.workdir);
  if (run.options.demo) {
    introduceDemo(run.demoDir.path(), run.demoFiles);
  }
}

// The transcript and the destination of the JSON lines.
int openOutputs(HostRun& run) {
  if (!run.options.transcriptPath.empty() && !run.transcript.open(run.options.transcriptPath)) {
    return setupError("cannot write the transcript " + run.options.transcriptPath);
  }
  if (run.stdoutClosed) {
    run.json.setStdoutClosed();
  }
  std::string problem;
  if (!run.options.outPath.empty()) {
    if (!run.json.openFile(run.options.outPath, problem)) {
      return setupError(problem);
    }
  } else if (run.options.demo || ::isatty(STDOUT_FILENO) == 1) {
    // The dialog owns the terminal until the program ends: lines written meanwhile would land
    // on its screen and be gone when it gives the terminal back.
    run.json.setBuffered();
  }
  return GO_ON;
}

// The program on its two pipes in the working directory, the terminal's modes noted first.
int startProgram(HostRun& run) {
  SpawnRequest spawn;
  spawn.program = run.options.program.empty() ? defaultProgram() : run.options.program;
  spawn.args = run.options.argsGiven ? run.options.programArgs
                                     : std::vector<std::string>{"{read}", "{write}"};
  spawn.workdir = run.workdir;
  run.terminal.save(run.terminalCheck.handBack);
  std::string problem;
  run.pid = spawnChild(spawn, run.pipes, problem);
  if (run.pid < 0) {
    return setupError(problem);
  }
  std::string line = "-- started " + spawn.program;
  for (const auto& a : spawn.startedArgs) {
    line += " " + a;
  }
  run.transcript.line(line + " in " + run.workdir);
  return GO_ON;
}

// The whole conversation with the program, served as the options say.
PeerResult converse(HostRun& run) {
  const HostOptions& o = run.options;
  PeerConfig config;
  config.settings = o.settings;
  config.areas = &o.areas;
  config.codepage = run.codepage;
  config.workdir = run.workdir;
  config.faults = faultPlanOf(o);
  config.dizLimits = o.dizLimits;
  return runPeer(config, run.pipes, run.transcript, run.json);
}

// The program's end waited for (and forced after a stop), the terminal given back for a
// program that could not do it, and both ends in the transcript, which is then closed.
void finishProgram(HostRun& run, RunRecord& record) {
  record.child = waitForChild(run.pid, STOP_GRACE, record.killed);
  // A program that died of a signal may not have given the terminal back: its screen, its
  // modes, and the keys typed into it that it never read.
  if (record.child.signal != 0 || record.killed) {
    run.terminal.restore();
  }
  run.transcript.line("-- the program " + programEnding(record));
  record.stop = stopSignal();
  if (record.stop != 0) {
    run.transcript.line(std::string("-- velmo-host stopped by ") + stopSignalName(record.stop));
  } else if (interruptSignal() != 0) {
    run.transcript.line(std::string("-- ") + stopSignalName(interruptSignal()) +
                        " was left to the program");
  }
  run.transcript.close();
}

// Names each request refused because its line could not be stored (the operator confirmed
// it), and prints the lines held back while the dialog owned the terminal.
void settleRequests(HostRun& run, RunRecord& record) {
  record.storeFailed = record.peer.storeFailed;
  for (const HandOver& h : record.peer.handovers) {
    if (h.storeFailed) {
      tell(nameRequest(h) + " was refused, its line could not be stored: " + h.reason);
    }
  }
  std::string flushError;
  if (!run.json.flushBuffered(flushError)) {
    record.storeFailed = true;
    for (const HandOver& h : record.peer.handovers) {
      if (h.acknowledged) {
        tell(nameRequest(h) + " was accepted but could not be printed: " + flushError);
      }
    }
  }
}

// What the operator reads at the end: the conversation's notes, the summary, and how the
// run ended; the demo's file of JSON lines is removed when it holds none.
void tellOutcome(const HostRun& run, const RunRecord& record) {
  for (const std::string& note : record.peer.notes) {
    tell(note);
  }
  if (!run.transcript.problem().empty()) {
    tell("cannot write the transcript " + run.transcript.path() + ": " + run.transcript.problem());
  }
  const bool anyHandedOver = anyAccepted(record.peer.handovers);
  if (!run.options.quiet) {
    for (const std::string& line : summaryLines(record.peer.handovers, summaryOutcome(record),
                                                *run.codepage, utf8Terminal())) {
      tell(line);
    }
    if (!run.demoOutput.empty() && anyHandedOver) {
      tell("the JSON lines are in " + run.demoOutput);
    }
  }
  if (!run.demoOutput.empty() && !anyHandedOver) {
    ::unlink(run.demoOutput.c_str());
  }
  const std::string ending = programEnding(record);
  if (record.stop != 0) {
    tell(std::string("stopped by ") + stopSignalName(record.stop) + "; the program " + ending);
    return;
  }
  if (record.peer.end == PeerEnd::ProtocolError) {
    tell(record.peer.error + "\nthe program " + ending);
    return;
  }
  if (record.peer.end != PeerEnd::Completed) {
    tell("the program " + ending);
  }
  if (run.options.demo && run.options.keep) {
    tell("the demo tree is kept in " + run.demoDir.path());
  }
}

}  // namespace

int runHost(int argc, const char* const* argv) {
  HostRun run;
  int end = parseCommandLine(argc, argv, run);
  if (end == GO_ON) {
    end = checkTheTerminal(run);
  }
  if (end == GO_ON && run.options.demo) {
    end = buildDemo(run);
  }
  if (end == GO_ON) {
    end = checkAreasAndWorkdir(run);
  }
  if (end != GO_ON) {
    return end;
  }
  prepareWorkdir(run);
  end = openOutputs(run);
  if (end == GO_ON) {
    end = startProgram(run);
  }
  if (end != GO_ON) {
    return end;
  }

  RunRecord record;
  record.peer = converse(run);
  finishProgram(run, record);
  settleRequests(run, record);
  tellOutcome(run, record);
  return exitCode(record);
}

}  // namespace host
