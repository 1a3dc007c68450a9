// Unpacking an archive's FILE_ID.DIZ member into a directory, through libarchive.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The unpacked file's name, as the child looks for it.
inline constexpr const char* DIZ_FILE_NAME = "File_Id.Diz";

// An unpacked description larger than this is refused (the child reads at most 2047 bytes; the
// limit keeps a hostile archive from filling the disk).
inline constexpr std::uint64_t DIZ_SIZE_LIMIT = 1024 * 1024;

struct DizResult {
  std::uint8_t status;  // DIZ_OK, DIZ_NOT_FOUND, DIZ_UNKNOWN_ARCHIVE or DIZ_UNPACK_FAILED
  std::string detail;   // what happened, for the transcript
};

// Looks for the first regular member whose last path component is FILE_ID.DIZ in any letter
// case and writes it as `directory`/File_Id.Diz (replacing an older one). A file that no
// archive format recognises gives DIZ_UNKNOWN_ARCHIVE (text is never taken as a raw archive);
// an archive without such a member DIZ_NOT_FOUND; an unreadable file, a damaged archive or a
// failed write DIZ_UNPACK_FAILED, with no partial File_Id.Diz left behind.
DizResult extractDiz(const std::string& archivePath, const std::string& directory);

}  // namespace host
