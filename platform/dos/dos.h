// Base services of the platform, provided on Linux under their own names: handle transfers,
// process exit and the exit list, sleeping, path information, opening to probe, handle
// types, attributes and deletion. Text-mode streams with sharing values are in streams.h.
#pragma once

#include "platform/dos/os2_types.h"

// ---- Result codes -------------------------------------------------------------------------
#define NO_ERROR 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_CURRENT_DIRECTORY 16
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_SHARING_VIOLATION 32
#define ERROR_LOCK_VIOLATION 33
#define ERROR_INVALID_PARAMETER 87
#define ERROR_BROKEN_PIPE 109
#define ERROR_OPEN_FAILED 110
#define ERROR_FILENAME_EXCED_RANGE 206

// ---- Handles (file descriptors) -----------------------------------------------------------
// Each call is one read(2) or write(2), retried only when a signal interrupted it before any
// byte moved (EINTR); a short transfer is reported through *actual, never continued.
// A write to handle 2 first gives the terminal back when the display holds it, so that
// anything written there can be read.
APIRET DosRead(HFILE hFile, PVOID buffer, ULONG cbRead, PULONG actual);
APIRET DosWrite(HFILE hFile, const void* buffer, ULONG cbWrite, PULONG actual);
APIRET DosClose(HFILE hFile);
// True while a DosRead or DosWrite on a handle other than 2 is under way, that is while the
// process waits on the other end of a pipe (the parent). Safe to call from a signal handler.
bool dosTransferring();

// ---- Process ------------------------------------------------------------------------------
#define EXIT_THREAD 0
#define EXIT_PROCESS 1
// Ends the process at once with the given code: the exit list does not run, nothing is
// flushed (the fatal stop).
#define EXIT_IMMEDIATE 2

using PFNEXITLIST = void (*)(ULONG reason);
#define EXLST_ADD 1
#define EXLST_REMOVE 2
#define TC_EXIT 0

// Registers or removes a routine of the exit list; the list runs, most recent first, on
// DosExit(EXIT_PROCESS, ...). Returns NO_ERROR or ERROR_INVALID_PARAMETER.
APIRET DosExitList(ULONG orderCode, PFNEXITLIST routine);
// EXIT_PROCESS runs the exit list and ends the process with the code; EXIT_IMMEDIATE ends it
// without the exit list. Never returns.
[[noreturn]] void DosExit(ULONG action, ULONG result);

// Ignores SIGPIPE, so that a write to a reader that has gone fails instead of killing the
// process. Called once at start-up, before any transfer.
void dosInitProcess();

// ---- Sleep --------------------------------------------------------------------------------
// Sleeps msec milliseconds, through the replaceable sleeper (tests count retries with it).
APIRET DosSleep(ULONG msec);
using DosSleeper = void (*)(ULONG msec);
// Replaces the sleeper; nullptr restores the real one. Returns the previous sleeper.
DosSleeper dosSetSleeper(DosSleeper sleeper);

// ---- Path information and attributes ------------------------------------------------------
#define FIL_STANDARD 1
#define FILE_NORMAL 0x0000
#define FILE_READONLY 0x0001
#define FILE_HIDDEN 0x0002
#define FILE_SYSTEM 0x0004
#define FILE_DIRECTORY 0x0010
#define FILE_ARCHIVED 0x0020

struct FDATE {
  USHORT value;  // bits 0-4 day, 5-8 month, 9-15 years since 1980
};
struct FTIME {
  USHORT value;  // bits 0-4 two-second units, 5-10 minutes, 11-15 hours
};

#pragma pack(push, 1)
struct FILESTATUS3 {
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  ULONG cbFile;
  ULONG cbFileAlloc;
  ULONG attrFile;
};
#pragma pack(pop)
static_assert(sizeof(FILESTATUS3) == 24, "FILESTATUS3 is 24 bytes");

// The entry itself, for names in a directory that others fill: a symbolic link is never
// followed. Used as the info level of DosQueryPathInfo and DosSetPathInfo.
#define FIL_STANDARD_NOFOLLOW 0x0101

// FIL_STANDARD: regular files and directories answer (a symbolic link is followed);
// FILE_READONLY stands for "no write permission bit", FILE_DIRECTORY for a directory.
// Anything else (device, FIFO, socket, dangling link) fails.
// FIL_STANDARD_NOFOLLOW: the entry itself answers, whatever its kind; one that is neither a
// regular file nor a directory (a symbolic link, FIFO, socket, device) carries FILE_SYSTEM,
// with cbFile 0.
APIRET DosQueryPathInfo(PCSZ path, ULONG infoLevel, PVOID info, ULONG cbInfo);
// Only FILE_READONLY is honoured: clearing it adds the owner's write permission, setting it
// removes every write permission bit. FIL_STANDARD follows a symbolic link; with
// FIL_STANDARD_NOFOLLOW only a regular file of one name or a directory itself is changed,
// never what a link points to, and any other entry (a hard-linked file included, whose mode
// its other names share) gives ERROR_ACCESS_DENIED with nothing changed.
APIRET DosSetPathInfo(PCSZ path, ULONG infoLevel, PVOID info, ULONG cbInfo, ULONG options);
APIRET DosDelete(PCSZ path);

// ---- Opening to probe ---------------------------------------------------------------------
#define OPEN_ACTION_FAIL_IF_EXISTS 0x0000
#define OPEN_ACTION_OPEN_IF_EXISTS 0x0001
#define OPEN_ACTION_REPLACE_IF_EXISTS 0x0002
#define OPEN_ACTION_FAIL_IF_NEW 0x0000
#define OPEN_ACTION_CREATE_IF_NEW 0x0010
#define OPEN_ACCESS_READONLY 0x0000
#define OPEN_ACCESS_WRITEONLY 0x0001
#define OPEN_ACCESS_READWRITE 0x0002
#define OPEN_SHARE_DENYREADWRITE 0x0010
#define OPEN_SHARE_DENYWRITE 0x0020
#define OPEN_SHARE_DENYREAD 0x0030
#define OPEN_SHARE_DENYNONE 0x0040
// Added to the share value of dosOpenStream (streams.h): the name is opened only when the
// entry itself is a regular file with no other name. A symbolic link is never followed, a
// hard link (which may lead to a file from anywhere) is refused, and any other kind of entry
// (FIFO, device, socket, directory) is refused before it is opened, so the open neither
// waits nor touches a device. Refused with ERROR_OPEN_FAILED, which is no refusal
// for access (nothing is waited for because of it). DosOpen refuses it as a parameter.
#define OPEN_FLAGS_REGULAR_NOFOLLOW 0x00010000
#define FILE_EXISTED 1

#define HANDTYPE_FILE 0x0000
#define HANDTYPE_DEVICE 0x0001
#define HANDTYPE_PIPE 0x0002

APIRET DosOpen(PCSZ name, HFILE* handle, PULONG action, ULONG size, ULONG attribute,
               ULONG openFlags, ULONG openMode, PVOID eaop);
APIRET DosQueryHType(HFILE handle, PULONG type, PULONG deviceAttribute);

// ---- Directory search -------------------------------------------------------------------
// The name part of the search text may hold the wildcards * and ?; names are matched with the
// letters A-Z and a-z taken as equal, as on the file systems the lists come from. Regular
// files always answer; directories only when the attribute holds FILE_DIRECTORY; "." and ".."
// never; every other kind of entry only when the attribute holds FILE_SYSTEM, which also
// makes the search look at the entries themselves without following links (a link, FIFO,
// socket or device is then reported with FILE_SYSTEM, as FIL_STANDARD_NOFOLLOW reports it).
// One entry per call (*count is set to 1); the end of the entries is ERROR_NO_MORE_FILES.
#define ERROR_NO_MORE_FILES 18
using HDIR = ULONG;
#define HDIR_CREATE 0xFFFFFFFFU

struct FILEFINDBUF3 {
  ULONG oNextEntryOffset;
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  ULONG cbFile;
  ULONG cbFileAlloc;
  ULONG attrFile;
  UCHAR cchName;
  CHAR achName[CCHMAXPATH];
};

// *dir must be HDIR_CREATE; it receives the search handle, which stays open (also after
// ERROR_NO_MORE_FILES from DosFindNext) until DosFindClose. When nothing matches, no handle
// is left open.
APIRET DosFindFirst(PCSZ fileSpec, HDIR* dir, ULONG attribute, PVOID findBuf, ULONG cbBuf,
                    PULONG count, ULONG infoLevel);
APIRET DosFindNext(HDIR dir, PVOID findBuf, ULONG cbBuf, PULONG count);
APIRET DosFindClose(HDIR dir);

// ---- Terminal hand-back -------------------------------------------------------------------
// The display registers how to give the terminal back; DosWrite to handle 2 and every way
// out of the process (DosExit, fatal signals) call it first. nullptr removes it.
using DosTerminalRelease = void (*)();
void dosSetTerminalRelease(DosTerminalRelease release);
// Gives the terminal back now, when a display registered itself; safe to call repeatedly.
void dosReleaseTerminal();

// ---- Waiting on a slow peer ---------------------------------------------------------------
// A DosRead on a pipe that brings nothing for WAIT_NOTICE_MS calls the registered notice
// with true before it goes on waiting, and with false once the read has returned, so that
// the display can say what the program is waiting for. The notice runs on the reading thread,
// never from a signal handler. nullptr removes it.
constexpr int WAIT_NOTICE_MS = 500;
using DosWaitNotice = void (*)(bool waiting);
void dosSetWaitNotice(DosWaitNotice notice);

// Input that must not wait while the process waits on a pipe: while a DosRead waits, `fd`
// (when >= 0) is watched beside the pipe and `take` is called whenever it has something and
// whenever a signal interrupted the wait, so that what a signal handler left is seen at once.
// `take` answers false when `fd` is to be left alone for the rest of this wait (it ended, or
// its taker holds all it will). Runs on the reading thread, never from a signal handler.
// A null `take` removes it.
using DosWaitInput = bool (*)();
void dosSetWaitInput(int fd, DosWaitInput take);
