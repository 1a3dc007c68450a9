// The TIC file that travels with a hatched file to one link: its text, line by line in the
// order the links' tick processors expect, and its creation under a unique 8.3 name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nodeconfig/node_config.h"

namespace hatch {

// What every TIC of one hatch says; the texts are code-page bytes (codepage_text.h turns
// the spool's UTF-8 into them), the tag and area description the configuration's bytes.
struct TicRecord {
  std::string area;               // the tag as the configuration spells it
  std::string areaDesc;           // the area's -d text; empty: no Areadesc line
  nodeconfig::FtnAddress origin;  // the area's -a address, else the main address (originOf)
  std::string fileName;           // the placed file's name, as it is
  std::uint64_t size = 0;
  std::int64_t date = 0;  // the file's modification time, Unix seconds
  std::uint32_t crc32 = 0;
  std::string shortDesc;                           // empty: no Desc line
  std::string longDesc;                            // lines separated by line feeds; empty: no Ldesc
  std::vector<std::string> replaces;               // one Replaces line each
  std::int64_t hatchTime = 0;                      // the Path line's time, Unix seconds
  std::vector<nodeconfig::FtnAddress> recipients;  // every link that gets the file
};

// Results of ticText and createTicFile.
inline constexpr int TIC_OK = 0;
inline constexpr int TIC_LINE_TOO_LONG = 1;  // a name or tag whose line exceeds 255 characters
inline constexpr int TIC_BAD_TEXT = 2;       // a line feed or carriage return in a name or tag
inline constexpr int TIC_WRITE_FAILED = 3;   // creating, writing, syncing or linking the file
inline constexpr int TIC_NO_FREE_NAME = 4;   // no unused name found

// The longest TIC line, without its CR LF.
inline constexpr std::size_t TIC_LINE_LIMIT = 255;

// True for a name in DOS 8.3 form: one to eight characters, optionally a dot and one to
// three more, each a letter, a digit or one of !#$%&'()-@^_`{}~ (either letter case).
bool isDosName(std::string_view name);

// The TIC text of `record` for the link `to`, every line ended by CR LF, in this order:
// Area, Areadesc, Origin, From (to.ourAka, else the origin), To (to.aka), File, Lfile (when
// the name is not 8.3), Size, Date, Desc, Ldesc (one a line of the long description),
// Replaces (one a name), "Created by velmo-hatch VERSION", Crc (8 upper-case hex digits),
// "Path ORIGIN TIME Www Mmm D HH:MM:SS YYYY UTC", Seenby for the origin and every recipient
// (sorted by zone, net, node and point, each once), and Pw when the link has a TIC password
// (TicPwd, else Password). No line is longer than TIC_LINE_LIMIT characters: a longer
// Desc or Ldesc goes on in further lines of the same keyword, broken at the last blank that
// fits (a word longer than a line is broken where the line is full); an Areadesc is cut.
// Inside a description a carriage return, line feed (in Desc) or Ctrl-Z becomes a blank, so
// that no text can end a line or the file early. Returns TIC_OK, TIC_LINE_TOO_LONG or
// TIC_BAD_TEXT (for the name, the tag, a replaced name or the password), `out` then empty.
int ticText(const TicRecord& record, const nodeconfig::Link& to, std::string& out);

// The address the area's files go out from: its -a address, else the main address.
nodeconfig::FtnAddress originOf(const nodeconfig::NodeConfig& config,
                                const nodeconfig::FileArea& area);

// The links that get the area's files: every link of the area except the -w ones, in the
// area's order.
std::vector<const nodeconfig::Link*> receivingLinks(const nodeconfig::NodeConfig& config,
                                                    const nodeconfig::FileArea& area);

// Creates the TIC file `text` in `directory` (TicOutbound) under a new name of eight
// lower-case letters and digits and ".tic": written whole into an exclusively created
// temporary file (never through a link), synced, then linked to its name (which fails
// rather than replace anything) and the directory synced, so the .tic name only ever shows a
// complete file. `seed` chooses the names tried: the same seed gives the same names, so a
// run repeated after being killed finds the TIC its first attempt made (a file of that name
// holding exactly `text`) and takes it instead of making a second; 0 takes a random seed.
// `path` gets the TIC's full name; on failure `error` holds the errno.
int createTicFile(const std::string& directory, std::string_view text, std::uint64_t seed,
                  std::string& path, int& error);

// A sentence for a result code.
const char* ticMessage(int result);

}  // namespace hatch
