// Exhausted memory while the real binary sets itself up: under velmo-host on a pseudo-terminal,
// with an allocation-failing shim preloaded, each allocation from velmo's start to its first
// paint (the terminal's set-up included) fails in turn. Whichever fails, velmo ends with code
// 8 and gives the terminal back: its modes, the normal screen, mouse and paste reporting off.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

// Allocations of velmo counted so far, as the shim keeps them in `file`.
long countIn(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  long count = 0;
  in.read(reinterpret_cast<char*>(&count), sizeof count);
  return in ? count : -1;
}

struct Outcome {
  bool dialog = false;  // the dialog was painted
  ExitStatus status;
  std::string problem;  // what of the terminal was not given back
  std::string err;      // velmo's standard error
  long allocations = -1;
};

// One run with the k-th allocation of velmo failing (0: none fails).
Outcome runFailing(long k) {
  ScratchDir dir;
  const std::string area = dir.mkdir("areas/files1");
  const std::string count = dir / "allocations";
  writeFile(count, std::string(sizeof(long), '\0'));
  HostRun run(dir);
  HostRunOptions options{{"--area", "FILES1=" + area, "--quiet"}};
  options.env = {{"LD_PRELOAD", VELMO_ALLOC_FAIL_SHIM},
                 {"VELMO_FAIL_ALLOCATION", std::to_string(k)},
                 {"VELMO_ALLOCATION_COUNT", count}};
  Outcome out;
  std::string error;
  if (!run.start(options, error)) {
    out.problem = error;
    return out;
  }
  PtySession& pty = run.pty();
  out.dialog = waitForDialog(pty, SCREEN_WAIT);
  if (out.dialog) {
    pty.waitQuiet(milliseconds(200), SCREEN_WAIT);
    out.allocations = countIn(count);
    pty.send(key::F3);
  }
  out.status = pty.waitExit(EXIT_WAIT);
  out.problem = terminalGivenBackProblem(pty);
  out.err = run.velmoStderr();
  return out;
}

TEST(SetUpOutOfMemory, EveryFailedAllocationToTheFirstPaintEndsWithCodeEight) {
  const Outcome clean = runFailing(0);
  ASSERT_TRUE(clean.dialog) << clean.problem << clean.err;
  ASSERT_GT(clean.allocations, 0) << "the shim counted nothing in velmo";
  EXPECT_EQ(clean.problem, "");
  for (long k = 1; k <= clean.allocations; ++k) {
    const Outcome out = runFailing(k);
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(clean.allocations));
    EXPECT_TRUE(out.status.exited) << "signal " << out.status.signal << "\n" << out.err;
    // A failure the run went on without would end in the normal end after F3 instead.
    EXPECT_EQ(out.status.code, 8) << (out.dialog ? "the dialog came up\n" : "") << out.err;
    EXPECT_EQ(out.problem, "");
  }
  std::printf("set-up out of memory: %ld allocations to the first paint, each failed in turn\n",
              clean.allocations);
}

}  // namespace
}  // namespace e2e
