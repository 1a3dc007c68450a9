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
#include <cstring>
#include <string>
#include <vector>

#include "host/child_process.h"
#include "host/demo_tree.h"
#include "host/options.h"
#include "host/peer.h"
#include "host/request_json.h"
#include "host/summary.h"
#include "host/temp_dir.h"
#include "host/terminal_check.h"
#include "host/transcript.h"

namespace host {
namespace {

// A closed standard handle would let a pipe take its number and be mistaken for it.
void ensureStandardHandles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0) {
      const int nul = ::open("/dev/null", O_RDWR);
      if (nul >= 0 && nul != fd) ::close(nul);
    }
  }
}

std::string currentDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/";
}

// "velmo" in the directory of the running velmo-host.
std::string defaultProgram() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "velmo";
  std::string self(buffer, static_cast<std::size_t>(n));
  const auto slash = self.rfind('/');
  return self.substr(0, slash + 1) + "velmo";
}

int setupError(const std::string& text) {
  std::fprintf(stderr, "velmo-host: %s\n", text.c_str());
  return EXIT_HOST_SETUP;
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
  if (pattern.back() != '/') pattern.push_back('/');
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
  std::fprintf(stderr,
               "velmo-host: the demo's files to hatch are in %s\n"
               "velmo-host:   VELMO10.ZIP, TOOLS.ZIP, NODEDIFF.002 and RELEASE.TXT, with their FILES.BBS\n"
               "velmo-host: its areas NODELIST, SOFTWARE and TEXTS are folders under %s/areas\n",
               files.c_str(), root.c_str());
  if (::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1) {
    std::fputs("velmo-host: press Enter to open the dialog ", stderr);
    std::fflush(stderr);
    char line[256];
    if (std::fgets(line, sizeof line, stdin) == nullptr) std::fputc('\n', stderr);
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
  ensureStandardHandles();
  ::signal(SIGPIPE, SIG_IGN);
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

  std::string problem = terminalProblem(std::getenv("TERM"));
  if (!problem.empty()) {
    tell(problem);
    return EXIT_TERMINAL;
  }
  TempDir demoDir;
  std::string demoOutput;
  if (options.demo) {
    if (!demoDir.create("velmo-demo", problem)) return setupError(problem);
    if (options.keep) demoDir.keep();
    DemoTree tree;
    problem = buildDemoTree(demoDir.path(), options.areas, tree);
    if (!problem.empty()) return setupError(problem);
    if (options.workdir.empty()) options.workdir = tree.workdir;
    if (options.outPath.empty()) {
      // The JSON lines would land raw on the operator's screen otherwise.
      options.outPath = demoOutputPath(problem);
      if (options.outPath.empty()) return setupError(problem);
      demoOutput = options.outPath;
    }
    introduceDemo(demoDir.path(), tree.workdir);
  }
  TempDir workTemp;
  std::string workdir;
  if (options.workdir.empty()) {
    if (!workTemp.create("velmo-host", problem)) return setupError(problem);
    if (options.keep) workTemp.keep();
    workdir = workTemp.path();
  } else {
    workdir = absoluteAgainst(options.workdir, cwd);
    struct stat info {};
    if (::stat(workdir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      return setupError("the working directory " + workdir + " is not a directory");
  }

  Transcript transcript;
  if (!options.transcriptPath.empty() && !transcript.open(options.transcriptPath))
    return setupError("cannot write the transcript " + options.transcriptPath);
  JsonSink json;
  if (!options.outPath.empty()) {
    if (!json.openFile(options.outPath)) return setupError("cannot append to " + options.outPath);
  } else if (options.demo || ::isatty(STDOUT_FILENO) == 1) {
    // The dialog owns the terminal until the program ends: lines written meanwhile would land
    // on its screen and be gone when it gives the terminal back.
    json.setBuffered();
  }

  SpawnRequest spawn;
  spawn.program = options.program.empty() ? defaultProgram() : options.program;
  spawn.args = options.argsGiven ? options.programArgs : std::vector<std::string>{"{read}", "{write}"};
  spawn.workdir = workdir;
  HostPipes pipes;
  const pid_t pid = spawnChild(spawn, pipes, problem);
  if (pid < 0) return setupError(problem);
  guardSignalsFor(pid);
  {
    std::string line = "-- started " + spawn.program;
    for (const auto& a : spawn.startedArgs) line += " " + a;
    transcript.line(line + " in " + workdir);
  }

  PeerConfig config;
  config.settings = options.settings;
  config.areas = &options.areas;
  config.workdir = workdir;
  config.hatchReply = options.hatchReply;
  config.dizStatus = options.dizStatus;
  config.hangupAfter = options.hangupAfter;
  config.badReplies = options.badReplies;
  config.replyDelay = std::chrono::milliseconds(options.replyDelayMs);
  const PeerResult result = runPeer(config, pipes, transcript, json);

  const ChildEnd childEnd = waitForChild(pid);
  const int code = childEnd.code;
  json.flushBuffered();
  const std::string ending = childEnd.describe();
  transcript.line("-- the program " + ending);
  for (const std::string& note : result.notes) std::fprintf(stderr, "velmo-host: %s\n", note.c_str());
  const bool normal = result.end == PeerEnd::Completed && childEnd.signal == 0 && code == 0;
  if (!options.quiet) {
    const bool unicode = utf8Terminal();
    const RunOutcome outcome = normal                                                   ? RunOutcome::Normal
                               : childEnd.signal != 0 || result.end == PeerEnd::HungUp ? RunOutcome::Interrupted
                                                                                       : RunOutcome::Abnormal;
    for (const std::string& line : summaryLines(result.handed, outcome, unicode)) {
      std::fprintf(stderr, "velmo-host: %s\n", line.c_str());
    }
    if (!demoOutput.empty() && anyAccepted(result.handed))
      std::fprintf(stderr, "velmo-host: the JSON lines are in %s\n", demoOutput.c_str());
  }
  if (!demoOutput.empty() && !anyAccepted(result.handed)) ::unlink(demoOutput.c_str());
  if (result.end == PeerEnd::ProtocolError) {
    std::fprintf(stderr, "velmo-host: %s\nvelmo-host: the program %s\n", result.error.c_str(), ending.c_str());
    return EXIT_PROTOCOL_ERROR;
  }
  if (result.end != PeerEnd::Completed) std::fprintf(stderr, "velmo-host: the program %s\n", ending.c_str());
  if (options.demo && options.keep) std::fprintf(stderr, "velmo-host: the demo tree is kept in %s\n", demoDir.path().c_str());
  // A kept temporary directory is of use only when its name is known.
  if (options.keep && !workTemp.path().empty())
    std::fprintf(stderr, "velmo-host: the working directory is kept in %s\n", workTemp.path().c_str());
  return normal && !anyAccepted(result.handed) ? EXIT_NOTHING_HATCHED : code;
}

}  // namespace host
