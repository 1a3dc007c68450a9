// Exhausted memory at every allocation of a full run: whichever allocation fails, the run ends
// through the normal exit with code 8 (its exit hook runs and the terminal is given back),
// never with a crash, a signal, a fatal stop or a hang.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pm/pm_host.h"
#include "platform/term/scripted_display.h"
#include "run/run.h"
#include "tests/common/child_fixture.h"
#include "tests/common/temp_tree_fixture.h"
#include "tests/common/test_parent_fixture.h"
#include "tests/faults/alloc_fault.h"

namespace {

using velmo_test::ParentConfig;
using velmo_test::TestParent;

struct Outcome {
  bool exited = false;
  int code = -1;
  int signal = 0;
  std::string standardError;
  std::string report;
  std::size_t hatches = 0;  // requests the parent received
};

term::ScriptedDisplay* childDisplay = nullptr;
int childReport = -1;

// Runs at the very end of the normal exit, after the exit list and the terminal hand-back:
// tells the test how many allocations the run made and whether the terminal was given back.
void reportAtExit() {
  char line[64];
  // A display the window system never drew on or titled was never taken from the operator.
  const bool taken = childDisplay->presents() > 0 || !childDisplay->title().empty();
  const int n = std::snprintf(line, sizeof line, "allocations=%zu released=%d",
                              velmo_test::allocationsSinceArmed(),
                              !taken || childDisplay->released() ? 1 : 0);
  const ssize_t written = ::write(childReport, line, static_cast<std::size_t>(n));
  (void)written;
}

// A realistic run: three requests composed by keyboard (each validated with a look-up), paged
// with Next, confirmed with OK, then delivered.
void script(term::ScriptedDisplay& display, const std::string& file) {
  for (int i = 0; i < 3; ++i) {
    display.type("ALPHA");
    display.key(term::Key::Tab);
    display.key(term::Key::Tab);
    display.type(file);
    display.key(term::Key::Tab);
    display.key(term::Key::Tab);
    display.type("request " + std::to_string(i + 1));
    display.alt(i < 2 ? 'n' : 'o');
  }
}

// One run in a child process with the k-th allocation failing (0: none fails).
Outcome runWithFault(std::size_t k, const std::string& directory, const std::string& file) {
  ParentConfig config;
  config.areas = {"ALPHA", "BETA"};
  config.directories = {{"ALPHA", directory}};
  TestParent parent(config);
  velmo_test::ChildRun child = velmo_test::startChild([&](int reportFd) {
    parent.closeParentEnds();
    childReport = reportFd;
    static term::ScriptedDisplay display(100, 30);
    childDisplay = &display;
    script(display, file);
    pm::useDisplay(&display);
    std::atexit(reportAtExit);
    static std::string arguments[3] = {"velmo", std::to_string(parent.programRead()),
                                       std::to_string(parent.programWrite())};
    static char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(), nullptr};
    velmo_test::armAllocationFault(k);
    velmoRun(3, argv);
  });
  parent.closeProgramEnds();
  parent.start();
  const velmo_test::ChildEnd end = velmo_test::finishChild(child, std::chrono::seconds(20));
  Outcome outcome;
  outcome.exited = end.exited;
  outcome.code = end.code;
  outcome.signal = end.signal;
  outcome.standardError = end.standardError;
  outcome.report = end.report;
  parent.waitForEnd(5000);
  outcome.hatches = parent.hatches().size();
  return outcome;
}

std::size_t allocationsOf(const std::string& report) {
  const auto at = report.find("allocations=");
  return at == std::string::npos ? 0 : std::stoul(report.substr(at + 12));
}

TEST(OutOfMemory, EveryFailedAllocationOfAFullRunEndsWithCodeEight) {
  velmo_test::TempTree tree;
  const std::string file = tree.addFile("area/new.zip", "zip");
  const std::string directory = tree.path("area/");

  const Outcome clean = runWithFault(0, directory, file);
  ASSERT_TRUE(clean.exited) << "signal " << clean.signal << "\n" << clean.standardError;
  ASSERT_EQ(clean.code, 0) << clean.standardError;
  ASSERT_EQ(clean.hatches, 3u) << "the run should deliver all three requests";
  const std::size_t total = allocationsOf(clean.report);
  ASSERT_GT(total, 0u) << clean.report;
  ASSERT_NE(clean.report.find("released=1"), std::string::npos) << clean.report;

  // Every k in the plain build; the sanitizer build, many times slower, takes every k up to
  // 200 and then every seventh, which still reaches every phase of the run.
#if defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t stride = 7;
#else
  constexpr std::size_t stride = 1;
#endif
  std::size_t cases = 0;
  for (std::size_t k = 1; k <= total; k += (k < 200 ? 1 : stride)) {
    const Outcome outcome = runWithFault(k, directory, file);
    ++cases;
    ASSERT_TRUE(outcome.exited) << "allocation " << k << " of " << total << ": signal "
                                << outcome.signal << "\n"
                                << outcome.standardError;
    ASSERT_EQ(outcome.code, 8) << "allocation " << k << " of " << total << "\n"
                               << outcome.standardError;
    ASSERT_EQ(outcome.standardError, "") << "allocation " << k;
    ASSERT_NE(outcome.report.find("released=1"), std::string::npos)
        << "allocation " << k
        << ": the exit hook or the terminal hand-back did not run: " << outcome.report;
  }
  std::printf("out-of-memory runs: %zu of %zu allocations failed in turn\n", cases, total);
}

}  // namespace
