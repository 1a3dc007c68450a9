// The node's configuration reader on arbitrary file bytes: no access outside its buffers, no
// hang, a known result, an error that names a file (and a line within the file) whenever it
// fails, and on success a record that holds the reader's promises: at least one address, tags
// and directories within the served areas' limits, links that point into the link list, the
// layout bounds. FTN addresses read from the same bytes write back to the same address.
//
// Input: the bytes of the file "config"; a file "inc" holds the same bytes, so that an
// "include inc" line is read (and includes itself, a cycle) and one of another name is missing.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "nodeconfig/area_rules.h"
#include "nodeconfig/config_reader.h"
#include "nodeconfig/files_bbs_layout.h"
#include "nodeconfig/ftn_address.h"
#include "tests/fuzz/scratch_list.h"

namespace {

using fuzztest::require;

// The directory of the two files, made once per process, in memory where there is a tmpfs.
char directoryPath[64];
char configPath[80];
char includePath[80];

void removeDirectory() {
  unlink(configPath);
  unlink(includePath);
  rmdir(directoryPath);
}

void checkAddresses(std::string_view text) {
  // Every blank-separated word is tried as an address.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(" \t\n", start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    nodeconfig::FtnAddress address;
    std::string error;
    if (nodeconfig::parseFtnAddress(text.substr(start, end - start), address, error)) {
      nodeconfig::FtnAddress again;
      require(nodeconfig::parseFtnAddress(nodeconfig::formatFtnAddress(address), again, error));
      require(again == address && address.zone != 0);
    } else {
      require(!error.empty());
    }
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (directoryPath[0] == '\0') {
    std::snprintf(directoryPath, sizeof directoryPath, "%s/velmo-config-fuzz-XXXXXX",
                  access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    require(mkdtemp(directoryPath) != nullptr);
    std::snprintf(configPath, sizeof configPath, "%s/config", directoryPath);
    std::snprintf(includePath, sizeof includePath, "%s/inc", directoryPath);
    std::atexit(removeDirectory);
  }
  require(fuzztest::writeBytes(configPath, data, size));
  require(fuzztest::writeBytes(includePath, data, size));
  checkAddresses(std::string_view(reinterpret_cast<const char*>(data), size));

  nodeconfig::NodeConfig config;
  nodeconfig::ConfigError error;
  const int result = nodeconfig::readNodeConfig(configPath, config, error);
  require(result >= nodeconfig::CONFIG_OK && result <= nodeconfig::CONFIG_INVALID);
  if (result != nodeconfig::CONFIG_OK) {
    require(!error.message.empty() && !error.place.file.empty() && error.place.line >= 0);
    return 0;
  }
  require(!config.addresses.empty());
  require(config.fileDescPos >= 0 && config.fileDescPos <= nodeconfig::FILE_DESC_POS_LIMIT);
  require(config.fileLDescString.size() <= nodeconfig::FILE_LDESC_STRING_LIMIT);
  for (const auto& area : config.fileAreas) {
    require(nodeconfig::areaTagError(area.tag).empty());
    const std::string& served = nodeconfig::servedDirectory(config, area);
    require(!served.empty() && served.back() == '/' && served.front() == '/');
    require(served.size() <= nodeconfig::DIRECTORY_ANSWER_LIMIT);
    for (const auto& link : area.links) {
      require(link.link < config.links.size());
    }
  }
  const nodeconfig::BbsSettings layout =
      nodeconfig::filesBbsLayout(config.fileDescPos, config.fileLDescString);
  require(layout.contColumn >= 0 && layout.contColumn <= 2 * 255 + 1);
  return 0;
}
