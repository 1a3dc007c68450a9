// A node's fidoconfig file for the tests and figures that run the node's programs: its
// address, outbound, passthrough directory, links and file areas, written as a sysop writes
// them.
#pragma once

#include <string>
#include <vector>

namespace velmo_test {

// One "Link" block.
struct ConfigLink {
  std::string name;
  std::string aka;
  std::string ourAka;       // empty: no OurAka line
  std::string password;     // empty: no Password line
  std::string ticPassword;  // empty: no TicPwd line
  std::string flavour;      // empty: no FileEchoFlavour line
};

// One "FileArea" line: TAG DIRECTORY [-a ORIGIN] [-d "DESCRIPTION"] LINKS...
struct ConfigArea {
  std::string tag;
  std::string directory;  // or "Passthrough"
  std::string origin;     // empty: no -a
  std::string description;
  std::vector<std::string> links;  // each an address, optionally followed by its flags
};

struct ConfigNode {
  std::string address;
  std::string outbound;     // without a final "/"
  std::string ticOutbound;  // empty: no TicOutbound line
  std::string passDir;      // empty: no PassFileAreaDir line
  std::vector<ConfigLink> links;
  std::vector<ConfigArea> areas;
};

// The file's text, one keyword a line, links before the areas that name them.
std::string fidoconfigText(const ConfigNode& node);

}  // namespace velmo_test
