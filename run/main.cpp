// Program entry: names the terminal driver to the window system and hands the command line
// to the run, which ends the process itself.
#include "platform/pm/pm_host.h"
#include "platform/term/ncurses_display.h"
#include "run/run.h"

int main(int argc, char** argv) {
  pm::useTerminalOpener(&term::openTerminalDisplay);
  velmoRun(argc, argv);
}
