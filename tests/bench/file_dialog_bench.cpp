// Figures for the file dialog on large directories.
//   file_dialog_bench              reading and sorting a directory once, changing the filter
//                                  without reading it again, and opening the dialog (lists
//                                  filled, one screen painted) on a scripted display, in
//                                  milliseconds, for 1,000 to 200,000 files.
//   file_dialog_bench --race FILES RUNS [DIALOG_PROGRAM]
//                                  a directory of FILES files, and two whole processes taking
//                                  turns on fresh pseudo-terminals, each timed from its start
//                                  to the first paint of its list (the first name of the
//                                  directory on the terminal): this program's --open and
//                                  `dialog --fselect`; prints the median of the per-run ratios.
//   file_dialog_bench --open DIR   the file dialog on the terminal, over DIR, until ended.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "platform/pm/file_dialog_model.h"
#include "platform/pm/pm.h"
#include "platform/pm/pm_host.h"
#include "platform/term/ncurses_display.h"
#include "platform/term/scripted_display.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string makeTree(int files) {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmo-fdbench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  for (int i = 0; i < files; ++i) {
    // Names in descending order, so that the sort has work to do.
    std::ofstream(pattern + "/F" + std::to_string(900000 - i) + (i % 4 == 0 ? ".TXT" : ".zip"));
  }
  return pattern;
}

void measure(int files) {
  const std::string dir = makeTree(files);

  auto start = Clock::now();
  pm::detail::FileDialogModel model;
  model.start(dir + "/*.zip", "/");
  const double read = millisecondsSince(start);

  start = Clock::now();
  model.setPattern("*.txt");
  const double filter = millisecondsSince(start);

  term::ScriptedDisplay display(80, 24);
  pm::useDisplay(&display);
  const HAB hab = WinInitialize(0);
  const HMQ hmq = WinCreateMsgQueue(hab, 0);
  FILEDLG fd;
  std::memset(&fd, 0, sizeof fd);
  fd.cbSize = sizeof fd;
  fd.fl = FDS_OPEN_DIALOG | FDS_CENTER | FDS_MULTIPLESEL;
  std::snprintf(fd.szFullFile, sizeof fd.szFullFile, "%s/*", dir.c_str());
  display.key(term::Key::Escape);
  start = Clock::now();
  WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd);
  const double dialog = millisecondsSince(start);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  pm::useDisplay(nullptr);

  std::printf(
      "%7d files: read and sort %8.2f ms, filter change %7.2f ms (%zu shown), "
      "dialog open and cancel %8.2f ms\n",
      files, read, filter, model.files().size(), dialog);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// The file dialog on this process's terminal over dir; returns when the dialog ends.
int openOnTerminal(const std::string& dir) {
  std::unique_ptr<term::Display> display = term::openTerminalDisplay();
  if (!display) {
    std::fprintf(stderr, "no terminal display\n");
    return 1;
  }
  pm::useDisplay(display.get());
  const HAB hab = WinInitialize(0);
  const HMQ hmq = WinCreateMsgQueue(hab, 0);
  FILEDLG fd;
  std::memset(&fd, 0, sizeof fd);
  fd.cbSize = sizeof fd;
  fd.fl = FDS_OPEN_DIALOG | FDS_CENTER;
  std::snprintf(fd.szFullFile, sizeof fd.szFullFile, "%s/*", dir.c_str());
  WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  pm::useDisplay(nullptr);
  return 0;
}

// Milliseconds from starting argv on a fresh 100x30 pseudo-terminal until `shown` appears in
// what it writes; the process is then ended. -1 when it never appears.
double toFirstPaint(const std::vector<std::string>& argv, const std::string& shown) {
  const auto start = Clock::now();
  int master = -1;
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    std::vector<char*> args;
    for (const std::string& a : argv) {
      args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  std::string output;
  double elapsed = -1;
  char buffer[65536];
  while (elapsed < 0 && millisecondsSince(start) < 60000) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) {
      continue;
    }
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    output.append(buffer, static_cast<std::size_t>(got));
    if (output.find(shown) != std::string::npos) {
      elapsed = millisecondsSince(start);
    }
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return elapsed;
}

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 != 0 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int race(const char* self, int files, int runs, const std::string& dialogProgram) {
  const std::string dir = makeTree(files);
  // The first name of the directory, in either program's order: the names are "F" and six
  // digits, the smallest one 900000 - files + 1.
  const std::string first = "F" + std::to_string(900000 - files + 1);
  const std::vector<std::string> velmo = {self, "--open", dir};
  const std::vector<std::string> dialog = {dialogProgram, "--fselect", dir + "/", "24", "90"};
  std::vector<double> velmoTimes;
  std::vector<double> dialogTimes;
  std::vector<double> ratios;
  for (int r = 0; r <= runs; ++r) {
    const bool velmoFirst = r % 2 == 0;
    const double a = toFirstPaint(velmoFirst ? velmo : dialog, first);
    const double b = toFirstPaint(velmoFirst ? dialog : velmo, first);
    const double v = velmoFirst ? a : b;
    const double d = velmoFirst ? b : a;
    if (v < 0 || d < 0) {
      std::fprintf(stderr, "a list did not show %s (velmo %.1f, dialog %.1f)\n", first.c_str(), v,
                   d);
      return 1;
    }
    if (r == 0) {
      continue;  // the warm-up: directory and programs in the caches
    }
    velmoTimes.push_back(v);
    dialogTimes.push_back(d);
    ratios.push_back(v / d);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf(
      "%d files, to the first paint: file dialog %.1f ms, dialog --fselect %.1f ms "
      "(medians of %d)\n",
      files, medianOf(velmoTimes), medianOf(dialogTimes), runs);
  std::printf("file dialog ratio velmo/dialog at %d files: median %.2f (min %.2f, max %.2f)\n",
              files, medianOf(ratios), *low, *high);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--open") == 0) {
    return openOnTerminal(argv[2]);
  }
  if (argc >= 4 && std::strcmp(argv[1], "--race") == 0) {
    return race(argv[0], std::atoi(argv[2]), std::max(1, std::atoi(argv[3])),
                argc > 4 ? argv[4] : "dialog");
  }
  for (int files : {1000, 5000, 20000, 50000, 200000}) {
    measure(files);
  }
  return 0;
}
