// A small program on the terminal display, for the driver tests on a pseudo-terminal: it
// opens the display, draws a line, reports each input event as a line to the report file
// given as its argument, and ends on 'q' (with "wait": only by a signal, or '!' aborts; with
// "windows": a window counts as up, and 'r' blocks in a read from a pipe that never delivers,
// as the program does while it waits on its parent).
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dos/dos.h"
#include "platform/term/ncurses_display.h"
#include "platform/term/utf8.h"

namespace {

term::Display* theDisplay = nullptr;

void releaseTheDisplay() {
  if (theDisplay != nullptr) {
    theDisplay->release();
  }
}

std::string describe(const term::Event& e) {
  std::string out;
  switch (e.type) {
    case term::Event::Type::Key:
      out = "key " + std::to_string(static_cast<int>(e.key));
      if (e.key == term::Key::Char) {
        out += " '";
        term::appendUtf8(out, e.ch);
        out += "'";
      }
      break;
    case term::Event::Type::Paste:
      out = "paste [";
      for (char32_t ch : e.paste) {
        if (ch == U'\n') {
          out += "\\n";  // one report line per event
        } else {
          term::appendUtf8(out, ch);
        }
      }
      out += "]";
      break;
    case term::Event::Type::Mouse:
      out = "mouse " + std::to_string(static_cast<int>(e.action)) + " " + std::to_string(e.button) +
            " " + std::to_string(e.row) + "," + std::to_string(e.column);
      break;
    case term::Event::Type::Resize:
      out = "resize";
      break;
    case term::Event::Type::Close:
      out = "close";
      break;
    default:
      out = "other";
  }
  return out + " mods " + std::to_string(static_cast<int>(e.mods));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: velmo_term_probe REPORT [wait]\n", stderr);
    return 2;
  }
  FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) {
    return 2;
  }
  const std::string mode = argc > 2 ? argv[2] : "";
  const bool wait = mode == "wait" || mode == "nohup";
  if (mode == "nohup") {
    std::signal(SIGHUP, SIG_IGN);  // as under nohup: the end of the terminal shows as end of input
  }
  std::unique_ptr<term::Display> display = term::openTerminalDisplay();
  if (display == nullptr) {
    std::fputs("no display\n", report);
    std::fclose(report);
    return 3;
  }
  theDisplay = display.get();
  dosSetTerminalRelease(&releaseTheDisplay);
  const bool windows = mode == "windows";
  if (windows) {
    display->setWindowsUp(true);
  }

  term::Grid grid(display->columns(), display->rows());
  const std::u32string line = U"PROBE\u2190READY A\u001BB";
  for (std::size_t i = 0; i < line.size(); ++i) {
    grid.put(2, 3 + static_cast<int>(i), line[i], term::Role::Window);
  }
  // A wide character with its tail, and a byte's stand-in between plain letters.
  grid.put(4, 3, U'W', term::Role::Window);
  grid.put(4, 4, U'\u6587', term::Role::Window);
  grid.put(4, 5, term::WIDE_TAIL, term::Role::Window);
  grid.put(4, 6, U'X', term::Role::Window);
  grid.put(4, 7, U'\u0398', term::Role::Window, true);
  grid.put(4, 8, U'Y', term::Role::Window);
  display->present(grid, 2, 3);
  grid.clearDamage();
  display->setTitle("Probe \x1b]2;x\x07\xc2\x9b\ntitle");  // controls must not reach the terminal
  std::fprintf(report, "ready %dx%d unicode %d\n", display->columns(), display->rows(),
               display->utf8Locale() ? 1 : 0);
  std::fflush(report);

  term::Event event;
  while (display->nextEvent(event)) {
    std::fprintf(report, "%s", describe(event).c_str());
    if (event.type == term::Event::Type::Resize) {
      std::fprintf(report, " %dx%d", display->columns(), display->rows());
    }
    std::fputs("\n", report);
    std::fflush(report);
    if (!wait && event.type == term::Event::Type::Key && event.key == term::Key::Char &&
        event.ch == U'q') {
      break;
    }
    if (wait && event.type == term::Event::Type::Key && event.key == term::Key::Char &&
        event.ch == U'!') {
      std::abort();  // a crash with the display open
    }
    if (windows && event.type == term::Event::Type::Key && event.key == term::Key::Char &&
        event.ch == U'r') {
      int never[2] = {-1, -1};
      if (::pipe(never) == 0) {
        char byte = 0;
        ULONG got = 0;
        DosRead(static_cast<HFILE>(never[0]), &byte, 1, &got);  // the write end stays open
      }
    }
    if (event.type == term::Event::Type::Resize) {
      grid.resize(display->columns(), display->rows());
      display->present(grid, -1, -1);
      grid.clearDamage();
    }
  }
  display->restoreTitle();
  dosSetTerminalRelease(nullptr);
  display.reset();
  std::fputs("end\n", report);
  std::fclose(report);
  return 0;
}
