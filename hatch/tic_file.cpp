// The TIC file of one hatch for one link: its text and its creation in TicOutbound.
#include "hatch/tic_file.h"

namespace hatch {

bool isDosName(std::string_view) { return false; }

int ticText(const TicRecord&, const nodeconfig::Link&, std::string& out) {
  out.clear();
  return TIC_BAD_TEXT;
}

nodeconfig::FtnAddress originOf(const nodeconfig::NodeConfig& config,
                                const nodeconfig::FileArea& area) {
  return area.origin ? *area.origin : config.mainAddress();
}

std::vector<const nodeconfig::Link*> receivingLinks(const nodeconfig::NodeConfig&,
                                                    const nodeconfig::FileArea&) {
  return {};
}

int createTicFile(const std::string&, std::string_view, std::uint64_t, std::string& path,
                  int& error) {
  path.clear();
  error = 0;
  return TIC_WRITE_FAILED;
}

const char* ticMessage(int) { return "not implemented"; }

}  // namespace hatch
