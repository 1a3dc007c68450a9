// fork and exec of the program on its pipes; waiting with signals passed on.
#include "host/child_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/stop_signals.h"

namespace host {

namespace {

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void childFails(int reportFd, int err) {
  ssize_t ignored = ::write(reportFd, &err, sizeof err);
  (void)ignored;
  ::_exit(127);
}

void markAllCloseOnExec() {
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
    return;
  }
  const long limit = ::sysconf(_SC_OPEN_MAX);
  for (int fd = 3; fd < (limit > 0 && limit < 65536 ? limit : 65536); ++fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) {
      ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
  }
}

std::string substitute(const std::string& arg, int readFd, int writeFd) {
  if (arg == "{read}") {
    return std::to_string(readFd);
  }
  if (arg == "{write}") {
    return std::to_string(writeFd);
  }
  return arg;
}

}  // namespace

pid_t spawnChild(SpawnRequest& request, HostPipes& pipes, std::string& error) {
  int toChild[2];
  int fromChild[2];
  int report[2];
  if (::pipe2(toChild, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  UniqueFd childRead(toChild[0]);
  UniqueFd hostWrite(toChild[1]);
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  UniqueFd hostRead(fromChild[0]);
  UniqueFd childWrite(fromChild[1]);
  if (::pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  UniqueFd reportRead(report[0]);
  UniqueFd reportWrite(report[1]);

  // Everything the child needs is built before fork: no allocation happens after it.
  std::vector<std::string> args;
  args.push_back(request.program);
  for (const auto& a : request.args) {
    args.push_back(substitute(a, childRead.get(), childWrite.get()));
  }
  std::vector<char*> argv;
  for (auto& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  pid_t pid;
  {
    const StopSignalsBlocked blocked;
    pid = ::fork();
    if (pid == 0) {
      const int rd = childRead.get();
      const int wr = childWrite.get();
      const int rep = reportWrite.get();
      resetSignalsInChild();
      markAllCloseOnExec();
      if (::fcntl(rd, F_SETFD, 0) != 0 || ::fcntl(wr, F_SETFD, 0) != 0) {
        childFails(rep, errno);
      }
      if (!request.workdir.empty() && ::chdir(request.workdir.c_str()) != 0) {
        childFails(rep, errno);
      }
      ::execvp(argv[0], argv.data());
      childFails(rep, errno);
    }
    if (pid > 0) {
      setStopTarget(pid);
    }
  }
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    return -1;
  }
  reportWrite.reset();
  childRead.reset();
  childWrite.reset();
  int childErr = 0;
  ssize_t n;
  do {
    n = ::read(reportRead.get(), &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof childErr)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    setStopTarget(0);
    error = "cannot start " + request.program + ": " + std::strerror(childErr);
    return -1;
  }
  request.startedArgs.assign(args.begin() + 1, args.end());
  pipes.toChild = std::move(hostWrite);
  pipes.fromChild = std::move(hostRead);
  return pid;
}

ChildEnd waitForChild(pid_t pid, std::chrono::milliseconds grace, bool& killed) {
  killed = false;
  // A descriptor that is readable when the child has ended, so that one poll waits for the
  // child and the stop signals together; without it the wait looks again every 50 ms.
  const UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  fdio::Clock::time_point killAt = fdio::NO_DEADLINE;
  bool stopping = false;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      break;
    }
    if (r < 0 && errno != EINTR) {
      status = -1;
      break;
    }
    if (!stopping && stopSignal() != 0) {
      stopping = true;
      killAt = fdio::Clock::now() + grace;
    }
    if (stopping && !killed && fdio::Clock::now() >= killAt) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    fdio::Clock::time_point until = killed ? fdio::NO_DEADLINE : killAt;
    if (!pidFd) {
      until = std::min(until, fdio::Clock::now() + std::chrono::milliseconds(50));
    }
    // Once stopping, the stop descriptor stays readable: only the child is waited for then.
    const fdio::StopFds stops{stopping ? -1 : stopFd(), -1};
    fdio::waitFor(pidFd.get(), fdio::Direction::Readable, stops, until);
  }
  setStopTarget(0);
  if (status == -1) {
    return {128 + SIGKILL, SIGKILL};
  }
  if (WIFEXITED(status)) {
    return {WEXITSTATUS(status), 0};
  }
  if (WIFSIGNALED(status)) {
    return {128 + WTERMSIG(status), WTERMSIG(status)};
  }
  return {128, 0};
}

std::string ChildEnd::describe() const {
  return signal != 0 ? "died of signal " + std::to_string(signal)
                     : "exited with code " + std::to_string(code);
}

}  // namespace host
