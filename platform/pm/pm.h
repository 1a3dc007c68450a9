// The window system's programming interface under its own names: handles, message
// parameters, window and dialog calls, control classes, styles and messages, the message
// box, the switch list and the standard file dialog. The values that the hatch dialog
// relies on are fixed (message box styles, DID_*, SWP_*, HWND_*, FDS_*, PP_FONTNAMESIZE,
// SWL_*, MLFIE_NOTRANS); message numbers and the remaining style bits are this layer's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/os2_types.h"

// ---- Handles and parameters ---------------------------------------------------------------
using HAB = LHANDLE;
using HMQ = LHANDLE;
using HWND = LHANDLE;
using HSWITCH = LHANDLE;
using HPOINTER = LHANDLE;
using HPROGRAM = LHANDLE;
using MPARAM = void*;
using MRESULT = void*;
using PFNWP = MRESULT (*)(HWND, ULONG, MPARAM, MPARAM);
using IPT = LONG;
using PIPT = IPT*;
using APSZ = PSZ[1];
using PAPSZ = APSZ*;

#define HWND_DESKTOP (static_cast<HWND>(1))
#define HWND_TOP (static_cast<HWND>(3))
#define HWND_BOTTOM (static_cast<HWND>(4))

#define MPVOID (static_cast<MPARAM>(nullptr))
#define MPFROMP(p) (reinterpret_cast<MPARAM>(const_cast<void*>(static_cast<const void*>(p))))
#define MPFROMHWND(h) (reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(h)))
#define MPFROMLONG(l) (reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(static_cast<ULONG>(l))))
#define MPFROMSHORT(s) \
  (reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(static_cast<USHORT>(s))))
#define MPFROM2SHORT(s1, s2)                                                    \
  (reinterpret_cast<MPARAM>(                                                    \
      static_cast<std::uintptr_t>(static_cast<ULONG>(static_cast<USHORT>(s1)) | \
                                  (static_cast<ULONG>(static_cast<USHORT>(s2)) << 16))))
#define MPFROMSH2CH(s, c1, c2)                                                         \
  (reinterpret_cast<MPARAM>(                                                           \
      static_cast<std::uintptr_t>(static_cast<ULONG>(static_cast<USHORT>(s)) |         \
                                  (static_cast<ULONG>(static_cast<UCHAR>(c1)) << 16) | \
                                  (static_cast<ULONG>(static_cast<UCHAR>(c2)) << 24))))

#define PVOIDFROMMP(mp) (static_cast<void*>(mp))
#define HWNDFROMMP(mp) (static_cast<HWND>(reinterpret_cast<std::uintptr_t>(mp)))
#define LONGFROMMP(mp) (static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mp)))
#define SHORT1FROMMP(mp) (static_cast<USHORT>(reinterpret_cast<std::uintptr_t>(mp) & 0xFFFFu))
#define SHORT2FROMMP(mp) \
  (static_cast<USHORT>((reinterpret_cast<std::uintptr_t>(mp) >> 16) & 0xFFFFu))
#define CHAR1FROMMP(mp) (static_cast<UCHAR>(reinterpret_cast<std::uintptr_t>(mp) & 0xFFu))
#define CHAR2FROMMP(mp) (static_cast<UCHAR>((reinterpret_cast<std::uintptr_t>(mp) >> 8) & 0xFFu))
#define CHAR3FROMMP(mp) (static_cast<UCHAR>((reinterpret_cast<std::uintptr_t>(mp) >> 16) & 0xFFu))
#define CHAR4FROMMP(mp) (static_cast<UCHAR>((reinterpret_cast<std::uintptr_t>(mp) >> 24) & 0xFFu))

#define MRFROMLONG(l) \
  (reinterpret_cast<MRESULT>(static_cast<std::uintptr_t>(static_cast<ULONG>(l))))
#define MRFROMSHORT(s) \
  (reinterpret_cast<MRESULT>(static_cast<std::uintptr_t>(static_cast<USHORT>(s))))
#define MRFROMP(p) (reinterpret_cast<MRESULT>(const_cast<void*>(static_cast<const void*>(p))))
#define LONGFROMMR(mr) (static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mr)))
#define SHORT1FROMMR(mr) (static_cast<USHORT>(reinterpret_cast<std::uintptr_t>(mr) & 0xFFFFu))

// ---- Messages (numbers are this layer's own) ----------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_ENABLE 0x0004
#define WM_SHOW 0x0005
#define WM_SIZE 0x0007
#define WM_SETWINDOWPARAMS 0x000B
#define WM_QUERYWINDOWPARAMS 0x000C
#define WM_SETFOCUS 0x000F
#define WM_COMMAND 0x0020
#define WM_PAINT 0x0023
#define WM_CLOSE 0x0029
#define WM_QUERYDLGCODE 0x003A
#define WM_INITDLG 0x003B
#define WM_CONTROL 0x0030
#define WM_FOCUSCHANGE 0x0045
#define WM_PRESPARAMCHANGED 0x0046
#define WM_BUTTON1DOWN 0x0071
// WM_CHAR as the window system delivers it to its controls: mp1 points to the input event,
// mp2 is the character's byte in the window system's code page (see messages.h).
#define WM_CHAR 0x007A
#define WM_MOUSEWHEEL 0x007B
#define WM_PASTE 0x007C
#define WM_USER 0x1000

// WM_QUERYDLGCODE answers: what a control wants from the dialog manager's keyboard handling.
#define DLGC_ENTRYFIELD 0x0001
#define DLGC_BUTTON 0x0002
#define DLGC_RADIOBUTTON 0x0004
#define DLGC_STATIC 0x0008
#define DLGC_DEFAULT 0x0010
#define DLGC_PUSHBUTTON 0x0020
#define DLGC_CHECKBOX 0x0040
#define DLGC_SCROLLBAR 0x0080
#define DLGC_MENU 0x0100
#define DLGC_TABONCLICK 0x0200
#define DLGC_MLE 0x0400
#define DLGC_WANTARROWS 0x1000
#define DLGC_WANTCHARS 0x2000
#define DLGC_WANTENTER 0x4000

// ---- Window styles --------------------------------------------------------------------------
#define WS_VISIBLE 0x80000000u
#define WS_DISABLED 0x40000000u
#define WS_CLIPCHILDREN 0x20000000u
#define WS_CLIPSIBLINGS 0x10000000u
#define WS_PARENTCLIP 0x08000000u
#define WS_SAVEBITS 0x04000000u
#define WS_SYNCPAINT 0x02000000u
#define WS_TABSTOP 0x00020000u
#define WS_GROUP 0x00010000u

// Control classes.
#define WC_FRAME "#1"
#define WC_COMBOBOX "#2"
#define WC_BUTTON "#3"
#define WC_STATIC "#5"
#define WC_ENTRYFIELD "#6"
#define WC_LISTBOX "#7"
#define WC_MLE "#10"

// Frame.
#define FS_DLGBORDER 0x00000080u
#define FS_SCREENALIGN 0x00000200u
#define FCF_TITLEBAR 0x00000001u
#define FCF_SYSMENU 0x00000002u

// Static.
#define SS_TEXT 0x0001u
#define SS_GROUPBOX 0x0002u
#define DT_LEFT 0x0000u
#define DT_CENTER 0x0100u
#define DT_RIGHT 0x0200u
#define DT_TOP 0x0000u
#define DT_VCENTER 0x0400u
#define DT_BOTTOM 0x0800u
#define DT_MNEMONIC 0x2000u

// Entry field.
#define ES_LEFT 0x0000u
#define ES_CENTER 0x0001u
#define ES_RIGHT 0x0002u
#define ES_AUTOSCROLL 0x0004u
#define ES_MARGIN 0x0008u
#define ES_READONLY 0x0040u

// Combination box.
#define CBS_SIMPLE 0x0001u
#define CBS_DROPDOWN 0x0002u
#define CBS_DROPDOWNLIST 0x0004u
#define CBS_COMPATIBLE 0x0008u

// Button.
#define BS_PUSHBUTTON 0x0000u
#define BS_CHECKBOX 0x0001u
#define BS_AUTOCHECKBOX 0x0002u
#define BS_RADIOBUTTON 0x0003u
#define BS_AUTORADIOBUTTON 0x0004u
#define BS_PRIMARYSTYLES 0x000Fu
#define BS_DEFAULT 0x0400u
#define BS_NOPOINTERFOCUS 0x0800u
#define BS_NOCURSORSELECT 0x2000u

// Multi-line entry field.
#define MLS_WORDWRAP 0x0001u
#define MLS_BORDER 0x0002u
#define MLS_VSCROLL 0x0004u
#define MLS_HSCROLL 0x0008u
#define MLS_READONLY 0x0010u
#define MLS_IGNORETAB 0x0020u

// ---- Control messages -----------------------------------------------------------------------
// Entry field (also the entry part of a combination box).
#define EM_QUERYCHANGED 0x0140
#define EM_QUERYSEL 0x0141      // returns MRFROM2SHORT(start, end)
#define EM_SETSEL 0x0142        // mp1 = MPFROM2SHORT(start, end)
#define EM_SETTEXTLIMIT 0x0143  // mp1 = limit in characters (the NUL not counted)
#define EM_QUERYFIRSTCHAR 0x014C
#define EM_SETFIRSTCHAR 0x014D  // mp1 = offset of the first character shown
#define EM_SETINSERTMODE 0x0152

// List (the list part of a combination box).
#define LM_QUERYITEMCOUNT 0x0160
#define LM_INSERTITEM 0x0161      // mp1 = index or LIT_END, mp2 = text; returns the index
#define LM_SELECTITEM 0x0164      // mp1 = index, mp2 = TRUE/FALSE
#define LM_QUERYSELECTION 0x0165  // returns the selected index or LIT_NONE
#define LM_QUERYITEMTEXT 0x0168   // mp1 = MPFROM2SHORT(index, size), mp2 = buffer
#define LM_DELETEALL 0x016E
#define LM_INSERTMULTITEMS 0x016F  // list box: mp1 = LBOXINFO*, mp2 = the texts; returns the count
#define LIT_END (-1)
#define LIT_SORTASCENDING (-2)
#define LIT_NONE (-1)
#define LIT_FIRST (-1)
// Where LM_INSERTMULTITEMS puts its items: from lItemIndex on (LIT_END: after the last, or
// LIT_SORTASCENDING: each in its place), ulItemCount of them.
struct LBOXINFO {
  LONG lItemIndex;
  ULONG ulItemCount;
  ULONG reserved;
  ULONG reserved2;
};
using PLBOXINFO = LBOXINFO*;

// Button.
#define BM_CLICK 0x0120
#define BM_QUERYCHECKINDEX 0x0121
#define BM_QUERYHILITE 0x0122
#define BM_SETHILITE 0x0123
#define BM_QUERYCHECK 0x0124  // returns 1 checked, 0 not
#define BM_SETCHECK 0x0125    // mp1 = 1 check, 0 clear; returns the previous state

// Multi-line entry field.
#define MLM_SETTEXTLIMIT 0x01B0  // mp1 = limit in bytes
#define MLM_QUERYTEXTLIMIT 0x01B1
#define MLM_SETFORMATRECT 0x01B2
#define MLM_FORMAT 0x01B4  // mp1 = MLFIE_*
#define MLM_QUERYTEXTLENGTH 0x01BE
#define MLM_SETSEL 0x01C1  // mp1 = anchor, mp2 = cursor
#define MLM_QUERYSEL 0x01C2
#define MLM_DELETE 0x01CE           // mp1 = start, mp2 = count; returns count deleted
#define MLM_SETIMPORTEXPORT 0x01D2  // mp1 = buffer, mp2 = size in bytes
#define MLM_EXPORT \
  0x01D3                   // mp1 = PIPT (advanced), mp2 = PULONG count (reduced);
                           // returns the bytes exported
#define MLM_IMPORT 0x01D4  // mp1 = PIPT (advanced), mp2 = count; returns bytes taken
#define MLFIE_CFTEXT 0
#define MLFIE_NOTRANS 1
#define MLFIE_WINFMT 2

// ---- Dialog ids and results -----------------------------------------------------------------
#define DID_OK 1
#define DID_CANCEL 2
#define DID_ERROR 0xFFFF
#define FID_TITLEBAR 0x8002
#define FID_SYSMENU 0x8003
#define FID_CLIENT 0x8008

// ---- Window position ----------------------------------------------------------------------
#define SWP_SIZE 0x0001u
#define SWP_MOVE 0x0002u
#define SWP_ZORDER 0x0004u
#define SWP_SHOW 0x0008u
#define SWP_HIDE 0x0010u
#define SWP_ACTIVATE 0x0080u

struct SWP {
  ULONG fl;
  LONG cy;
  LONG cx;
  LONG y;
  LONG x;
  HWND hwndInsertBehind;
  HWND hwnd;
};
using PSWP = SWP*;

// ---- Window words and presentation parameters -----------------------------------------------
#define QWL_USER 0
#define PP_FONTNAMESIZE 15
// This layer's own: a control (entry field, list box, static text) whose text is file names,
// bytes as the file system has them, not code-page text. Its value is one byte, non-zero to
// set. In a UTF-8 locale such a control shows and takes its text as UTF-8.
#define PP_FILENAMES 0x8001u
// This layer's own: what the key line at the bottom of the terminal says of a window, as text
// in the code page with its NUL. PP_KEYHINT on a control with a mnemonic: the words after its
// Alt+letter, optionally followed by a line feed and the shorter words that a short line
// shows ("hatch all\nhatch"); controls with equal words side by side share one entry
// ("Alt+D/B/F"). A mnemonic without one is listed with its control's text, after those
// with words when the line is short. PP_KEYHINT on a dialog frame: what Esc does there.
// PP_FOCUSHINT on a control: keys it takes while it has the focus beyond those of its kind, entries
// separated by '\n', each the key, one blank, and its words ("Enter open\nBackspace up"); an entry
// for a key its kind already names gives that key new words.
#define PP_KEYHINT 0x1001
#define PP_FOCUSHINT 0x1002

// ---- Alarm and message box --------------------------------------------------------------
#define WA_WARNING 0
#define WA_NOTE 1
#define WA_ERROR 2

#define MB_OK 0x0000u
#define MB_OKCANCEL 0x0001u
#define MB_YESNO 0x0004u
#define MB_ENTER 0x0007u
#define MB_NOICON 0x0000u
#define MB_QUERY 0x0010u
#define MB_WARNING 0x0020u
#define MB_INFORMATION 0x0030u
#define MB_ERROR 0x0040u
#define MB_MOVEABLE 0x4000u

#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_YES 6
#define MBID_NO 7
#define MBID_ENTER 9
#define MBID_ERROR 0xFFFF

// ---- Switch list ----------------------------------------------------------------------------
#define MAXNAMEL 60
#define SWL_INVISIBLE 0x01
#define SWL_GRAYED 0x02
#define SWL_VISIBLE 0x04
#define SWL_NOTJUMPABLE 0x01
#define SWL_JUMPABLE 0x02

struct SWCNTRL {
  HWND hwnd;
  HWND hwndIcon;
  HPROGRAM hprog;
  PID idProcess;
  ULONG idSession;
  ULONG uchVisibility;
  ULONG fbJump;
  CHAR szSwtitle[MAXNAMEL + 4];
  ULONG bProgType;
};
using PSWCNTRL = SWCNTRL*;

// ---- Standard file dialog -------------------------------------------------------------------
#define FDS_CENTER 0x00000001u
#define FDS_OPEN_DIALOG 0x00000100u
#define FDS_SAVEAS_DIALOG 0x00000200u
#define FDS_MULTIPLESEL 0x00000400u

struct FILEDLG {
  ULONG cbSize;  // sizeof(FILEDLG)
  ULONG fl;      // FDS_*
  ULONG ulUser;
  LONG lReturn;  // out: DID_OK or DID_CANCEL
  LONG lSRC;
  PSZ pszTitle;
  PSZ pszOKButton;
  PFNWP pfnDlgProc;
  PSZ pszIType;
  PAPSZ papszITypeList;
  PSZ pszIDrive;
  PAPSZ papszIDriveList;
  HMODULE hMod;
  CHAR szFullFile[CCHMAXPATH];  // in: start directory and pattern; out: the chosen file
  PAPSZ papszFQFilename;        // out (FDS_MULTIPLESEL): the chosen files, or null
  ULONG ulFQFCount;             // out: entries of papszFQFilename
  USHORT usDlgId;
  SHORT x;
  SHORT y;
  SHORT sEAType;
};
using PFILEDLG = FILEDLG*;

// ---- Dialog templates ------------------------------------------------------------------------
// A dialog resource as data, in template order (which is also z-order and tab order). The
// first item is the frame; its frameFlags hold the FCF_* creation flags.
struct DLGITEM {
  ULONG id;        // 0xFFFF for items without an id
  PCSZ className;  // WC_*
  PCSZ text;
  ULONG style;        // WS_* | class styles
  LONG x, y, cx, cy;  // dialog units, origin lower left of the dialog
  ULONG frameFlags;   // FCF_* (frame only)
};
struct DLGTEMPLATE {
  ULONG id;
  ULONG codepage;
  const DLGITEM* items;
  ULONG itemCount;
};

// ---- Calls -----------------------------------------------------------------------------------
HAB WinInitialize(ULONG options);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG queueSize);
BOOL WinDestroyMsgQueue(HMQ hmq);

BOOL WinRegisterClass(HAB hab, PCSZ className, PFNWP proc, ULONG style, ULONG cbWindowData);
HWND WinCreateWindow(HWND parent, PCSZ className, PCSZ text, ULONG style, LONG x, LONG y, LONG cx,
                     LONG cy, HWND owner, HWND insertBehind, ULONG id, PVOID ctlData,
                     PVOID presParams);
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
// Gives the window another procedure and returns the one it had (nullptr, and nothing
// changed, when hwnd names no window or proc is nullptr): the new procedure handles what it
// takes over and passes the rest on to the old one.
PFNWP WinSubclassWindow(HWND hwnd, PFNWP proc);

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p);
PVOID WinQueryWindowPtr(HWND hwnd, LONG index);
HWND WinWindowFromID(HWND parent, ULONG id);
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);  // QWS_ID
#define QWS_ID (-1)
HWND WinQueryWindow(HWND hwnd, LONG cmd);
#define QW_PARENT 5
#define QW_OWNER 4

BOOL WinQueryWindowPos(HWND hwnd, PSWP swp);
BOOL WinSetWindowPos(HWND hwnd, HWND insertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinEnableWindow(HWND hwnd, BOOL enable);
BOOL WinIsWindowEnabled(HWND hwnd);
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID value);
ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG foundId, ULONG cbBuf, PVOID buffer,
                        ULONG options);

BOOL WinSetFocus(HWND desktop, HWND hwnd);
HWND WinQueryFocus(HWND desktop);
BOOL WinAlarm(HWND desktop, ULONG style);

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PSZ buffer);
LONG WinQueryWindowTextLength(HWND hwnd);
BOOL WinSetWindowText(HWND hwnd, PCSZ text);

// Dialogs.
ULONG WinDlgBox(HWND parent, HWND owner, PFNWP proc, HMODULE module, ULONG id, PVOID createParams);
// WinLoadDlg creates the dialog (WM_INITDLG included) without running it; WinProcessDlg runs
// its modal loop until WinDismissDlg and returns the result (the window stays).
HWND WinLoadDlg(HWND parent, HWND owner, PFNWP proc, HMODULE module, ULONG id, PVOID createParams);
ULONG WinProcessDlg(HWND dialog);
BOOL WinDismissDlg(HWND dialog, ULONG result);
MRESULT WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendDlgItemMsg(HWND dialog, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2);
ULONG WinQueryDlgItemText(HWND dialog, ULONG id, LONG cchBufferMax, PSZ buffer);
BOOL WinSetDlgItemText(HWND dialog, ULONG id, PCSZ text);
LONG WinQueryDlgItemTextLength(HWND dialog, ULONG id);

ULONG WinMessageBox(HWND parent, HWND owner, PCSZ text, PCSZ caption, ULONG id, ULONG style);

HSWITCH WinAddSwitchEntry(PSWCNTRL entry);
HSWITCH WinQuerySwitchHandle(HWND hwnd, PID pid);
ULONG WinRemoveSwitchEntry(HSWITCH handle);

HWND WinFileDlg(HWND parent, HWND owner, PFILEDLG fileDlg);
BOOL WinFreeFileDlgList(PAPSZ list);
