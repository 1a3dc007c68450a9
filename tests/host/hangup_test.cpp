// velmo-host under nohup: a hangup that its own parent ignores is neither passed on to the
// program nor let through to it, so the run outlives its terminal; the same for an interrupt
// that its parent ignores (a background job of a shell without job control).
#include <gtest/gtest.h>

#include <fstream>

#include "host/options.h"
#include "tests/host/host_runner.h"

namespace {

using hosttest::byte;
using hosttest::HostRun;
using hosttest::readFile;
using hosttest::Scratch;
using hosttest::Script;

bool waitForBytes(const Scratch& dir, std::size_t bytes) {
  for (int i = 0; i < 1000; ++i) {
    if (readFile(dir / "received").size() >= bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The first child of the host, from the kernel's list; -1 when there is none.
pid_t childOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  long child = -1;
  in >> child;
  return static_cast<pid_t>(child);
}

// Ignores a signal for the lifetime of the object, as nohup does for what it starts.
class SignalIgnored {
 public:
  explicit SignalIgnored(int sig) : sig_(sig) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(sig_, &ignore, &saved_);
  }
  SignalIgnored(const SignalIgnored&) = delete;
  SignalIgnored& operator=(const SignalIgnored&) = delete;
  ~SignalIgnored() { ::sigaction(sig_, &saved_, nullptr); }

 private:
  int sig_;
  struct sigaction saved_ {};
};

TEST(HostHangup, AnIgnoredHangupOrInterruptReachesNeitherTheHostNorTheProgram) {
  for (const int sig : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    Scratch dir;
    pid_t pid = -1;
    {
      SignalIgnored ignored(sig);
      Script script;
      script.send(byte(1)).recv(19).sleepMs(500).send(byte(2)).recv(5);  // settings, no areas
      script.send(byte(7)).send(byte(2)).close().exit(0);
      pid = hosttest::startHost(dir, {"--quiet"}, script);
    }
    ASSERT_TRUE(waitForBytes(dir, 19));
    const pid_t child = childOf(pid);
    ASSERT_GT(child, 0);
    // What a shell sends its jobs when the terminal goes (or a Ctrl+C reaches the whole
    // process group): the host and the program each get it.
    ::kill(pid, sig);
    ::kill(child, sig);
    const HostRun run = hosttest::collectHost(dir, pid);
    EXPECT_EQ(run.exitCode, host::EXIT_NOTHING_HATCHED) << run.err;  // a normal end, no request
    EXPECT_EQ(run.err, "");
  }
}

// The hang-up is the program's to take (it closes its dialog, or goes on delivering what was
// confirmed): velmo-host passes it on and tells how the program ended.
TEST(HostHangup, WithoutNohupTheHangupIsPassedOnToTheProgram) {
  Scratch dir;
  const pid_t pid =
      hosttest::startHost(dir, {}, Script().send(byte(1)).recv(19).sleepMs(4000).exit(0));
  ASSERT_TRUE(waitForBytes(dir, 19));
  ::kill(pid, SIGHUP);
  const HostRun run = hosttest::collectHost(dir, pid);
  EXPECT_EQ(run.exitCode, 128 + SIGHUP) << run.err;
  EXPECT_NE(run.said.find("velmo-host: the program died of signal 1\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.said.find("stopped by"), std::string::npos) << run.err;
}

}  // namespace
