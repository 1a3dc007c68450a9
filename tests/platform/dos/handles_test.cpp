// The handle services under the channel: results and counts at the end of a pipe, on a
// reader that has gone, on handles that are not open, and across an interrupting signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/common/channel_child_fixture.h"

namespace {

using linktest::ChildOutcome;
using linktest::Reporter;
using linktest::runInChild;

TEST(DosHandles, TheEndOfAPipeIsNoErrorButZeroBytes) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "ab", 2), 2);
  ::close(fds[1]);
  char buffer[8];
  ULONG got = 99;
  EXPECT_EQ(DosRead(static_cast<HFILE>(fds[0]), buffer, 4, &got), static_cast<APIRET>(NO_ERROR));
  EXPECT_EQ(got, 2U) << "a short read is reported, not continued";
  EXPECT_EQ(DosRead(static_cast<HFILE>(fds[0]), buffer, 4, &got), static_cast<APIRET>(NO_ERROR));
  EXPECT_EQ(got, 0U);
  EXPECT_EQ(DosClose(static_cast<HFILE>(fds[0])), static_cast<APIRET>(NO_ERROR));
  EXPECT_EQ(DosClose(static_cast<HFILE>(fds[0])), static_cast<APIRET>(ERROR_INVALID_HANDLE));
}

// The wait notice: a pipe that brings nothing for a while is announced before the read goes
// on waiting, and the end of the wait once the read has returned. The notice itself brings
// the bytes here, so that nothing depends on the machine's speed.
std::vector<bool> notices;
int noticeWriteEnd = -1;
void recordNotice(bool waiting) {
  notices.push_back(waiting);
  if (waiting && noticeWriteEnd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(noticeWriteEnd, "z", 1);
  }
}

// The wait input: while a read waits on a silent pipe, what the other descriptor brings is
// taken at once (keys typed meanwhile must not wait where another reader would take them),
// also when that input has ended. The taker itself brings the reply, so that nothing depends
// on the machine's speed (without the wait input the read would wait for ever).
int waitInputRead = -1;
int waitReplyWrite = -1;
std::string takenWhileWaiting;
bool takeTyped() {
  char buffer[64];
  for (;;) {
    const ssize_t n = ::read(waitInputRead, buffer, sizeof buffer);
    if (n > 0) {
      takenWhileWaiting.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // Everything typed is taken (or the input ended): now the reply may come.
    [[maybe_unused]] const ssize_t put = ::write(waitReplyWrite, "r", 1);
    return n < 0;  // false once the input has ended
  }
}

TEST(DosHandles, WhileAReadWaitsTheWaitInputIsTaken) {
  for (const bool inputEnds : {false, true}) {
    SCOPED_TRACE(inputEnds ? "the input has ended" : "keys typed");
    int reply[2];
    int input[2];
    ASSERT_EQ(::pipe(reply), 0);
    ASSERT_EQ(::pipe2(input, O_NONBLOCK), 0);
    ASSERT_EQ(::write(input[1], "typed", 5), 5);
    if (inputEnds) {
      ::close(input[1]);
    }
    waitInputRead = input[0];
    waitReplyWrite = reply[1];
    takenWhileWaiting.clear();
    dosSetWaitInput(input[0], &takeTyped);
    char byte = 0;
    ULONG got = 0;
    EXPECT_EQ(DosRead(static_cast<HFILE>(reply[0]), &byte, 1, &got), static_cast<APIRET>(NO_ERROR));
    dosSetWaitInput(-1, nullptr);
    EXPECT_EQ(got, 1U);
    EXPECT_EQ(byte, 'r');
    EXPECT_EQ(takenWhileWaiting, "typed");
    ::close(reply[0]);
    ::close(reply[1]);
    ::close(input[0]);
    if (!inputEnds) {
      ::close(input[1]);
    }
  }
}

TEST(DosHandles, ASilentPipeIsNoticedBeforeTheReadWaitsOnAndAfterItEnds) {
  struct Case {
    const char* name;
    bool dataFirst;
    std::vector<bool> expected;
  };
  const Case cases[] = {
      {"nothing there yet", false, {true, false}},
      {"the reply already there", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    notices.clear();
    noticeWriteEnd = fds[1];
    if (c.dataFirst) {
      ASSERT_EQ(::write(fds[1], "z", 1), 1);
    }
    dosSetWaitNotice(&recordNotice);
    char byte = 0;
    ULONG got = 0;
    EXPECT_EQ(DosRead(static_cast<HFILE>(fds[0]), &byte, 1, &got), static_cast<APIRET>(NO_ERROR));
    dosSetWaitNotice(nullptr);
    EXPECT_EQ(got, 1U);
    EXPECT_EQ(byte, 'z');
    EXPECT_EQ(notices, c.expected);
    ::close(fds[0]);
    ::close(fds[1]);
  }
  noticeWriteEnd = -1;
}

// While a notice is registered, a read first takes what a handle holds without waiting; every
// kind of handle must still deliver what a plain read would: what is there (a short count,
// not a wait for the rest), the end as zero bytes, a file's bytes, a terminal's typed bytes,
// and never a notice where nothing had to be waited for.
TEST(DosHandles, WithANoticeRegisteredEachKindOfHandleReadsWhatIsThereWithoutANotice) {
  struct Case {
    const char* name;
    const char* kind;  // "pipe", "ended pipe", "file", "terminal"
    const char* there;
    ULONG wanted;
    const char* expected;
  };
  const Case cases[] = {
      {"part of the wanted bytes in a pipe", "pipe", "ab", 4, "ab"},
      {"a pipe whose writer has gone, empty", "ended pipe", "", 4, ""},
      {"a pipe whose writer has gone, bytes left", "ended pipe", "xyz", 2, "xy"},
      {"a file", "file", "line\n", 16, "line\n"},
      {"a terminal with a key typed", "terminal", "q", 8, "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int readEnd = -1;
    int other = -1;  // the pipe's write end, or the terminal's master side
    const std::string kind = c.kind;
    if (kind == "file") {
      char path[] = "/tmp/velmo-handles-XXXXXX";
      readEnd = ::mkstemp(path);
      ASSERT_GE(readEnd, 0);
      ::unlink(path);
      const auto length = static_cast<ssize_t>(std::strlen(c.there));
      ASSERT_EQ(::write(readEnd, c.there, static_cast<std::size_t>(length)), length);
      ASSERT_EQ(::lseek(readEnd, 0, SEEK_SET), 0);
    } else if (kind == "terminal") {
      ASSERT_EQ(::openpty(&other, &readEnd, nullptr, nullptr, nullptr), 0);
      termios raw{};
      ASSERT_EQ(::tcgetattr(readEnd, &raw), 0);
      ::cfmakeraw(&raw);
      ASSERT_EQ(::tcsetattr(readEnd, TCSANOW, &raw), 0);
      ASSERT_EQ(::write(other, c.there, std::strlen(c.there)),
                static_cast<ssize_t>(std::strlen(c.there)));
      pollfd ready{readEnd, POLLIN, 0};
      ASSERT_EQ(::poll(&ready, 1, 10000), 1);  // the typed byte has reached the reader's side
    } else {
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      readEnd = fds[0];
      other = fds[1];
      const auto length = static_cast<ssize_t>(std::strlen(c.there));
      ASSERT_EQ(::write(other, c.there, static_cast<std::size_t>(length)), length);
      if (kind == "ended pipe") {
        ::close(other);
        other = -1;
      }
    }
    notices.clear();
    noticeWriteEnd = -1;
    dosSetWaitNotice(&recordNotice);
    char buffer[32] = {};
    ULONG got = 99;
    const APIRET rc = DosRead(static_cast<HFILE>(readEnd), buffer, c.wanted, &got);
    dosSetWaitNotice(nullptr);
    EXPECT_EQ(rc, static_cast<APIRET>(NO_ERROR));
    EXPECT_EQ(std::string(buffer, got), c.expected);
    EXPECT_TRUE(notices.empty());
    ::close(readEnd);
    if (other >= 0) {
      ::close(other);
    }
  }
}

TEST(DosHandles, HandlesThatAreNotOpenAreInvalid) {
  char buffer[4] = {};
  ULONG count = 7;
  const HFILE notOpen[] = {4000, static_cast<HFILE>(INT_MAX) + 1U, 0xFFFFFFFFU};
  for (HFILE h : notOpen) {
    EXPECT_EQ(DosRead(h, buffer, 1, &count), static_cast<APIRET>(ERROR_INVALID_HANDLE)) << h;
    EXPECT_EQ(count, 0U);
    EXPECT_EQ(DosWrite(h, buffer, 1, &count), static_cast<APIRET>(ERROR_INVALID_HANDLE)) << h;
    EXPECT_EQ(DosClose(h), static_cast<APIRET>(ERROR_INVALID_HANDLE)) << h;
  }
  EXPECT_EQ(DosRead(0, buffer, 1, nullptr), static_cast<APIRET>(ERROR_INVALID_PARAMETER));
  // The same with a wait notice registered, which reads another way first.
  notices.clear();
  dosSetWaitNotice(&recordNotice);
  count = 7;
  EXPECT_EQ(DosRead(4000, buffer, 1, &count), static_cast<APIRET>(ERROR_INVALID_HANDLE));
  dosSetWaitNotice(nullptr);
  EXPECT_EQ(count, 0U);
  EXPECT_TRUE(notices.empty());
}

TEST(DosHandles, AWriteToAReaderThatHasGoneFailsInsteadOfKillingTheProcess) {
  const ChildOutcome out = runInChild({"", true, true}, [](HFILE, HFILE w, Reporter& report) {
    ULONG written = 5;
    const APIRET rc = DosWrite(w, "x", 1, &written);
    report.say(std::to_string(rc) + " " + std::to_string(written));
  });
  EXPECT_EQ(out.signal, 0) << "SIGPIPE must be ignored";
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(out.report, std::to_string(ERROR_BROKEN_PIPE) + " 0\n");
}

void onAlarm(int) {}

TEST(DosHandles, ASignalWhileWaitingDoesNotEndTheRead) {
  // The resize signal arrives while the channel waits for the parent's reply: the read goes
  // on and gets the reply instead of failing.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::close(fds[0]);
    ::usleep(300 * 1000);
    ssize_t ignored = ::write(fds[1], "late", 4);
    (void)ignored;
    ::_exit(0);
  }
  ::close(fds[1]);
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = onAlarm;  // no SA_RESTART: the kernel returns EINTR
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
  itimerval timer{};
  timer.it_value.tv_usec = 50 * 1000;
  ::setitimer(ITIMER_REAL, &timer, nullptr);
  char buffer[8] = {};
  ULONG got = 0;
  const APIRET rc = DosRead(static_cast<HFILE>(fds[0]), buffer, 4, &got);
  ::sigaction(SIGALRM, &previous, nullptr);
  ::waitpid(writer, nullptr, 0);
  ::close(fds[0]);
  EXPECT_EQ(rc, static_cast<APIRET>(NO_ERROR));
  EXPECT_EQ(got, 4U);
  EXPECT_EQ(std::string(buffer, 4), "late");
}

}  // namespace
