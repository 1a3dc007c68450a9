// FILE_ID.DIZ extraction: the unpacking process, its bounds, and the file put in place.
#include "host/diz_extract.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "fdio/unique_fd.h"
#include "fdio/wait.h"
#include "fdio/write_all.h"
#include "host/diz_unpack.h"
#include "host/stop_signals.h"
#include "host/wire.h"

namespace host {
namespace {

using fdio::UniqueFd;

// The unpacking process reports one status byte, a mark ('M' when it ran out of memory,
// else '-'), and the detail text.
constexpr std::size_t REPORT_LIMIT = 1024;
constexpr char OUT_OF_MEMORY_MARK = 'M';

#if defined(__SANITIZE_ADDRESS__)
constexpr bool MEMORY_LIMIT_HOLDS = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool MEMORY_LIMIT_HOLDS = false;
#else
constexpr bool MEMORY_LIMIT_HOLDS = true;
#endif
#else
constexpr bool MEMORY_LIMIT_HOLDS = true;
#endif

// In the unpacking process: the report of an allocation of our own that fails, made before
// the limit is set, since nothing can be allocated by then.
constexpr char OUT_OF_MEMORY_TEXT[] = "out of memory";
int outOfMemoryFd = -1;
char outOfMemoryReport[2 + sizeof OUT_OF_MEMORY_TEXT] = {};

void reportOutOfMemory() {
  const std::size_t size = sizeof outOfMemoryReport - 1;  // without the text's NUL
  ::_exit(fdio::writeAll(outOfMemoryFd, outOfMemoryReport, size) == 0 ? 0 : 1);
}

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// A new file of a fresh name beside File_Id.Diz. O_EXCL makes the name ours alone; O_NOFOLLOW
// says so once more for a link that might stand there.
int createTemporary(int dir, std::string& name) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[8] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      const auto t = static_cast<unsigned long long>(
          std::chrono::steady_clock::now().time_since_epoch().count());
      for (std::size_t i = 0; i < sizeof random; ++i) {
        random[i] = static_cast<unsigned char>((t >> (i * 7)) + static_cast<unsigned>(attempt));
      }
    }
    name = std::string(".") + DIZ_FILE_NAME + ".";
    for (unsigned char r : random) {
      name.push_back(letters[r % (sizeof letters - 1)]);
    }
    const int fd = ::openat(dir, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

// In the unpacking process: closes every descriptor but the three it needs, so that it holds
// nothing of the host's (the program's pipe ends above all) should it outlive it.
void closeRange(unsigned first, unsigned last) {
  if (::syscall(SYS_close_range, first, last, 0U) == 0) {
    return;
  }
  const long open = ::sysconf(_SC_OPEN_MAX);
  const unsigned end =
      std::min(last, static_cast<unsigned>(open > 0 && open < 65536 ? open - 1 : 65535));
  for (unsigned fd = first; fd <= end; ++fd) {
    ::close(static_cast<int>(fd));
  }
}

void closeAllBut(int a, int b, int c) {
  int keep[3] = {a, b, c};
  std::sort(keep, keep + 3);
  unsigned from = 3;
  for (int fd : keep) {
    if (static_cast<unsigned>(fd) > from) {
      closeRange(from, static_cast<unsigned>(fd) - 1);
    }
    from = std::max(from, static_cast<unsigned>(fd) + 1);
  }
  closeRange(from, ~0U);
}

[[noreturn]] void unpackInChild(int archiveFd, int outFd, int reportFd, const DizLimits& limits,
                                pid_t host) {
  resetSignalsInChild();
  // Ends with the host, whatever ends it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != host) {
    ::_exit(1);
  }
  closeAllBut(archiveFd, outFd, reportFd);
  // A stranger's file must not leave a core dump behind, nor run anything that a name on
  // PATH would find; and the process holds itself to the time bound too.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  const rlimit cpu{limits.maxSeconds + 1U, limits.maxSeconds + 2U};
  ::setrlimit(RLIMIT_CPU, &cpu);
  ::setenv("PATH", "/nonexistent", 1);
  // What a hostile header makes the reader allocate is held to the memory limit: past it an
  // allocation fails, which libarchive reports (ENOMEM) and our own code reports here.
  outOfMemoryFd = reportFd;
  outOfMemoryReport[0] = static_cast<char>(DIZ_UNPACK_FAILED);
  outOfMemoryReport[1] = OUT_OF_MEMORY_MARK;
  std::memcpy(outOfMemoryReport + 2, OUT_OF_MEMORY_TEXT, sizeof OUT_OF_MEMORY_TEXT);
  std::set_new_handler(reportOutOfMemory);
  if (MEMORY_LIMIT_HOLDS) {
    const rlimit data{limits.maxMemory, limits.maxMemory};
    ::setrlimit(RLIMIT_DATA, &data);
  }

  DizResult r = unpackDiz(archiveFd, outFd, limits.maxBytes);
  if (r.status == DIZ_OK && ::close(outFd) != 0) {
    r = {DIZ_UNPACK_FAILED, errnoText("closing the description failed")};
  }
  std::string report(1, static_cast<char>(r.status));
  report += r.outOfMemory ? OUT_OF_MEMORY_MARK : '-';
  report += r.detail.substr(0, REPORT_LIMIT - 2);
  // A report that does not reach the host in full is no result: the host tells the ending.
  ::_exit(fdio::writeAll(reportFd, report.data(), report.size()) == 0 ? 0 : 1);
}

std::string endingOf(int status) {
  if (WIFSIGNALED(status)) {
    return "the unpacking process died of signal " + std::to_string(WTERMSIG(status));
  }
  return "the unpacking process exited with code " + std::to_string(WEXITSTATUS(status)) +
         " without a result";
}

void reap(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Waits for the unpacking process's report until the deadline or a stop signal; the process
// is killed in both cases.
DizResult awaitReport(pid_t pid, int reportFd, const DizLimits& limits) {
  const auto deadline = fdio::Clock::now() + std::chrono::seconds(limits.maxSeconds);
  // An interrupt cuts the extraction short; the reply still goes to the program, which is
  // about to end the conversation.
  const int interruptsBefore = interruptCount();
  std::string report;
  char buffer[REPORT_LIMIT];
  for (;;) {
    // Without stop signals installed (their descriptors -1) only the report is watched.
    const fdio::WaitEnd end =
        fdio::waitFor(reportFd, fdio::Direction::Readable, stopFds(), deadline);
    if (end == fdio::WaitEnd::Failed) {
      ::kill(pid, SIGKILL);
      int status = 0;
      reap(pid, status);
      return {DIZ_UNPACK_FAILED, errnoText("waiting for the unpacking process failed")};
    }
    if (stopSignal() != 0) {
      ::kill(pid, SIGKILL);
      int status = 0;
      reap(pid, status);
      return {DIZ_UNPACK_FAILED, std::string("interrupted by ") + stopSignalName(stopSignal()),
              true};
    }
    if (interruptCount() != interruptsBefore) {
      ::kill(pid, SIGKILL);
      int status = 0;
      reap(pid, status);
      return {DIZ_UNPACK_FAILED,
              std::string("interrupted by ") + stopSignalName(interruptSignal())};
    }
    if (end == fdio::WaitEnd::TimedOut) {
      ::kill(pid, SIGKILL);
      int status = 0;
      reap(pid, status);
      return {DIZ_UNPACK_FAILED,
              "unpacking took longer than " + std::to_string(limits.maxSeconds) + " seconds"};
    }
    if (end != fdio::WaitEnd::Ready) {
      continue;
    }
    const ssize_t n = ::read(reportFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n > 0) {
      report.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    break;  // the process closed its end: it has ended or is about to
  }
  int status = 0;
  reap(pid, status);
  if (report.size() < 2 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {DIZ_UNPACK_FAILED, endingOf(status)};
  }
  if (report[1] == OUT_OF_MEMORY_MARK) {
    return {DIZ_UNPACK_FAILED,
            "the archive needs more memory than the " + std::to_string(limits.maxMemory) +
                " bytes allowed (" + report.substr(2) + ")",
            false, true};
  }
  return {static_cast<std::uint8_t>(report[0]), report.substr(2)};
}

}  // namespace

bool dizMemoryLimitHolds() { return MEMORY_LIMIT_HOLDS; }

DizResult extractDiz(const std::string& archivePath, const std::string& directory,
                     const DizLimits& limits) {
  // O_NONBLOCK: a FIFO or a device in the archive's place must not hold the open.
  UniqueFd archiveFd(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (archiveFd.get() < 0) {
    return {DIZ_UNPACK_FAILED, errnoText("cannot open " + archivePath)};
  }
  struct stat info {};
  if (::fstat(archiveFd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return {DIZ_UNPACK_FAILED, archivePath + " is not a regular file"};
  }
  const int flags = ::fcntl(archiveFd.get(), F_GETFL);
  if (flags >= 0) {
    ::fcntl(archiveFd.get(), F_SETFL, flags & ~O_NONBLOCK);
  }

  UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    return {DIZ_UNPACK_FAILED, errnoText("cannot open the directory " + directory)};
  }
  std::string temporary;
  UniqueFd out(createTemporary(dir.get(), temporary));
  if (out.get() < 0) {
    return {DIZ_UNPACK_FAILED, errnoText("cannot create a new file in " + directory)};
  }
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::unlinkat(dir.get(), temporary.c_str(), 0);
    return {DIZ_UNPACK_FAILED, errnoText("pipe")};
  }
  UniqueFd reportRead(report[0]);
  UniqueFd reportWrite(report[1]);

  const pid_t host = ::getpid();
  pid_t pid;
  {
    const StopSignalsBlocked blocked;
    pid = ::fork();
    if (pid == 0) {
      unpackInChild(archiveFd.get(), out.get(), reportWrite.get(), limits, host);
    }
  }
  reportWrite.reset();
  out.reset();
  DizResult result = pid < 0 ? DizResult{DIZ_UNPACK_FAILED, errnoText("fork")}
                             : awaitReport(pid, reportRead.get(), limits);
  if (result.status == DIZ_OK &&
      ::renameat(dir.get(), temporary.c_str(), dir.get(), DIZ_FILE_NAME) != 0) {
    result = {DIZ_UNPACK_FAILED,
              errnoText(std::string("cannot put ") + DIZ_FILE_NAME + " in place")};
  }
  if (result.status != DIZ_OK) {
    ::unlinkat(dir.get(), temporary.c_str(), 0);
  }
  return result;
}

}  // namespace host
