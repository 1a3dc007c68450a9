// The real channel against the real host: a whole run passes the host's checks, and every
// fault the host injects ends the channel in its fatal stop with nothing sent after it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "host/demo_tree.h"
#include "tests/host/host_runner.h"

namespace {

using hosttest::HostRun;
using hosttest::readFile;
using hosttest::runHost;
using hosttest::Scratch;
using hosttest::Script;

const std::string FATAL_TEXT = "ABNORMAL TERMINATION\r\n";

std::vector<std::string> withDriver(std::vector<std::string> args) {
  args.insert(args.end(), {"--", VELMO_CHANNEL_DRIVER, "{read}", "{write}"});
  return args;
}

TEST(HostWithChannel, AWholeRunPassesEveryCheck) {
  Scratch dir;
  ASSERT_EQ(::mkdir((dir / "work").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "files").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "soft").c_str(), 0755), 0);
  ASSERT_TRUE(host::writeZip(dir / "work/A.ZIP", {{"FILE_ID.DIZ", "desc"}}));
  const HostRun run =
      runHost(dir,
              withDriver({"--workdir", dir / "work", "--area", "FILES1=" + dir / "files", "--area",
                          "Soft=" + dir / "soft", "--transcript", dir / "t.txt", "--line-length",
                          "200", "--quiet"}),
              Script());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readFile(dir / "work/File_Id.Diz"), "desc");

  std::istringstream lines(run.out);
  std::string line;
  std::vector<std::string> areas;
  while (std::getline(lines, line)) {
    const nlohmann::json j = nlohmann::json::parse(line);
    areas.push_back(j.at("area"));
    EXPECT_EQ(j.at("shortDesc"), "status 6, line length 200");
    EXPECT_EQ(j.at("type"), "copy");
  }
  EXPECT_EQ(areas, (std::vector<std::string>{"FILES1", "Soft"}));

  const std::string transcript = readFile(dir / "t.txt");
  EXPECT_EQ(transcript.find("!!"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("> 04 FIND_AREA string(7) \"files1\"\n< string(" +
                            std::to_string((dir / "files/").size() + 1) + ") \"" + dir / "files/" +
                            "\"\n"),
            std::string::npos)
      << transcript;
  EXPECT_NE(
      transcript.find("> 04 FIND_AREA string(5) \"soft\"\n< string(" +
                      std::to_string((dir / "soft/").size() + 1) + ") \"" + dir / "soft/" + "\"\n"),
      std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find(
                "-- the program closed its end after CMD_END\n-- the program exited with code 0\n"),
            std::string::npos)
      << transcript;
}

TEST(HostWithChannel, EveryInjectedFaultEndsTheProgramInItsFatalStop) {
  // One area: messages 1 settings, 2 first area, 3 next area, 4 look-up, 5 extraction,
  // 6 end of the dialog, 7 the request, 8 the end.
  const std::vector<std::string> faults[] = {
      {"--bad-reply", "1:short-settings"},
      {"--bad-reply", "1:over-long"},
      {"--bad-reply", "1:zero-length"},
      {"--bad-reply", "1:huge-length"},
      {"--bad-reply", "2:over-long"},
      {"--bad-reply", "2:no-nul"},
      {"--bad-reply", "3:zero-length"},
      {"--bad-reply", "4:over-long"},
      {"--bad-reply", "4:no-nul"},
      {"--bad-reply", "4:huge-length"},
      {"--hangup-after", "1"},
      {"--hangup-after", "3"},
      {"--hangup-after", "4"},
      {"--hangup-after", "5"},
      {"--hangup-after", "7"},
      {"--hatch-reply", "0"},
      {"--hatch-reply", "2"},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault[0] + " " + fault[1]);
    Scratch dir;
    std::vector<std::string> args = fault;
    args.insert(args.end(), {"--area", "FILES1=/", "--transcript", dir / "t.txt"});
    const HostRun run = runHost(dir, withDriver(args), Script());
    EXPECT_EQ(run.exitCode, 255) << run.err;
    EXPECT_EQ(run.said.rfind(FATAL_TEXT, 0), 0U)
        << "the fatal text comes first, whole: " << run.err;
    EXPECT_EQ(run.said.find(FATAL_TEXT, 1), std::string::npos);
    EXPECT_EQ(run.said.find("protocol error"), std::string::npos) << run.err;
    const std::string transcript = readFile(dir / "t.txt");
    EXPECT_EQ(transcript.find("> 02 END"), std::string::npos) << "no CMD_END after a fatal stop";
    EXPECT_NE(transcript.find("-- the program exited with code 255"), std::string::npos)
        << transcript;
    EXPECT_EQ(run.out, "") << "no request was accepted";
  }
}

TEST(HostWithChannel, OutAppendsTheLinesToAFileInsteadOfStandardOutput) {
  Scratch dir;
  for (int round = 1; round <= 2; ++round) {
    const HostRun run = runHost(
        dir, withDriver({"--no-diz", "--area", "ONE=/", "--out", dir / "out.jsonl"}), Script());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
  }
  std::istringstream lines(readFile(dir / "out.jsonl"));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(nlohmann::json::parse(line).at("shortDesc"), "status 0, line length 1024");
    ++count;
  }
  EXPECT_EQ(count, 2) << "the second run appends";
}

}  // namespace
