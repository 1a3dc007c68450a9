// Two FTN nodes on the loopback, each a real binkd with its own configuration, outbound,
// inbound and log in a temporary tree: node A calls once, node B answers on a free port.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "tests/common/child_fixture.h"
#include "tests/common/temp_tree_fixture.h"

namespace e2e {

// The files of one node; directories without their final "/".
struct BinkdNode {
  std::string address;  // 4D, without a domain
  std::string dir, outbound, inbound, config, log;
  int port = 0;
};

class BinkdNodes {
 public:
  // A's address; its zone, 2, is the default zone of both nodes' outbounds.
  static constexpr const char* ADDRESS_A = "2:5020/1";
  // B's address unless told: in A's zone, so that A's flow files for B stand in A's outbound
  // itself.
  static constexpr const char* ADDRESS_B = "2:5020/2";
  // The session password the two share.
  static constexpr const char* PASSWORD = "S3SSION";

  // The nodes' trees in "a/" and "b/" under `tree`, which outlives this object; B at
  // `addressB` (4D, a point or another zone allowed).
  explicit BinkdNodes(const velmo_test::TempTree& tree, const std::string& addressB = ADDRESS_B);
  ~BinkdNodes();
  BinkdNodes(const BinkdNodes&) = delete;
  BinkdNodes& operator=(const BinkdNodes&) = delete;

  const BinkdNode& a() const { return a_; }
  const BinkdNode& b() const { return b_; }
  // The path of A's flow file for B of the given flavour letter ('f' normal, 'h' hold, ...),
  // as the BinkleyTerm-style outbound names it: the zone's directory (".zzz" beside A's
  // outbound for another zone), then "NNNNnnnn" of net and node, for a point the directory
  // "NNNNnnnn.pnt" with "0000pppp" in it, all hex in lower case.
  std::string flowFileForB(char flavour = 'f') const;
  // The same with the extension `extension` (".bsy", say).
  std::string outboundFileForB(const std::string& extension) const;

  // false with `error` when binkd is not where scripts/deps.sh unpacks it.
  static bool binkdPresent(std::string& error);
  // Writes both configurations and starts B's server, listening on 127.0.0.1 only; true once
  // it listens. A port taken between its choice and B's start is given up for another.
  bool startB(std::string& error);
  // A calls B once (binkd -p: the calls its outbound asks for, then it quits), killed after
  // `limit`. false with `error` (how it ended, A's log) when it did not end by itself with 0.
  bool callBOnce(std::string& error,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(60000));
  // Ends B's server (SIGTERM, then SIGKILL after a bound); what it received is in its inbound.
  void stopB();
  // Both logs, for a failure's message.
  std::string logs() const;

 private:
  void writeConfigs() const;

  BinkdNode a_, b_;
  velmo_test::ChildRun server_;
};

// A TCP port on 127.0.0.1 that was free a moment ago, or 0.
int freeLoopbackPort();

}  // namespace e2e
