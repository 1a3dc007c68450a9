// Memory with the dialog open: velmo showing its hatch dialog (20 areas) against a form of
// comparable size in the classic dialog program (`dialog --form`), each on its own terminal,
// and velmo with 100,000 areas. Prints, for each, the peak resident size, the resident size
// once settled, private memory and PSS (from /proc/PID/smaps_rollup), then the ratios.
//
// Private memory is what the kernel counts as private: the pages of a mapping that no other
// process maps. The pages of a shared library count as private to a process as long as
// nothing else on the machine has them mapped, so a contender measured alone would pay for
// its libraries or not depending on what else runs. Here both contenders are up at the same
// time, started in turns (velmo first in one round, the form first in the next): the
// libraries both use (the C library, the curses libraries) are then shared between them and
// counted for neither, while each program's own file (velmo with the C++ runtime linked in,
// the dialog program's binary) and its anonymous memory stay its own. Each figure is the
// median of ROUNDS rounds (5 unless told), each ratio the median of the per-round ratios with
// their spread.
//
// With --mappings first, also prints each mapping that holds private pages, for both.
//
//   memory_bench [--mappings] VELMO_HOST VELMO [DIALOG_PROGRAM] [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/bench/figures_fixture.h"
#include "tests/common/pty_session_fixture.h"

namespace {

constexpr auto WAIT = std::chrono::milliseconds(120000);
constexpr auto QUIET = std::chrono::milliseconds(200);
bool showMappings = false;

// velmo under its parent with `count` areas, its dialog on show; closed by the destructor.
class OpenVelmo {
 public:
  OpenVelmo(const std::string& host, const std::string& velmo, int count) {
    const std::string areas = scratch_.path() + "/areas";
    if (scratch_.path().empty() || !bench::writeAreas(areas, scratch_.path(), count)) {
      std::fprintf(stderr, "cannot write the areas file\n");
      std::exit(1);
    }
    e2e::PtyOptions options;
    options.argv = {host,
                    "--areas",
                    areas,
                    "--workdir",
                    scratch_.path(),
                    "--out",
                    scratch_.path() + "/out.jsonl",
                    "--",
                    velmo};
    options.cols = 100;
    options.rows = 30;
    std::string error;
    if (!session_.start(options, error) || !session_.waitForText("01 of 01", WAIT)) {
      std::fprintf(stderr, "velmo's dialog did not appear: %s\n%s\n", error.c_str(),
                   session_.screenText().c_str());
      std::exit(1);
    }
    session_.waitQuiet(QUIET, WAIT);
    pid_ = bench::firstChild(session_.pid());
  }
  ~OpenVelmo() {
    session_.send(e2e::key::F3);
    session_.waitExit(WAIT);
  }
  OpenVelmo(const OpenVelmo&) = delete;
  OpenVelmo& operator=(const OpenVelmo&) = delete;
  pid_t pid() const { return pid_; }

 private:
  bench::ScratchDir scratch_;
  e2e::PtySession session_;
  pid_t pid_ = -1;
};

// The dialog program's form of five fields with the hatch dialog's text limits and two
// buttons, on a terminal of the same size; closed by the destructor.
class OpenForm {
 public:
  explicit OpenForm(const std::string& program) {
    e2e::PtyOptions options;
    options.argv = {program, "--title", "Hatch", "--form", "New hatch request",
                    "20",    "90",      "6",     "Area:",  "1",
                    "1",     "",        "1",     "12",     "30",
                    "79",    "File:",   "2",     "1",      "",
                    "2",     "12",      "60",    "259",    "Repl:",
                    "3",     "1",       "",      "3",      "12",
                    "60",    "255",     "Desc:", "4",      "1",
                    "",      "4",       "12",    "60",     "1023",
                    "Long:", "5",       "1",     "",       "5",
                    "12",    "60",      "2047"};
    options.cols = 100;
    options.rows = 30;
    std::string error;
    if (!session_.start(options, error) || !session_.waitForText("New hatch request", WAIT)) {
      std::fprintf(stderr, "the dialog program's form did not appear: %s\n%s\n", error.c_str(),
                   session_.screenText().c_str());
      std::exit(1);
    }
    session_.waitQuiet(QUIET, WAIT);
  }
  ~OpenForm() {
    session_.send(e2e::key::ESC);
    session_.waitExit(WAIT);
  }
  OpenForm(const OpenForm&) = delete;
  OpenForm& operator=(const OpenForm&) = delete;
  pid_t pid() const { return session_.pid(); }

 private:
  e2e::PtySession session_;
};

void print(const char* label, const bench::MemoryFigures& m) {
  std::printf("%-36s peak %6ld KiB, settled %6ld KiB, private %6ld KiB, PSS %6ld KiB\n", label,
              m.peak, m.resident, m.privateMemory, m.proportional);
}

// The median of each figure over the rounds.
bench::MemoryFigures medianOf(const std::vector<bench::MemoryFigures>& rounds) {
  const auto of = [&rounds](long bench::MemoryFigures::*field) {
    std::vector<double> values;
    for (const bench::MemoryFigures& m : rounds) {
      values.push_back(static_cast<double>(m.*field));
    }
    return static_cast<long>(bench::median(values));
  };
  bench::MemoryFigures m;
  m.peak = of(&bench::MemoryFigures::peak);
  m.resident = of(&bench::MemoryFigures::resident);
  m.privateMemory = of(&bench::MemoryFigures::privateMemory);
  m.proportional = of(&bench::MemoryFigures::proportional);
  return m;
}

void printRatio(const char* label, const std::vector<double>& ratios) {
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("%s: median %.2f (min %.2f, max %.2f)\n", label, bench::median(ratios), *low, *high);
}

double ratio(long a, long b) { return static_cast<double>(a) / static_cast<double>(b); }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--mappings") == 0) {
    showMappings = true;
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: memory_bench [--mappings] VELMO_HOST VELMO [DIALOG_PROGRAM] [ROUNDS]\n");
    return 2;
  }
  const std::string host = argv[1];
  const std::string velmoProgram = argv[2];
  const std::string formProgram = argc > 3 ? argv[3] : "dialog";
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;

  std::vector<bench::MemoryFigures> velmoRounds;
  std::vector<bench::MemoryFigures> formRounds;
  std::vector<bench::MemoryFigures> largeRounds;
  std::vector<double> privateRatios;
  std::vector<double> peakRatios;
  std::vector<double> settledRatios;
  for (int round = 0; round < rounds; ++round) {
    {
      std::unique_ptr<OpenVelmo> velmo;
      std::unique_ptr<OpenForm> form;
      if (round % 2 == 0) {
        velmo = std::make_unique<OpenVelmo>(host, velmoProgram, 20);
        form = std::make_unique<OpenForm>(formProgram);
      } else {
        form = std::make_unique<OpenForm>(formProgram);
        velmo = std::make_unique<OpenVelmo>(host, velmoProgram, 20);
      }
      const bench::MemoryFigures v =
          velmo->pid() > 0 ? bench::memoryOf(velmo->pid()) : bench::MemoryFigures{};
      const bench::MemoryFigures f = bench::memoryOf(form->pid());
      if (v.peak <= 0 || f.peak <= 0 || f.privateMemory <= 0) {
        std::fprintf(stderr, "the figures could not be read\n");
        return 1;
      }
      if (showMappings && round == 0) {
        std::printf("velmo with 20 areas, mappings with private pages:\n");
        bench::printPrivateMappings(velmo->pid());
        std::printf("%s --form, mappings with private pages:\n", formProgram.c_str());
        bench::printPrivateMappings(form->pid());
      }
      velmoRounds.push_back(v);
      formRounds.push_back(f);
      privateRatios.push_back(ratio(v.privateMemory, f.privateMemory));
      peakRatios.push_back(ratio(v.peak, f.peak));
    }
    const OpenVelmo large(host, velmoProgram, 100000);
    const bench::MemoryFigures l =
        large.pid() > 0 ? bench::memoryOf(large.pid()) : bench::MemoryFigures{};
    if (l.peak <= 0 || l.resident <= 0) {
      std::fprintf(stderr, "the figures could not be read\n");
      return 1;
    }
    largeRounds.push_back(l);
    settledRatios.push_back(ratio(l.peak, l.resident));
  }
  std::printf("rounds: %d, medians\n", rounds);
  print("velmo, hatch dialog, 20 areas:", medianOf(velmoRounds));
  print("dialog --form of five fields:", medianOf(formRounds));
  print("velmo, hatch dialog, 100,000 areas:", medianOf(largeRounds));
  printRatio("memory ratio private velmo/dialog", privateRatios);
  printRatio("memory ratio peak velmo/dialog", peakRatios);
  printRatio("memory ratio peak/settled at 100,000 areas", settledRatios);
  return 0;
}
