// Validation and capture of the request on show: every field is read from its control into
// the current request, the area is looked up with the parent and the files are checked.
#include <cstring>

#include "dialog/dialog_commands.h"
#include "dialog/hatchdlg.h"
#include "link/parent_channel.h"
#include "link/records.h"
#include "support/file_util.h"
#include "support/name_list.h"

namespace {

// Bytes of the long description exported; the NUL goes right behind them.
constexpr ULONG LONG_DESC_EXPORT = HATCH_LONG_DESC_SIZE - 1;

constexpr std::size_t MESSAGE_SIZE = 300;

// The prefix, then the name when the whole stays within the buffer; a name of at most 259
// characters always fits behind either prefix.
void buildMessage(char (&message)[MESSAGE_SIZE], const char* prefix, const char* name) {
  copyBounded(message, prefix, sizeof message);
  appendIfFits(message, name, sizeof message);
}

// Checks every name of the Repl field under the area's directory. False: the operator
// stays on the request.
bool checkReplacedFiles(const DialogState& state, char* replaces, const char* directory) {
  char path[CCHMAXPATH];
  char message[MESSAGE_SIZE];
  copyBounded(path, directory, sizeof path);
  const std::size_t directoryLength = std::strlen(path);
  const std::size_t room = sizeof path - 1 - directoryLength;

  NameList names(replaces, 0, 0);
  for (const char* name = names.nextName(); name != nullptr; name = names.nextName()) {
    const std::size_t length = std::strlen(name);
    if (length > room) {
      buildMessage(message, "Replace name too long:\n", name);
      tellOperator(state, NOTICE_ERROR, message, 0);
      return false;
    }
    std::memcpy(path + directoryLength, name, length + 1);
    if ((probePath(path) & PROBE_FILE) != 0) {
      continue;
    }
    buildMessage(message, "Replace file not found: Continue ?\n", name);
    if (tellOperator(state, NOTICE_QUESTION, message, EF_REPL) != MBID_YES) {
      return false;
    }
  }
  return true;
}

bool isChecked(const DialogState& state, ULONG id) {
  return LONGFROMMR(WinSendDlgItemMsg(state.hwnd, id, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
}

}  // namespace

int captureRequest(DialogState& state) {
  const HWND hwnd = state.hwnd;
  HatchRequest& request = state.current->request;
  char directory[AREA_DIR_SIZE] = "";

  WinQueryDlgItemText(hwnd, CB_AREA, HATCH_AREA_SIZE, request.area);
  if (!state.link->findArea(request.area, directory)) {
    tellOperator(state, NOTICE_ERROR, "Area not found", CB_AREA);
    return 0;
  }

  WinQueryDlgItemText(hwnd, EF_FILE, HATCH_FILE_SIZE, request.file);
  if ((probePath(request.file) & PROBE_FILE) == 0) {
    tellOperator(state, NOTICE_ERROR, "File not found", EF_FILE);
    return 0;
  }

  WinQueryDlgItemText(hwnd, EF_REPL, HATCH_REPLACES_SIZE, request.replaces);
  if (request.replaces[0] != '\0' && !checkReplacedFiles(state, request.replaces, directory)) {
    return 0;
  }

  WinQueryDlgItemText(hwnd, EF_DESC, HATCH_SHORT_DESC_SIZE, request.shortDesc);
  if (request.shortDesc[0] == '\0' &&
      tellOperator(state, NOTICE_QUESTION, "Short Description Empty\nContinue ?", EF_DESC) !=
          MBID_YES) {
    return 0;
  }

  WinSendDlgItemMsg(hwnd, MLE_LONGDESC, MLM_SETIMPORTEXPORT, MPFROMP(request.longDesc),
                    MPFROMLONG(LONG_DESC_EXPORT));
  IPT insertion = 0;
  ULONG remaining = LONG_DESC_EXPORT;
  ULONG exported = LONGFROMMR(
      WinSendDlgItemMsg(hwnd, MLE_LONGDESC, MLM_EXPORT, MPFROMP(&insertion), MPFROMP(&remaining)));
  if (exported > LONG_DESC_EXPORT) {
    exported = LONG_DESC_EXPORT;
  }
  request.longDesc[exported] = '\0';

  UCHAR flags = 0;
  if (isChecked(state, CK_NOLOC)) {
    flags |= HATCH_NOLOC;
  }
  if (isChecked(state, RB_NORMAL)) {
    flags |= HATCH_NORMAL;
  } else if (isChecked(state, RB_COPY)) {
    flags |= HATCH_COPY;
  } else if (isChecked(state, RB_MOVE)) {
    flags |= HATCH_MOVE;
  }
  request.flags = flags;
  return 1;
}
