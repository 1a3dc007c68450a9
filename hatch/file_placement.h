// Placing a hatched file where its hatch type says: copied or moved into the area's directory
// (or the passthrough directory), or left where it is, with its size, modification time and
// CRC-32 taken on the way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hatch {

// The request's hatch type; None is a request on which no type was chosen.
enum class HatchType : std::uint8_t { None, Normal, Copy, Move };

// Results of placeFile and removeReplacedFiles.
inline constexpr int PLACE_OK = 0;
inline constexpr int PLACE_SOURCE_MISSING = 1;      // the file is gone (nothing placed matches)
inline constexpr int PLACE_SOURCE_NOT_REGULAR = 2;  // a link, directory, FIFO, device, ...
inline constexpr int PLACE_NO_DIRECTORY = 4;        // no directory to place into (none set)
inline constexpr int PLACE_READ_FAILED = 5;         // reading the file failed
inline constexpr int PLACE_WRITE_FAILED = 6;        // creating, writing, syncing or renaming
inline constexpr int PLACE_REMOVE_FAILED = 7;       // removing a moved source or a replaced name
inline constexpr int PLACE_BAD_NAME = 8;            // a name that is no plain name in a directory
inline constexpr int PLACE_CHANGED = 9;             // the file changed while it was being copied

// What a placement is asked to do. The directories end in "/".
struct PlacementRequest {
  std::string source;         // the file to hatch, an absolute path
  std::string areaDirectory;  // the area's directory; empty for a passthrough area
  std::string passDirectory;  // PassFileAreaDir: where NoLoc and passthrough files go
  HatchType type = HatchType::None;
  bool noLoc = false;
  // What the file was before the first attempt (see probeSource), when the caller recorded
  // it: lets a repeated move whose source is gone accept the file it finds placed, and
  // refuses (PLACE_CHANGED) a source that is no longer that file.
  bool expectedKnown = false;
  std::uint64_t expectedSize = 0;
  std::int64_t expectedMtime = 0;
};

// Where the file ended up and what it is.
struct PlacedFile {
  std::string path;         // the placed file, directory and name
  std::string name;         // its name (the source's name part)
  bool inArea = false;      // it lies in the area's directory: a FILES.BBS entry is due
  std::uint64_t size = 0;   // bytes
  std::int64_t mtime = 0;   // modification time, Unix seconds
  std::uint32_t crc32 = 0;  // CRC-32 of the bytes (zlib's crc32, as TIC files carry it)
  int error = 0;            // errno of the call that failed, 0 when none applies
  std::string failedPath;   // the path that call was about, when one failed
};

// Size and modification time of the file at `path` (opened without following a link, a
// regular file only), for the caller to record before placing. PLACE_OK,
// PLACE_SOURCE_MISSING or PLACE_SOURCE_NOT_REGULAR; `error` gets errno on failure.
int probeSource(const std::string& path, std::uint64_t& size, std::int64_t& mtime, int& error);

// Places the file as the request's type says:
//   Copy: a copy in the area's directory; the source stays.
//   Move: renamed into the area's directory; across file systems (or when the source has
//     other hard links) copied, synced, then the source removed.
//   Normal, None: left where it is when it lies in the area's directory, else as Copy.
//   NoLoc, or a passthrough area: into passDirectory instead (moved for Move, else copied),
//     never into the area.
// The source is opened without following a link and without blocking on a FIFO, and must
// be a regular file. A file of the same name in the target directory is replaced through a
// temporary file created there (exclusively, never through a link), synced, renamed over
// it, and the directory synced; the copy keeps the source's modification time. Size, time
// and CRC come from the same pass that copies the bytes (one read pass when the file stays
// where it is), through a buffer of 1 MiB at most.
//
// Running again after being killed at any point gives the same end state: a copy is made
// afresh and renamed over whatever an earlier attempt left; a file already at its target
// (the same file as the source) is only read; a move whose source is gone accepts the file
// at the target when the request carries the expected size and time and the target has
// them, and otherwise fails with PLACE_SOURCE_MISSING; a moved source is removed only while
// its name still holds the file copied. A killed copy can leave a temporary file,
// ".NAME.PID.hatch-tmp", in the target directory, which the next copy of that name clears;
// nothing else is left half made.
// Returns PLACE_OK with `out` filled, or a result above with out.error and out.failedPath.
int placeFile(const PlacementRequest& request, PlacedFile& out);

// Removes each name of `names` from `directory` (the entry itself: a link is removed, never
// followed), except `keep`, the name just placed there. A name already gone counts as
// removed, so running again is harmless. A name with "/" or one of "." and ".." is refused
// (PLACE_BAD_NAME) before anything is removed. The directory is synced when anything was
// removed. On failure `failedName` and `error` say where and why.
int removeReplacedFiles(const std::string& directory, const std::vector<std::string>& names,
                        const std::string& keep, std::string& failedName, int& error);

// A sentence for a result code, e.g. "the file is not a regular file".
const char* placementMessage(int result);

}  // namespace hatch
