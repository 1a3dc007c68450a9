// The peer on pipes of its own, for the checks that need a setting the command line does not
// offer: how long the child may keep its end open after CMD_END.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <string>

#include "host/peer.h"
#include "tests/common/temp_tree_fixture.h"

namespace {

using namespace std::chrono_literals;

struct PeerOnPipes {
  host::HostPipes pipes;
  int childWrites = -1;  // the child's end of the message pipe
  int childReads = -1;   // the child's end of the reply pipe

  PeerOnPipes() {
    int messages[2];
    int replies[2];
    EXPECT_EQ(::pipe(messages), 0);
    EXPECT_EQ(::pipe(replies), 0);
    pipes.fromChild = host::UniqueFd(messages[0]);
    childWrites = messages[1];
    pipes.toChild = host::UniqueFd(replies[1]);
    childReads = replies[0];
  }
  ~PeerOnPipes() {
    if (childWrites >= 0) ::close(childWrites);
    ::close(childReads);
  }
  void send(const std::string& bytes) const {
    ASSERT_EQ(::write(childWrites, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

// Settings, an empty area list, the end of the dialog, the end.
const std::string WHOLE_RUN = std::string("\x01\x02\x07\x02", 4);

TEST(HostPeer, AChildThatKeepsItsEndOpenAfterCmdEndIsADeviation) {
  PeerOnPipes p;
  p.send(WHOLE_RUN);
  host::AreaList areas;
  host::PeerConfig config;
  config.areas = &areas;
  config.endGrace = 100ms;
  host::Transcript transcript;
  host::JsonSink json;
  const auto started = std::chrono::steady_clock::now();
  const host::PeerResult result = host::runPeer(config, p.pipes, transcript, json);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
  EXPECT_EQ(result.end, host::PeerEnd::ProtocolError);
  EXPECT_EQ(result.error,
            "protocol error in message 4 at byte offset 4: the program kept its end open 100 ms "
            "after CMD_END");
  EXPECT_FALSE(p.pipes.toChild) << "both pipes are closed";
  EXPECT_FALSE(p.pipes.fromChild);
}

TEST(HostPeer, AChildThatClosesAfterCmdEndCompletesTheRun) {
  PeerOnPipes p;
  p.send(WHOLE_RUN);
  ::close(p.childWrites);
  p.childWrites = -1;
  host::AreaList areas;
  host::PeerConfig config;
  config.areas = &areas;
  config.endGrace = 100ms;
  host::Transcript transcript;
  host::JsonSink json;
  const host::PeerResult result = host::runPeer(config, p.pipes, transcript, json);
  EXPECT_EQ(result.end, host::PeerEnd::Completed) << result.error;
  EXPECT_EQ(result.messages, 4U);
  EXPECT_EQ(result.requests, 0U);
}

std::string hatchMessage(const std::string& area, const std::string& file) {
  std::string record(3669, '\0');
  record.replace(0, area.size(), area);
  record.replace(80, file.size(), file);
  record[3668] = 2;
  return std::string("\x01\x55\x0e\x00\x00", 5) + record;
}

// Each CMD_HATCH is kept as it was answered, for the end of the run to tell the operator.
TEST(HostPeer, EachRequestIsKeptWithWhetherItWasHandedOver) {
  velmo_test::TempTree dir;
  const std::string spool = dir.addFile("spool.jsonl", "earlier\n");
  const struct {
    const char* what;
    bool full;  // --out a file that may not grow; else standard output (buffered here)
    bool acknowledged[2];
    std::string reasons[2];
  } cases[] = {
      {"stored", false, {true, true}, {"", ""}},
      {"a file that may not grow",
       true,
       {false, false},
       {"writing to " + spool + " failed: File too large",
        "an earlier request could not be stored"}},
  };
  // The file size limit stands for a full disk; a write past it fails instead of ending us.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit unlimited{};
  ::getrlimit(RLIMIT_FSIZE, &unlimited);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PeerOnPipes p;
    p.send(std::string("\x01\x02\x07", 3) + hatchMessage("AREA1", "ONE.ZIP") +
           hatchMessage("AREA2", "TWO.ZIP") + "\x02");
    ::close(p.childWrites);
    p.childWrites = -1;
    host::AreaList areas;
    host::PeerConfig config;
    config.areas = &areas;
    host::Transcript transcript;
    host::JsonSink json;
    std::string error;
    if (c.full) {
      ASSERT_TRUE(json.openFile(spool, error)) << error;
    } else {
      json.setBuffered();
    }
    const rlimit limit{c.full ? 8 : unlimited.rlim_cur, unlimited.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const host::PeerResult result = host::runPeer(config, p.pipes, transcript, json);
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    ASSERT_EQ(result.handovers.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
      const host::HandOver& h = result.handovers[i];
      EXPECT_EQ(h.number, i + 1);
      EXPECT_EQ(h.request.area, i == 0 ? "AREA1" : "AREA2");
      EXPECT_EQ(h.request.file, i == 0 ? "ONE.ZIP" : "TWO.ZIP");
      EXPECT_EQ(h.acknowledged, c.acknowledged[i]);
      EXPECT_EQ(h.storeFailed, !c.acknowledged[i]);
      EXPECT_EQ(h.reason, c.reasons[i]);
    }
    EXPECT_EQ(result.storeFailed, !c.acknowledged[0]);
    // Settings, the empty area tag, then the two answers.
    char replies[64] = {};
    ASSERT_EQ(::read(p.childReads, replies, sizeof replies), 4 + 15 + 5 + 2);
    EXPECT_EQ(replies[24], c.acknowledged[0] ? 1 : 0);
    EXPECT_EQ(replies[25], c.acknowledged[1] ? 1 : 0);
  }
}

}  // namespace
