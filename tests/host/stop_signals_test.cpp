// SIGTERM and SIGINT end velmo-host promptly in every state it can wait in: an extraction that
// would take hours, a slow reply, a program that does not end when told (a FIFO as --out no
// longer holds the open: it is refused at once). The program and the unpacking process end with it.
// SIGTERM is a stop of velmo-host's own; SIGINT is the program's to take, once a program is there:
// velmo-host cuts short what it is doing, passes the signal on and tells how the program ended,
// unless the program stays silent, when velmo-host stops it after all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host/archive_fixtures.h"
#include "tests/host/host_runner.h"

namespace {

using hosttest::byte;
using hosttest::framed;
using hosttest::HostRun;
using hosttest::readFile;
using hosttest::Scratch;
using hosttest::Script;

// The processes started by `pid`, from the kernel's list.
std::vector<pid_t> childrenOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  long child = 0;
  while (in >> child) children.push_back(static_cast<pid_t>(child));
  return children;
}

bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

template <typename Ready>
bool waitUntil(Ready ready) {
  for (int i = 0; i < 2000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(StopSignals, EndTheHostPromptlyInEveryStateItWaitsIn) {
  enum class State { SlowExtraction, SlowReply, StubbornProgram };
  const struct {
    const char* what;
    State state;
  } states[] = {
      {"during an extraction that would take hours", State::SlowExtraction},
      {"while waiting to answer (--reply-delay)", State::SlowReply},
      {"with a program that ignores SIGTERM", State::StubbornProgram},
  };
  for (const int sig : {SIGTERM, SIGINT}) {
    const std::string name = sig == SIGTERM ? "SIGTERM" : "SIGINT";
    for (const auto& s : states) {
      SCOPED_TRACE(name + " " + s.what);
      Scratch dir;
      ASSERT_EQ(::mkdir((dir / "work").c_str(), 0755), 0);
      std::vector<std::string> args{"--workdir", dir / "work", "--transcript", dir / "t.txt"};
      Script script;
      std::size_t childrenWanted = 1;
      switch (s.state) {
        case State::SlowExtraction:
          hosttest::writeFile(dir / "work/SLOW.TAR", hosttest::sparseTar(1ULL << 50));
          args.insert(args.end(), {"--diz-max-bytes", std::to_string(1ULL << 62),
                                   "--diz-max-seconds", "86400"});
          script.opening({}).send(byte(6) + framed("SLOW.TAR")).recv(1).exit(0);
          childrenWanted = 2;  // the program and the unpacking process
          break;
        case State::SlowReply:
          args.insert(args.end(), {"--reply-delay", "600000"});
          script.send(byte(1)).recv(19).exit(0);
          break;
        case State::StubbornProgram:
          script.ignore(SIGTERM).ignore(SIGINT).opening({}).sleepMs(60000).exit(0);
          break;
      }
      const pid_t pid = hosttest::startHost(dir, args, script);
      const std::string waitedFor = s.state == State::SlowExtraction ? "> 06 EXTRACT_DIZ"
                                    : s.state == State::SlowReply    ? "> 01 SETTINGS"
                                                                     : "< string(1)";
      const bool ready = waitUntil([&] {
        return readFile(dir / "t.txt").find(waitedFor) != std::string::npos &&
               childrenOf(pid).size() == childrenWanted;
      });
      ASSERT_TRUE(ready) << readFile(dir / "t.txt");
      const std::vector<pid_t> children = childrenOf(pid);
      ::kill(pid, sig);
      const HostRun run = hosttest::collectHost(dir, pid, std::chrono::seconds(60));
      // The program passed the interrupt dies of it; with no program, or one that does not
      // answer it, velmo-host stops as for SIGTERM.
      const bool hostStops = sig == SIGTERM || s.state == State::StubbornProgram;
      EXPECT_EQ(run.exitCode, hostStops ? 5 : 128 + SIGINT) << run.err;
      EXPECT_EQ(run.err.find("velmo-host: stopped by " + name) != std::string::npos, hostStops)
          << run.err;
      for (pid_t child : children)
        EXPECT_TRUE(gone(child)) << "process " << child << " outlived the host";
      if (s.state == State::StubbornProgram) {
        EXPECT_NE(run.err.find("(killed: it did not end when told to)"), std::string::npos)
            << run.err;
      }
      if (s.state == State::SlowExtraction && sig == SIGTERM) {
        EXPECT_EQ(readFile(dir / "received").size(), 19U + 5U)
            << "the extraction was never answered";
        EXPECT_FALSE(std::ifstream(dir / "work/File_Id.Diz").good());
      }
    }
  }
}

}  // namespace
