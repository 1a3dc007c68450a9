// Buffered read streams with a mode string and an OS/2 sharing value, and the per-thread
// indicator of the last failed file operation that the base services and streams keep.
#pragma once

#include "platform/dos/os2_types.h"

struct DosStream;  // opaque, owned by whoever opened it

// Opens a regular file for reading. mode is "r", "rt" (text: every carriage return is
// dropped, a byte 26 (Ctrl-Z) ends the data) or "rb" (bytes as they are). share is
// OPEN_SHARE_DENYWRITE (holds a shared advisory lock while open; refused while another open
// file description holds an exclusive one), OPEN_SHARE_DENYNONE (no lock) or
// OPEN_SHARE_DENYREADWRITE (an exclusive lock), optionally with OPEN_FLAGS_REGULAR_NOFOLLOW
// added (dos.h: the entry itself only, never through a symbolic link). Anything but a regular
// file is refused without a refusal code, so it is never waited for. nullptr on failure;
// dosStreamLastError() tells why.
DosStream* dosOpenStream(PCSZ name, PCSZ mode, ULONG share);
// Closes the file (releasing its lock) and frees the stream; nullptr is ignored.
void dosCloseStream(DosStream* stream);
// Full buffering with a buffer of `size` bytes that the stream allocates. Data already
// buffered is kept; false (and nothing changed) when size is 0 or smaller than what is
// buffered.
bool dosSetStreamBuffer(DosStream* stream, ULONG size);
// Reads up to n bytes (text mode: CRs dropped, Ctrl-Z ends); returns bytes stored. Fewer than
// n only at the end of the data or after a read error.
ULONG dosReadStream(DosStream* stream, void* buffer, ULONG n);
// Stores characters until a line feed has been stored, n characters have been stored, or the
// data ends; returns how many were stored (no NUL is added). Moves whole runs of bytes.
ULONG dosReadStreamLine(DosStream* stream, char* buffer, ULONG n);
// Passes over characters up to and including the next line feed, or to the end of the data.
// True when at least one character was passed over.
bool dosSkipStreamLine(DosStream* stream);
// Passes over whole lines, starting at the current position, which must be the start of a
// line, that surely do not begin with the `length` bytes of word (letters A-Z in either case
// when anyLetterCase is set; with wholeWord followed by a blank, a tab, a NUL or the line's
// end, as text mode delivers the line), and stops at the start of the first line that may,
// or at the end of the data. It may stop at a line that does not, where carriage returns or
// the buffer's end leave the bytes in place undecided; the caller reads that line and
// decides. Lines are compared where they lie in the buffer, none is moved.
void dosSkipStreamLinesNotBeginningWith(DosStream* stream, const char* word, ULONG length,
                                        bool anyLetterCase, bool wholeWord);
// Back to the start of the file, with end-of-data and error cleared.
void dosRewindStream(DosStream* stream);
bool dosStreamAtEnd(const DosStream* stream);
bool dosStreamError(const DosStream* stream);

// The last failure of a file operation (stream or base service) on the calling thread, as an
// OS/2 result code: ERROR_ACCESS_DENIED for EACCES and EPERM, ERROR_SHARING_VIOLATION for
// EBUSY and ETXTBSY, ERROR_LOCK_VIOLATION for a lock held by someone else,
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ... NO_ERROR when nothing has failed yet.
// Successful operations leave it alone.
APIRET dosStreamLastError();

// For the base services: record a failure, and map an errno value onto a result code
// (`fallback` for values without a closer code).
void dosNoteFailure(APIRET code);
APIRET dosErrorFromErrno(int errnoValue, APIRET fallback);
