// Changing an area's FILES.BBS for a hatch: the new file's entry written (in place of an
// existing entry of its name), the entries of the replaced names removed, every other line
// kept byte for byte, the list replaced as a whole through a new file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nodeconfig/files_bbs_layout.h"

namespace hatch {

// Results of updateFilesBbs.
inline constexpr int BBS_UPDATE_OK = 0;
inline constexpr int BBS_UPDATE_UNLISTABLE_NAME = 1;  // blank, tab, control, "-", too long
inline constexpr int BBS_UPDATE_NOT_REGULAR = 2;      // the list is a link, FIFO, device, ...
inline constexpr int BBS_UPDATE_LINKED = 3;           // the list has other hard links
inline constexpr int BBS_UPDATE_READ_FAILED = 4;   // the directory or the list did not open or read
inline constexpr int BBS_UPDATE_WRITE_FAILED = 5;  // creating, writing, syncing or renaming

// The entry of one file. The description is code-page text, its lines separated by line
// feeds.
struct FilesBbsEntry {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // Unix seconds; the date column shows its local date
  std::string description;
};

// The text an entry carries: the long description when there is one, else the short one.
const std::string& listedDescription(const std::string& shortDesc, const std::string& longDesc);

// The list `oldList` (the bytes of the file, empty for none) as the hatch leaves it, under
// `layout`: the entries named `entry->name` or any of `removedNames` (letter case of A-Z
// ignored, as the list is read), each with its continuation lines, are taken out, and
// `entry` (when not null) is written where the first of its own stood, else at the end (a
// list that ends at a Ctrl-Z gets it before the Ctrl-Z, where readers still see it). Every
// other byte stays as it was; new lines end the way the first line that stays ends (a line
// feed for a new list), so that editing the edited list again changes nothing. In a layout
// where every line continues (indentation from column 0) the entry always goes last, and
// taking an entry out stops at the next entry line. A marker that would end a line, or a
// column beyond the line length, leaves the layout without continuation lines.
//
// The entry line holds the name, the size and date columns unless the layout has none, and
// the description's first line; its other lines follow as continuation lines by marker or
// indentation at the layout's column. A FilesBbsReader with the same layout reads back
// exactly the description, as long as its lines fit the layout's line length and it does
// not begin with a line feed (a reader drops leading empty lines), with these exceptions
// that no list can carry: a carriage return is dropped and a Ctrl-Z written as a blank;
// without continuation lines the lines are joined by blanks, and a first line that begins
// with a blank, a tab or "/" loses them (with continuation lines such a text starts on the
// first continuation line instead). The date column is the file's local date, held within
// the years 1980 to 2079 that the column can show. A name that begins with a byte above 127
// (UTF-8, say) is listed for the node's other list readers, though Velmo's reader passes
// such lines over.
// Returns BBS_UPDATE_OK, or BBS_UPDATE_UNLISTABLE_NAME (nothing changed) for a name with a
// blank, tab or control character, "-" alone, or one longer than a reader sees of a line.
int editFilesBbs(std::string_view oldList, const nodeconfig::BbsSettings& layout,
                 const FilesBbsEntry* entry, const std::vector<std::string>& removedNames,
                 std::string& newList);

// Applies editFilesBbs to the list of `directory` (ending in "/"): "Files.Bbs" as spelled,
// else the entry of that name in any letter case (created as "Files.Bbs" when there is none;
// with neither an entry nor a removed entry to write, no list is created). The list is read
// without following a link and must be a regular file with no other hard link; the new
// list is written into an exclusively created file beside it (never through a link), synced,
// given the old list's permissions, renamed over the old one, and the directory synced.
// Concurrent runs of velmo-hatch on the same area take turns (a lock on the directory).
// Running again after being killed at any point gives the same list: the entry is replaced
// by the same entry and removed entries stay removed; a killed run can leave a temporary
// file ".Files.Bbs.PID.hatch-tmp" beside the list, which the next change clears. On failure
// `error` holds the errno and `failedPath` the path concerned; the list is then unchanged.
int updateFilesBbs(const std::string& directory, const nodeconfig::BbsSettings& layout,
                   const FilesBbsEntry* entry, const std::vector<std::string>& removedNames,
                   int& error, std::string& failedPath);

// A sentence for a result code.
const char* filesBbsUpdateMessage(int result);

}  // namespace hatch
