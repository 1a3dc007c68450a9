// An accepted request as one JSON line: code-page texts as UTF-8 in the run's code page, names
// as the file system's bytes (exactly recoverable when they are not UTF-8), the hatch type and
// the NoLoc bit, and characters that JSON must escape, read back with a JSON parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "host/request_json.h"
#include "platform/term/codepage.h"

namespace {

using host::HatchRequest;
using nlohmann::json;
using term::Codepage;

// Both pages are looked up once, during static initialisation, and the tests share them by
// reference.
const Codepage& page437 = *Codepage::byNumber(437);
const Codepage& page866 = *Codepage::byNumber(866);

// With keepNewline false, 0x0A is turned into its glyph like the other control bytes, so a, 0x0A,
// b becomes a◙b; with true it stays a line feed.
std::string cp437ToUtf8(std::string_view bytes, bool keepNewline) {
  return term::codepageToUtf8(page437, bytes, keepNewline);
}

// The exact bytes of a name field, as a consumer recovers them from the line.
std::string nameBytes(const json& j, const std::string& field) {
  // Without a Hex companion the plain field already holds the exact bytes. With one, the plain
  // field carries replacement characters, so the bytes can only come from the hex digits.
  if (!j.contains(field + "Hex")) return j.at(field).get<std::string>();
  const std::string hex = j.at(field + "Hex").get<std::string>();
  std::string bytes;
  // Two digits make one byte: "e9" is read in base 16 as 233 and stored as 0xE9. The i + 1 bound
  // keeps substr on whole pairs, and an empty string gives no bytes.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

TEST(HostCp437, BytesBecomeTheirCodePageGlyphs) {
  const struct {
    std::string bytes;
    const char* utf8;
  } cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"\x80\x81\x82", "\xC3\x87\xC3\xBC\xC3\xA9"},              // Çüé
      {"\xE1\xE3\xFF", "\xC3\x9F\xCF\x80\xC2\xA0"},              // ß π no-break space
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},  // ╔═╗
      {"\x1B[2J", "\xE2\x86\x90[2J"},                            // ← : no escape sequence
      {"\x7F\x01", "\xE2\x8C\x82\xE2\x98\xBA"},                  // ⌂ ☺
      {"a\nb",
       "a\xE2\x97\x99"
       "b"},  // ◙ outside the long text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437ToUtf8(c.bytes, false), c.utf8);
  }
  EXPECT_EQ(cp437ToUtf8("a\nb", true), "a\nb") << "the long description keeps its line feeds";
}

TEST(HostRequestJson, ALineHoldsEveryFieldConverted) {
  HatchRequest request;
  request.area = "FILES1";
  request.file = "/srv/in/CAF\xC3\x89.ZIP";  // É, as the file system holds it
  request.replaces = "OLD1.ZIP \"OLD 2.ZIP\"";
  // In code page 437 0x82 is é, and the tab, 0x09, comes out as the glyph ○. The backslash has to
  // survive JSON escaping.
  request.shortDesc = "Caf\x82 \\ tab\there";
  request.longDesc = "line one\nline \x9B two\n";
  // 0x83 is 0x80, which sets noloc, plus 3 in the low bits, which selects move.
  request.flags = 0x83;
  const std::string line = host::requestJson(request, page437);
  // The long description contains line feeds, which must leave as JSON escapes: a raw one would
  // split the record for a consumer that reads line by line. Parsing brings them back, as the
  // longDesc check shows.
  EXPECT_EQ(line.find('\n'), std::string::npos) << "one line";
  const json j = json::parse(line);
  EXPECT_EQ(j.at("area"), "FILES1");
  EXPECT_EQ(j.at("file"), "/srv/in/CAF\xC3\x89.ZIP");
  EXPECT_EQ(j.at("replaces"), "OLD1.ZIP \"OLD 2.ZIP\"");
  EXPECT_EQ(j.at("shortDesc"),
            "Caf\xC3\xA9 \\ tab\xE2\x97\x8B"
            "here");
  EXPECT_EQ(j.at("longDesc"), "line one\nline \xC2\xA2 two\n");
  EXPECT_EQ(j.at("type"), "move");
  EXPECT_EQ(j.at("noloc"), true);
  // The field order is the documented one.
  std::vector<std::string> keys;
  // The parsed object keeps its keys sorted, not in the order they were written, so this
  // comparison proves only which keys exist: these seven and no Hex companion, since both names
  // are valid UTF-8.
  for (const auto& item : j.items()) keys.push_back(item.key());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"area", "file", "longDesc", "noloc", "replaces",
                                            "shortDesc", "type"}));
  // Order can only be seen in the raw text, so key positions are compared there, quotes included
  // so that a key is not matched inside a longer word.
  EXPECT_LT(line.find("\"area\""), line.find("\"file\""));
  EXPECT_LT(line.find("\"shortDesc\""), line.find("\"longDesc\""));
  EXPECT_LT(line.find("\"type\""), line.find("\"noloc\""));
}

TEST(HostRequestJson, FlagsGiveTheTypeAndNoLoc) {
  // The low two bits choose the type and 0x80 sets noloc on its own: 0x81 is normal with noloc,
  // and 0x80 alone is none with noloc.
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
    const json j = json::parse(host::requestJson(request, page437));
    // The cast to int makes a failure print the flags as a number; a uint8_t would be streamed as
    // a character.
    EXPECT_EQ(j.at("type"), c.type) << int{c.flags};
    EXPECT_EQ(j.at("noloc"), c.noloc) << int{c.flags};
    EXPECT_EQ(j.at("area"), "") << "an empty text is an empty string";
  }
}

TEST(HostRequestJson, NamesKeepTheirBytesWhateverTheCodePage) {
  const struct {
    const char* what;
    std::string name;
    bool utf8;
  } cases[] = {
      {"ASCII", "/srv/in/plain.zip", true},
      {"Latin accents", "/srv/in/caf\xC3\xA9 cr\xC3\xA8me.zip", true},
      {"Cyrillic", "/srv/in/\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.zip", true},
      {"wide CJK", "/srv/in/\xE6\x96\x87\xE4\xBB\xB6.zip", true},
      {"a blank", "/srv/in/two words.zip", true},
      {"an invalid byte", "/srv/in/caf\xE9.zip", false},
      {"a cut sequence at the end", "/srv/in/x\xD1", false},
      {"an overlong slash",
       "/srv/in/a\xC0\xAF"
       "b",
       false},
      {"a control byte", "/srv/in/bell\x07.zip", true},
  };
  // Each name runs under both pages because a name must never pass through the code page: 0xE9 is
  // a different character in 437 and 866, yet the recovered bytes have to be equal.
  for (const Codepage* page : {&page437, &page866}) {
    for (const auto& c : cases) {
      HatchRequest request;
      request.file = c.name;
      // substr(8) drops "/srv/in/", leaving a value such as "OLD.ZIP plain.zip". A stray byte in
      // the name thus lands in replaces too, and tests the Hex companion of that field as well.
      request.replaces = "OLD.ZIP " + c.name.substr(8);
      const std::string line = host::requestJson(request, *page);
      const json j = json::parse(line);
      EXPECT_EQ(nameBytes(j, "file"), c.name) << c.what << " under " << page->number();
      EXPECT_EQ(nameBytes(j, "replaces"), request.replaces)
          << c.what << " under " << page->number();
      // The companion appears exactly when the name is not valid UTF-8. The 0x07 case has none: it
      // is valid UTF-8, so a JSON escape is enough to keep it.
      EXPECT_EQ(j.contains("fileHex"), !c.utf8) << c.what;
      if (c.utf8) {
        EXPECT_EQ(j.at("file"), c.name) << c.what << ": a UTF-8 name is written as it is";
      } else {
        // Still readable: each stray byte is one replacement character.
        EXPECT_NE(j.at("file").get<std::string>().find("\xEF\xBF\xBD"), std::string::npos)
            << c.what;
        // The companion comes after noloc, so adding it does not move the regular fields.
        EXPECT_GT(line.find("\"fileHex\""), line.find("\"noloc\""))
            << "the seven fields keep their order";
      }
    }
  }
}

TEST(HostRequestJson, DescriptionsComeFromTheRunsCodePage) {
  HatchRequest request;
  request.area = "\x94\x88\x90\x8C\x9B";                          // ФИРМЫ in 866
  request.shortDesc = "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0!";  // Привет, мир!
  request.longDesc = "\xC9\xCD\xBB\n\xC8\xCD\xBC";                // box drawing, the same in both
  const json cyr = json::parse(host::requestJson(request, page866));
  EXPECT_EQ(cyr.at("area"), "\xD0\xA4\xD0\x98\xD0\xA0\xD0\x9C\xD0\xAB");
  EXPECT_EQ(cyr.at("shortDesc"),
            "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80!");
  const char* box = "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n\xE2\x95\x9A\xE2\x95\x90\xE2\x95\x9D";
  EXPECT_EQ(cyr.at("longDesc"), box);
  // The same request is converted again with only the page changed: 0x8F was П under 866 and is Å
  // here, while the box-drawing bytes give the same text under both.
  const json latin = json::parse(host::requestJson(request, page437));
  EXPECT_EQ(latin.at("longDesc"), box);
  EXPECT_EQ(latin.at("shortDesc"),
            "\xC3\x85\xCE\xB1\xC2\xBF\xC3\xB3\xC3\x91\xCE\x93, \xC2\xBC\xC2\xBF\xCE\xB1!")
      << "the same bytes read as 437";
}

}  // namespace
