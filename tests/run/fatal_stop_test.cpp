// The fatal stop: the 22 bytes in one write to handle 2, after the terminal has been given
// back, then exit 255 at once, with neither the exit list nor the C++ exit handlers run.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "run/fatal_stop.h"
#include "tests/common/channel_child_fixture.h"
#include "tests/common/child_fixture.h"

namespace {

void say(const char* text) {
  const std::string s(text);
  ssize_t ignored = ::write(2, s.data(), s.size());
  (void)ignored;
}

void exitListRoutine(ULONG) { say("exit list ran"); }
void atExitHandler() { say("atexit ran"); }
void releaseTerminal() { say("terminal given back"); }

struct Ending {
  int exitCode = -1;
  std::vector<std::string> writes;  // each write call to handle 2
};

// Runs `body` in a child whose handle 2 is a packet socket, so each write shows separately.
template <typename Body>
Ending runWithHandle2(Body body) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  velmo_test::ChildStart how;
  how.captureError = false;  // handle 2 is the packet socket
  velmo_test::ChildRun child = velmo_test::startChild(
      [&](int) {
        ::close(fds[0]);
        ::dup2(fds[1], 2);
        ::close(fds[1]);
        body();
      },
      how);
  ::close(fds[1]);
  Ending ending;
  char packet[256];
  for (;;) {
    const ssize_t n = ::recv(fds[0], packet, sizeof packet, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ending.writes.emplace_back(packet, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  const velmo_test::ChildEnd end = velmo_test::finishChild(child, std::chrono::seconds(60));
  if (end.exited) ending.exitCode = end.code;
  return ending;
}

TEST(FatalStop, OneWriteOfTheTextThenExit255WithoutAnyExitHandler) {
  const Ending ending = runWithHandle2([] {
    DosExitList(EXLST_ADD, exitListRoutine);
    std::atexit(atExitHandler);
    fatalStop();
  });
  EXPECT_EQ(ending.exitCode, 255);
  ASSERT_EQ(ending.writes.size(), 1U);
  EXPECT_EQ(ending.writes[0], linktest::FATAL_TEXT);
  EXPECT_EQ(ending.writes[0].size(), 22U);
}

TEST(FatalStop, TheTerminalIsGivenBackBeforeTheTextIsWritten) {
  const Ending ending = runWithHandle2([] {
    dosSetTerminalRelease(releaseTerminal);
    fatalStop();
  });
  EXPECT_EQ(ending.exitCode, 255);
  ASSERT_GE(ending.writes.size(), 2U);
  EXPECT_EQ(ending.writes[0], "terminal given back");
  EXPECT_EQ(ending.writes[1], linktest::FATAL_TEXT);
}

TEST(FatalStop, TheNormalExitRunsTheExitListMostRecentFirst) {
  // The contrast that makes the fatal stop's "at once" visible.
  const Ending ending = runWithHandle2([] {
    DosExitList(EXLST_ADD, exitListRoutine);
    DosExitList(EXLST_ADD, [](ULONG) { say("second routine"); });
    DosExit(EXIT_PROCESS, 8);
  });
  EXPECT_EQ(ending.exitCode, 8);
  EXPECT_EQ(ending.writes, (std::vector<std::string>{"second routine", "exit list ran"}));
}

}  // namespace
