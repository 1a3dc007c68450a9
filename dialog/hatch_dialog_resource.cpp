// Dialog 100 as data: the frame, then every control in template order with its text, styles,
// position and size in dialog units (origin at the dialog's lower left).
#include "dialog/hatch_dialog_resource.h"

#include <iterator>

#include "dialog/hatchdlg.h"

namespace {

constexpr ULONG NO_ID = 0xFFFF;  // labels carry no id
constexpr ULONG V = WS_VISIBLE;

// clang-format off
const DLGITEM hatchDialogItems[] = {
//  id            class           text            style                                                   x    y    cx   cy   frame flags
  { DLG_HATCH,    WC_FRAME,       "Quarn Hatch",  V | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_SCREENALIGN,
                                                                                                          9,   7,   340, 128, FCF_TITLEBAR | FCF_SYSMENU },
  { NO_ID,        WC_STATIC,      "Current File:", V | SS_TEXT | DT_CENTER | DT_VCENTER | WS_GROUP,       0,   118, 52,  8,   0 },
  { EF_POSITION,  WC_ENTRYFIELD,  "mm of mm",     V | ES_CENTER | ES_READONLY,                            53,  118, 48,  8,   0 },
  { NO_ID,        WC_STATIC,      "Area",         V | SS_TEXT | WS_GROUP,                                 1,   106, 21,  8,   0 },
  { CB_AREA,      WC_COMBOBOX,    "",             V | CBS_DROPDOWN | CBS_COMPATIBLE | WS_TABSTOP | WS_GROUP,
                                                                                                          24,  0,   148, 115, 0 },
  { NO_ID,        WC_STATIC,      "Hatch Type",   V | SS_GROUPBOX,                                        183, 104, 155, 18,  0 },
  { RB_COPY,      WC_BUTTON,      "Copy",         V | BS_AUTORADIOBUTTON | BS_NOPOINTERFOCUS | BS_NOCURSORSELECT | WS_TABSTOP | WS_GROUP,
                                                                                                          193, 105, 35,  10,  0 },
  { RB_MOVE,      WC_BUTTON,      "Move",         V | BS_AUTORADIOBUTTON | BS_NOPOINTERFOCUS | BS_NOCURSORSELECT,
                                                                                                          244, 105, 35,  10,  0 },
  { RB_NORMAL,    WC_BUTTON,      "Normal",       V | BS_AUTORADIOBUTTON | BS_NOPOINTERFOCUS | BS_NOCURSORSELECT,
                                                                                                          294, 105, 42,  10,  0 },
  { NO_ID,        WC_STATIC,      "File",         V | SS_TEXT | WS_GROUP,                                 1,   92,  16,  8,   0 },
  { EF_FILE,      WC_ENTRYFIELD,  "",             V | ES_AUTOSCROLL | ES_MARGIN | WS_TABSTOP,             26,  92,  266, 8,   0 },
  { PB_BROWSE,    WC_BUTTON,      "Bro~wse",      V | BS_PUSHBUTTON | WS_GROUP,                           296, 89,  42,  14,  0 },
  { NO_ID,        WC_STATIC,      "Repl",         V | SS_TEXT | WS_GROUP,                                 1,   78,  19,  8,   0 },
  { EF_REPL,      WC_ENTRYFIELD,  "",             V | ES_AUTOSCROLL | ES_MARGIN | WS_TABSTOP,             26,  78,  266, 8,   0 },
  { CK_NOLOC,     WC_BUTTON,      "No~Loc",       V | BS_AUTOCHECKBOX,                                    296, 77,  42,  10,  0 },
  { NO_ID,        WC_STATIC,      "Desc",         V | SS_TEXT | WS_GROUP,                                 1,   64,  20,  8,   0 },
  { EF_DESC,      WC_ENTRYFIELD,  "",             V | ES_AUTOSCROLL | ES_MARGIN | WS_TABSTOP,             26,  64,  266, 8,   0 },
  { NO_ID,        WC_STATIC,      "Long",         V | SS_TEXT | WS_GROUP,                                 1,   50,  21,  8,   0 },
  { NO_ID,        WC_STATIC,      "Desc",         V | SS_TEXT | WS_GROUP,                                 1,   40,  20,  8,   0 },
  { MLE_LONGDESC, WC_MLE,         "",             V | MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL | MLS_IGNORETAB | WS_TABSTOP,
                                                                                                          24,  17,  270, 42,  0 },
  { PB_ARCDIZ,    WC_BUTTON,      "Arc ~Diz",     V | BS_PUSHBUTTON | WS_GROUP,                           296, 59,  42,  15,  0 },
  { PB_FILESBBS,  WC_BUTTON,      "Files~Bbs",    V | BS_PUSHBUTTON,                                      296, 38,  42,  15,  0 },
  { PB_FILE,      WC_BUTTON,      "~File",        V | BS_PUSHBUTTON,                                      296, 17,  42,  15,  0 },
  { DID_OK,       WC_BUTTON,      "~OK",          V | BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP,              23,  1,   40,  14,  0 },
  { PB_PREV,      WC_BUTTON,      "~Prev",        V | BS_PUSHBUTTON,                                      77,  1,   40,  14,  0 },
  { PB_NEXT,      WC_BUTTON,      "~Next",        V | BS_PUSHBUTTON,                                      131, 1,   40,  14,  0 },
  { PB_COPY,      WC_BUTTON,      "~Copy",        V | BS_PUSHBUTTON,                                      185, 1,   40,  14,  0 },
  { DID_CANCEL,   WC_BUTTON,      "Cancel",       V | BS_PUSHBUTTON,                                      239, 1,   40,  14,  0 },
};
// clang-format on

}  // namespace

const DLGTEMPLATE hatchDialogTemplate = {DLG_HATCH, 437, hatchDialogItems,
                                         static_cast<ULONG>(std::size(hatchDialogItems))};
