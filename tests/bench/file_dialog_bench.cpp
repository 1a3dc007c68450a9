// Figures for the file dialog on large directories: reading and sorting a directory once,
// changing the filter without reading it again, and opening the dialog (lists filled, one
// screen painted) on a scripted display. Prints milliseconds; it asserts nothing.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

#include "platform/pm/file_dialog_model.h"
#include "platform/pm/pm.h"
#include "platform/pm/pm_host.h"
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

  std::printf("%7d files: read and sort %8.2f ms, filter change %7.2f ms (%zu shown), "
              "dialog open and cancel %8.2f ms\n",
              files, read, filter, model.files().size(), dialog);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

int main() {
  for (int files : {1000, 5000, 20000, 50000}) {
    measure(files);
  }
  return 0;
}
