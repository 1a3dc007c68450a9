// A small program that talks to its parent through the real ParentChannel, in the order of a
// whole run: settings, the area list, a look-up of each area in lower case, one FILE_ID.DIZ
// extraction, the end of the dialog, one request per area, the end. Its command line is the
// program's: the read handle, then the write handle. Any failure is the channel's fatal stop.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/parent_channel.h"
#include "link/records.h"
#include "platform/dos/dos.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s READ-HANDLE WRITE-HANDLE\n", argv[0]);
    return 1;
  }
  dosInitProcess();
  std::vector<std::string> tags;
  {
    ParentChannel channel(static_cast<HFILE>(std::atoi(argv[1])),
                          static_cast<HFILE>(std::atoi(argv[2])));
    BbsSettings settings;
    channel.fetchSettings(settings);
    char tag[AREA_TAG_SIZE];
    for (bool first = true; channel.nextArea(tag, first); first = false) tags.emplace_back(tag);
    char directory[AREA_DIR_SIZE];
    for (std::string lower : tags) {
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      channel.findArea(lower.c_str(), directory);
    }
    const unsigned char status = settings.dizAvailable != 0 ? channel.extractDiz("A.ZIP") : 0;
    channel.dialogDone();
    for (const std::string& area : tags) {
      HatchRequest request = createEmptyRequest();
      std::snprintf(request.area, sizeof request.area, "%s", area.c_str());
      std::snprintf(request.file, sizeof request.file, "A.ZIP");
      std::snprintf(request.shortDesc, sizeof request.shortDesc, "status %u, line length %d",
                    status, static_cast<int>(settings.lineLength));
      channel.sendHatch(request);
    }
  }
  return 0;
}
