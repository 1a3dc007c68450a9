// The TIC file: its lines against the TIC standard's rules (order, CR LF, 8.3 names, the
// 255-character limit, passwords, Seenby order), and its creation under a fresh name.
#include "hatch/tic_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/common/temp_tree_fixture.h"
#include "tests/fdio/file_contents.h"
#include "tests/hatch/directory_names.h"

namespace {

using hatch_test::namesIn;

using nodeconfig::FtnAddress;

FtnAddress address(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                   std::uint16_t point = 0) {
  return FtnAddress{zone, net, node, point};
}

nodeconfig::Link link(FtnAddress aka, const std::string& password = "") {
  nodeconfig::Link l;
  l.aka = aka;
  l.password = password;
  return l;
}

hatch::TicRecord record() {
  hatch::TicRecord r;
  r.area = "NODELIST";
  r.origin = address(2, 2, 20);
  r.fileName = "NODEDIFF.208";
  r.size = 5000;
  r.date = 1415567000;
  r.crc32 = 0xB0A29EE6;
  r.shortDesc = "Region 28 nodelist segment";
  r.hatchTime = 1415567298;
  r.recipients = {address(2, 280, 5555)};
  return r;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a last line without CR LF";
    if (end == std::string::npos) {
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The lines of `text` whose keyword is `keyword`, without it.
std::vector<std::string> valuesOf(const std::string& text, const std::string& keyword) {
  std::vector<std::string> values;
  for (const std::string& line : linesOf(text)) {
    if (line.compare(0, keyword.size() + 1, keyword + " ") == 0) {
      values.push_back(line.substr(keyword.size() + 1));
    } else if (line == keyword) {
      values.emplace_back();
    }
  }
  return values;
}

TEST(TicFile, TheLinesStandInTheirOrderEachEndedByCrLf) {
  hatch::TicRecord r = record();
  r.areaDesc = "Nodelist segments";
  r.longDesc = "Line one\nLine two\n";
  r.replaces = {"NODEDIFF.201", "NODEDIFF.1??"};
  nodeconfig::Link to = link(address(2, 280, 5555), "SECRET");
  to.ourAka = address(2, 280, 5003);
  std::string text;
  ASSERT_EQ(hatch::ticText(r, to, text), hatch::TIC_OK);
  EXPECT_EQ(text,
            "Area NODELIST\r\n"
            "Areadesc Nodelist segments\r\n"
            "Origin 2:2/20\r\n"
            "From 2:280/5003\r\n"
            "To 2:280/5555\r\n"
            "File NODEDIFF.208\r\n"
            "Size 5000\r\n"
            "Date 1415567000\r\n"
            "Desc Region 28 nodelist segment\r\n"
            "Ldesc Line one\r\n"
            "Ldesc Line two\r\n"
            "Replaces NODEDIFF.201\r\n"
            "Replaces NODEDIFF.1??\r\n"
            "Created by velmo-hatch " VELMO_VERSION
            "\r\n"
            "Crc B0A29EE6\r\n"
            "Path 2:2/20 1415567298 Sun Nov 9 21:08:18 2014 UTC\r\n"
            "Seenby 2:2/20\r\n"
            "Seenby 2:280/5555\r\n"
            "Pw SECRET\r\n");
}

TEST(TicFile, FromIsTheOriginWhenTheLinkHasNoOurAkaAndOptionalLinesStayOut) {
  hatch::TicRecord r = record();
  r.shortDesc.clear();
  r.crc32 = 0x0000ABCD;
  std::string text;
  ASSERT_EQ(hatch::ticText(r, link(address(2, 280, 5555)), text), hatch::TIC_OK);
  EXPECT_EQ(valuesOf(text, "From"), std::vector<std::string>{"2:2/20"});
  EXPECT_EQ(valuesOf(text, "Crc"), std::vector<std::string>{"0000ABCD"});
  for (const char* absent : {"Areadesc", "Desc", "Ldesc", "Replaces", "Pw", "Lfile"}) {
    EXPECT_TRUE(valuesOf(text, absent).empty()) << absent;
  }
}

TEST(TicFile, ANameThatIsNot83GetsAnLfileLineBesideFile) {
  struct Case {
    const char* name;
    bool dos;
  };
  const Case cases[] = {
      {"NODEDIFF.208", true}, {"readme.txt", true},          {"A", true},
      {"FILE_ID.DIZ", true},  {"LONGERNAME.ZIP", false},     {"FILE.ZIPX", false},
      {"a.b.c", false},       {"two words.zip", false},      {".ZIP", false},
      {"NAME.", false},       {"Release-1.0.tar.gz", false}, {"\xc3\x84RGER.ZIP", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hatch::isDosName(c.name), c.dos) << c.name;
    hatch::TicRecord r = record();
    r.fileName = c.name;
    std::string text;
    ASSERT_EQ(hatch::ticText(r, link(address(2, 280, 5555)), text), hatch::TIC_OK) << c.name;
    EXPECT_EQ(valuesOf(text, "File"), std::vector<std::string>{c.name});
    EXPECT_EQ(valuesOf(text, "Lfile"),
              c.dos ? std::vector<std::string>{} : std::vector<std::string>{c.name})
        << c.name;
  }
}

TEST(TicFile, LongDescriptionsGoOnInLinesOfTheSameKeywordBrokenAtABlank) {
  std::string words;
  for (int i = 0; words.size() < 700; ++i) {
    words += (i == 0 ? "" : " ") + std::string("word") + std::to_string(i);
  }
  const std::string longWord(300, 'x');
  struct Case {
    const char* what;
    std::string shortDesc;
    std::string longDesc;
  };
  const Case cases[] = {
      {"words", words, words + "\nsecond line"},
      {"a word longer than a line", "before " + longWord + " after", longWord},
      {"exactly full", std::string(250, 'd'), std::string(249, 'l')},
  };
  for (const Case& c : cases) {
    hatch::TicRecord r = record();
    r.shortDesc = c.shortDesc;
    r.longDesc = c.longDesc;
    std::string text;
    ASSERT_EQ(hatch::ticText(r, link(address(2, 280, 5555)), text), hatch::TIC_OK);
    for (const std::string& line : linesOf(text)) {
      EXPECT_LE(line.size(), hatch::TIC_LINE_LIMIT) << c.what;
    }
    // Joined again at the breaks the pieces give the text back: a blank was the break, or
    // (for a word longer than a line) the break fell inside the word.
    const auto rejoin = [](const std::vector<std::string>& pieces, const std::string& original) {
      std::string joined;
      for (const std::string& piece : pieces) {
        if (!joined.empty() && original.compare(joined.size(), 1, " ") == 0) {
          joined += ' ';
        }
        joined += piece;
      }
      return joined;
    };
    const std::vector<std::string> desc = valuesOf(text, "Desc");
    EXPECT_EQ(rejoin(desc, c.shortDesc), c.shortDesc) << c.what;
    for (std::size_t i = 0; i + 1 < desc.size(); ++i) {
      const std::size_t at =
          rejoin({desc.begin(), desc.begin() + static_cast<long>(i + 1)}, c.shortDesc).size();
      // A break inside a word only where no blank was in reach.
      if (c.shortDesc[at] != ' ') {
        EXPECT_EQ(desc[i].find(' '), std::string::npos) << c.what;
      } else {
        // Broken at the last blank that fits: the next word would not have.
        const std::string nextWord = desc[i + 1].substr(0, desc[i + 1].find(' '));
        EXPECT_GT(desc[i].size() + 1 + nextWord.size(), hatch::TIC_LINE_LIMIT - 5) << c.what;
      }
    }
    const std::string firstLong = c.longDesc.substr(0, c.longDesc.find('\n'));
    std::vector<std::string> ldesc = valuesOf(text, "Ldesc");
    if (c.longDesc.find('\n') != std::string::npos) {
      ASSERT_FALSE(ldesc.empty());
      EXPECT_EQ(ldesc.back(), "second line") << c.what;
      ldesc.pop_back();
    }
    EXPECT_EQ(rejoin(ldesc, firstLong), firstLong) << c.what;
  }
  // Exactly 255 characters stay one line.
  hatch::TicRecord r = record();
  r.shortDesc = std::string(250, 'd');
  std::string text;
  ASSERT_EQ(hatch::ticText(r, link(address(2, 280, 5555)), text), hatch::TIC_OK);
  EXPECT_EQ(valuesOf(text, "Desc").size(), 1u);
}

TEST(TicFile, TheTicPasswordWinsOverThePasswordAndLineBreaksNeverEndALineEarly) {
  struct Case {
    const char* password;
    std::optional<std::string> ticPassword;
    std::vector<std::string> pw;
  };
  const Case cases[] = {
      {"", std::nullopt, {}},
      {"LINKPW", std::nullopt, {"LINKPW"}},
      {"LINKPW", std::string("TICPW"), {"TICPW"}},
      {"LINKPW", std::string(""), {}},  // an empty TicPwd means no password in TIC files
  };
  for (const Case& c : cases) {
    nodeconfig::Link to = link(address(2, 280, 5555), c.password);
    to.ticPassword = c.ticPassword;
    std::string text;
    ASSERT_EQ(hatch::ticText(record(), to, text), hatch::TIC_OK);
    EXPECT_EQ(valuesOf(text, "Pw"), c.pw) << c.password;
  }
  hatch::TicRecord r = record();
  r.shortDesc = "one\rtwo\nthree\x1A";
  r.longDesc = "a\rb\nc";
  std::string text;
  ASSERT_EQ(hatch::ticText(r, link(address(2, 280, 5555)), text), hatch::TIC_OK);
  EXPECT_EQ(valuesOf(text, "Desc"), std::vector<std::string>{"one two three "});
  EXPECT_EQ(valuesOf(text, "Ldesc"), (std::vector<std::string>{"a b", "c"}));
}

TEST(TicFile, SeenbyListsTheOriginAndEveryRecipientOnceInAddressOrder) {
  hatch::TicRecord r = record();
  r.origin = address(2, 5020, 1000);
  r.recipients = {address(2, 5020, 1000, 1), address(2, 463, 1), address(1, 1, 1),
                  address(2, 5020, 999), address(2, 463, 1)};
  std::string text;
  ASSERT_EQ(hatch::ticText(r, link(address(2, 463, 1)), text), hatch::TIC_OK);
  EXPECT_EQ(valuesOf(text, "Seenby"), (std::vector<std::string>{"1:1/1", "2:463/1", "2:5020/999",
                                                                "2:5020/1000", "2:5020/1000.1"}));
}

TEST(TicFile, NamesThatNoLineCanCarryAreRefused) {
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::string> replaces;
    int expected;
  };
  const Case cases[] = {
      {"a name of 250 characters", std::string(250, 'n'), {}, hatch::TIC_LINE_TOO_LONG},
      {"a name with a line feed", "A\nB.ZIP", {}, hatch::TIC_BAD_TEXT},
      {"a replaced name with a carriage return", "A.ZIP", {"OLD\r.ZIP"}, hatch::TIC_BAD_TEXT},
      {"the longest name that fits", std::string(249, 'n'), {}, hatch::TIC_OK},
  };
  for (const Case& c : cases) {
    hatch::TicRecord r = record();
    r.fileName = c.name;
    r.replaces = c.replaces;
    std::string text = "left over";
    EXPECT_EQ(hatch::ticText(r, link(address(2, 280, 5555)), text), c.expected) << c.what;
    EXPECT_EQ(text.empty(), c.expected != hatch::TIC_OK) << c.what;
  }
}

TEST(TicFile, OriginAndReceivingLinksComeFromTheArea) {
  nodeconfig::NodeConfig config;
  config.addresses = {address(2, 5020, 1), address(2, 5020, 2)};
  config.links = {link(address(2, 1, 1)), link(address(2, 1, 2)), link(address(2, 1, 3))};
  nodeconfig::FileArea area;
  area.links = {{0, false, false, false, false},
                {1, false, true, false, false},
                {2, true, false, false, false}};
  EXPECT_EQ(hatch::originOf(config, area), address(2, 5020, 1));
  area.origin = address(2, 5020, 2);
  EXPECT_EQ(hatch::originOf(config, area), address(2, 5020, 2));
  const std::vector<const nodeconfig::Link*> links = hatch::receivingLinks(config, area);
  ASSERT_EQ(links.size(), 2u);  // the -w link sends only
  EXPECT_EQ(links[0], &config.links[0]);
  EXPECT_EQ(links[1], &config.links[2]);
}

TEST(TicFile, ATicFileIsCreatedWholeUnderAFresh83Name) {
  velmo_test::TempTree tree;
  const std::string outbound = tree.addDirectory("outbound");
  std::string path;
  int error = 0;
  ASSERT_EQ(hatch::createTicFile(outbound, "Area X\r\n", 0, path, error), hatch::TIC_OK);
  const std::string name = path.substr(outbound.size());
  EXPECT_TRUE(std::regex_match(name, std::regex("[0-9a-z]{8}\\.tic"))) << name;
  EXPECT_TRUE(hatch::isDosName(name));
  EXPECT_EQ(fdio_test::contents(path), "Area X\r\n");
  EXPECT_EQ(namesIn(outbound), std::vector<std::string>{name});  // no temporary left

  // Random seeds: another TIC gets another name.
  std::string second;
  ASSERT_EQ(hatch::createTicFile(outbound, "Area Y\r\n", 0, second, error), hatch::TIC_OK);
  EXPECT_NE(second, path);
  EXPECT_EQ(fdio_test::contents(path), "Area X\r\n");
}

TEST(TicFile, ARepeatedCreationWithItsSeedFindsItsTicAndNeverFollowsALink) {
  velmo_test::TempTree tree;
  const std::string outbound = tree.addDirectory("outbound");
  std::string first;
  int error = 0;
  ASSERT_EQ(hatch::createTicFile(outbound, "Area X\r\n", 42, first, error), hatch::TIC_OK);
  std::string again;
  ASSERT_EQ(hatch::createTicFile(outbound, "Area X\r\n", 42, again, error), hatch::TIC_OK);
  EXPECT_EQ(again, first);
  EXPECT_EQ(namesIn(outbound).size(), 1u);
  // Another text under the same seed is another TIC: it never replaces the first.
  std::string other;
  ASSERT_EQ(hatch::createTicFile(outbound, "Area Y\r\n", 42, other, error), hatch::TIC_OK);
  EXPECT_NE(other, first);
  EXPECT_EQ(fdio_test::contents(first), "Area X\r\n");

  // A link planted where the first name of a seed would go is passed by, its target kept.
  velmo_test::TempTree second;
  const std::string fresh = second.addDirectory("outbound");
  std::string probe;
  ASSERT_EQ(hatch::createTicFile(second.addDirectory("probe"), "Z", 7, probe, error),
            hatch::TIC_OK);
  const std::string firstName = probe.substr(probe.rfind('/') + 1);
  const std::string target = second.addFile("target", "Area Z\r\n");
  ASSERT_EQ(::symlink(target.c_str(), (fresh + firstName).c_str()), 0);
  std::string created;
  ASSERT_EQ(hatch::createTicFile(fresh, "Area Z\r\n", 7, created, error), hatch::TIC_OK);
  EXPECT_NE(created, fresh + firstName);
  EXPECT_EQ(fdio_test::contents(target), "Area Z\r\n");
  struct stat info {};
  ASSERT_EQ(::lstat(created.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

TEST(TicFile, ATicCannotBeCreatedInADirectoryThatIsNotThere) {
  velmo_test::TempTree tree;
  std::string path = "left over";
  int error = 0;
  EXPECT_EQ(hatch::createTicFile(tree.path("missing"), "Area X\r\n", 0, path, error),
            hatch::TIC_WRITE_FAILED);
  EXPECT_EQ(error, ENOENT);
  EXPECT_TRUE(path.empty());
}

}  // namespace
