// The two-node harness with the real mailer: a file and its TIC that A's outbound names in a
// flow file reach B's inbound through one binkd session, byte for byte, and the mailer
// deletes what the flow file marks for deletion, and the flow file itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <random>

#include "tests/common/tic_reader_fixture.h"
#include "tests/e2e/binkd_nodes_fixture.h"
#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Bytes that no compression shrinks, several of the mailer's blocks long.
std::string noise(std::size_t size) {
  std::mt19937 random(20270104);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

std::string hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

TEST(BinkdNodes, FileAndTicNamedInAFlowFileReachTheOtherNode) {
  velmo_test::TempTree tree;
  BinkdNodes nodes(tree);
  const std::string content = noise(300000);
  const std::string file = tree.addFile("a/files/NEWFILE.ZIP", content);
  const std::string tic =
      "Area TESTAREA\r\nOrigin 2:5020/1\r\nFrom 2:5020/1\r\nTo 2:5020/2\r\n"
      "File NEWFILE.ZIP\r\nSize " +
      std::to_string(content.size()) + "\r\nDesc A hand-made hatch\r\nCrc " +
      hex8(velmo_test::ftsCrc32(content)) + "\r\nPath 2:5020/1 " +
      std::to_string(std::time(nullptr)) + "\r\nSeenby 2:5020/1\r\nSeenby 2:5020/2\r\nPw TICPW\r\n";
  const std::string ticPath = tree.addFile("a/outbound/ab12cd34.tic", tic);
  writeFile(nodes.flowFileForB(), file + "\n^" + ticPath + "\n");

  std::string error;
  ASSERT_TRUE(nodes.startB(error)) << error;
  ASSERT_TRUE(nodes.callBOnce(error)) << error;
  nodes.stopB();

  // The password matched: both arrived in B's inbound for secure sessions.
  EXPECT_EQ(readFile(nodes.b().inbound + "/NEWFILE.ZIP"), content) << nodes.logs();
  const std::string arrived = readFile(nodes.b().inbound + "/ab12cd34.tic");
  EXPECT_EQ(arrived, tic) << nodes.logs();
  velmo_test::Tic read;
  EXPECT_EQ(velmo_test::readTic(arrived, read), "");
  EXPECT_EQ(velmo_test::ticMatchesFile(read, readFile(nodes.b().inbound + "/NEWFILE.ZIP")), "");

  // "^" deleted the TIC once sent; the flow file went once all it named was sent; a line
  // without a directive leaves the file where it is.
  EXPECT_FALSE(exists(ticPath));
  EXPECT_FALSE(exists(nodes.flowFileForB()));
  EXPECT_EQ(readFile(file), content);
  EXPECT_FALSE(exists(nodes.outboundFileForB(".bsy")));
}

TEST(BinkdNodes, ACallToANodeThatDoesNotAnswerEndsByItself) {
  velmo_test::TempTree tree;
  BinkdNodes nodes(tree);
  std::string error;
  ASSERT_TRUE(nodes.startB(error)) << error;
  nodes.stopB();  // B's port now refuses
  const std::string file = tree.addFile("a/files/KEPT.ZIP", "kept");
  writeFile(nodes.flowFileForB(), file + "\n");

  EXPECT_TRUE(nodes.callBOnce(error)) << error;
  // Nothing was sent, so the flow file stays for the next call.
  EXPECT_EQ(readFile(nodes.flowFileForB()), file + "\n");
}

}  // namespace
}  // namespace e2e
