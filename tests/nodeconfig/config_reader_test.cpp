// The node's configuration reader: every keyword it reads and the file's own language
// (comments, CommentChar, include, set and [VAR], conditionals), the defaults of links and
// file areas, keywords of other programs passed over, and every error with its file and line.
#include "nodeconfig/config_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "nodeconfig/node_config.h"
#include "tests/common/temp_tree_fixture.h"

namespace {

using nodeconfig::ConfigError;
using nodeconfig::FtnAddress;
using nodeconfig::NodeConfig;
using nodeconfig::readNodeConfig;

// A configuration tree: the file "config" and whatever it includes.
class ConfigTree {
 public:
  std::string add(const std::string& name, const std::string& content) const {
    return tree_.addFile(name, content);
  }
  std::string path(const std::string& name) const { return tree_.path(name); }
  const velmo_test::TempTree& tree() const { return tree_; }

  // Reads "config"; fails the test with the error unless the result is CONFIG_OK.
  NodeConfig read(const std::string& content) const {
    add("config", content);
    NodeConfig config;
    ConfigError error;
    const int result = readNodeConfig(path("config"), config, error);
    EXPECT_EQ(result, nodeconfig::CONFIG_OK) << error.text();
    return config;
  }

 private:
  velmo_test::TempTree tree_;
};

// The start every configuration of the tests needs.
const std::string HEAD = "Address 2:5020/52\n";

std::vector<std::string> tags(const NodeConfig& config) {
  std::vector<std::string> out;
  for (const auto& area : config.fileAreas) {
    out.push_back(area.tag);
  }
  return out;
}

// An environment variable set for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
      had_ = true;
    }
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

TEST(ConfigReader, EveryKeywordOfANode) {
  ConfigTree t;
  const std::string files = t.tree().addDirectory("files");
  const NodeConfig c = t.read(
      "Address 2:5020/52.0@fidonet\n"
      "address 2:5020/52.1\n"
      "Outbound " +
      t.path("out/") +
      "\n"
      "PassFileAreaDir " +
      t.path("pass") +
      "\n"
      "FileDescPos 20\n"
      "FileLDescString \" | \"\n"
      "Link Uplink Node\n"
      "Aka 2:5020/1\n"
      "OurAka 2:5020/52.1\n"
      "Password secret\n"
      "FileEchoFlavour Crash\n"
      "Link Point\n"
      "AKA 2:5020/52.7\n"
      "password pw\n"
      "TicPwd tic\n"
      "FileArea SOFT " +
      files +
      " -a 2:5020/52.1 -d \"Software, new\" 2:5020/1 -r -mn "
      "2:5020/52.7 -w -def\n"
      "FileArea nodelist Passthrough 2:5020/1\n"
      "FileArea PASSED " +
      files + "sub -pass\n");
  ASSERT_EQ(c.addresses.size(), 2U);
  EXPECT_EQ(c.mainAddress(), (FtnAddress{2, 5020, 52, 0}));
  EXPECT_EQ(c.addresses[1], (FtnAddress{2, 5020, 52, 1}));
  EXPECT_EQ(c.outbound, t.path("out")) << "no trailing /";
  EXPECT_EQ(c.ticOutbound, c.outbound) << "TicOutbound defaults to the outbound";
  EXPECT_EQ(c.passFileAreaDir, t.path("pass/"));
  EXPECT_EQ(c.fileDescPos, 20);
  EXPECT_EQ(c.fileLDescString, " | ");

  ASSERT_EQ(c.links.size(), 2U);
  const auto& up = c.links[0];
  EXPECT_EQ(up.name, "Uplink Node");
  EXPECT_EQ(up.aka, (FtnAddress{2, 5020, 1, 0}));
  ASSERT_TRUE(up.ourAka.has_value());
  EXPECT_EQ(*up.ourAka, (FtnAddress{2, 5020, 52, 1}));
  EXPECT_EQ(up.password, "secret");
  EXPECT_EQ(nodeconfig::ticPasswordOf(up), "secret") << "no TicPwd: the Password";
  EXPECT_EQ(up.fileEchoFlavour, nodeconfig::Flavour::Crash);
  EXPECT_EQ(up.place.line, 7);
  const auto& point = c.links[1];
  EXPECT_FALSE(point.ourAka.has_value());
  EXPECT_EQ(nodeconfig::ticPasswordOf(point), "tic");
  EXPECT_EQ(point.fileEchoFlavour, nodeconfig::Flavour::Normal);

  EXPECT_EQ(tags(c), (std::vector<std::string>{"SOFT", "nodelist", "PASSED"}));
  const auto& soft = c.fileAreas[0];
  EXPECT_EQ(soft.directory, files);
  EXPECT_FALSE(soft.passthrough);
  EXPECT_EQ(soft.description, "Software, new");
  ASSERT_TRUE(soft.origin.has_value());
  EXPECT_EQ(*soft.origin, (FtnAddress{2, 5020, 52, 1}));
  EXPECT_EQ(soft.place.line, 16);
  EXPECT_EQ(soft.place.file, t.path("config"));
  ASSERT_EQ(soft.links.size(), 2U);
  EXPECT_EQ(soft.links[0].link, 0U);
  EXPECT_TRUE(soft.links[0].readOnly);
  EXPECT_TRUE(soft.links[0].mandatory);
  EXPECT_FALSE(soft.links[0].writeOnly);
  EXPECT_FALSE(soft.links[0].isDefault);
  EXPECT_EQ(soft.links[1].link, 1U);
  EXPECT_TRUE(soft.links[1].writeOnly);
  EXPECT_TRUE(soft.links[1].isDefault);
  EXPECT_FALSE(soft.links[1].readOnly);

  const auto& nodelist = c.fileAreas[1];
  EXPECT_TRUE(nodelist.passthrough);
  EXPECT_EQ(nodelist.directory, "");
  EXPECT_EQ(nodeconfig::servedDirectory(c, nodelist), t.path("pass/"));
  EXPECT_FALSE(nodelist.origin.has_value());
  EXPECT_TRUE(c.fileAreas[2].passthrough) << "-pass";
  EXPECT_EQ(nodeconfig::servedDirectory(c, soft), files);

  EXPECT_EQ(nodeconfig::findFileArea(c, "soft"), &c.fileAreas[0]);
  EXPECT_EQ(nodeconfig::findFileArea(c, "NODELIST"), &c.fileAreas[1]);
  EXPECT_EQ(nodeconfig::findFileArea(c, "SOFTX"), nullptr);
  EXPECT_EQ(nodeconfig::findLink(c, {2, 5020, 52, 7}), &c.links[1]);
  EXPECT_EQ(nodeconfig::findLink(c, {2, 5020, 52, 8}), nullptr);
}

TEST(ConfigReader, DefaultsOfAMinimalFile) {
  ConfigTree t;
  const NodeConfig c = t.read(HEAD + "Outbound /var/spool/ftn/outbound\nTicOutbound /tics/\n");
  EXPECT_EQ(c.ticOutbound, "/tics");
  EXPECT_EQ(c.fileDescPos, 13);
  EXPECT_EQ(c.fileLDescString, "");
  EXPECT_EQ(c.passFileAreaDir, "");
  EXPECT_TRUE(c.fileAreas.empty());
}

TEST(ConfigReader, RelativePathsAreTakenAgainstTheWorkingDirectory) {
  ConfigTree t;
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  const NodeConfig c = t.read(HEAD + "Outbound out\nFileArea REL files/rel\n");
  const std::string base = std::string(cwd) + "/";
  EXPECT_EQ(c.outbound, base + "out");
  ASSERT_EQ(c.fileAreas.size(), 1U);
  EXPECT_EQ(c.fileAreas[0].directory, base + "files/rel/");
}

TEST(ConfigReader, KeywordsOfOtherProgramsArePassedOverAndCaseIsIgnored) {
  ConfigTree t;
  const NodeConfig c = t.read(
      "ADDRESS 2:5020/52\n"
      "Sysop Some One\n"
      "EchoArea RU.LINUX /var/msg/ru.linux -b Jam 2:5020/1\n"
      "tearline `uptime`\n"
      "PackNetmail yes\n"
      "  fIlEaReA   INDENTED\t/srv/i   \n"
      "LINK x\nAkA 2:5020/1\nPKTPWD other\nfileechoflavour HOLD\n");
  EXPECT_EQ(tags(c), (std::vector<std::string>{"INDENTED"}));
  EXPECT_EQ(c.fileAreas[0].directory, "/srv/i/");
  ASSERT_EQ(c.links.size(), 1U);
  EXPECT_EQ(c.links[0].fileEchoFlavour, nodeconfig::Flavour::Hold);
  EXPECT_EQ(c.links[0].password, "") << "PktPwd is another program's";
}

TEST(ConfigReader, CommentsAndTheCommentCharacter) {
  ConfigTree t;
  const NodeConfig c = t.read(HEAD +
                              "# a whole line\n"
                              "   # indented\n"
                              "FileArea A /a -d \"C#  and#so\" # the rest is a comment\n"
                              "FileArea B /b #\n"
                              "CommentChar ;\n"
                              "FileArea C /c -d \"# stays\" ; gone\n"
                              "; a comment now\n"
                              "#NOTACOMMENT /x\n");
  ASSERT_EQ(tags(c), (std::vector<std::string>{"A", "B", "C"}))
      << "after CommentChar a line starting with # is a keyword of another program";
  EXPECT_EQ(c.fileAreas[0].description, "C#  and#so");
  EXPECT_EQ(c.fileAreas[2].description, "# stays");
}

TEST(ConfigReader, IncludesReadInPlaceRelativeToTheIncludingFile) {
  ConfigTree t;
  t.add("sub/areas", "FileArea SECOND /two\ninclude more/deeper\nFileArea FOURTH /four\n");
  t.add("sub/more/deeper", "FileArea THIRD /three\n");
  t.add("abs", "FileArea FIFTH /five\n");
  const NodeConfig c = t.read(HEAD + "FileArea FIRST /one\nInclude sub/areas\ninclude " +
                              t.path("abs") + "\nFileArea LAST /last\n");
  EXPECT_EQ(tags(c),
            (std::vector<std::string>{"FIRST", "SECOND", "THIRD", "FOURTH", "FIFTH", "LAST"}));
  EXPECT_EQ(c.fileAreas[2].place.file, t.path("sub/more/deeper"));
  EXPECT_EQ(c.fileAreas[2].place.line, 1);
  EXPECT_EQ(c.fileAreas[3].place.line, 3) << "the includer's line count goes on";
}

TEST(ConfigReader, TheSameFileMayBeIncludedTwiceInARow) {
  ConfigTree t;
  t.add("part", "set N=[N]x\n");
  const NodeConfig c = t.read(HEAD + "set N=a\ninclude part\ninclude part\nFileArea T[N] /t\n");
  EXPECT_EQ(tags(c), (std::vector<std::string>{"Taxx"}));
}

TEST(ConfigReader, VariablesFromSetThenTheEnvironment) {
  ConfigTree t;
  ScopedEnv env("VELMO_TEST_BASE", "/from/env");
  ScopedEnv home("VELMO_TEST_HOME", "/home/sysop");
  ScopedEnv shadowed("VELMO_TEST_SHADOWED", "/env");
  const NodeConfig c = t.read(HEAD +
                              "set basedir=/srv/fido\n"
                              "Set Quoted=\"/with blank\"\n"
                              "set velmo_test_shadowed=/set\n"
                              "FileArea A [basedir]/a\n"
                              "FileArea B [BASEDIR]/b\n"
                              "FileArea C [VELMO_TEST_BASE]/c\n"
                              "FileArea D [velmo_test_home]/d\n"
                              "FileArea E [VELMO_TEST_SHADOWED]/e\n"
                              "FileArea F \"[quoted]/f\"\n"
                              "FileArea G /g -d \"[NEW] tools [unset_velmo_var] [\"\n"
                              "FileArea H /[OS]/[module]\n"
                              "set basedir=\n"
                              "FileArea I /i -d [basedir]\n");
  ASSERT_EQ(c.fileAreas.size(), 9U);
  const char* expected[] = {"/srv/fido/a/", "/srv/fido/b/",   "/from/env/c/", "/home/sysop/d/",
                            "/set/e/",      "/with blank/f/", "/g/",          "/UNIX/htick/"};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(c.fileAreas[i].directory, expected[i]) << c.fileAreas[i].tag;
  }
  EXPECT_EQ(c.fileAreas[6].description, "[NEW] tools [unset_velmo_var] [")
      << "what is no variable stays as written";
  EXPECT_EQ(c.fileAreas[8].description, "[basedir]") << "an empty set removes the variable";
}

// Each case: a condition block; the area TAKEN is defined when the branch is read.
TEST(ConfigReader, ConditionsTakeTheRightBranch) {
  ScopedEnv env("VELMO_TEST_FLAG", "On");
  const struct {
    const char* block;  // TAKEN stands for the line that must be read
    bool taken;
  } cases[] = {
      {"if [OS]==UNIX\nTAKEN\nendif\n", true},
      {"if [os]==unix\nTAKEN\nendif\n", true},
      {"if [module] == htick\nTAKEN\nendif\n", true},
      {"if \"[module]\"==\"htick\"\nTAKEN\nendif\n", true},
      {"if [module]==hpt\nTAKEN\nendif\n", false},
      {"if [module]!=hpt\nTAKEN\nendif\n", true},
      {"if [module]!=HTICK\nTAKEN\nendif\n", false},
      {"if [module]=~ht*\nTAKEN\nendif\n", true},
      {"if [module]=~H?ICK\nTAKEN\nendif\n", true},
      {"if [module]=~*k\nTAKEN\nendif\n", true},
      {"if [module]=~ht\nTAKEN\nendif\n", false},
      {"if [module]!~hp*\nTAKEN\nendif\n", true},
      {"if [module]!~*tic*\nTAKEN\nendif\n", false},
      {"if not [module]==hpt\nTAKEN\nendif\n", true},
      {"if [VELMO_TEST_FLAG]==on\nTAKEN\nendif\n", true},
      {"if [module]==hpt\nelse\nTAKEN\nendif\n", true},
      {"if [module]==htick\nelse\nTAKEN\nendif\n", false},
      {"if [module]==hpt\nelseif [module]==htick\nTAKEN\nelse\nendif\n", true},
      {"if [module]==htick\nelseif [module]==htick\nTAKEN\nendif\n", false},
      {"if [module]==a\nelseif [module]==b\nelse\nTAKEN\nendif\n", true},
      {"ifdef OS\nTAKEN\nendif\n", true},
      {"ifdef UNIX\nTAKEN\nendif\n", true},
      {"ifdef VELMO_TEST_FLAG\nTAKEN\nendif\n", true},
      {"ifdef VELMO_TEST_NOT_SET\nTAKEN\nendif\n", false},
      {"ifndef VELMO_TEST_NOT_SET\nTAKEN\nendif\n", true},
      {"ifndef OS\nTAKEN\nelse\nTAKEN\nendif\n", true},
      // Nested conditions inside a branch not taken are not evaluated, even when malformed.
      {"if [module]==hpt\nif nonsense\nTAKEN\nelse\nTAKEN\nendif\nendif\n", false},
      {"if [module]==htick\nif [OS]==UNIX\nTAKEN\nendif\nendif\n", true},
      {"if [module]==hpt\nifdef OS\nelse\nTAKEN\nendif\nelse\nTAKEN\nendif\n", true},
      // Within a branch not taken, the lines of keywords are not read at all.
      {"if [module]==hpt\nAddress nonsense\nset OS=x\ninclude /no/such/file\nendif\n"
       "if [OS]==UNIX\nTAKEN\nendif\n",
       true},
  };
  for (const auto& c : cases) {
    ConfigTree t;
    std::string block = c.block;
    for (auto at = block.find("TAKEN"); at != std::string::npos; at = block.find("TAKEN")) {
      block.replace(at, 5, "FileArea T" + std::to_string(at) + " /t");
    }
    const NodeConfig config = t.read(HEAD + block + "FileArea AFTER /after\n");
    EXPECT_EQ(config.fileAreas.size(), c.taken ? 2U : 1U) << c.block;
    EXPECT_EQ(config.fileAreas.back().tag, "AFTER") << c.block;
  }
}

TEST(ConfigReader, FileAreaDefaultsApplyToTheLaterLinesAndTheLinesOverrideThem) {
  ConfigTree t;
  const NodeConfig c = t.read(HEAD +
                              "PassFileAreaDir /pass\n"
                              "Link up\nAka 2:5020/1\nLink down\nAka 2:5020/2\n"
                              "FileArea BEFORE /before\n"
                              "FileAreaDefaults -a 2:5020/52.1 -d \"Default\" -g A 2:5020/1 -r\n"
                              "FileArea PLAIN /plain\n"
                              "FileArea OWN /own -d Own -a 2:5020/52.2 2:5020/2 -w\n"
                              "FileArea AGAIN /again 2:5020/1 -def\n"
                              "fileareadefaults -pass\n"
                              "FileArea PASSED /passed\n"
                              "FileAreaDefaults OFF\n"
                              "FileArea AFTER /after\n"
                              "FileAreaDefaults -d x\n"
                              "FileAreaDefaults\n"
                              "FileArea EMPTY /empty\n");
  ASSERT_EQ(tags(c), (std::vector<std::string>{"BEFORE", "PLAIN", "OWN", "AGAIN", "PASSED", "AFTER",
                                               "EMPTY"}));
  const auto& before = c.fileAreas[0];
  EXPECT_TRUE(before.links.empty());
  EXPECT_EQ(before.description, "");
  const auto& plain = c.fileAreas[1];
  EXPECT_EQ(plain.description, "Default");
  EXPECT_EQ(*plain.origin, (FtnAddress{2, 5020, 52, 1}));
  ASSERT_EQ(plain.links.size(), 1U);
  EXPECT_EQ(plain.links[0].link, 0U);
  EXPECT_TRUE(plain.links[0].readOnly);
  const auto& own = c.fileAreas[2];
  EXPECT_EQ(own.description, "Own");
  EXPECT_EQ(*own.origin, (FtnAddress{2, 5020, 52, 2}));
  ASSERT_EQ(own.links.size(), 2U) << "the defaults' links, then the line's";
  EXPECT_EQ(own.links[0].link, 0U);
  EXPECT_EQ(own.links[1].link, 1U);
  EXPECT_TRUE(own.links[1].writeOnly);
  const auto& again = c.fileAreas[3];
  ASSERT_EQ(again.links.size(), 1U) << "a link named again is one link";
  EXPECT_TRUE(again.links[0].isDefault);
  EXPECT_FALSE(again.links[0].readOnly) << "with the flags written on the line";
  const auto& passed = c.fileAreas[4];
  EXPECT_TRUE(passed.passthrough);
  EXPECT_TRUE(passed.links.empty()) << "a new FileAreaDefaults replaces the old one";
  EXPECT_EQ(passed.description, "");
  EXPECT_FALSE(c.fileAreas[5].passthrough);
  EXPECT_EQ(c.fileAreas[6].description, "") << "an empty FileAreaDefaults switches them off";
}

TEST(ConfigReader, LinkDefaultsGoIntoEveryLaterLink) {
  ConfigTree t;
  const NodeConfig c = t.read(HEAD +
                              "LinkDefaults\nFileEchoFlavour hold\nOurAka 2:5020/52.1\n"
                              "Password common\nLinkDefaults end\n"
                              "Link a\nAka 2:5020/1\n"
                              "Link b\nAka 2:5020/2\nFileEchoFlavour direct\nPassword own\n"
                              "LinkDefaults destroy\n"
                              "Link c\nAka 2:5020/3\n");
  ASSERT_EQ(c.links.size(), 3U);
  EXPECT_EQ(c.links[0].fileEchoFlavour, nodeconfig::Flavour::Hold);
  EXPECT_EQ(c.links[0].password, "common");
  EXPECT_EQ(*c.links[0].ourAka, (FtnAddress{2, 5020, 52, 1}));
  EXPECT_EQ(c.links[0].name, "a");
  EXPECT_EQ(c.links[1].fileEchoFlavour, nodeconfig::Flavour::Direct);
  EXPECT_EQ(c.links[1].password, "own");
  EXPECT_EQ(c.links[2].fileEchoFlavour, nodeconfig::Flavour::Normal);
  EXPECT_FALSE(c.links[2].ourAka.has_value());
}

TEST(ConfigReader, EveryFlavourName) {
  const struct {
    const char* word;
    nodeconfig::Flavour flavour;
  } cases[] = {{"normal", nodeconfig::Flavour::Normal},
               {"Hold", nodeconfig::Flavour::Hold},
               {"CRASH", nodeconfig::Flavour::Crash},
               {"direct", nodeconfig::Flavour::Direct},
               {"Immediate", nodeconfig::Flavour::Immediate}};
  for (const auto& c : cases) {
    ConfigTree t;
    const NodeConfig config = t.read(HEAD + "Link l\nAka 1:2/3\nFileEchoFlavour " + c.word + "\n");
    ASSERT_EQ(config.links.size(), 1U);
    EXPECT_EQ(config.links[0].fileEchoFlavour, c.flavour) << c.word;
  }
}

struct ErrorCase {
  const char* what;
  std::string content;  // of "config"
  int result;
  int line;             // of the file named in `file`
  const char* file;     // the file at fault, relative to the tree
  const char* message;  // a part of the error
};

TEST(ConfigReader, EveryErrorNamesItsFileAndLine) {
  const std::string links = "Link up\nAka 2:5020/1\n";  // lines 2 and 3 after HEAD
  const std::string tooLongTag(80, 'T');
  const std::string longDir = "/" + std::string(257, 'd');  // 259 with its "/"
  const ErrorCase cases[] = {
      {"unknown link", HEAD + links + "FileArea A /a 2:5020/1 2:5020/99\n",
       nodeconfig::CONFIG_INVALID, 4, "config", "FileArea A: unknown link 2:5020/99"},
      {"malformed link", HEAD + links + "FileArea A /a 2:5020\n", nodeconfig::CONFIG_INVALID, 4,
       "config", "lacks the \"/\""},
      {"malformed Address", "Address 2:5020/x\n", nodeconfig::CONFIG_INVALID, 1, "config",
       "Address: address \"2:5020/x\""},
      {"malformed Aka", "Address 1:1/1\nLink l\nAka 70000:1/1\n", nodeconfig::CONFIG_INVALID, 3,
       "config", "exceeds 65535"},
      {"malformed -a", HEAD + "FileArea A /a -a 1:1\n", nodeconfig::CONFIG_INVALID, 2, "config",
       "-a: address \"1:1\""},
      {"-a without value", HEAD + "FileArea A /a -a\n", nodeconfig::CONFIG_INVALID, 2, "config",
       "-a needs a value"},
      {"tag too long", HEAD + "FileArea " + tooLongTag + " /a\n", nodeconfig::CONFIG_INVALID, 2,
       "config", "longer than 79 characters"},
      {"tag with a control byte", HEAD + "FileArea A\x01 /a\n", nodeconfig::CONFIG_INVALID, 2,
       "config", "control character"},
      {"directory too long", HEAD + "FileArea A " + longDir + "\n", nodeconfig::CONFIG_INVALID, 2,
       "config", "longer than 258 characters"},
      {"tag with a blank", HEAD + "FileArea \"A B\" /a\n", nodeconfig::CONFIG_INVALID, 2, "config",
       "holds a blank"},
      {"PassFileAreaDir too long for a passthrough area",
       HEAD + "PassFileAreaDir " + longDir + "\nFileArea P Passthrough\n",
       nodeconfig::CONFIG_INVALID, 2, "config", "PassFileAreaDir is longer than 258"},
      {"no directory", HEAD + "FileArea LONELY\n", nodeconfig::CONFIG_INVALID, 2, "config",
       "needs a tag and a directory"},
      {"area twice", HEAD + "FileArea A /a\nFileArea a /b\n", nodeconfig::CONFIG_INVALID, 3,
       "config", "area a is defined twice (first at line 2"},
      {"link twice", HEAD + links + "Link again\nAka 2:5020/1\n", nodeconfig::CONFIG_INVALID, 4,
       "config", "link 2:5020/1 is defined twice"},
      {"link without Aka", HEAD + "Link lonely\nPassword x\n", nodeconfig::CONFIG_INVALID, 2,
       "config", "link lonely has no Aka"},
      {"option for a directory", HEAD + "FileArea A -pass\n", nodeconfig::CONFIG_INVALID, 2,
       "config", "comes before the options"},
      {"flag before a link", HEAD + "FileArea A /a -r\n", nodeconfig::CONFIG_INVALID, 2, "config",
       "-r stands before any link"},
      {"open quote", HEAD + "FileArea A /a -d \"open\n", nodeconfig::CONFIG_INVALID, 2, "config",
       "double quote is not closed"},
      {"passthrough without PassFileAreaDir", HEAD + "FileArea P Passthrough\n",
       nodeconfig::CONFIG_INVALID, 2, "config", "no PassFileAreaDir"},
      {"Aka outside a link", HEAD + "Aka 2:5020/1\n", nodeconfig::CONFIG_INVALID, 2, "config",
       "aka stands outside a Link block"},
      {"LinkDefaults end closes", HEAD + "LinkDefaults\nLinkDefaults end\nPassword x\n",
       nodeconfig::CONFIG_INVALID, 4, "config", "outside a Link block"},
      {"unknown flavour", HEAD + links + "FileEchoFlavour fast\n", nodeconfig::CONFIG_INVALID, 4,
       "config", "not \"fast\""},
      {"FileDescPos too large", HEAD + "FileDescPos 256\n", nodeconfig::CONFIG_INVALID, 2, "config",
       "from 0 to 255"},
      {"FileDescPos no number", HEAD + "FileDescPos -1\n", nodeconfig::CONFIG_INVALID, 2, "config",
       "FileDescPos must be"},
      {"FileLDescString too long", HEAD + "FileLDescString " + std::string(256, '|') + "\n",
       nodeconfig::CONFIG_INVALID, 2, "config", "longer than 255"},
      {"no Address", "Outbound /out\n", nodeconfig::CONFIG_INVALID, 0, "config",
       "gives no Address"},
      {"backtick in a keyword read", HEAD + "Outbound `echo /tmp`\n", nodeconfig::CONFIG_INVALID, 2,
       "config", "backtick command is refused"},
      {"backtick in set", HEAD + "set X=`id`\n", nodeconfig::CONFIG_INVALID, 2, "config",
       "backtick"},
      {"backtick in a condition", HEAD + "if `id`==x\nendif\n", nodeconfig::CONFIG_INVALID, 2,
       "config", "backtick"},
      {"backtick in include", HEAD + "include `id`\n", nodeconfig::CONFIG_INVALID, 2, "config",
       "backtick"},
      {"include cycle", HEAD + "include a\n", nodeconfig::CONFIG_INVALID, 1, "b", "include cycle"},
      {"include of itself", HEAD + "include config\n", nodeconfig::CONFIG_INVALID, 2, "config",
       "include cycle"},
      {"include depth", HEAD + "include d1\n", nodeconfig::CONFIG_INVALID, 1, "d15",
       "includes nest deeper than 16"},
      {"missing include", HEAD + "include nowhere\n", nodeconfig::CONFIG_NOT_FOUND, 2, "config",
       "cannot open included file"},
      {"include of a directory", HEAD + "include dir\n", nodeconfig::CONFIG_UNREADABLE, 2, "config",
       "is not a regular file"},
      {"include without a name", HEAD + "include\n", nodeconfig::CONFIG_INVALID, 2, "config",
       "include needs a file name"},
      {"line too long", HEAD + "Sysop " + std::string(16384, 'x') + "\n",
       nodeconfig::CONFIG_INVALID, 2, "config", "longer than 16384 bytes"},
      {"line too long once expanded", HEAD + "set L=" + std::string(9000, 'x') + "\nSysop [L][L]\n",
       nodeconfig::CONFIG_INVALID, 3, "config", "once its variables"},
      {"NUL byte", HEAD + std::string("Sysop a\0b\n", 10), nodeconfig::CONFIG_INVALID, 2, "config",
       "NUL byte"},
      {"else without if", HEAD + "else\n", nodeconfig::CONFIG_INVALID, 2, "config",
       "else without an if"},
      {"endif without if", HEAD + "endif\n", nodeconfig::CONFIG_INVALID, 2, "config",
       "endif without an if"},
      {"elseif after else", HEAD + "if a==a\nelse\nelseif a==b\nendif\n",
       nodeconfig::CONFIG_INVALID, 4, "config", "elseif after the else of the if at line 2"},
      {"if without endif", HEAD + "if a==a\nFileArea A /a\n", nodeconfig::CONFIG_INVALID, 2,
       "config", "if without endif"},
      {"if closed only in an include", HEAD + "if a==a\ninclude closer\n",
       nodeconfig::CONFIG_INVALID, 1, "closer", "endif without an if"},
      {"condition without operator", HEAD + "if [OS]\nendif\n", nodeconfig::CONFIG_INVALID, 2,
       "config", "none of A==B"},
      {"ifdef without name", HEAD + "ifdef\nendif\n", nodeconfig::CONFIG_INVALID, 2, "config",
       "ifdef needs one variable name"},
      {"set without =", HEAD + "set NAME\n", nodeconfig::CONFIG_INVALID, 2, "config",
       "set needs NAME=VALUE"},
      {"CommentChar without one character", HEAD + "CommentChar ab\n", nodeconfig::CONFIG_INVALID,
       2, "config", "CommentChar needs one character"},
      {"bad LinkDefaults", HEAD + "LinkDefaults sometimes\n", nodeconfig::CONFIG_INVALID, 2,
       "config", "begin, end or destroy"},
  };
  for (const auto& c : cases) {
    ConfigTree t;
    t.add("a", "include b\n");
    t.add("b", "include a\n");
    for (int i = 1; i <= 20; ++i) {
      t.add("d" + std::to_string(i), "include d" + std::to_string(i + 1) + "\n");
    }
    t.add("closer", "endif\n");
    t.tree().addDirectory("dir");
    t.add("config", c.content);
    NodeConfig config;
    ConfigError error;
    EXPECT_EQ(readNodeConfig(t.path("config"), config, error), c.result) << c.what;
    EXPECT_EQ(error.place.file, t.path(c.file)) << c.what << ": " << error.text();
    EXPECT_EQ(error.place.line, c.line) << c.what << ": " << error.text();
    EXPECT_NE(error.message.find(c.message), std::string::npos) << c.what << ": " << error.text();
    const std::string where =
        c.line == 0 ? t.path(c.file) + ": " : t.path(c.file) + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(error.text().rfind(where, 0), 0U) << error.text();
  }
}

TEST(ConfigReader, TheTopFileMissingUnreadableOrNotAFile) {
  ConfigTree t;
  t.tree().addDirectory("dir");
  ASSERT_EQ(::mkfifo(t.path("fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    int result;
    const char* message;
  } cases[] = {
      {"absent", nodeconfig::CONFIG_NOT_FOUND, "cannot open the configuration file"},
      {"dir", nodeconfig::CONFIG_UNREADABLE, "is not a regular file"},
      {"fifo", nodeconfig::CONFIG_UNREADABLE, "is not a regular file"},  // and no hang
  };
  for (const auto& c : cases) {
    NodeConfig config;
    ConfigError error;
    EXPECT_EQ(readNodeConfig(t.path(c.name), config, error), c.result) << c.name;
    EXPECT_EQ(error.text().rfind(t.path(c.name) + ": ", 0), 0U) << error.text();
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.text();
  }
}

TEST(ConfigReader, TheDefaultPath) {
  EXPECT_EQ(nodeconfig::defaultConfigPath("/my/config"), "/my/config");
  struct stat info {};
  const std::string fallback =
      ::stat("/etc/ftn/config", &info) == 0 ? "/etc/ftn/config" : "/etc/fido/config";
  EXPECT_EQ(nodeconfig::defaultConfigPath(""), fallback) << "an empty FIDOCONFIG is no path";
  EXPECT_EQ(nodeconfig::defaultConfigPath(nullptr), fallback);
}

}  // namespace
