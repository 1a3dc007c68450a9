// Spool lines read back: the request as velmo-host wrote it, names byte for byte from their
// hexadecimal fields, texts into the run's code page; anything else is no request.
#include "hatch/spool_request.h"

#include <gtest/gtest.h>

namespace {

const term::Codepage& cp437() { return *term::Codepage::byNumber(437); }

TEST(SpoolRequest, ALineOfVelmoHost) {
  hatch::SpoolRequest r;
  std::string error;
  ASSERT_TRUE(hatch::parseSpoolRequest(
      R"({"area":"SOFT","file":"/srv/a b.zip","replaces":"OLD.ZIP \"X Y\"","shortDesc":"Grüße","longDesc":"one\ntwo","type":"move","noloc":true})",
      cp437(), r, error))
      << error;
  EXPECT_EQ(r.area, "SOFT");
  EXPECT_EQ(r.file, "/srv/a b.zip");
  EXPECT_EQ(r.replaces, "OLD.ZIP \"X Y\"");
  EXPECT_EQ(r.shortDesc,
            "Gr\x81\xE1"
            "e");  // CP437: ü 0x81, ß 0xE1
  EXPECT_EQ(r.shortDescUtf8, "Grüße");
  EXPECT_EQ(r.longDesc, "one\ntwo");
  EXPECT_EQ(r.type, hatch::HatchType::Move);
  EXPECT_TRUE(r.noloc);
}

TEST(SpoolRequest, NamesThatAreNotUtf8ComeFromTheirHexFields) {
  hatch::SpoolRequest r;
  std::string error;
  ASSERT_TRUE(hatch::parseSpoolRequest(
      R"({"area":"A","file":"/caf\ufffd","replaces":"a\ufffd","shortDesc":"","longDesc":"","type":"none","noloc":false,"fileHex":"2f636166e9","replacesHex":"61FF"})",
      cp437(), r, error))
      << error;
  EXPECT_EQ(r.file, "/caf\xe9");
  EXPECT_EQ(r.replaces, "a\xff");
  EXPECT_EQ(r.type, hatch::HatchType::None);
}

TEST(SpoolRequest, WhatIsNoRequest) {
  const std::string base =
      R"("area":"A","file":"/f","replaces":"","shortDesc":"","longDesc":"","noloc":false)";
  const std::string lines[] = {
      "",
      "not json",
      "[1]",
      R"({"area":"A"})",
      "{" + base + ",\"type\":\"fast\"}",
      R"({"area":7,"file":"/f","replaces":"","shortDesc":"","longDesc":"","type":"copy","noloc":false})",
      R"({"area":"A","file":"/f","replaces":"","shortDesc":"","longDesc":"","type":"copy","noloc":"no"})",
      R"({"area":"A","file":"/f","replaces":"","shortDesc":"","longDesc":"","type":"copy","noloc":false,"fileHex":"2g"})",
      R"({"area":"A","file":"/f","replaces":"","shortDesc":"","longDesc":"","type":"copy","noloc":false,"fileHex":"2f6"})",
      R"({"area":"A","file":"/f","replaces":"","shortDesc":"","longDesc":"","type":"copy","noloc":false,"replacesHex":1})",
  };
  for (const std::string& line : lines) {
    hatch::SpoolRequest r;
    std::string error;
    EXPECT_FALSE(hatch::parseSpoolRequest(line, cp437(), r, error)) << line;
    EXPECT_EQ(error.rfind("not a request line", 0), 0u) << error;
  }
}

}  // namespace
