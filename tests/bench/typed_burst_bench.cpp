// Typed against pasted: the same text, typed as single key bytes (no bracketed paste) and
// pasted, into the long description of the hatch dialog, velmo under velmo-host on a
// pseudo-terminal. The long description holds 2,047 characters, so nearly all of a long text
// is refused: what each refused key costs, and how often the bell rings, is what this shows.
// Each run is a whole process pair from start to exit; the CPU time is that of velmo-host and
// velmo together. Runs alternate, typed then pasted; the figure is the median of the pairwise
// ratios.
//
//   typed_burst_bench VELMO_HOST VELMO [BYTES] [RUNS]     (default 1000000 bytes, 5 runs)
#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/bench/figures_fixture.h"
#include "tests/common/pty_session_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t CHUNK = 4096;  // written at a time, as a terminal hands on what it has

struct Figures {
  double cpuSeconds = 0;
  double wallSeconds = 0;
  int bells = 0;
};

double childCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Words and line ends, no byte a terminal would read as a control key but CR (Enter).
std::string textOf(std::size_t bytes) {
  static const char* const words[] = {"hatch", "file", "echo",    "area", "long", "description",
                                      "of",    "the",  "archive", "with", "its",  "contents"};
  std::string text;
  std::size_t line = 0;
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    const std::string word = words[(i * 7 + i / 3) % std::size(words)];
    text += word;
    line += word.size() + 1;
    if (line > 60) {
      text += '\r';
      line = 0;
    } else {
      text += ' ';
    }
  }
  text.resize(bytes);
  return text;
}

[[noreturn]] void fail(const char* what, e2e::PtySession& session) {
  std::fprintf(stderr, "typed_burst_bench: %s\n%s\n", what, session.screenText().c_str());
  std::exit(1);
}

Figures run(const std::string& host, const std::string& velmo, const std::string& dir,
            const std::string& input) {
  const double cpuBefore = childCpuSeconds();
  const auto start = Clock::now();
  Figures figures;
  {
    e2e::PtySession session;
    e2e::PtyOptions options;
    options.argv = {host,    "--areas",          dir + "/areas", "--workdir", dir,
                    "--out", dir + "/out.jsonl", "--",           velmo};
    options.cols = 120;
    options.rows = 40;
    std::string error;
    if (!session.start(options, error)) {
      std::fprintf(stderr, "typed_burst_bench: cannot start: %s\n", error.c_str());
      std::exit(1);
    }
    if (!session.waitForText("01 of 01", std::chrono::milliseconds(60000))) {
      fail("the dialog did not appear", session);
    }
    // Area, the hatch type group, File, Repl, Desc: then the long description.
    for (int i = 0; i < 5; ++i) {
      session.send(e2e::key::TAB);
    }
    for (std::size_t at = 0; at < input.size(); at += CHUNK) {
      if (!session.send(std::string_view(input).substr(at, CHUNK))) {
        fail("velmo stopped taking its input", session);
      }
    }
    // Closed after everything before it was handled: nothing is hatched.
    session.send(e2e::key::F3);
    const e2e::ExitStatus status = session.waitExit(std::chrono::milliseconds(600000));
    if (!status.exited || (status.code != 0 && status.code != 6)) {
      fail("velmo-host did not end normally", session);
    }
    figures.bells = session.bells();
  }
  figures.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.cpuSeconds = childCpuSeconds() - cpuBefore;
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s VELMO_HOST VELMO [BYTES] [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string host = argv[1];
  const std::string velmo = argv[2];
  const auto bytes = static_cast<std::size_t>(argc > 3 ? std::atol(argv[3]) : 1000000);
  const int runs = std::max(1, argc > 4 ? std::atoi(argv[4]) : 5);

  bench::ScratchDir scratch;
  if (scratch.path().empty() || !bench::writeAreas(scratch.path() + "/areas", scratch.path(), 1)) {
    std::fprintf(stderr, "typed_burst_bench: cannot write the areas file\n");
    return 1;
  }
  const std::string text = textOf(bytes);
  const std::string pasted = e2e::key::paste(text);
  std::vector<double> ratios;
  std::vector<double> typedCpu;
  std::vector<double> pastedCpu;
  std::vector<double> typedWall;
  int typedBells = 0;
  int pastedBells = 0;
  for (int i = 0; i < runs; ++i) {
    const Figures t = run(host, velmo, scratch.path(), text);
    const Figures p = run(host, velmo, scratch.path(), pasted);
    std::printf("run %d: typed %.3f s CPU (%.2f s wall, %d bells), pasted %.3f s CPU (%d bells)\n",
                i + 1, t.cpuSeconds, t.wallSeconds, t.bells, p.cpuSeconds, p.bells);
    std::fflush(stdout);
    typedCpu.push_back(t.cpuSeconds);
    pastedCpu.push_back(p.cpuSeconds);
    typedWall.push_back(t.wallSeconds);
    typedBells = std::max(typedBells, t.bells);
    pastedBells = std::max(pastedBells, p.bells);
    ratios.push_back(p.cpuSeconds > 0 ? t.cpuSeconds / p.cpuSeconds : 0.0);
  }
  std::printf("text: %zu bytes into the long description (2,047 characters held), runs: %d\n",
              bytes, runs);
  std::printf("typed, one key byte each: %.3f s CPU, %.2f s wall (medians)\n",
              bench::median(typedCpu), bench::median(typedWall));
  std::printf("pasted, one bracketed paste: %.3f s CPU (median)\n", bench::median(pastedCpu));
  std::printf("bells, most in one run: typed %d (in %zu writes of %zu bytes), pasted %d\n",
              typedBells, (bytes + CHUNK - 1) / CHUNK, CHUNK, pastedBells);
  std::printf("typed/pasted CPU ratio (median of pairwise ratios): %.2f\n", bench::median(ratios));
  return 0;
}
