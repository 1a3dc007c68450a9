// The two binkd nodes of the mailer tests: their configurations, B's server, A's one call.
#include "tests/e2e/binkd_nodes_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "tests/common/tic_reader_fixture.h"
#include "tests/e2e/velmo_run_fixture.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// How long B may take to listen; binkd needs a few milliseconds, a loaded machine more.
constexpr milliseconds LISTEN_WAIT{15000};
constexpr milliseconds STOP_WAIT{5000};
// Tries at a port for B before the start is given up.
constexpr int PORT_TRIES = 5;

BinkdNode nodeIn(const velmo_test::TempTree& tree, const std::string& name,
                 const std::string& address) {
  BinkdNode node;
  node.address = address;
  node.dir = tree.path(name);
  node.outbound = tree.addDirectory(name + "/outbound");
  node.outbound.pop_back();
  node.inbound = tree.addDirectory(name + "/inbound");
  node.inbound.pop_back();
  tree.addDirectory(name + "/inbound-unsecure");
  tree.addDirectory(name + "/inbound-temp");
  node.config = node.dir + "/binkd.cfg";
  node.log = node.dir + "/binkd.log";
  return node;
}

// A node's configuration: its own address in the fidonet domain (whose outbound is the node's,
// default zone 2), its inbounds and log in its tree, listening on the loopback only, and the
// peer with the shared password, at its port when `callPeer`, else "-" (never called). One
// failed call holds the peer, so that a call to a node that does not answer ends.
std::string configOf(const BinkdNode& self, const BinkdNode& peer, bool callPeer) {
  const std::string peerHost = callPeer ? "127.0.0.1:" + std::to_string(peer.port) : "-";
  const std::string lines[] = {
      "domain fidonet " + self.outbound + " 2",
      "address " + self.address + "@fidonet",
      "sysname \"Node " + self.address + "\"",
      "sysop \"Sysop\"",
      "location \"Loopback\"",
      "nodeinfo 115200,TCP,BINKP",
      "log " + self.log,
      "loglevel 6",
      "conlog 0",
      "inbound " + self.inbound,
      "inbound-nonsecure " + self.dir + "/inbound-unsecure",
      "temp-inbound " + self.dir + "/inbound-temp",
      "pid-file " + self.dir + "/binkd.pid",
      // "listen" with an address; a bare port (iport) would listen on every interface.
      "listen 127.0.0.1:" + std::to_string(self.port),
      "timeout 30",  // a stuck session ends by itself long before the test's bound
      "try 1",
      "hold 1m",
      "node " + peer.address + "@fidonet " + peerHost + " " + BinkdNodes::PASSWORD,
  };
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// What binkd writes on its standard handles, kept in a file of the node's: a session process
// that outlives its parent then holds no pipe of the test's open.
std::string outputOf(const BinkdNode& node) { return node.dir + "/binkd.out"; }

// Starts binkd with `option` and the node's configuration, in a process group of its own so
// that the session processes it forks end with it.
velmo_test::ChildRun startBinkd(const std::string& option, const BinkdNode& node) {
  velmo_test::ChildStart how;
  how.captureError = false;
  velmo_test::ChildRun run = velmo_test::startChild(
      [&](int) {
        ::setpgid(0, 0);
        const int out = ::open(outputOf(node).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
        ::execl(VELMO_BINKD, VELMO_BINKD, option.c_str(), "-q", node.config.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
      },
      how);
  ::setpgid(run.pid, run.pid);  // as the child does, whichever of the two comes first
  return run;
}

// Waits for binkd at most `limit` (killed then), and ends what is left of its group.
velmo_test::ChildEnd finishBinkd(velmo_test::ChildRun& run, milliseconds limit) {
  const pid_t group = run.pid;
  velmo_test::ChildEnd end = velmo_test::finishChild(run, limit);
  ::kill(-group, SIGKILL);
  return end;
}

// The addresses that sockets of this machine listen on at `port`, from the kernel's tables
// (/proc/net/tcp and tcp6: "sl local_address rem_address st ...", addresses as hex
// ADDRESS:PORT, state 0A for LISTEN), so that nothing connects to find out.
std::vector<std::string> listeningAddresses(int port) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ":%04X", static_cast<unsigned>(port));
  std::vector<std::string> out;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    for (const std::string& line : lines(readFile(table))) {
      char local[64] = "", remote[64] = "", state[8] = "";
      if (std::sscanf(line.c_str(), " %*s %63s %63s %7s", local, remote, state) != 3) continue;
      const std::string address = local;
      if (std::string(state) == "0A" && address.size() > 5 &&
          address.compare(address.size() - 5, 5, suffix) == 0) {
        out.push_back(address.substr(0, address.size() - 5));
      }
    }
  }
  return out;
}

std::string describe(const velmo_test::ChildEnd& end) {
  if (end.timedOut) return "still running at the bound, killed";
  if (end.exited) return "exit code " + std::to_string(end.code);
  return "signal " + std::to_string(end.signal);
}

}  // namespace

int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

BinkdNodes::BinkdNodes(const velmo_test::TempTree& tree, const std::string& addressB)
    : a_(nodeIn(tree, "a", ADDRESS_A)), b_(nodeIn(tree, "b", addressB)) {}

BinkdNodes::~BinkdNodes() { stopB(); }

std::string BinkdNodes::flowFileForB(char flavour) const {
  return outboundFileForB(std::string(".") + flavour + "lo");
}

std::string BinkdNodes::outboundFileForB(const std::string& extension) const {
  velmo_test::FtnAddress b;
  velmo_test::parseFtnAddress(b_.address, b);
  char text[32];
  std::string path = a_.outbound;
  if (b.zone != 2) {
    std::snprintf(text, sizeof text, ".%03x", b.zone);
    path += text;
  }
  std::snprintf(text, sizeof text, "/%04x%04x", b.net, b.node);
  path += text;
  if (b.point != 0) {
    std::snprintf(text, sizeof text, ".pnt/%08x", b.point);
    path += text;
  }
  return path + extension;
}

bool BinkdNodes::binkdPresent(std::string& error) {
  if (::access(VELMO_BINKD, X_OK) == 0) return true;
  error = std::string("no binkd at ") + VELMO_BINKD + ": scripts/deps.sh fetches it";
  return false;
}

void BinkdNodes::writeConfigs() const {
  writeFile(a_.config, configOf(a_, b_, true));
  writeFile(b_.config, configOf(b_, a_, false));
}

bool BinkdNodes::startB(std::string& error) {
  if (!binkdPresent(error)) return false;
  for (int attempt = 0; attempt < PORT_TRIES; ++attempt) {
    a_.port = freeLoopbackPort();
    b_.port = freeLoopbackPort();
    if (a_.port == 0 || b_.port == 0 || a_.port == b_.port) continue;
    writeConfigs();
    ::unlink(b_.log.c_str());
    server_ = startBinkd("-s", b_);
    const auto deadline = steady_clock::now() + LISTEN_WAIT;
    while (steady_clock::now() < deadline) {
      const std::vector<std::string> addresses = listeningAddresses(b_.port);
      if (addresses == std::vector<std::string>{"0100007F"}) return true;
      if (!addresses.empty()) {
        error = "B's binkd listens beyond 127.0.0.1 on port " + std::to_string(b_.port);
        return false;
      }
      siginfo_t info{};
      // Looked at without reaping, so that finishChild still collects it.
      if (::waitid(P_PID, static_cast<id_t>(server_.pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
              0 &&
          info.si_pid == server_.pid)
        break;
      std::this_thread::sleep_for(milliseconds(5));
    }
    const velmo_test::ChildEnd end = finishBinkd(server_, milliseconds(0));
    error = "B's binkd did not listen on port " + std::to_string(b_.port) + " (" + describe(end) +
            "): " + readFile(outputOf(b_)) + readFile(b_.log);
  }
  return false;
}

bool BinkdNodes::callBOnce(std::string& error, milliseconds limit) {
  velmo_test::ChildRun call = startBinkd("-p", a_);
  const velmo_test::ChildEnd end = finishBinkd(call, limit);
  if (end.exited && end.code == 0) return true;
  error = "A's call to B ended with " + describe(end) + ": " + readFile(outputOf(a_)) + logs();
  return false;
}

void BinkdNodes::stopB() {
  if (server_.pid <= 0) return;
  ::kill(-server_.pid, SIGTERM);
  finishBinkd(server_, STOP_WAIT);
}

std::string BinkdNodes::logs() const {
  return "\n--- A's log\n" + readFile(a_.log) + "\n--- B's log\n" + readFile(b_.log);
}

}  // namespace e2e
