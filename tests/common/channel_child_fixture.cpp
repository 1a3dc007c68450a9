// The channel child on scripted pipes, and the wire helpers.
#include "tests/common/channel_child_fixture.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/dos/dos.h"
#include "tests/common/child_fixture.h"

namespace linktest {

const std::string FATAL_TEXT = "ABNORMAL TERMINATION\r\n";

namespace {

// A wrong answer must not hang the suite: the child is ended after this many seconds.
constexpr unsigned CHILD_ALARM_SECONDS = 5;
constexpr std::chrono::milliseconds CHILD_BOUND{60000};

using velmo_test::readToEnd;

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::abort();
}

// Repeats after a short write or an interrupted call until every byte is out. Another error, or a
// write that takes nothing, aborts the test process.
void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) die("writing to the child");
    done += static_cast<std::size_t>(n);
  }
}

void makePipe(int fds[2]) {
  if (::pipe(fds) != 0) die("pipe");
}

}  // namespace

// Runs in the child, so a failed write just drops the rest of the line instead of aborting; an
// abort would change the exit the test is judging.
void Reporter::say(const std::string& text) {
  const std::string line = text + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

ChildOutcome runInChild(const ParentScript& script, const ChildBody& body, WriteHandle mode) {
  int replies[2];
  int sent[2];
  makePipe(replies);
  if (mode == WriteHandle::Pipe) {
    makePipe(sent);
  } else if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sent) != 0) {
    die("socketpair");
  }
  // Nothing reads the pipe until the child is started further down, so replies beyond the pipe's
  // capacity (65536 bytes by default on Linux) would block the write below for ever.
  if (script.replies.size() >= 65536) die("the scripted replies must fit the pipe");
  writeAll(replies[1], script.replies);
  if (script.closeAfterReplies) {
    ::close(replies[1]);
    // -1 marks an end as already closed, so that neither the child nor the clean-up at the end
    // closes that number again.
    replies[1] = -1;
  }
  if (script.goneBeforeWrites) {
    ::close(sent[0]);
    sent[0] = -1;
  }

  velmo_test::ChildRun child = velmo_test::startChild([&](int reportFd) {
    // The fork copied the parent's ends too. While the child held its own copy of replies[1], its
    // read past the replies would never see the end of the pipe.
    if (replies[1] >= 0) ::close(replies[1]);
    if (sent[0] >= 0) ::close(sent[0]);
    ::alarm(CHILD_ALARM_SECONDS);
    dosInitProcess();
    Reporter reporter(reportFd);
    body(static_cast<HFILE>(replies[0]), static_cast<HFILE>(sent[1]), reporter);
  });

  ::close(sent[1]);
  ChildOutcome outcome;
  // Drained before the child is waited for, since a child blocked on a full pipe would not exit.
  // The loop ends once the child's copy of sent[1] is gone, the parent's having been closed above.
  if (sent[0] >= 0) {
    if (mode == WriteHandle::Pipe) {
      outcome.sent = readToEnd(sent[0]);
    } else {
      char packet[65536];
      for (;;) {
        const ssize_t n = ::recv(sent[0], packet, sizeof packet, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        outcome.writes.emplace_back(packet, static_cast<std::size_t>(n));
        outcome.sent.append(packet, static_cast<std::size_t>(n));
      }
    }
    ::close(sent[0]);
  }
  // The alarm ends a child that waits for ever; the bound here only keeps a broken one from
  // hanging the suite.
  const velmo_test::ChildEnd end = velmo_test::finishChild(child, CHILD_BOUND);
  outcome.exitCode = end.exited ? end.code : -1;
  outcome.signal = end.signal;
  outcome.stderrBytes = end.standardError;
  outcome.report = end.report;
  ::fcntl(replies[0], F_SETFL, ::fcntl(replies[0], F_GETFL) | O_NONBLOCK);
  // With closeAfterReplies false, replies[1] is still open here, so a blocking read of the emptied
  // pipe would never return.
  outcome.unread = readToEnd(replies[0]);
  ::close(replies[0]);
  if (replies[1] >= 0) ::close(replies[1]);
  return outcome;
}

std::string le32(std::uint32_t value) {
  std::string out;
  // Lowest byte first: 258 (0x102) gives 02 01 00 00.
  for (unsigned i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8U * i)) & 0xFFU));
  return out;
}

std::string wireString(const std::string& text) {
  // "ab" gives 03 00 00 00 61 62 00; an empty text still has length 1, for its NUL.
  return le32(static_cast<std::uint32_t>(text.size() + 1)) + text + std::string(1, '\0');
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Without the cast, a byte from 0x80 up could be negative as a char and index outside digits.
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (i != 0) out.push_back(' ');
    out.push_back(digits[b >> 4U]);
    out.push_back(digits[b & 0xFU]);
  }
  return out;
}

}  // namespace linktest
