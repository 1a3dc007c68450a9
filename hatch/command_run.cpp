// Starting the hatch command with the request's values, reading its errors, waiting for it.
#include "hatch/command_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fdio/unique_fd.h"
#include "fdio/write_all.h"
#include "hatch/report.h"

extern char** environ;

namespace hatch {
namespace {

// The longest last line of the command's errors that is kept.
constexpr std::size_t LAST_LINE_LIMIT = 400;

// A temporary file holding `text`, or an empty name with `error` set.
std::string writeTemporary(const std::string& text, std::string& error) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/velmo-hatch-desc.XXXXXX";
  fdio::UniqueFd fd(::mkstemp(pattern.data()));
  if (!fd) {
    error = "cannot create a temporary file in " + pattern.substr(0, pattern.rfind('/')) + ": " +
            std::strerror(errno);
    return {};
  }
  int err = fdio::writeAll(fd.get(), text.data(), text.size());
  if (err == 0) {
    err = fd.close();
  }
  if (err != 0) {
    ::unlink(pattern.c_str());
    error = "cannot write " + pattern + ": " + std::strerror(err);
    return {};
  }
  return pattern;
}

}  // namespace

std::vector<std::string> commandArguments(const SpoolRequest& request,
                                          const std::string& longDescFile) {
  std::vector<std::string> args = {"--area",     request.areaUtf8, "--file",
                                   request.file, "--type",         hatchTypeName(request.type)};
  if (!request.replaces.empty()) {
    args.insert(args.end(), {"--replaces", request.replaces});
  }
  if (!request.shortDescUtf8.empty()) {
    args.insert(args.end(), {"--desc", request.shortDescUtf8});
  }
  if (!longDescFile.empty()) {
    args.insert(args.end(), {"--long-desc-file", longDescFile});
  }
  if (request.noloc) {
    args.push_back("--noloc");
  }
  return args;
}

CommandResult runHatchCommand(const std::string& program, const SpoolRequest& request) {
  CommandResult result;
  std::string longDescFile;
  if (!request.longDescUtf8.empty()) {
    longDescFile = writeTemporary(request.longDescUtf8, result.failure);
    if (longDescFile.empty()) {
      return result;
    }
  }
  std::vector<std::string> args = commandArguments(request, longDescFile);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  int errors[2];
  if (::pipe2(errors, O_CLOEXEC) != 0) {
    result.failure = std::string("cannot make a pipe: ") + std::strerror(errno);
    if (!longDescFile.empty()) ::unlink(longDescFile.c_str());
    return result;
  }
  fdio::UniqueFd readEnd(errors[0]);
  fdio::UniqueFd writeEnd(errors[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The command gets the signals' default actions back and nothing blocked.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXFSZ}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaddset(&defaults, signal);
    }
  }
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  writeEnd.reset();
  if (spawned != 0) {
    result.failure =
        "cannot run the hatch command " + shownText(program) + ": " + std::strerror(spawned);
    if (!longDescFile.empty()) ::unlink(longDescFile.c_str());
    return result;
  }

  // Its errors are passed on as they come and the last line is kept.
  std::string lastLine;
  std::string current;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    [[maybe_unused]] const int passed =
        fdio::writeAll(STDERR_FILENO, buffer, static_cast<std::size_t>(n));
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        if (!current.empty()) {
          lastLine = current;
        }
        current.clear();
      } else if (current.size() < LAST_LINE_LIMIT) {
        current += buffer[i];
      }
    }
  }
  if (!current.empty()) {
    lastLine = current;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!longDescFile.empty()) {
    ::unlink(longDescFile.c_str());
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    result.ok = true;
    return result;
  }
  result.failure =
      WIFEXITED(status)
          ? "the hatch command ended with exit code " + std::to_string(WEXITSTATUS(status))
          : "the hatch command was ended by signal " + std::to_string(WTERMSIG(status));
  if (!lastLine.empty()) {
    result.failure += ": " + shownText(lastLine);
  }
  return result;
}

}  // namespace hatch
