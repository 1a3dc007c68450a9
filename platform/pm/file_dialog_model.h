// What the standard file dialog shows and decides, without a display: the directory and
// pattern it starts from, the directory and file lists, and what a typed name means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pm::detail {

// Whether the text holds a "*" or a "?".
bool hasWildcard(std::string_view text);

// `path` made absolute against `base` (an absolute directory) and lexically normalised:
// no "." or empty components, ".." removes the component before it (never above "/"), no
// closing "/" except for the root itself.
std::string normalisePath(std::string_view base, std::string_view path);

// The parent of an absolute directory ending in "/" ("/" stays "/"), with its closing "/".
std::string parentDirectory(std::string_view directory);

// The last component of a directory path ending in "/" ("" for "/").
std::string lastComponent(std::string_view directory);

class FileDialogModel {
 public:
  // Longest full path the dialog hands back: a 260-byte path buffer holds 259 characters.
  static constexpr std::size_t MAX_PATH_LENGTH = 259;

  // Outcome of reading a directory or of a typed entry.
  enum Result : int {
    OK = 0,              // the lists show the new directory / filter
    CONFIRMED = 1,       // `confirmed()` holds the chosen full path
    NOT_FOUND = -1,      // no such file or directory
    NOT_A_FILE = -2,     // exists, but is neither a regular file nor a directory
    UNREADABLE = -3,     // a directory that cannot be listed
    TOO_LONG = -4,       // the full path would not fit the path buffer
    EMPTY = -5,          // nothing typed
    LINK_LOOP = -6,      // symbolic links that lead round in a loop (ELOOP)
    NAME_TOO_LONG = -7,  // a name or path over the system's own limit (ENAMETOOLONG)
  };

  // Starts from the dialog's initial path (szFullFile): "dir/pattern", "dir/" (pattern "*"),
  // "pattern" or "" (the current directory, pattern "*"), a relative dir taken against
  // `currentDirectory` (absolute). A directory that cannot be listed gives way to its
  // nearest readable ancestor, so that the dialog always shows a real place.
  void start(std::string_view fullFile, std::string_view currentDirectory);

  // Absolute, always ending in "/".
  const std::string& directory() const { return directory_; }
  const std::string& pattern() const { return pattern_; }
  // The lists' names are views of the listing, each followed by a NUL (data() is a C
  // string); they stay valid until a directory is read again.
  // Sub-directory names by name, ".." first except at "/". Hidden names (leading ".") are
  // left out; they can still be typed.
  const std::vector<std::string_view>& directories() const { return directories_; }
  // Regular files (links to them included) matching the pattern, by name; hidden files only
  // when the pattern itself starts with ".".
  const std::vector<std::string_view>& files() const { return files_; }

  // Enters a sub-directory of the shown one by its listed name (".." is the parent).
  Result enterDirectory(std::string_view name);
  // Goes to the parent; when that has gone too (the tree was removed under the dialog), to
  // the nearest ancestor that still exists. `left` receives the name, in the directory
  // reached, of the one the climb came from ("" at "/").
  Result goUp(std::string* left);
  // Changes the filter without reading the directory again.
  void setPattern(std::string_view pattern);

  // What Enter in the "File name" field does with `typed`: a directory (absolute or relative
  // to the shown one) is entered, ".." alone climbs as goUp does; a last component with "*"
  // or "?" sets the filter (after entering its directory part); an existing regular file is
  // confirmed. Anything else is refused and nothing changes.
  Result enterText(std::string_view typed);
  // Whether enterText would move or filter (a directory, or a last component with "*" or
  // "?") rather than confirm or refuse a file.
  bool changesPlace(std::string_view typed) const;

  // Confirms listed files of the shown directory (by name); refuses when a full path would
  // not fit. The list may be older than the directory, so each name is looked at again and
  // must still name a regular file (a link to one counts). An empty selection gives EMPTY.
  // After a refusal `refused()` is the name that was refused.
  Result confirmNames(const std::vector<std::string>& names);
  const std::string& refused() const { return refused_; }

  // After CONFIRMED: the full paths, in the order given.
  const std::vector<std::string>& confirmed() const { return confirmed_; }

  // Index of a name in the lists, or -1.
  int directoryIndex(std::string_view name) const;
  int fileIndex(std::string_view name) const;

 private:
  // The names of a listing, each followed by a NUL, packed one after another in chunks that
  // never move; a name is found by its place, 32 bits wide.
  class NameChunks {
   public:
    static constexpr std::size_t CHUNK = 64 * 1024;  // far more than the longest name
    // Stores `name`; false when the listing has outgrown 32-bit places.
    bool add(std::string_view name, std::uint32_t& place);
    const char* at(std::uint32_t place) const {
      return chunks_[place / CHUNK].get() + place % CHUNK;
    }

   private:
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t used_ = CHUNK;  // of the last chunk
  };

  // An entry of the listing: 16 bytes, so that sorting moves little.
  struct Entry {
    // The name's first 8 bytes, letter case folded, the first highest; once the listing is
    // sorted, a packed form of it that keeps its order (equal only where the bytes are).
    std::uint64_t head;
    std::uint32_t place;   // of the name in the names
    std::uint16_t length;  // of the name
    bool isDirectory;
  };
  std::string_view nameOf(const Entry& e) const { return {names_.at(e.place), e.length}; }

  // Entries in blocks that never move: a large listing is not copied again and again as it
  // grows, and is sorted where it lies.
  class EntryBlocks {
   public:
    static constexpr std::size_t BLOCK = 4096;
    std::size_t size() const { return count_; }
    Entry& operator[](std::size_t i) { return blocks_[i / BLOCK][i % BLOCK]; }
    const Entry& operator[](std::size_t i) const { return blocks_[i / BLOCK][i % BLOCK]; }
    void push_back(const Entry& e) {
      if (count_ % BLOCK == 0) {
        blocks_.push_back(std::unique_ptr<Entry[]>(new Entry[BLOCK]));
      }
      blocks_.back()[count_ % BLOCK] = e;
      ++count_;
    }
    void clear() {
      blocks_.clear();
      count_ = 0;
    }

   private:
    std::vector<std::unique_ptr<Entry[]>> blocks_;
    std::size_t count_ = 0;
  };

  // Reads `directory` (absolute, ending in "/") into the entry cache; on failure nothing
  // changes.
  Result readDirectory(const std::string& directory);
  void rebuildLists();
  // A file from the list, looked at again when it is confirmed: OK while it is still a
  // regular file, else why not.
  static Result checkListedFile(const std::string& full);
  // The shown directory without its closing "/" (except "/").
  std::string here() const;

  std::string directory_ = "/";
  std::string pattern_ = "*";
  NameChunks names_;
  EntryBlocks entries_;  // sorted by name, read once per directory
  std::vector<std::string_view> directories_;
  std::vector<std::string_view> files_;
  std::vector<std::string> confirmed_;
  std::string refused_;
};

}  // namespace pm::detail
