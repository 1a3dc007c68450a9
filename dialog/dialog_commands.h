// The dialog's operations as its procedure, its commands and its start-up call them, in one
// section for each file of dialog/ that defines them, the file named in the section's heading.
// All of them run on the dialog's thread with the DialogState found in the dialog's window data.
#pragma once

#include <cstddef>

#include "dialog/dialog_state.h"
#include "platform/pm/pm.h"

// ---- Request chain (request_chain.cpp) ------------------------------------------------------
// Appends a node at the tail and makes it current (index = count). With a source the new
// node is a byte-for-byte copy of the source's request; without one it is an empty request
// of type Copy. An allocation failure ends the program with code 8; never returns null.
void appendRequest(DialogState& state, const RequestNode* source);
// Unlinks and frees current; the next node (or, at the tail, the previous one) becomes
// current. Does nothing when the chain is empty.
void removeRequest(DialogState& state);
// Loads current into the dialog's controls, shows "index of count" and puts the focus on the
// area box. Exactly the radio button of the request's type is checked afterwards.
void showRequest(DialogState& state);
// Shows text in the short description from its first character, nothing selected.
void loadShortDescription(HWND hwnd, const char* text);
// Replaces the long description's whole text with the first length bytes of text, imported
// as they are; the import buffer spans length + 1 bytes of text.
void loadLongDescription(HWND hwnd, char* text, ULONG length);

// ---- Validation and capture (capture.cpp) ---------------------------------------------------
// Reads the shown request's fields from the controls into current and checks them. 1: valid
// and stored; 0: the operator stays on it (an alarm and a message box have told why).
int captureRequest(DialogState& state);

// ---- Telling the operator (tell_operator.cpp) -----------------------------------------------
// How the operator is told: the alarm rung first, then the message box's title and style
// (the styles' values at the end of each line).
struct Notice {
  ULONG alarm;
  const char* title;
  ULONG style;
};
inline constexpr Notice NOTICE_ERROR{WA_ERROR, "Hatch Error", MB_ERROR | MB_ENTER};          // 71
inline constexpr Notice NOTICE_WARNING{WA_WARNING, "Hatch Warning", MB_WARNING | MB_ENTER};  // 39
inline constexpr Notice NOTICE_QUESTION{WA_WARNING, "Hatch Warning", MB_QUERY | MB_YESNO};   // 20
// Rings the alarm and shows text in a message box owned by the dialog; then, unless the
// operator answered Yes (to go on as asked), puts the focus on the dialog's control focusId
// (0: the focus stays where the box left it). Returns the box's answer.
ULONG tellOperator(const DialogState& state, const Notice& notice, const char* text, ULONG focusId);

// ---- Window routines (window_routines.cpp) --------------------------------------------------
void addToSwitchList(DialogState& state);
void removeFromSwitchList(DialogState& state);
// Centres window over `over` (relative to over's origin); a failed query or move is a fatal
// stop.
void centreWindow(HWND over, HWND window);

// ---- Dialog procedure (hatch_dlg_proc.cpp) --------------------------------------------------
// The dialog's window procedure (registered for the class "DLGPROC" and passed to WinDlgBox).
MRESULT hatchDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Fills the area box with the parent's tags in the order they arrive.
void fillAreaList(DialogState& state);

// ---- Commands (commands.cpp) ----------------------------------------------------------------
// WM_COMMAND with the command id: OK, Cancel, Browse, the three imports, Prev, Next, Copy;
// other ids are ignored.
void dialogCommand(DialogState& state, USHORT id);
// WM_CLOSE: every request is discarded, then the dialog closes.
void dialogClose(DialogState& state);
// Sends CMD_DIALOG_DONE, leaves the switch list and dismisses the dialog with 1.
void closeDialog(DialogState& state);

// ---- File selection (browse.cpp) ------------------------------------------------------------
// The Browse command: fills File with one chosen path, or appends the names of the chosen
// files to Repl when the operator was in Repl before pressing the button.
void browse(DialogState& state);
// Shows the single-file dialog at `start`, owned by the dialog. 1: the operator chose a file
// and dest holds its full path (bounded to size); 0: cancelled, dest untouched.
int chooseFile(DialogState& state, const char* start, char* dest, std::size_t size);

// ---- Description import (description_import.cpp) --------------------------------------------
// Where an imported description comes from: the FILES.BBS entry of the file, the FILE_ID.DIZ
// that the parent unpacks from the archive, or a text file the operator picks.
enum DescriptionSource : int {
  SOURCE_FILES_BBS = 1,
  SOURCE_ARCHIVE_DIZ = 2,
  SOURCE_TEXT_FILE = 3,
};
// Imports a description from the given source into the short description, or into the long
// one when the operator was in it before pressing the button. Any other value does nothing.
void importDescription(DialogState& state, DescriptionSource source);
// Whether an import fills the long description when `before` is the window the operator was
// in before pressing the import button (the one rule for both the import and its key hint).
bool importFillsLongDesc(const DialogState& state, HWND before);

// ---- Key hints (key_hints.cpp) --------------------------------------------------------------
// Tells the window system's key line what the dialog's keys do: the words for the buttons
// reached only by Alt+letter and for Esc, set once at the start.
void setKeyHints(DialogState& state);
// After each focus change: names the field an import would fill if pressed now.
void showImportTarget(DialogState& state);
