// The standard open-file dialog: a modal frame with the "File name" field, the directory
// shown, a directory list and a file list, OK and Cancel, over the file dialog's model; and
// the list of chosen paths that WinFreeFileDlgList releases.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/directory_reader.h"
#include "platform/pm/dialog_manager.h"
#include "platform/pm/file_dialog_model.h"
#include "platform/pm/message_box.h"
#include "platform/pm/messages.h"
#include "platform/pm/pm_host.h"
#include "platform/pm/screen.h"
#include "platform/pm/window.h"
#include "platform/term/utf8.h"

namespace pm::detail {
namespace {

// Ids of the dialog's controls (its own, beside DID_OK and DID_CANCEL).
constexpr ULONG FD_NAME_LABEL = 0x7E01;
constexpr ULONG FD_NAME = 0x7E02;
constexpr ULONG FD_DIRECTORY = 0x7E03;
constexpr ULONG FD_DIRS_LABEL = 0x7E04;
constexpr ULONG FD_DIRS = 0x7E05;
constexpr ULONG FD_FILES_LABEL = 0x7E06;
constexpr ULONG FD_FILES = 0x7E07;

// The client area in cells, laid out for the smallest supported terminal (80 x 24): the
// frame adds two columns and three rows.
constexpr int COLUMNS = 74;
constexpr int ROWS = 18;
// The lists are framed: their places include the frame, their rows lie inside it.
constexpr int LABEL_ROW = 4;
constexpr int LIST_TOP = 5;
constexpr int LIST_BOTTOM = 15;
constexpr int DIRS_COLUMN = 1;
constexpr int DIRS_WIDTH = 26;
constexpr int FILES_COLUMN = 27;
constexpr int FILES_WIDTH = COLUMNS - FILES_COLUMN - 1;
constexpr int NAME_COLUMN = 14;
constexpr int DIRECTORY_WIDTH = COLUMNS - 4;
constexpr int BUTTON_ROW = 16;

LONG unitX(int column) { return static_cast<LONG>(column * 4); }
// The lower edge, in dialog units, of a control whose top row is `top` and bottom row
// `bottom`, rows counted from the top of the client area.
LONG unitY(int bottom) { return static_cast<LONG>((ROWS - 1 - bottom) * 8); }
LONG unitCy(int top, int bottom) { return static_cast<LONG>((bottom - top + 1) * 8); }

// What the dialog's procedure works on while it runs (QWL_USER of the frame).
struct FileDialogRun {
  FILEDLG* request = nullptr;
  bool multiple = false;
  FileDialogModel model;
  bool filling = false;  // the lists are being refilled: their notices are not the operator's
};

FileDialogRun* runOf(HWND frame) {
  return static_cast<FileDialogRun*>(WinQueryWindowPtr(frame, QWL_USER));
}

LONG cursorOf(HWND list) {
  return static_cast<LONG>(LONGFROMMR(WinSendMsg(list, LM_QUERYCURSOR, MPVOID, MPVOID)));
}

// The name at a row of one of the lists: the lists show the model's names in its order.
std::string nameAt(const std::vector<std::string_view>& names, LONG index) {
  return index >= 0 && static_cast<std::size_t>(index) < names.size()
             ? std::string(names[static_cast<std::size_t>(index)])
             : std::string();
}

// The directory as shown: its end is kept when it is too wide, since that is the part the
// operator is moving in. Shown as UTF-8 (`utf8`), the width counts cells and the cut falls
// between characters.
std::string shownDirectory(const std::string& directory, bool utf8) {
  const auto width = static_cast<std::size_t>(DIRECTORY_WIDTH);
  if (!utf8) {
    if (directory.size() <= width) {
      return directory;
    }
    return "..." + directory.substr(directory.size() - (width - 3));
  }
  if (term::nameCells(directory) <= DIRECTORY_WIDTH) {
    return directory;
  }
  std::size_t from = directory.size();
  int cells = 0;
  while (from > 0) {
    const std::size_t start = term::utf8StepBack(directory, from);
    const int more = term::nameUnitAt(directory, start).cells;
    if (cells + more > DIRECTORY_WIDTH - 3) {
      break;
    }
    cells += more;
    from = start;
  }
  return "..." + directory.substr(from);
}

void setNameText(HWND frame, const std::string& text, bool selectAll) {
  WinSetDlgItemText(frame, FD_NAME, text.c_str());
  const auto length = static_cast<USHORT>(std::min<std::size_t>(text.size(), 0xFFFF));
  WinSendDlgItemMsg(frame, FD_NAME, EM_SETSEL, MPFROM2SHORT(selectAll ? 0 : length, length),
                    MPVOID);
}

// How a name longer than the system takes is listed: its start, cut between characters, and
// a marker, so that it is never taken for a whole name (picking it is refused).
constexpr std::size_t CUT_NAME_BYTES = 32;
std::string cutName(std::string_view name, bool utf8) {
  std::size_t cut = 0;
  while (cut < name.size()) {
    const std::size_t next = cut + (utf8 ? term::utf8Step(name, cut) : 1);
    if (next > CUT_NAME_BYTES) {
      break;
    }
    cut = next;
  }
  return std::string(name.substr(0, cut)) + (utf8 ? "\u2026" : "...");
}

// A list emptied and filled with `names`, a message for many of them at a time (a directory
// may hold hundreds of thousands); the model's names are C strings, each followed by its NUL.
void fillList(HWND list, const std::vector<std::string_view>& names) {
  WinSendMsg(list, LM_DELETEALL, MPVOID, MPVOID);
  constexpr std::size_t BATCH = 1024;
  PCSZ texts[BATCH];
  std::vector<std::string> cut;  // the listed forms of over-long names of this batch
  for (std::size_t from = 0; from < names.size(); from += BATCH) {
    const std::size_t n = std::min(BATCH, names.size() - from);
    cut.clear();
    cut.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::string_view name = names[from + k];
      if (name.size() > DirectoryRecords::MAX_NAME) {
        cut.push_back(cutName(name, namesAsUtf8(list)));
        texts[k] = cut.back().c_str();
      } else {
        texts[k] = name.data();
      }
    }
    LBOXINFO info{LIT_END, static_cast<ULONG>(n), 0, 0};
    WinSendMsg(list, LM_INSERTMULTITEMS, MPFROMP(&info), MPFROMP(texts));
  }
}

// Shows the model's directory and lists; `highlight` is the directory to put the cursor on
// (the one just left), or empty for the first entry.
void showPlace(HWND frame, FileDialogRun& run, const std::string& highlight) {
  run.filling = true;
  const HWND dirs = WinWindowFromID(frame, FD_DIRS);
  const HWND files = WinWindowFromID(frame, FD_FILES);
  fillList(dirs, run.model.directories());
  fillList(files, run.model.files());
  const int at = highlight.empty() ? 0 : std::max(0, run.model.directoryIndex(highlight));
  if (!run.model.directories().empty()) {
    WinSendMsg(dirs, LM_SETCURSOR, MPFROMLONG(at), MPVOID);
  }
  WinSetDlgItemText(
      frame, FD_DIRECTORY,
      shownDirectory(run.model.directory(), namesAsUtf8(WinWindowFromID(frame, FD_DIRECTORY)))
          .c_str());
  setNameText(frame, run.model.pattern(), true);
  run.filling = false;
}

// After a refusal the "File name" field's text is all selected, so that what the operator
// types next replaces it instead of being added to the refused name.
void selectNameText(HWND frame) {
  const auto length =
      static_cast<USHORT>(std::min<LONG>(WinQueryDlgItemTextLength(frame, FD_NAME), 0xFFFF));
  WinSendDlgItemMsg(frame, FD_NAME, EM_SETSEL, MPFROM2SHORT(0, length), MPVOID);
}

// Tells the operator why a name was refused; the dialog stays.
void refuse(HWND frame, FileDialogModel::Result result, const std::string& what) {
  const char* reason = nullptr;
  switch (result) {
    case FileDialogModel::NOT_FOUND:
      reason = "File not found:\n";
      break;
    case FileDialogModel::NOT_A_FILE:
      reason = "Not a file:\n";
      break;
    case FileDialogModel::UNREADABLE:
      reason = "Cannot read the directory:\n";
      break;
    case FileDialogModel::TOO_LONG:
      reason = "Path too long (at most 259 characters):\n";
      break;
    case FileDialogModel::LINK_LOOP:
      reason = "Loop of symbolic links:\n";
      break;
    case FileDialogModel::NAME_TOO_LONG:
      reason = "Name too long for the system:\n";
      break;
    default:
      WinAlarm(HWND_DESKTOP, WA_WARNING);
      return;
  }
  WinAlarm(HWND_DESKTOP, WA_ERROR);
  const std::string text = reason + what;
  messageBoxWithName(HWND_DESKTOP, frame, text.c_str(), nullptr, 0, MB_ERROR | MB_ENTER,
                     std::strlen(reason));
  selectNameText(frame);
}

// Fills the caller's record with the confirmed paths and ends the dialog.
void finish(HWND frame, FileDialogRun& run) {
  const std::vector<std::string>& paths = run.model.confirmed();
  FILEDLG& fd = *run.request;
  fd.lReturn = DID_OK;
  std::memset(fd.szFullFile, 0, sizeof fd.szFullFile);
  std::memcpy(fd.szFullFile, paths.front().c_str(),
              std::min(paths.front().size(), sizeof fd.szFullFile - 1));
  if (run.multiple) {
    fd.papszFQFilename = makeFileDlgList(paths);
    fd.ulFQFCount = static_cast<ULONG>(paths.size());
  } else {
    fd.papszFQFilename = nullptr;
    fd.ulFQFCount = 1;
  }
  dismissModal(frame, DID_OK);
}

void confirm(HWND frame, FileDialogRun& run, FileDialogModel::Result result,
             const std::string& what) {
  if (result == FileDialogModel::CONFIRMED) {
    finish(frame, run);
  } else if (result != FileDialogModel::OK) {
    refuse(frame, result, what);
  }
}

// Listed names confirmed: the refusal names the one that was refused.
void confirmListed(HWND frame, FileDialogRun& run, const std::vector<std::string>& names) {
  const FileDialogModel::Result result = run.model.confirmNames(names);
  confirm(frame, run, result,
          result == FileDialogModel::CONFIRMED ? std::string() : run.model.refused());
}

std::vector<std::string> markedFiles(HWND frame, const FileDialogRun& run) {
  std::vector<std::string> names;
  const HWND files = WinWindowFromID(frame, FD_FILES);
  const std::vector<std::string_view>& listed = run.model.files();
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (LONGFROMMR(WinSendMsg(files, LM_QUERYMARKED, MPFROMLONG(i), MPVOID)) != 0) {
      names.emplace_back(listed[i]);
    }
  }
  return names;
}

// Enter in the file list: the marked files of a multiple-selection dialog, or the one under
// the cursor.
void confirmFromList(HWND frame, FileDialogRun& run) {
  std::vector<std::string> names;
  if (run.multiple) {
    names = markedFiles(frame, run);
  }
  if (names.empty()) {
    const std::string name = nameAt(run.model.files(), cursorOf(WinWindowFromID(frame, FD_FILES)));
    if (name.empty()) {
      WinAlarm(HWND_DESKTOP, WA_WARNING);
      return;
    }
    names.push_back(name);
  }
  confirmListed(frame, run, names);
}

void enterDirectory(HWND frame, FileDialogRun& run, const std::string& name) {
  std::string left;
  const FileDialogModel::Result result =
      name == ".." ? run.model.goUp(&left) : run.model.enterDirectory(name);
  if (result != FileDialogModel::OK) {
    refuse(frame, result, run.model.directory() + name);
    return;
  }
  showPlace(frame, run, left);
}

// OK, and Enter in the "File name" field: a place change or a file; with nothing typed but
// files marked, the marked files.
void commandOk(HWND frame, FileDialogRun& run) {
  char typed[CCHMAXPATH] = {};
  WinQueryDlgItemText(frame, FD_NAME, sizeof typed, typed);
  const std::string text = typed;
  const HWND field = WinWindowFromID(frame, FD_NAME);
  if (run.model.changesPlace(text)) {
    const FileDialogModel::Result result = run.model.enterText(text);
    if (result == FileDialogModel::OK) {
      showPlace(frame, run, "");
    } else {
      WinSetFocus(HWND_DESKTOP, field);
      refuse(frame, result, text);
    }
    return;
  }
  if (run.multiple) {
    std::vector<std::string> names = markedFiles(frame, run);
    if (!names.empty()) {
      confirmListed(frame, run, names);
      return;
    }
  }
  const FileDialogModel::Result result = run.model.enterText(text);
  if (result != FileDialogModel::CONFIRMED && result != FileDialogModel::OK) {
    // The typed name is what was refused: the operator types its replacement there.
    WinSetFocus(HWND_DESKTOP, field);
  }
  confirm(frame, run, result, text);
}

// The lists' keys beyond the list class: Enter acts on the entry under the cursor (entering
// a directory, confirming files), Backspace in the directory list goes up; and the cursor
// shown as soon as a list gets the focus.
MRESULT fileDialogListProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_FOCUSCHANGE && SHORT1FROMMP(mp2) != 0 && cursorOf(hwnd) == LIT_NONE &&
      LONGFROMMR(WinSendMsg(hwnd, LM_QUERYITEMCOUNT, MPVOID, MPVOID)) > 0) {
    // A list that gets the focus shows its first entry highlighted at once, so that Enter
    // (and Space in the multiple form) acts on what the operator sees.
    WinSendMsg(hwnd, LM_SETCURSOR, MPFROMLONG(0), MPVOID);
  }
  const term::Event* event = msg == WM_CHAR ? keyOf(mp1) : nullptr;
  if (event != nullptr) {
    const Window* w = findWindow(hwnd);
    const HWND frame = w != nullptr ? w->parent : 0;
    FileDialogRun* run = runOf(frame);
    if (run != nullptr && (event->mods & (term::MOD_ALT | term::MOD_CTRL)) == 0) {
      const bool isDirs = w->id == FD_DIRS;
      if (event->key == term::Key::Enter) {
        if (isDirs) {
          const std::string name = nameAt(run->model.directories(), cursorOf(hwnd));
          if (!name.empty()) {
            enterDirectory(frame, *run, name);
          }
        } else {
          confirmFromList(frame, *run);
        }
        return MRFROMLONG(TRUE);
      }
      if (event->key == term::Key::Backspace && isDirs) {
        enterDirectory(frame, *run, "..");
        return MRFROMLONG(TRUE);
      }
    }
  }
  return classProc(WC_LISTBOX)(hwnd, msg, mp1, mp2);
}

// What the lists' keys do, for the key line.
void setListHints(HWND frame, bool multiple) {
  static const char dirsHint[] = "Enter open\nBackspace up";
  static const char filesHint[] = "Enter take";
  static const char marksHint[] = "Space mark\nEnter take";
  const char* files = multiple ? marksHint : filesHint;
  WinSetPresParam(WinWindowFromID(frame, FD_DIRS), PP_FOCUSHINT, sizeof dirsHint,
                  const_cast<char*>(dirsHint));
  WinSetPresParam(WinWindowFromID(frame, FD_FILES), PP_FOCUSHINT,
                  static_cast<ULONG>(std::strlen(files) + 1), const_cast<char*>(files));
}

MRESULT fileDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  FileDialogRun* run = runOf(hwnd);
  switch (msg) {
    case WM_INITDLG: {
      WinSetWindowPtr(hwnd, QWL_USER, PVOIDFROMMP(mp2));
      run = runOf(hwnd);
      for (ULONG id : {FD_DIRS, FD_FILES}) {
        WinSubclassWindow(WinWindowFromID(hwnd, id), &fileDialogListProc);
      }
      // Everything the dialog shows and takes is names, bytes as the file system has them.
      for (ULONG id : {FD_NAME, FD_DIRECTORY, FD_DIRS, FD_FILES}) {
        unsigned char names = 1;
        WinSetPresParam(WinWindowFromID(hwnd, id), PP_FILENAMES, sizeof names, &names);
      }
      if (run->multiple) {
        WinSendDlgItemMsg(hwnd, FD_FILES, LM_SETMULTI, MPFROMLONG(TRUE), MPVOID);
      }
      setListHints(hwnd, run->multiple);
      WinSendDlgItemMsg(hwnd, FD_NAME, EM_SETTEXTLIMIT, MPFROMSHORT(CCHMAXPATH - 1), MPVOID);
      WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, FD_NAME));
      showPlace(hwnd, *run, "");
      return MRFROMLONG(TRUE);
    }
    case WM_CONTROL: {
      if (run == nullptr || run->filling) {
        return nullptr;
      }
      const USHORT id = SHORT1FROMMP(mp1);
      const USHORT code = SHORT2FROMMP(mp1);
      const HWND list = WinWindowFromID(hwnd, id);
      if (id == FD_FILES && code == LN_SELECT) {
        // The file under the cursor is the one OK takes.
        setNameText(hwnd, nameAt(run->model.files(), cursorOf(list)), false);
      } else if (id == FD_FILES && code == LN_ENTER) {
        confirmFromList(hwnd, *run);
      } else if (id == FD_DIRS && code == LN_ENTER) {
        const std::string name = nameAt(run->model.directories(), cursorOf(list));
        if (!name.empty()) {
          enterDirectory(hwnd, *run, name);
        }
      }
      return nullptr;
    }
    case WM_COMMAND:
      if (run == nullptr) {
        return nullptr;
      }
      if (SHORT1FROMMP(mp1) == DID_OK) {
        commandOk(hwnd, *run);
      } else if (SHORT1FROMMP(mp1) == DID_CANCEL) {
        dismissModal(hwnd, DID_CANCEL);
      }
      return nullptr;
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      return buffer.data();
    }
    if (errno != ERANGE || buffer.size() > (1u << 20)) {
      return "/";
    }
    buffer.resize(buffer.size() * 2);
  }
}

HWND runFileDialog(HWND owner, FILEDLG& fd) {
  FileDialogRun run;
  run.request = &fd;
  run.multiple = (fd.fl & FDS_MULTIPLESEL) != 0;
  fd.szFullFile[sizeof fd.szFullFile - 1] = '\0';
  run.model.start(fd.szFullFile, currentDirectory());

  const char* title = fd.pszTitle != nullptr ? fd.pszTitle : "Open";
  const char* okText = fd.pszOKButton != nullptr ? fd.pszOKButton : "OK";
  const ULONG label = WS_VISIBLE | SS_TEXT | DT_LEFT;
  const DLGITEM items[] = {
      {0, WC_FRAME, title, WS_VISIBLE | FS_DLGBORDER, 0, 0, unitX(COLUMNS), unitCy(0, ROWS - 1),
       FCF_TITLEBAR | FCF_SYSMENU},
      {FD_NAME_LABEL, WC_STATIC, "File ~name:", label, unitX(2), unitY(1), unitX(11), 8, 0},
      {FD_NAME, WC_ENTRYFIELD, "", WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_MARGIN | ES_AUTOSCROLL,
       unitX(NAME_COLUMN), unitY(1), unitX(COLUMNS - NAME_COLUMN - 2), 8, 0},
      {FD_DIRECTORY, WC_STATIC, "", label | SS_LITERAL, unitX(2), unitY(3), unitX(DIRECTORY_WIDTH),
       8, 0},
      {FD_DIRS_LABEL, WC_STATIC, "~Directories:", label, unitX(DIRS_COLUMN + 1), unitY(LABEL_ROW),
       unitX(DIRS_WIDTH), 8, 0},
      {FD_DIRS, WC_LISTBOX, "", WS_VISIBLE | WS_TABSTOP | WS_GROUP | LS_FRAMED, unitX(DIRS_COLUMN),
       unitY(LIST_BOTTOM), unitX(DIRS_WIDTH), unitCy(LIST_TOP, LIST_BOTTOM), 0},
      {FD_FILES_LABEL, WC_STATIC, "~Files:", label, unitX(FILES_COLUMN + 1), unitY(LABEL_ROW),
       unitX(FILES_WIDTH), 8, 0},
      {FD_FILES, WC_LISTBOX, "", WS_VISIBLE | WS_TABSTOP | WS_GROUP | LS_FRAMED,
       unitX(FILES_COLUMN), unitY(LIST_BOTTOM), unitX(FILES_WIDTH), unitCy(LIST_TOP, LIST_BOTTOM),
       0},
      {DID_OK, WC_BUTTON, okText, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT,
       unitX(COLUMNS / 2 - 12), unitY(BUTTON_ROW), unitX(10), 8, 0},
      {DID_CANCEL, WC_BUTTON, "Cancel", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON,
       unitX(COLUMNS / 2 + 2), unitY(BUTTON_ROW), unitX(10), 8, 0},
  };
  const DLGTEMPLATE dialog{0, 0, items, static_cast<ULONG>(std::size(items))};
  const HWND focusBefore = sys().focus;
  const HWND frame = createDialog(HWND_DESKTOP, owner, dialog, &fileDialogProc, &run);
  if (frame == 0) {
    return 0;
  }
  centreOnDesktop(frame);
  fd.lReturn = DID_CANCEL;
  fd.papszFQFilename = nullptr;
  fd.ulFQFCount = 0;
  runModal(frame, DID_CANCEL);
  WinDestroyWindow(frame);
  WinSetFocus(HWND_DESKTOP, findWindow(focusBefore) != nullptr ? focusBefore : 0);
  return frame;
}

}  // namespace
}  // namespace pm::detail

HWND WinFileDlg(HWND, HWND owner, PFILEDLG fileDlg) {
  // A record smaller than this window system's FILEDLG cannot be read or filled safely.
  if (fileDlg == nullptr || fileDlg->cbSize < sizeof(FILEDLG)) {
    return 0;
  }
  pm::detail::System& s = pm::detail::sys();
  s.journal.fileDialogs.push_back(*fileDlg);
  if (s.fileDialogResponder) {
    return s.fileDialogResponder(*fileDlg);
  }
  if (s.display == nullptr) {
    return 0;
  }
  return pm::detail::runFileDialog(owner, *fileDlg);
}

BOOL WinFreeFileDlgList(PAPSZ list) {
  if (list == nullptr) {
    return TRUE;
  }
  PSZ* entries = *list;
  for (std::size_t i = 0; entries[i] != nullptr; ++i) {
    delete[] entries[i];
  }
  delete[] entries;
  return TRUE;
}

namespace pm {

PAPSZ makeFileDlgList(const std::vector<std::string>& paths) {
  // One entry per path and a null after the last, so that the list frees itself without
  // its count.
  auto* entries = new PSZ[paths.size() + 1];
  for (std::size_t i = 0; i < paths.size(); ++i) {
    entries[i] = new char[paths[i].size() + 1];
    std::memcpy(entries[i], paths[i].c_str(), paths[i].size() + 1);
  }
  entries[paths.size()] = nullptr;
  return reinterpret_cast<PAPSZ>(entries);
}

}  // namespace pm
