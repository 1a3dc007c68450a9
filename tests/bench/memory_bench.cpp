// Memory with the dialog open: velmo showing its hatch dialog (20 areas) against a form of
// comparable size in the classic dialog program (`dialog --form`), each on its own terminal,
// and velmo with 100,000 areas. Prints, for each, the peak resident size, the resident size
// once settled, private memory and PSS (from /proc/PID/smaps_rollup), then the ratios.
//
//   memory_bench VELMO_HOST VELMO [DIALOG_PROGRAM]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/bench/figures_fixture.h"
#include "tests/common/pty_session_fixture.h"

namespace {

constexpr auto WAIT = std::chrono::milliseconds(120000);

bench::MemoryFigures velmoMemory(const std::string& host, const std::string& velmo, int count) {
  bench::ScratchDir scratch;
  const std::string areas = scratch.path() + "/areas";
  if (!bench::writeAreas(areas, scratch.path(), count)) {
    std::fprintf(stderr, "cannot write the areas file\n");
    std::exit(1);
  }
  e2e::PtySession session;
  e2e::PtyOptions options;
  options.argv = {host,  "--areas", areas, "--workdir", scratch.path(), "--out",
                  scratch.path() + "/out.jsonl", "--", velmo};
  options.cols = 100;
  options.rows = 30;
  std::string error;
  if (!session.start(options, error) || !session.waitForText("01 of 01", WAIT)) {
    std::fprintf(stderr, "velmo's dialog did not appear: %s\n%s\n", error.c_str(),
                 session.screenText().c_str());
    std::exit(1);
  }
  session.waitQuiet(std::chrono::milliseconds(200), WAIT);
  const pid_t child = bench::firstChild(session.pid());
  const bench::MemoryFigures figures = child > 0 ? bench::memoryOf(child) : bench::MemoryFigures{};
  session.send(e2e::key::F3);
  session.waitExit(WAIT);
  return figures;
}

bench::MemoryFigures dialogMemory(const std::string& program) {
  e2e::PtySession session;
  e2e::PtyOptions options;
  // Five fields with the hatch dialog's text limits, two buttons.
  options.argv = {program, "--title", "Hatch", "--form", "New hatch request", "20", "90", "6",
                  "Area:", "1", "1", "", "1", "12", "30", "79",
                  "File:", "2", "1", "", "2", "12", "60", "259",
                  "Repl:", "3", "1", "", "3", "12", "60", "255",
                  "Desc:", "4", "1", "", "4", "12", "60", "1023",
                  "Long:", "5", "1", "", "5", "12", "60", "2047"};
  options.cols = 100;
  options.rows = 30;
  std::string error;
  if (!session.start(options, error) || !session.waitForText("New hatch request", WAIT)) {
    std::fprintf(stderr, "the dialog program's form did not appear: %s\n%s\n", error.c_str(),
                 session.screenText().c_str());
    std::exit(1);
  }
  session.waitQuiet(std::chrono::milliseconds(200), WAIT);
  const bench::MemoryFigures figures = bench::memoryOf(session.pid());
  session.send(e2e::key::ESC);
  session.waitExit(WAIT);
  return figures;
}

void print(const char* label, const bench::MemoryFigures& m) {
  std::printf("%-34s peak %6ld KiB, settled %6ld KiB, private %6ld KiB, PSS %6ld KiB\n", label,
              m.peak, m.resident, m.privateMemory, m.proportional);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s VELMO_HOST VELMO [DIALOG_PROGRAM]\n", argv[0]);
    return 2;
  }
  const bench::MemoryFigures velmo = velmoMemory(argv[1], argv[2], 20);
  const bench::MemoryFigures form = dialogMemory(argc > 3 ? argv[3] : "dialog");
  const bench::MemoryFigures large = velmoMemory(argv[1], argv[2], 100000);
  if (velmo.peak <= 0 || form.peak <= 0 || large.peak <= 0 || form.privateMemory <= 0) {
    std::fprintf(stderr, "the figures could not be read\n");
    return 1;
  }
  print("velmo, hatch dialog, 20 areas:", velmo);
  print("dialog --form of five fields:", form);
  print("velmo, hatch dialog, 100,000 areas:", large);
  std::printf("memory ratio private velmo/dialog: %.2f\n",
              static_cast<double>(velmo.privateMemory) / static_cast<double>(form.privateMemory));
  std::printf("memory ratio peak velmo/dialog: %.2f\n",
              static_cast<double>(velmo.peak) / static_cast<double>(form.peak));
  std::printf("memory ratio peak/settled at 100,000 areas: %.2f\n",
              static_cast<double>(large.peak) / static_cast<double>(large.resident));
  return 0;
}
