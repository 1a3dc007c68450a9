// File selection: the Browse command, which fills File with one chosen path or appends the
// names of several chosen files to Repl, and the single-file dialog that "~File" shares.
#include <cstring>

#include "dialog/dialog_commands.h"
#include "dialog/hatchdlg.h"
#include "link/parent_channel.h"
#include "link/records.h"
#include "run/fatal_stop.h"
#include "support/file_util.h"
#include "support/name_list.h"

namespace {

char titleSingle[] = "Choose a File";
char titleMultiple[] = "Choose one or more Files";

// Zeroes the whole record, then fills what the file dialog reads: every field not named
// here (OK text, procedure, type filter, drives, module, position) stays zero.
void prepareFileDialog(FILEDLG& fd, ULONG style, PSZ title, const char* start) {
  std::memset(&fd, 0, sizeof fd);
  fd.cbSize = sizeof(FILEDLG);
  fd.fl = style;
  fd.pszTitle = title;
  copyBounded(fd.szFullFile, start, sizeof fd.szFullFile);
}

// Runs the modal file dialog owned by the hatch dialog. A dialog that cannot be shown is a
// failed set-up of the window system: the program cannot go on.
void runFileDialog(const DialogState& state, FILEDLG& fd) {
  if (WinFileDlg(HWND_DESKTOP, state.hwnd, &fd) == 0) {
    fatalStop();
  }
  fd.szFullFile[sizeof fd.szFullFile - 1] = '\0';
}

// The area's directory followed directly by "*"; "*" alone for an empty or unknown area.
// The parent keeps a directory to 258 characters so that the pattern fits; a longer reply
// breaks the protocol and is treated like any other broken transfer.
void buildStartPath(DialogState& state, char (&start)[CCHMAXPATH]) {
  start[0] = '\0';
  state.link->findArea(state.current->request.area, start);
  const std::size_t length = strnlen(start, sizeof start);
  if (length + 2 > sizeof start) {
    fatalStop();
  }
  start[length] = '*';
  start[length + 1] = '\0';
}

// Offers one chosen name to the list. The list is blank-separated and read back with
// quotes grouping blanks, so a name holding a blank, a tab or a quote is offered in quotes
// (a quote inside doubled): unquoted, "MY FILE.ZIP" would come back as the two names MY and
// FILE.ZIP, and the capture would look for files that were never chosen. The quotes count
// against the list's room like any other character. True when the name was refused.
bool offerName(NameList& names, const char* name) {
  if (std::strpbrk(name, " \t\"") == nullptr) {
    return names.addName(name) != 0;
  }
  char quoted[2 * CCHMAXPATH + 3];
  std::size_t length = 0;
  quoted[length++] = '"';
  for (const char* p = name; *p != '\0' && length + 3 < sizeof quoted; ++p) {
    if (*p == '"') {
      quoted[length++] = '"';
    }
    quoted[length++] = *p;
  }
  quoted[length++] = '"';
  quoted[length] = '\0';
  return names.addName(quoted) != 0;
}

// Appends the name parts of the chosen files to the request's Repl list, first to last.
// Returns true when at least one name did not fit; a later, shorter name may still fit.
bool appendChosenNames(HatchRequest& request, FILEDLG& fd) {
  bool refused = false;
  NameList names(request.replaces, HATCH_REPLACES_SIZE, 1);
  if (fd.papszFQFilename != nullptr) {
    PSZ* paths = *fd.papszFQFilename;
    for (ULONG i = 0; i < fd.ulFQFCount; ++i) {
      if (offerName(names, namePart(paths[i]))) {
        refused = true;
      }
    }
    WinFreeFileDlgList(fd.papszFQFilename);
    fd.papszFQFilename = nullptr;
  } else if (offerName(names, namePart(fd.szFullFile))) {
    refused = true;
  }
  return refused;
}

void browseReplaced(DialogState& state, const char* start) {
  HatchRequest& request = state.current->request;
  WinQueryDlgItemText(state.hwnd, EF_REPL, HATCH_REPLACES_SIZE, request.replaces);
  FILEDLG fd;
  prepareFileDialog(fd, FDS_OPEN_DIALOG | FDS_CENTER | FDS_MULTIPLESEL, titleMultiple, start);
  runFileDialog(state, fd);
  if (fd.lReturn != DID_OK) {
    return;
  }
  if (appendChosenNames(request, fd)) {
    tellOperator(state, NOTICE_WARNING, "Too Many Selections:\nLast ones ignored !", 0);
  }
  WinSetDlgItemText(state.hwnd, EF_REPL, request.replaces);
}

}  // namespace

void browse(DialogState& state) {
  HatchRequest& request = state.current->request;
  WinQueryDlgItemText(state.hwnd, CB_AREA, HATCH_AREA_SIZE, request.area);
  char start[CCHMAXPATH];
  buildStartPath(state, start);

  const HWND fileWindow = WinWindowFromID(state.hwnd, EF_FILE);
  const HWND replWindow = WinWindowFromID(state.hwnd, EF_REPL);
  const bool toRepl = replWindow != 0 && state.lastFocus == replWindow;
  // The focus goes to the target first, so that it is there however the file dialog ends.
  WinSetFocus(HWND_DESKTOP, toRepl ? replWindow : fileWindow);

  if (toRepl) {
    browseReplaced(state, start);
    return;
  }
  if (chooseFile(state, start, request.file, sizeof request.file) == 1) {
    WinSetDlgItemText(state.hwnd, EF_FILE, request.file);
  }
}

int chooseFile(DialogState& state, const char* start, char* dest, std::size_t size) {
  FILEDLG fd;
  prepareFileDialog(fd, FDS_OPEN_DIALOG | FDS_CENTER, titleSingle, start);
  runFileDialog(state, fd);
  if (fd.lReturn != DID_OK) {
    return 0;
  }
  copyBounded(dest, fd.szFullFile, size);
  return 1;
}
