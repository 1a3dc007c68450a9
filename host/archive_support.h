// Which of libarchive's decompression filters and archive formats a stranger's file may use:
// only code inside the library, never an external program, and only formats that carry their
// members' bytes inside the archive.
#pragma once

#include <string>

struct archive;

namespace host {

// Enables, on a fresh reader, every filter that libarchive decodes by itself and the archive
// formats (all but mtree, a list of names that refers to files on this system, and raw, which
// would take any file for an archive). A filter that this build of libarchive could only
// offer through an external program of that name found on PATH (lrzip and grzip always,
// others when built without their library) is left out. False with `problem` set when the
// reader refuses a filter or format it should have.
bool enableStrangersFormats(archive* reader, std::string& problem);

// The same filters, with the raw format: the whole decompressed stream as one member, to
// tell a damaged compressed stream from one that holds no archive.
bool enableStrangersFiltersRaw(archive* reader, std::string& problem);

}  // namespace host
