// Peak memory with the dialog open: velmo showing its hatch dialog against a form of
// comparable size in the classic dialog program (`dialog --form`), each on its own terminal.
// Prints both peaks (VmHWM) and, as its last line, the ratio.
//
//   memory_bench VELMO_HOST VELMO [DIALOG_PROGRAM]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/bench/figures_fixture.h"
#include "tests/e2e/pty_session_fixture.h"

namespace {

constexpr auto WAIT = std::chrono::milliseconds(20000);

long velmoPeak(const std::string& host, const std::string& velmo) {
  bench::ScratchDir scratch;
  const std::string areas = scratch.path() + "/areas";
  if (!bench::writeAreas(areas, scratch.path(), 20)) {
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
  const long peak = child > 0 ? bench::peakKiB(child) : 0;
  session.send(e2e::key::F3);
  session.waitExit(WAIT);
  return peak;
}

long dialogPeak(const std::string& program) {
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
  const long peak = bench::peakKiB(session.pid());
  session.send(e2e::key::ESC);
  session.waitExit(WAIT);
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s VELMO_HOST VELMO [DIALOG_PROGRAM]\n", argv[0]);
    return 2;
  }
  const long velmo = velmoPeak(argv[1], argv[2]);
  const long form = dialogPeak(argc > 3 ? argv[3] : "dialog");
  if (velmo <= 0 || form <= 0) {
    std::fprintf(stderr, "a peak could not be read (velmo %ld KiB, form %ld KiB)\n", velmo, form);
    return 1;
  }
  std::printf("velmo with the hatch dialog open: %ld KiB peak resident\n", velmo);
  std::printf("dialog --form of five fields:     %ld KiB peak resident\n", form);
  std::printf("peak memory ratio velmo/dialog: %.2f\n",
              static_cast<double>(velmo) / static_cast<double>(form));
  return 0;
}
