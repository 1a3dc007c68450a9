// The fidoconfig text of the tests' nodes.
#include "tests/common/node_config_fixture.h"

namespace velmo_test {

std::string fidoconfigText(const ConfigNode& node) {
  std::string out =
      "# A node of the tests\nAddress " + node.address + "\nOutbound " + node.outbound + "\n";
  if (!node.ticOutbound.empty()) out += "TicOutbound " + node.ticOutbound + "\n";
  if (!node.passDir.empty()) out += "PassFileAreaDir " + node.passDir + "\n";
  const auto line = [&out](const char* keyword, const std::string& value) {
    if (!value.empty()) out += std::string(keyword) + " " + value + "\n";
  };
  for (const ConfigLink& link : node.links) {
    out += "\nLink " + link.name + "\n";
    line("Aka", link.aka);
    line("OurAka", link.ourAka);
    line("Password", link.password);
    line("TicPwd", link.ticPassword);
    line("FileEchoFlavour", link.flavour);
  }
  out += "\n";
  for (const ConfigArea& area : node.areas) {
    out += "FileArea " + area.tag + " " + area.directory;
    if (!area.origin.empty()) out += " -a " + area.origin;
    if (!area.description.empty()) out += " -d \"" + area.description + "\"";
    for (const auto& link : area.links) out += " " + link;
    out += "\n";
  }
  return out;
}

}  // namespace velmo_test
