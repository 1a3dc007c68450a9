// Start-up with a large area list: from starting the parent to the first paint of the dialog
// holding 20,000 areas, against a plain C child doing the same pipe round trips and nothing
// else. Prints the medians and, as its last line, the ratio.
//
//   area_list_bench VELMO_HOST VELMO MINIMAL_CHILD [AREAS] [RUNS]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/bench/figures_fixture.h"
#include "tests/e2e/pty_session_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// velmo under velmo-host on a terminal: until the dialog shows its first request.
double velmoRun(const std::string& host, const std::string& velmo, const std::string& areas,
                const std::string& workdir) {
  e2e::PtySession session;
  e2e::PtyOptions options;
  options.argv = {host, "--areas", areas, "--workdir", workdir, "--out", workdir + "/out.jsonl",
                  "--", velmo};
  std::string error;
  const auto start = Clock::now();
  if (!session.start(options, error)) {
    std::fprintf(stderr, "cannot start: %s\n", error.c_str());
    std::exit(1);
  }
  if (!session.waitForText("01 of 01", std::chrono::milliseconds(60000))) {
    std::fprintf(stderr, "the dialog did not appear:\n%s\n", session.screenText().c_str());
    std::exit(1);
  }
  const double elapsed = millisecondsSince(start);
  session.send(e2e::key::F3);
  const e2e::ExitStatus status = session.waitExit(std::chrono::milliseconds(10000));
  if (!status.exited || status.code != 0) {
    std::fprintf(stderr, "velmo-host ended with %d (signal %d)\n", status.code, status.signal);
    std::exit(1);
  }
  return elapsed;
}

// The C child under velmo-host: until it has ended (it paints nothing).
double minimalRun(const std::string& host, const std::string& child, const std::string& areas,
                  const std::string& workdir) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string out = workdir + "/minimal.jsonl";
    const char* argv[] = {host.c_str(), "--areas", areas.c_str(), "--workdir", workdir.c_str(),
                          "--out", out.c_str(), "--", child.c_str(), nullptr};
    if (std::freopen("/dev/null", "w", stderr) == nullptr) {
      ::_exit(126);
    }
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double elapsed = millisecondsSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the minimal child's run failed (%d)\n", status);
    std::exit(1);
  }
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s VELMO_HOST VELMO MINIMAL_CHILD [AREAS] [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string host = argv[1];
  const std::string velmo = argv[2];
  const std::string child = argv[3];
  const int count = argc > 4 ? std::atoi(argv[4]) : 20000;
  const int runs = argc > 5 ? std::atoi(argv[5]) : 7;

  bench::ScratchDir scratch;
  const std::string areas = scratch.path() + "/areas";
  if (scratch.path().empty() || !bench::writeAreas(areas, scratch.path(), count)) {
    std::fprintf(stderr, "cannot write the areas file\n");
    return 1;
  }
  std::vector<double> velmoTimes;
  std::vector<double> minimalTimes;
  for (int i = 0; i < runs; ++i) {
    velmoTimes.push_back(velmoRun(host, velmo, areas, scratch.path()));
    minimalTimes.push_back(minimalRun(host, child, areas, scratch.path()));
  }
  const double v = bench::median(velmoTimes);
  const double m = bench::median(minimalTimes);
  std::printf("areas: %d, runs: %d\n", count, runs);
  std::printf("velmo, start to first paint of the dialog: %.1f ms (median)\n", v);
  std::printf("plain C child, the same round trips:       %.1f ms (median)\n", m);
  std::printf("area list start-up ratio velmo/minimal: %.2f\n", m > 0 ? v / m : 0.0);
  return 0;
}
