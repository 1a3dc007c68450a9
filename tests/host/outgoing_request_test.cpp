// A request as it leaves velmo-host: the area tag as the area list spells it, the file's
// path absolute and otherwise byte for byte, the replaced names untouched.
#include <gtest/gtest.h>

#include <string>

#include "host/outgoing_request.h"

namespace {

TEST(OutgoingRequest, TheTagIsTheListsAndThePathAbsolute) {
  host::AreaList areas;
  ASSERT_EQ(areas.add("SOFTWARE", "/srv/soft", "/"), "");
  ASSERT_EQ(areas.add("NodeList", "/srv/nl", "/"), "");
  const struct {
    const char* what;
    std::string area, file, workdir;
    std::string wantArea, wantFile;
  } cases[] = {
      {"as listed", "SOFTWARE", "/srv/in/NEW.ZIP", "/home/op", "SOFTWARE", "/srv/in/NEW.ZIP"},
      {"typed in lower case", "software", "NEW.ZIP", "/home/op", "SOFTWARE", "/home/op/NEW.ZIP"},
      {"mixed case listed", "NODELIST", "new/N.002", "/home/op/", "NodeList", "/home/op/new/N.002"},
      {"no such area: as typed", "Texts", "a.txt", "/", "Texts", "/a.txt"},
      {"dots and stray bytes kept", "software", "./x/../caf\xE9 .zip", "/w", "SOFTWARE",
       "/w/./x/../caf\xE9 .zip"},
      {"no file", "software", "", "/w", "SOFTWARE", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::HatchRequest in;
    in.area = c.area;
    in.file = c.file;
    in.replaces = "OLD.ZIP \"a b.zip\"";
    in.shortDesc = "short";
    in.flags = 0x82;
    const host::HatchRequest out = host::outgoingRequest(in, areas, c.workdir);
    EXPECT_EQ(out.area, c.wantArea);
    EXPECT_EQ(out.file, c.wantFile);
    EXPECT_EQ(out.replaces, in.replaces) << "names in the area, not paths";
    EXPECT_EQ(out.shortDesc, in.shortDesc);
    EXPECT_EQ(out.flags, in.flags);
  }
}

}  // namespace
