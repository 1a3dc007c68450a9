// The child process of the tests: started, waited for with a bound, its pipes read.
#include "tests/common/child_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace velmo_test {

namespace {

// Runs a function in a forked child and gathers how it ended and what it wrote. startChild gives
// the child the write ends of one or two pipes and returns their read ends in a ChildRun;
// finishChild then reaps the child, killing it at the deadline, and only afterwards reads the
// pipes through readToEnd. A failing pipe, fork or waitpid aborts the test.
[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::abort();
}

// How often a waiting test looks at its child: short, since some tests run hundreds.
constexpr std::chrono::microseconds POLL_INTERVAL{200};

}  // namespace

std::string readToEnd(int fd) {
  std::string out;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end, or EAGAIN on a non-blocking descriptor
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

ChildRun startChild(const std::function<void(int reportFd)>& body, const ChildStart& how) {
  int errorPipe[2] = {-1, -1};
  int reportPipe[2];
  if (how.captureError && ::pipe2(errorPipe, O_CLOEXEC) != 0) die("pipe");
  if (::pipe2(reportPipe, O_CLOEXEC) != 0) die("pipe");
  ChildRun run;
  run.pid = ::fork();
  if (run.pid < 0) die("fork");
  if (run.pid == 0) {
    // dup2 leaves descriptor 2 without the close-on-exec flag, so a program the body starts with
    // exec still writes into the pipe.
    if (how.captureError) {
      ::dup2(errorPipe[1], 2);
      ::close(errorPipe[0]);
      ::close(errorPipe[1]);
    }
    ::close(reportPipe[0]);
    body(reportPipe[1]);
    ::_exit(how.exitCode);
  }
  // The parent must drop its write ends, or readToEnd would never see the end of the pipes.
  if (how.captureError) {
    ::close(errorPipe[1]);
    run.errorFd = errorPipe[0];
  }
  ::close(reportPipe[1]);
  run.reportFd = reportPipe[0];
  return run;
}

ChildEnd finishChild(ChildRun& run, std::chrono::milliseconds limit) {
  ChildEnd end;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // WNOHANG gives 0 while the child still runs, and the loop goes on to check the deadline.
    const pid_t done = ::waitpid(run.pid, &status, WNOHANG);
    if (done == run.pid) break;
    if (done < 0 && errno != EINTR) die("waitpid");
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(run.pid, SIGKILL);
      while (::waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
      }
      end.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  end.exited = WIFEXITED(status);
  end.code = end.exited ? WEXITSTATUS(status) : -1;
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  const auto collect = [](int& fd, std::string& into) {
    if (fd >= 0) {
      into = readToEnd(fd);
      ::close(fd);
      // With -1 here and in pid, a holder of the ChildRun can tell that the child was already
      // collected.
      fd = -1;
    }
  };
  collect(run.errorFd, end.standardError);
  collect(run.reportFd, end.report);
  run.pid = -1;
  return end;
}

}  // namespace velmo_test
