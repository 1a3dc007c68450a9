// velmo-host --fidoconfig: the node's file areas served in the file's order among the --area
// options, a passthrough area answered with PassFileAreaDir, the FILES.BBS layout of the file
// unless options give it, the default path, and a wrong file ending the run with code 2.
#include "host/node_areas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/options.h"
#include "tests/host/host_runner.h"

namespace {

using hosttest::byte;
using hosttest::framed;
using hosttest::le32;
using hosttest::Scratch;
using hosttest::Script;

std::string parse(std::vector<std::string> args, host::HostOptions& options) {
  std::vector<const char*> argv{"velmo-host"};
  for (const auto& a : args) argv.push_back(a.c_str());
  return host::parseOptions(static_cast<int>(argv.size()), argv.data(), "/base", options);
}

// A node with three areas: one of its own, a passthrough one, one written with a relative
// FileArea directory; FileDescPos 13 and FileLDescString " | " give marker "|" at column 14.
std::string writeNode(const Scratch& dir) {
  return dir.addFile("fido/config",
                     "Address 2:5020/52\n"
                     "PassFileAreaDir " +
                         dir.path("pass") +
                         "\n"
                         "FileDescPos 13\n"
                         "FileLDescString \" | \"\n"
                         "Link up\nAka 2:5020/1\n"
                         "FileArea SOFT " +
                         dir.path("soft") +
                         " 2:5020/1\n"
                         "FileArea NODELIST Passthrough 2:5020/1 -w\n"
                         "FileArea TEXTS " +
                         dir.path("texts/") + "\n");
}

std::vector<std::string> servedTags(const host::HostOptions& o) {
  std::vector<std::string> tags;
  for (const auto& area : o.areas.areas()) tags.push_back(area.tag + "=" + area.directory);
  return tags;
}

TEST(HostNodeAreas, TheFilesAreasJoinTheAreaOptionsInTheirPlace) {
  Scratch dir;
  const std::string config = writeNode(dir);
  host::HostOptions o;
  ASSERT_EQ(parse({"--area", "FIRST=/first", "--fidoconfig", config, "--area", "LAST=last"}, o),
            "");
  EXPECT_EQ(servedTags(o),
            (std::vector<std::string>{"FIRST=/first/", "SOFT=" + dir.path("soft/"),
                                      "NODELIST=" + dir.path("pass/"),
                                      "TEXTS=" + dir.path("texts/"), "LAST=/base/last/"}));
  ASSERT_NE(o.areas.find("nodelist"), nullptr);
  EXPECT_EQ(o.areas.find("nodelist")->directory, dir.path("pass/"))
      << "a passthrough area answers with PassFileAreaDir";
}

TEST(HostNodeAreas, TheLayoutComesFromTheFileButForTheOptionsGiven) {
  Scratch dir;
  const std::string config = writeNode(dir);
  const struct {
    std::vector<std::string> args;
    std::int32_t lineLength;
    char contChar;
    std::int32_t contColumn;
    std::uint16_t flags;
  } cases[] = {
      {{"--fidoconfig", config}, 4096, '|', 14, 0x8000},
      {{"--fidoconfig=" + config}, 4096, '|', 14, 0x8000},
      {{"--line-length", "200", "--fidoconfig", config}, 200, '|', 14, 0x8000},
      {{"--fidoconfig", config, "--cont-char", "blank"}, 4096, ' ', 14, 0x8000},
      {{"--cont-column", "-1", "--fidoconfig", config, "--bbs-flags", "1"}, 4096, '|', -1, 1},
      {{"--no-diz", "--fidoconfig", config}, 4096, '|', 14, 0x8000},
  };
  for (const auto& c : cases) {
    host::HostOptions o;
    ASSERT_EQ(parse(c.args, o), "") << c.args.size();
    EXPECT_EQ(o.settings.lineLength, c.lineLength) << c.args[0];
    EXPECT_EQ(o.settings.contChar, static_cast<std::uint8_t>(c.contChar)) << c.args[0];
    EXPECT_EQ(o.settings.contColumn, c.contColumn) << c.args[0];
    EXPECT_EQ(o.settings.bbsFlags, c.flags) << c.args[0];
  }
  host::HostOptions noDiz;
  ASSERT_EQ(parse({"--no-diz", "--fidoconfig", config}, noDiz), "");
  EXPECT_EQ(noDiz.settings.dizAvailable, 0U) << "the file's layout leaves the extraction alone";
}

TEST(HostNodeAreas, WithoutAFileTheDefaultPathIsRead) {
  Scratch dir;
  const std::string config = writeNode(dir);
  const char* old = std::getenv("FIDOCONFIG");
  const std::string saved = old ? old : "";
  ::setenv("FIDOCONFIG", config.c_str(), 1);
  host::HostOptions alone;
  host::HostOptions beforeAnOption;
  const std::string aloneError = parse({"--fidoconfig"}, alone);
  const std::string beforeError = parse({"--fidoconfig", "--area", "X=/x"}, beforeAnOption);
  if (old) {
    ::setenv("FIDOCONFIG", saved.c_str(), 1);
  } else {
    ::unsetenv("FIDOCONFIG");
  }
  ASSERT_EQ(aloneError, "");
  EXPECT_EQ(alone.areas.areas().size(), 3U);
  ASSERT_EQ(beforeError, "") << "an option after --fidoconfig is no file name";
  EXPECT_EQ(beforeAnOption.areas.areas().size(), 4U);
  EXPECT_EQ(beforeAnOption.areas.areas().back().tag, "X");
}

TEST(HostNodeAreas, AWrongFileIsRefusedWithItsFileAndLine) {
  Scratch dir;
  const std::string bad = dir.addFile("bad", "Address 2:5020/52\nFileArea A /a 2:5020/9\n");
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--fidoconfig", bad}, bad + ":2: FileArea A: unknown link 2:5020/9"},
      {{"--fidoconfig", dir.path("none")}, dir.path("none") + ": cannot open the configuration"},
      {{"--fidoconfig="}, "--fidoconfig: the file name is empty"},
  };
  for (const auto& c : cases) {
    host::HostOptions o;
    const std::string error = parse(c.args, o);
    EXPECT_EQ(error.rfind(c.error, 0), 0U) << error;
  }
}

TEST(HostNodeAreas, TheRunServesTheFilesAreasAndLayout) {
  Scratch dir;
  const std::string config = writeNode(dir);
  Script script;
  script.opening({"SOFT", "NODELIST", "TEXTS"})
      .send(byte(4) + framed("nodelist"))
      .recv(4 + dir.path("pass/").size() + 1)
      .send(byte(7))
      .send(byte(2))
      .close()
      .exit(0);
  const hosttest::HostRun run = hosttest::runHost(dir, {"--fidoconfig", config, "--quiet"}, script);
  EXPECT_EQ(run.exitCode, host::EXIT_NOTHING_HATCHED) << run.err;
  const std::string settings =
      le32(15) + le32(4096) + "|" + le32(14) + std::string("\x00\x80", 2) + le32(1);
  EXPECT_EQ(run.received, settings + framed("SOFT") + framed("NODELIST") + framed("TEXTS") +
                              framed("") + framed(dir.path("pass/")));
}

TEST(HostNodeAreas, AWrongFileEndsTheRunWithCode2BeforeTheProgramStarts) {
  Scratch dir;
  const std::string bad = dir.addFile("bad", "Address 2:5020/x\n");
  const hosttest::HostRun run = hosttest::runHost(dir, {"--fidoconfig", bad}, Script().exit(0));
  EXPECT_EQ(run.exitCode, host::EXIT_HOST_SETUP);
  EXPECT_NE(run.err.find("velmo-host: " + bad + ":1: Address: address \"2:5020/x\""),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.info, "") << "the program was never started";
}

}  // namespace
