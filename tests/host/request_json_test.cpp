// An accepted request as one JSON line: code page 437 texts as UTF-8, the hatch type and the
// NoLoc bit, and characters that JSON must escape, read back with a JSON parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "host/cp437.h"
#include "host/request_json.h"

namespace {

using host::cp437ToUtf8;
using host::HatchRequest;
using nlohmann::json;

TEST(HostCp437, BytesBecomeTheirCodePageGlyphs) {
  const struct {
    std::string bytes;
    const char* utf8;
  } cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"\x80\x81\x82", "\xC3\x87\xC3\xBC\xC3\xA9"},                    // Çüé
      {"\xE1\xE3\xFF", "\xC3\x9F\xCF\x80\xC2\xA0"},                    // ß π no-break space
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},        // ╔═╗
      {"\x1B[2J", "\xE2\x86\x90[2J"},                                  // ← : no escape sequence
      {"\x7F\x01", "\xE2\x8C\x82\xE2\x98\xBA"},                        // ⌂ ☺
      {"a\nb", "a\xE2\x97\x99" "b"},                                    // ◙ outside the long text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437ToUtf8(c.bytes, false), c.utf8);
  }
  EXPECT_EQ(cp437ToUtf8("a\nb", true), "a\nb") << "the long description keeps its line feeds";
}

TEST(HostRequestJson, ALineHoldsEveryFieldConverted) {
  HatchRequest request;
  request.area = "FILES1";
  request.file = "/srv/in/CAF\x90.ZIP";  // É
  request.replaces = "OLD1.ZIP \"OLD 2.ZIP\"";
  request.shortDesc = "Caf\x82 \\ tab\there";
  request.longDesc = "line one\nline \x9B two\n";
  request.flags = 0x83;
  const std::string line = host::requestJson(request);
  EXPECT_EQ(line.find('\n'), std::string::npos) << "one line";
  const json j = json::parse(line);
  EXPECT_EQ(j.at("area"), "FILES1");
  EXPECT_EQ(j.at("file"), "/srv/in/CAF\xC3\x89.ZIP");
  EXPECT_EQ(j.at("replaces"), "OLD1.ZIP \"OLD 2.ZIP\"");
  EXPECT_EQ(j.at("shortDesc"), "Caf\xC3\xA9 \\ tab\xE2\x97\x8B" "here");
  EXPECT_EQ(j.at("longDesc"), "line one\nline \xC2\xA2 two\n");
  EXPECT_EQ(j.at("type"), "move");
  EXPECT_EQ(j.at("noloc"), true);
  // The field order is the documented one.
  std::vector<std::string> keys;
  for (const auto& item : j.items()) keys.push_back(item.key());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"area", "file", "longDesc", "noloc", "replaces", "shortDesc",
                                            "type"}));
  EXPECT_LT(line.find("\"area\""), line.find("\"file\""));
  EXPECT_LT(line.find("\"shortDesc\""), line.find("\"longDesc\""));
  EXPECT_LT(line.find("\"type\""), line.find("\"noloc\""));
}

TEST(HostRequestJson, FlagsGiveTheTypeAndNoLoc) {
  const struct {
    std::uint8_t flags;
    const char* type;
    bool noloc;
  } cases[] = {
      {0x00, "none", false}, {0x01, "normal", false}, {0x02, "copy", false},
      {0x03, "move", false}, {0x81, "normal", true},  {0x80, "none", true},
  };
  for (const auto& c : cases) {
    HatchRequest request;
    request.flags = c.flags;
    const json j = json::parse(host::requestJson(request));
    EXPECT_EQ(j.at("type"), c.type) << int{c.flags};
    EXPECT_EQ(j.at("noloc"), c.noloc) << int{c.flags};
    EXPECT_EQ(j.at("area"), "") << "an empty text is an empty string";
  }
}

}  // namespace
