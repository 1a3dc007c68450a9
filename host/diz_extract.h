// Unpacking an archive's FILE_ID.DIZ member into the working directory, through libarchive,
// in a process of its own that is bounded in time and can be ended at once.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The unpacked file's name, as the child looks for it.
inline constexpr const char* DIZ_FILE_NAME = "File_Id.Diz";

// An unpacked description larger than this is refused (the child reads at most 2047 bytes; the
// limit keeps a hostile archive from filling the disk).
inline constexpr std::uint64_t DIZ_SIZE_LIMIT = 1024 * 1024;

// Bounds of one extraction, far above what a real archive needs to reach its description:
// the bytes decompressed on the way (all members read before it, and every compression
// layer) and the time the whole unpacking may take.
inline constexpr std::uint64_t DIZ_DEFAULT_MAX_BYTES = 256ULL * 1024 * 1024;
inline constexpr std::uint32_t DIZ_DEFAULT_MAX_SECONDS = 10;

// The memory the unpacking process may hold (its data: the heap and every private writable
// mapping). The byte bound cannot see a header that makes the reader allocate (a sparse map
// of millions of entries is read inside one call, a dictionary size is taken from the
// archive); a real archive's description needs a few MiB.
inline constexpr std::uint64_t DIZ_DEFAULT_MAX_MEMORY = 256ULL * 1024 * 1024;
// The least that may be set: the process starts with a copy of the host's own data, and the
// decoders of ordinary archives need several MiB of their own.
inline constexpr std::uint64_t DIZ_MIN_MEMORY = 16ULL * 1024 * 1024;

struct DizLimits {
  std::uint64_t maxBytes = DIZ_DEFAULT_MAX_BYTES;
  std::uint32_t maxSeconds = DIZ_DEFAULT_MAX_SECONDS;
  std::uint64_t maxMemory = DIZ_DEFAULT_MAX_MEMORY;
};

struct DizResult {
  std::uint8_t status;       // DIZ_OK, DIZ_NOT_FOUND, DIZ_UNKNOWN_ARCHIVE or DIZ_UNPACK_FAILED
  std::string detail;        // what happened, for the transcript
  bool stopped = false;      // a stop signal ended the extraction (status DIZ_UNPACK_FAILED)
  bool outOfMemory = false;  // the archive needed more memory than allowed (DIZ_UNPACK_FAILED)
  std::string inTheWay;      // the entry of the description's name that stood there, if one did
};

// Whether the memory limit holds in this build. Not where the sanitizers run: they reserve
// the address space up front, and a data limit would fail every extraction there, so none is
// set (the other bounds still hold).
bool dizMemoryLimitHolds();

// Looks for the first regular member at the archive's root named FILE_ID.DIZ in any letter
// case (see unpackDiz in host/diz_unpack.h for what each status means) and places it as
// `directory`/File_Id.Diz. The archive is read by a forked process that runs no program and
// holds no descriptor of the host's but the archive and its output; it is killed when it
// passes `limits.maxSeconds` (DIZ_UNPACK_FAILED) or when a stop signal arrives. It may hold
// `limits.maxMemory` bytes of data (RLIMIT_DATA); an archive that needs more gives
// DIZ_UNPACK_FAILED marked `outOfMemory`, with the limit named in the detail.
//
// `directory` is the operator's folder, whose files are not velmo-host's to change: an entry
// named File_Id.Diz in any letter case that stands there (a file, a link, a FIFO, a folder)
// is never replaced, opened or deleted; the extraction then fails (DIZ_UNPACK_FAILED) and
// `inTheWay` names the entry. The description is written to a new file of a fresh name
// (.File_Id.Diz.XXXXXXXX), created with O_EXCL | O_NOFOLLOW and locked while it is in use,
// and given the name File_Id.Diz only when it is complete, by a rename that never replaces
// an entry. On any failure the new file is removed. A path that is not a regular file is never
// opened for reading beyond a check that cannot block.
DizResult extractDiz(const std::string& archivePath, const std::string& directory,
                     const DizLimits& limits = {});

// Removes the new files that an extraction of a velmo-host killed on the way left in
// `directory`: entries named exactly .File_Id.Diz.XXXXXXXX (eight letters or digits) that are
// regular files of the running user with no other name and that no running extraction holds
// locked. Nothing else is touched, and no link is followed. Returns how many were removed.
int removeStaleTemporaries(const std::string& directory);

}  // namespace host
