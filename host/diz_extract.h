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
// The description is written to a new file of a fresh name in `directory`, created with
// O_EXCL | O_NOFOLLOW, and renamed over File_Id.Diz only when it is complete: whatever stood
// under that name (an older description, a symbolic or hard link, a FIFO, a device) is
// replaced and never opened, followed or truncated; an entry that cannot be replaced (a
// directory) is an unpack failure. On any failure the name is left as it was and the new file
// is removed. A path that is not a regular file is never opened for reading beyond a check
// that cannot block.
DizResult extractDiz(const std::string& archivePath, const std::string& directory,
                     const DizLimits& limits = {});

}  // namespace host
