// fork and exec of the program on its pipes; waiting with signals passed on.
#include "host/child_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace host {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

volatile sig_atomic_t forwardPid = 0;

// A hangup that the host's own parent chose to ignore (nohup) stays ignored for the program
// too and is not passed on: the run then outlives its terminal as the user asked.
bool hangupIgnored() {
  struct sigaction current {};
  return ::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void forwardSignal(int sig) {
  if (forwardPid > 0) ::kill(static_cast<pid_t>(forwardPid), sig);
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void childFails(int reportFd, int err) {
  ssize_t ignored = ::write(reportFd, &err, sizeof err);
  (void)ignored;
  ::_exit(127);
}

void markAllCloseOnExec() {
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  const long limit = ::sysconf(_SC_OPEN_MAX);
  for (int fd = 3; fd < (limit > 0 && limit < 65536 ? limit : 65536); ++fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

std::string substitute(const std::string& arg, int readFd, int writeFd) {
  if (arg == "{read}") return std::to_string(readFd);
  if (arg == "{write}") return std::to_string(writeFd);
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
  for (const auto& a : request.args) args.push_back(substitute(a, childRead.get(), childWrite.get()));
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const bool keepHangupIgnored = hangupIgnored();
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    return -1;
  }
  if (pid == 0) {
    const int rd = childRead.get();
    const int wr = childWrite.get();
    const int rep = reportWrite.get();
    markAllCloseOnExec();
    if (::fcntl(rd, F_SETFD, 0) != 0 || ::fcntl(wr, F_SETFD, 0) != 0) childFails(rep, errno);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
      if (sig != SIGHUP || !keepHangupIgnored) ::signal(sig, SIG_DFL);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!request.workdir.empty() && ::chdir(request.workdir.c_str()) != 0) childFails(rep, errno);
    ::execvp(argv[0], argv.data());
    childFails(rep, errno);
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
    error = "cannot start " + request.program + ": " + std::strerror(childErr);
    return -1;
  }
  request.startedArgs.assign(args.begin() + 1, args.end());
  pipes.toChild = std::move(hostWrite);
  pipes.fromChild = std::move(hostRead);
  return pid;
}

void guardSignalsFor(pid_t pid) {
  forwardPid = pid;
  struct sigaction forward {};
  forward.sa_handler = forwardSignal;
  forward.sa_flags = SA_RESTART;
  sigemptyset(&forward.sa_mask);
  ::sigaction(SIGTERM, &forward, nullptr);
  if (!hangupIgnored()) ::sigaction(SIGHUP, &forward, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, nullptr);
  ::sigaction(SIGQUIT, &ignore, nullptr);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

ChildEnd waitForChild(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return {128 + SIGKILL, SIGKILL};
  }
  forwardPid = 0;
  if (WIFEXITED(status)) return {WEXITSTATUS(status), 0};
  if (WIFSIGNALED(status)) return {128 + WTERMSIG(status), WTERMSIG(status)};
  return {128, 0};
}

std::string ChildEnd::describe() const {
  return signal != 0 ? "died of signal " + std::to_string(signal) : "exited with code " + std::to_string(code);
}

}  // namespace host
