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
// The bytes in hand, for a reader that looks at them where they lie instead of having them
// copied out: what the buffer holds from the current position on, refilled first when it
// holds none, so at most the buffer's size (the size dosSetStreamBuffer gave); none at the end
// of the data or after a read error. In text mode they are the file's own bytes: the carriage
// returns that text mode drops still stand among them, and a Ctrl-Z that ends the data may
// stand among them too, not looked for yet. Such a reader keeps those rules itself: it passes
// over no Ctrl-Z, and ends the data at the first it finds (dosEndStreamAt).
struct DosStreamBytes {
  const char* bytes;
  ULONG count;
  bool text;
};
DosStreamBytes dosStreamBytesInHand(DosStream* stream);
// Passes over the first n of the bytes in hand (n at most their count), as reading them
// would; what is read next starts after them.
void dosPassStreamBytes(DosStream* stream, ULONG n);
// Text mode: the data ends at the Ctrl-Z that stands n bytes into the bytes in hand. The bytes
// before it stay to be read; nothing after it ever is.
void dosEndStreamAt(DosStream* stream, ULONG n);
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
