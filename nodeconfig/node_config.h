// The node's configuration as Velmo's programs use it: addresses, outbound, links and file
// areas, read from the fidoconfig file that the node's FTN software shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodeconfig/ftn_address.h"

namespace nodeconfig {

// How the outbound sends a link its file echoes (FileEchoFlavour); the flow file's name
// follows from it.
enum class Flavour : std::uint8_t { Normal, Hold, Crash, Direct, Immediate };

// "normal", "hold", "crash", "direct" or "immediate".
const char* flavourName(Flavour flavour);

// Where a record was defined: the file as the reader opened it, and the line (from 1).
struct SourcePlace {
  std::string file;
  int line = 0;
};

// One "Link" block.
struct Link {
  std::string name;                        // the text after "Link"
  FtnAddress aka;                          // Aka: the link's address
  std::optional<FtnAddress> ourAka;        // OurAka: our address towards it, when given
  std::string password;                    // Password; empty when none
  std::optional<std::string> ticPassword;  // TicPwd, when given (even empty)
  Flavour fileEchoFlavour = Flavour::Normal;
  SourcePlace place;  // the "Link" line
};

// The password of the link's TIC files: TicPwd when the block gives one, else Password.
const std::string& ticPasswordOf(const Link& link);

// One link of a file area, with its flags as written after it.
struct AreaLink {
  std::size_t link = 0;    // index into NodeConfig::links
  bool readOnly = false;   // -r: gets the area's files, may send none into it
  bool writeOnly = false;  // -w: only sends into the area; gets no files from it
  bool mandatory = false;  // -mn: may not unsubscribe
  bool isDefault = false;  // -def
};

// One "FileArea" line, after FileAreaDefaults were applied to it.
struct FileArea {
  std::string tag;           // as the file spells it; at most 79 characters, no blank or control
  std::string directory;     // absolute, ending in "/"; empty for a passthrough area
  bool passthrough = false;  // "Passthrough" in place of the directory, or -pass
  std::optional<FtnAddress> origin;  // -a: the address the area's files go out from
  std::string description;           // -d, without its quotes; empty when none
  std::vector<AreaLink> links;       // in the order written
  SourcePlace place;
};

// What the reader gives. Paths are absolute (a relative one is taken against the working
// directory of the reading process, as the node's other FTN programs take it).
struct NodeConfig {
  std::vector<FtnAddress> addresses;  // every Address in file order; never empty
  std::string outbound;               // Outbound, without a trailing "/"; empty when not set
  std::string ticOutbound;            // TicOutbound, else the outbound; no trailing "/"
  std::string passFileAreaDir;        // PassFileAreaDir, ending in "/"; empty when not set
  std::vector<Link> links;            // in file order
  std::vector<FileArea> fileAreas;    // in file order
  int fileDescPos = 0;                // FileDescPos (see files_bbs_layout.h for its default)
  std::string fileLDescString;        // FileLDescString; empty when not set

  // The first Address.
  const FtnAddress& mainAddress() const { return addresses.front(); }
};

// The area of `tag`, letter case of A-Z ignored; nullptr when the configuration has none.
const FileArea* findFileArea(const NodeConfig& config, std::string_view tag);

// The link whose Aka is `address`; nullptr when there is none.
const Link* findLink(const NodeConfig& config, const FtnAddress& address);

// The directory a look-up of the area answers with: PassFileAreaDir for a passthrough area
// (empty when the file sets none), else the area's own directory.
const std::string& servedDirectory(const NodeConfig& config, const FileArea& area);

}  // namespace nodeconfig
