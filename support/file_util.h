// File and path helpers of the support library: probing what a path names, opening and
// deleting with one-second retries for files held by others, reading a whole text file,
// splitting paths, bounded copies, reading one text line, and finding a fixed name in any
// letter case.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/os2_types.h"
#include "platform/dos/streams.h"

constexpr int32_t PROBE_FILE = 1, PROBE_DIRECTORY = 2, PROBE_WRITABLE = 4, PROBE_DEVICE = 8;

// PROBE_FILE or PROBE_DIRECTORY, with PROBE_WRITABLE when a write permission bit is set;
// PROBE_DEVICE alone for a character device; 0 for an empty path, nothing, a FIFO, socket,
// block device, dangling link, or a non-directory given with a trailing "/". "/" is a
// directory; any other path ending in "/" is examined without it.
int32_t probePath(const char* path);

// True when the most recent failed file operation of this thread was refused for access
// (permissions, a busy object, or a lock or sharing conflict), so waiting may help.
bool accessRefused();

// Opens the stream; while it is refused for access, sleeps one second and tries again, at
// most `retries` times (R + 1 attempts in all). Any other failure returns nullptr at once.
DosStream* openWithRetry(const char* name, const char* mode, ULONG share, int32_t retries);

// Reads the text file into buffer: at most capacity - 1 characters in text mode (carriage
// returns dropped, a Ctrl-Z ends the data), then a NUL. The open is retried as openWithRetry
// does. The number of characters read, or -1 when the file did not open, with buffer holding
// an empty text then. capacity is at least 1.
int32_t readTextFile(const char* name, ULONG share, int32_t retries, char* buffer,
                     int32_t capacity);

constexpr uint32_t DELETE_MAKE_NORMAL = 1;  // bit 0 of deleteWithRetry's options
// Bit 1: for a name in a directory that others fill. The entry itself is what is deleted,
// whatever its kind but a directory (a symbolic link, a FIFO, a device node); a link is never
// followed, and making it normal changes only a regular file itself.
constexpr uint32_t DELETE_ENTRY_ITSELF = 2;

// 0 deleted; 1 no such file (a directory counts as none; without DELETE_ENTRY_ITSELF so does
// anything else that is not a file); 2 read-only or not a plain file, left alone (only
// without DELETE_MAKE_NORMAL); 3 still there after `retries` one-second retries; -1 its
// attributes could not be read (only without DELETE_MAKE_NORMAL).
int32_t deleteWithRetry(const char* name, int32_t retries, uint32_t options);

// The text after the last "/", or the whole path when it has none.
const char* namePart(const char* path);

// Copies the directory part (through its last "/"; empty for a bare name) into directory,
// which holds CCHMAXPATH bytes (a longer directory part is cut to CCHMAXPATH - 1 characters),
// and stores where the name part begins within path. Returns directory.
char* splitPath(const char* path, char* directory, const char** namePosition = nullptr);

// At most size - 1 characters and a NUL; size 0 writes nothing. Returns destination.
char* copyBounded(char* destination, const char* source, size_t size);
// As copyBounded, but returns the position of the NUL written (destination when size is 0).
char* copyUpTo(char* destination, const char* source, size_t size);
// Appends text when the joined length is below size; otherwise leaves destination exactly
// as it was and returns nullptr. Nothing is ever cut.
char* appendIfFits(char* destination, const char* text, size_t size);

// Reads one line of at most size - 1 characters, without its line feed; the rest of a
// longer line is passed over, so the next call returns the following line. nullptr at the
// end of the data or on a read error (*length untouched then). With size 1 every line comes
// back empty, one per call.
char* readLine(char* buffer, int32_t size, DosStream* stream, int32_t* length = nullptr);

// Copies into result the name that answers to path: path itself when it names a file or a
// directory, otherwise the file of its directory whose name equals path's name part with the
// letters A-Z and a-z taken as equal (the first such name in byte order). True when one was
// found; otherwise result holds path as given (cut to size - 1). A name part holding * or ?
// is never searched for. With entryItself, names are looked at without following a link and
// an entry of any kind answers (a link, FIFO or device as well), so that the entry found is
// the one a later DELETE_ENTRY_ITSELF removes.
bool findNameIgnoringCase(const char* path, char* result, size_t size, bool entryItself = false);
