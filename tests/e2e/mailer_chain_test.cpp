// The whole way from the operator's OK to the next node: velmo on a terminal under
// velmo-host serving node A's fidoconfig areas, velmo-hatch carrying the request into the
// area and A's outbound, and one binkd session from A to B. B's inbound then holds the file
// byte for byte and a TIC that FTS-5006 accepts, and A's outbound no longer holds what was
// sent. And a hatch killed at any step, with the mailer at work before it runs again, still
// sends B the file and its TIC once.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <random>

#include "tests/common/node_config_fixture.h"
#include "tests/common/tic_reader_fixture.h"
#include "tests/e2e/binkd_nodes_fixture.h"
#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The regular files of `directory` whose names end in `suffix` (letter case ignored).
std::vector<std::string> filesEndingIn(const std::string& directory, const std::string& suffix) {
  std::vector<std::string> out;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    std::string name = entry.path().filename().string();
    std::string folded = name;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (entry.is_regular_file(ignored) && folded.size() >= suffix.size() &&
        folded.compare(folded.size() - suffix.size(), suffix.size(), suffix) == 0) {
      out.push_back(entry.path().string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string noise(std::size_t size) {
  std::mt19937 random(5006);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

// Node A with one file area and three links: B (normal flavour, called in the test), C (hold:
// its files wait for its call) and D (-w: sends into the area, gets nothing).
struct NodeA {
  NodeA(const ScratchDir& dir, const BinkdNodes& nodes)
      : area(dir.mkdir("a/files/testarea")), config(dir.path("a/fido.conf")) {
    velmo_test::ConfigNode node;
    node.address = BinkdNodes::ADDRESS_A;
    node.outbound = nodes.a().outbound;
    node.passDir = dir.mkdir("a/pass");
    node.links = {
        {"Node B", nodes.b().address, BinkdNodes::ADDRESS_A, BinkdNodes::PASSWORD, "TICB",
         "normal"},
        {"Node C", "2:5020/3", "", "PWC", "", "hold"},
        {"Node D", "2:5020/4", "", "PWD", "", "normal"},
    };
    node.areas = {{"TESTAREA",
                   area,
                   BinkdNodes::ADDRESS_A,
                   "Files of the loopback",
                   {nodes.b().address, "2:5020/3", "2:5020/4 -w"}}};
    writeFile(config, velmo_test::fidoconfigText(node));
  }
  std::string area, config;
};

// velmo-hatch on `spool` with A's configuration, ended by SIGKILL at its `killAt`th durable
// point when that is not 0; its report and errors in the end's standardError.
velmo_test::ChildEnd runHatch(const std::string& config, const std::string& spool, int killAt = 0) {
  velmo_test::ChildRun hatch = velmo_test::startChild([&](int) {
    if (killAt != 0) ::setenv("VELMO_HATCH_KILL_AT", std::to_string(killAt).c_str(), 1);
    ::dup2(2, 1);
    ::execl(VELMO_HATCH_BIN, VELMO_HATCH_BIN, "--config", config.c_str(), spool.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  });
  return velmo_test::finishChild(hatch, EXIT_WAIT);
}

// Where B stands: in A's zone (A's outbound itself), in another zone (the zone's own
// outbound directory) or as a point (a directory of its boss's); the Seenby lines then; and
// the name of the hatched file (one that is not 8.3 travels in Lfile as well).
struct ChainCase {
  const char* name;
  const char* address;
  std::vector<std::string> seenby;
  std::string fileName = "NEWFILE.ZIP";
};

class MailerChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(MailerChain, AFileHatchedThroughTheDialogArrivesAtTheNextNode) {
  std::string error;
  ASSERT_TRUE(BinkdNodes::binkdPresent(error)) << error;
  ScratchDir dir;
  BinkdNodes nodes(dir, GetParam().address);
  const NodeA a(dir, nodes);
  const std::string content = noise(200000);
  const std::string fileName = GetParam().fileName;
  const std::string source = dir.addFile("incoming/" + fileName, content);
  const std::time_t before = std::time(nullptr);

  // The operator hatches it by copy into TESTAREA, an area of A's configuration.
  HostRun run(dir);
  ASSERT_TRUE(run.start({{"--fidoconfig", a.config}}, error)) << error;
  PtySession& pty = run.pty();
  ASSERT_TRUE(waitForDialog(pty)) << pty.screenText();
  ASSERT_TRUE(typeRequest(
      pty,
      {"TESTAREA", 0, source, "", "A file of the loopback", {"Line one of it", "Line two of it"}}))
      << pty.screenText();
  pty.send(key::alt('o'));
  const ExitStatus hostEnd = pty.waitExit(EXIT_WAIT);
  ASSERT_TRUE(hostEnd.exited && hostEnd.code == 0) << pty.screenText() << run.transcript();
  ASSERT_EQ(run.jsonLines().size(), 1u) << run.transcript();

  // velmo-hatch takes the spool.
  const velmo_test::ChildEnd hatchEnd = runHatch(a.config, dir / "out.jsonl");
  ASSERT_TRUE(hatchEnd.exited && hatchEnd.code == 0) << hatchEnd.standardError;
  const std::string placed = a.area + fileName;
  EXPECT_EQ(readFile(placed), content);
  EXPECT_EQ(readFile(source), content) << "a copy leaves the source";

  // A's outbound: B's normal flow file names the file and, for deletion, its TIC.
  const std::vector<std::string> flow = lines(readFile(nodes.flowFileForB('f')));
  ASSERT_EQ(flow.size(), 2u) << readFile(nodes.flowFileForB('f'));
  EXPECT_EQ(flow[0], placed);
  ASSERT_EQ(flow[1].rfind('^', 0), 0u) << flow[1];
  const std::string ticOfB = flow[1].substr(1);
  ASSERT_TRUE(exists(ticOfB));
  EXPECT_EQ(std::filesystem::path(ticOfB).parent_path().string(), nodes.a().outbound);
  // C's files wait in its hold flow file; D gets none.
  const std::string flowOfC = nodes.a().outbound + "/139c0003.hlo";
  EXPECT_EQ(lines(readFile(flowOfC)).size(), 2u);
  EXPECT_FALSE(exists(nodes.outboundFileForB(".bsy")));
  EXPECT_TRUE(filesEndingIn(nodes.a().outbound, ".bsy").empty());
  for (const char* flavour : {".flo", ".hlo", ".clo", ".dlo", ".ilo"}) {
    EXPECT_FALSE(exists(nodes.a().outbound + "/139c0004" + flavour)) << flavour;
  }

  // One session from A to B.
  ASSERT_TRUE(nodes.startB(error)) << error;
  ASSERT_TRUE(nodes.callBOnce(error)) << error;
  nodes.stopB();
  const std::time_t after = std::time(nullptr);

  EXPECT_EQ(readFile(nodes.b().inbound + "/" + fileName), content) << nodes.logs();
  const std::vector<std::string> tics = filesEndingIn(nodes.b().inbound, ".tic");
  ASSERT_EQ(tics.size(), 1u) << nodes.logs();
  const std::string ticName = std::filesystem::path(tics[0]).filename().string();
  EXPECT_EQ(ticName, std::filesystem::path(ticOfB).filename().string());
  const std::string ticBytes = readFile(tics[0]);
  velmo_test::Tic tic;
  ASSERT_EQ(velmo_test::readTic(ticBytes, tic), "") << ticBytes;
  EXPECT_EQ(velmo_test::ticMatchesFile(tic, content), "") << ticBytes;
  for (const auto& line : tic.lines) EXPECT_LE(line.size(), 255u) << line;
  EXPECT_TRUE(tic.hasSize);
  EXPECT_EQ(tic.area, "TESTAREA");
  EXPECT_EQ(tic.areaDesc, "Files of the loopback");
  EXPECT_EQ(toString(tic.origin), BinkdNodes::ADDRESS_A);
  EXPECT_EQ(toString(tic.from), BinkdNodes::ADDRESS_A);
  ASSERT_TRUE(tic.hasTo);
  EXPECT_EQ(toString(tic.to), GetParam().address);
  EXPECT_EQ(tic.file, fileName);
  EXPECT_EQ(tic.longFile, fileName == "NEWFILE.ZIP" ? "" : fileName);
  EXPECT_EQ(tic.desc, std::vector<std::string>{"A file of the loopback"});
  EXPECT_EQ(tic.ldesc, (std::vector<std::string>{"Line one of it", "Line two of it"}));
  EXPECT_TRUE(tic.replaces.empty());
  EXPECT_EQ(tic.created.rfind("by velmo-hatch ", 0), 0u) << tic.created;
  ASSERT_EQ(tic.path.size(), 1u);
  EXPECT_EQ(toString(tic.path[0].address), BinkdNodes::ADDRESS_A);
  EXPECT_GE(tic.path[0].unixTime, before);
  EXPECT_LE(tic.path[0].unixTime, after);
  EXPECT_NE(tic.path[0].rest.find("UTC"), std::string::npos) << tic.path[0].rest;
  std::vector<std::string> seenby;
  for (const auto& address : tic.seenby) seenby.push_back(toString(address));
  EXPECT_EQ(seenby, GetParam().seenby);
  ASSERT_TRUE(tic.hasPw);
  EXPECT_EQ(tic.pw, "TICB");

  // The mailer deleted B's TIC and flow file once sent; the file in the area stays, and so
  // does C's share of the hatch.
  EXPECT_FALSE(exists(ticOfB));
  EXPECT_FALSE(exists(nodes.flowFileForB('f')));
  EXPECT_EQ(readFile(placed), content);
  EXPECT_EQ(lines(readFile(flowOfC)).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MailerChain,
    ::testing::Values(ChainCase{"SameZone", "2:5020/2", {"2:5020/1", "2:5020/2", "2:5020/3"}},
                      ChainCase{"OtherZone", "3:633/2", {"2:5020/1", "2:5020/3", "3:633/2"}},
                      ChainCase{"Point", "2:5020/2.7", {"2:5020/1", "2:5020/2.7", "2:5020/3"}},
                      ChainCase{"LongName",
                                "2:5020/2",
                                {"2:5020/1", "2:5020/2", "2:5020/3"},
                                "velmo-1.0.tar.gz"}),
    [](const ::testing::TestParamInfo<ChainCase>& c) { return std::string(c.param.name); });

// The regular files of `directory`, by name.
std::vector<std::string> filesIn(const std::string& directory) {
  return filesEndingIn(directory, "");
}

// A hatch killed after each of its durable steps in turn, the mailer's session to B right
// after the kill, then velmo-hatch run again and a second session: B gets the file and one
// TIC, never two, and A's outbound ends empty of B's share, whatever the mailer had already
// sent and deleted when the second run looked.
TEST(MailerResume, AHatchKilledAtEveryStepWithASessionBetweenSendsOnce) {
  std::string error;
  ASSERT_TRUE(BinkdNodes::binkdPresent(error)) << error;
  const std::string content = noise(50000);
  bool ranThrough = false;
  for (int killAt = 1; killAt < 200 && !ranThrough; ++killAt) {
    SCOPED_TRACE("killed at point " + std::to_string(killAt));
    ScratchDir dir;
    BinkdNodes nodes(dir);
    const NodeA a(dir, nodes);
    const std::string source = dir.addFile("incoming/NEWFILE.ZIP", content);
    const std::string spool = dir.addFile(
        "spool.jsonl", "{\"area\":\"TESTAREA\",\"file\":\"" + source +
                           "\",\"replaces\":\"\",\"shortDesc\":\"A file of the loopback\","
                           "\"longDesc\":\"Line one\\nLine two\",\"type\":\"copy\","
                           "\"noloc\":false}\n");

    const velmo_test::ChildEnd first = runHatch(a.config, spool, killAt);
    if (first.exited) {
      ASSERT_EQ(first.code, 0) << first.standardError;
      ranThrough = true;  // every point has had its turn
    } else {
      ASSERT_EQ(first.signal, SIGKILL) << first.standardError;
    }
    ASSERT_TRUE(nodes.startB(error)) << error;
    ASSERT_TRUE(nodes.callBOnce(error)) << error;
    const velmo_test::ChildEnd second = runHatch(a.config, spool);
    ASSERT_TRUE(second.exited && second.code == 0) << second.standardError;
    ASSERT_TRUE(nodes.callBOnce(error)) << error;
    nodes.stopB();

    const std::vector<std::string> arrived = filesIn(nodes.b().inbound);
    const std::vector<std::string> tics = filesEndingIn(nodes.b().inbound, ".tic");
    ASSERT_EQ(arrived.size(), 2u) << nodes.logs();
    ASSERT_EQ(tics.size(), 1u) << nodes.logs();
    EXPECT_EQ(readFile(nodes.b().inbound + "/NEWFILE.ZIP"), content);
    velmo_test::Tic tic;
    const std::string ticBytes = readFile(tics[0]);
    ASSERT_EQ(velmo_test::readTic(ticBytes, tic), "") << ticBytes;
    EXPECT_EQ(velmo_test::ticMatchesFile(tic, content), "");
    EXPECT_FALSE(exists(nodes.flowFileForB())) << nodes.logs();
    EXPECT_TRUE(filesEndingIn(nodes.a().outbound, ".tic").size() == 1u)
        << "only C's TIC waits, for C's own call";
    EXPECT_EQ(lines(readFile(nodes.a().outbound + "/139c0003.hlo")).size(), 2u);
    EXPECT_EQ(readFile(a.area + "NEWFILE.ZIP"), content);
  }
  EXPECT_TRUE(ranThrough) << "the hatch never ran to its end";
}

}  // namespace
}  // namespace e2e
