// Description import: fills the short or the long description of the request on show from
// the archive's FILE_ID.DIZ (unpacked by the parent), from the FILES.BBS list of the file's
// directory, or from a text file the operator picks, and shows it in its control.
#include <cstring>

#include "dialog/dialog_commands.h"
#include "dialog/hatchdlg.h"
#include "link/commands.h"
#include "link/parent_channel.h"
#include "link/records.h"
#include "platform/dos/dos.h"
#include "support/file_util.h"
#include "support/files_bbs.h"

namespace {

constexpr int SHORT_CAPACITY = HATCH_SHORT_DESC_SIZE;
constexpr int LONG_CAPACITY = HATCH_LONG_DESC_SIZE;
// How long a description file held by another process is waited for (one second apart),
// and how long the unpacked FILE_ID.DIZ is tried to be deleted.
constexpr int OPEN_RETRIES = 15;
constexpr int DELETE_RETRIES = 30;

constexpr char DIZ_NAME[] = "File_Id.Diz";

// The description that receives the text: its control, the request's field and the field's
// size. The text never exceeds capacity - 1 characters.
struct Target {
  bool isLong;
  ULONG control;
  char* field;
  int capacity;
};

Target chooseTarget(DialogState& state) {
  HatchRequest& request = state.current->request;
  if (importFillsLongDesc(state, state.lastFocus)) {
    return {true, MLE_LONGDESC, request.longDesc, LONG_CAPACITY};
  }
  return {false, EF_DESC, request.shortDesc, SHORT_CAPACITY};
}

void focusTarget(const DialogState& state, const Target& target) {
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(state.hwnd, target.control));
}

const char* extractionMessage(unsigned char status) {
  switch (status) {
    case DIZ_UNPACK_FAILED:
      return "Error trying to UnArchive";
    case DIZ_NOT_FOUND:
      return "File_Id.Diz not found";
    case DIZ_UNKNOWN_ARCHIVE:
      return "Unknown Archive Type";
    default:
      return "Unknown Error";
  }
}

// Reads at most capacity - 1 characters of a text file into the target (carriage returns
// dropped, a Ctrl-Z ends the data) and terminates them. A file that does not open, even after
// the retries, is reported and leaves the target empty. `share` may add
// OPEN_FLAGS_REGULAR_NOFOLLOW for a name that someone else put there.
void readDescriptionFile(const DialogState& state, const char* path, const Target& target,
                         ULONG share) {
  if (readTextFile(path, share, OPEN_RETRIES, target.field, target.capacity) < 0) {
    tellOperator(state, NOTICE_WARNING, "Cannot open file", 0);
  }
}

// Shows the target's field in its control. A NUL inside the text ends what is shown.
void showDescription(const DialogState& state, const Target& target) {
  if (!target.isLong) {
    for (char* p = target.field; *p != '\0'; ++p) {
      if (*p == '\n') {
        *p = ' ';
      }
    }
    loadShortDescription(state.hwnd, target.field);
    return;
  }
  loadLongDescription(state.hwnd, target.field, static_cast<ULONG>(std::strlen(target.field)));
}

// Copies the File field into the request and checks that it names an existing file; when
// not, says so and puts the focus on the File field.
bool fileFieldNamesFile(DialogState& state) {
  HatchRequest& request = state.current->request;
  WinQueryDlgItemText(state.hwnd, EF_FILE, HATCH_FILE_SIZE, request.file);
  if ((probePath(request.file) & PROBE_FILE) != 0) {
    return true;
  }
  tellOperator(state, NOTICE_ERROR, "File not found", EF_FILE);
  return false;
}

// Returns true when the text is to be shown.
bool importArchiveDiz(DialogState& state, const Target& target) {
  const unsigned char status = state.link->extractDiz(state.current->request.file);
  if (status != DIZ_OK) {
    tellOperator(state, NOTICE_WARNING, extractionMessage(status), target.control);
    return false;
  }
  // The parent unpacked the member into the current directory; archives often spell it in
  // another letter case, and that entry is the one read and removed. What the unpacker left
  // there comes from the archive: only a regular file is read, never what a link points to
  // (a FIFO or device is not even opened), and the entry itself is deleted, whatever it is.
  char diz[CCHMAXPATH];
  findNameIgnoringCase(DIZ_NAME, diz, sizeof diz, true);
  readDescriptionFile(state, diz, target, OPEN_SHARE_DENYWRITE | OPEN_FLAGS_REGULAR_NOFOLLOW);
  deleteWithRetry(diz, DELETE_RETRIES, DELETE_MAKE_NORMAL | DELETE_ENTRY_ITSELF);
  return true;
}

bool importFilesBbs(DialogState& state, const Target& target) {
  const BbsSettings& settings = *state.settings;
  char directory[CCHMAXPATH];
  const char* name = nullptr;
  splitPath(state.current->request.file, directory, &name);
  int result = 1;
  {
    FilesBbsReader reader(directory, target.capacity, settings.lineLength,
                          static_cast<char>(settings.contChar), settings.contColumn,
                          settings.bbsFlags);
    result = reader.find(name, target.field);
  }
  if (result != 0) {
    tellOperator(state, NOTICE_WARNING, "Description not found", target.control);
    return false;
  }
  return true;
}

bool importTextFile(DialogState& state, const Target& target) {
  char path[HATCH_FILE_SIZE];
  if (chooseFile(state, "*", path, sizeof path) == 0) {
    return false;
  }
  readDescriptionFile(state, path, target, OPEN_SHARE_DENYWRITE);
  return true;
}

}  // namespace

bool importFillsLongDesc(const DialogState& state, HWND before) {
  return before != 0 && before == WinWindowFromID(state.hwnd, MLE_LONGDESC);
}

void importDescription(DialogState& state, DescriptionSource source) {
  if (source != SOURCE_ARCHIVE_DIZ && source != SOURCE_FILES_BBS && source != SOURCE_TEXT_FILE) {
    return;
  }
  if (source != SOURCE_TEXT_FILE && !fileFieldNamesFile(state)) {
    return;
  }
  const Target target = chooseTarget(state);
  focusTarget(state, target);

  bool show = false;
  switch (source) {
    case SOURCE_ARCHIVE_DIZ:
      show = importArchiveDiz(state, target);
      break;
    case SOURCE_FILES_BBS:
      show = importFilesBbs(state, target);
      break;
    default:
      show = importTextFile(state, target);
      break;
  }
  if (show) {
    showDescription(state, target);
  }
}
