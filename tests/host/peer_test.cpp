// The peer on pipes of its own, for the checks that need a setting the command line does not
// offer: how long the child may keep its end open after CMD_END.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "host/peer.h"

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
  EXPECT_EQ(result.error, "protocol error in message 4 at byte offset 4: the program kept its end open 100 ms after CMD_END");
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

}  // namespace
