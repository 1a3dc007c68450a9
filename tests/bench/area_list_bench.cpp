// Start-up with an area list: a whole run of the parent with velmo showing its dialog holding
// AREAS areas (20,000 unless told) and closing it at once (F3 typed ahead), against the same
// run with a plain C child doing the same pipe round trips and nothing else; each on a fresh
// pseudo-terminal, from the start to the parent's exit, the two taking turns run by run. Prints the
// medians and, as its last line, the median of the per-run ratios with their spread. Run it under
// `taskset -c 0` for the figure on one CPU.
//
//   area_list_bench VELMO_HOST VELMO MINIMAL_CHILD [AREAS] [RUNS]
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/bench/figures_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One run of velmo-host with `child` on a fresh pseudo-terminal, the child's output drained as
// it comes, with F3 (close the dialog) typed ahead: from the start to the parent's exit, in
// milliseconds. `shown`, when given, must appear in the output (velmo's dialog painted).
double timedRun(const std::string& host, const std::string& child, const std::string& areas,
                const std::string& workdir, const char* shown) {
  const auto start = Clock::now();
  int master = -1;
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    const std::string out = workdir + "/out.jsonl";
    const char* argv[] = {host.c_str(), "--areas",   areas.c_str(), "--workdir",   workdir.c_str(),
                          "--out",      out.c_str(), "--",          child.c_str(), nullptr};
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  if (pid < 0 || ::write(master, "\033OR", 3) != 3) {
    std::fprintf(stderr, "cannot start the run\n");
    std::exit(1);
  }
  std::string output;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) {
      break;  // EIO once the terminal's last user has gone
    }
    output.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double elapsed = millisecondsSince(start);
  ::close(master);
  // The parent ends with 6 when the dialog was closed and nothing was hatched.
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 6) ||
      (shown != nullptr && output.find(shown) == std::string::npos)) {
    std::fprintf(stderr, "the run of %s failed (%d):\n%s\n", child.c_str(), status,
                 output.substr(output.size() > 2000 ? output.size() - 2000 : 0).c_str());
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
    velmoTimes.push_back(timedRun(host, velmo, areas, scratch.path(), "of 01"));
    minimalTimes.push_back(timedRun(host, child, areas, scratch.path(), nullptr));
  }
  std::vector<double> ratios;
  for (int i = 0; i < runs; ++i) {
    ratios.push_back(velmoTimes[static_cast<std::size_t>(i)] /
                     minimalTimes[static_cast<std::size_t>(i)]);
  }
  const double v = bench::median(velmoTimes);
  const double m = bench::median(minimalTimes);
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("areas: %d, runs: %d\n", count, runs);
  std::printf("velmo, whole run with the dialog shown: %.1f ms (median)\n", v);
  std::printf("plain C child, the same round trips:       %.1f ms (median)\n", m);
  std::printf(
      "area list start-up ratio velmo/minimal at %d areas: median %.2f (min %.2f, max %.2f)\n",
      count, bench::median(ratios), *low, *high);
  return 0;
}
