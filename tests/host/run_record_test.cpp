// The exit code of velmo-host from what happened in its run: which end outranks which.
#include "host/run_record.h"

#include <gtest/gtest.h>

#include <csignal>

#include "host/options.h"

namespace {

using host::PeerEnd;

host::HandOver handedOver(bool acknowledged) {
  host::HandOver h;
  h.number = 1;
  h.acknowledged = acknowledged;
  return h;
}

TEST(HostRunRecord, TheExitCodeTakesTheEndThatOutranksTheOthers) {
  const struct {
    const char* what;
    PeerEnd end;
    int childCode;
    int childSignal;
    int stop;
    bool storeFailed;
    bool handedOver;
    int exitCode;
  } cases[] = {
      {"a request handed over", PeerEnd::Completed, 0, 0, 0, false, true, 0},
      {"the dialog closed", PeerEnd::Completed, 0, 0, 0, false, false, host::EXIT_NOTHING_HATCHED},
      {"a fatal stop after the conversation", PeerEnd::Completed, 255, 0, 0, false, false, 255},
      {"the program killed", PeerEnd::ChildClosed, 128 + SIGKILL, SIGKILL, 0, false, true,
       128 + SIGKILL},
      {"the program ended without CMD_END", PeerEnd::ChildClosed, 0, 0, 0, false, false, 0},
      {"a hang-up", PeerEnd::HungUp, 255, 0, 0, false, false, 255},
      {"a broken protocol", PeerEnd::ProtocolError, 255, 0, 0, false, true,
       host::EXIT_PROTOCOL_ERROR},
      {"a broken protocol after a request not stored", PeerEnd::ProtocolError, 255, 0, 0, true,
       false, host::EXIT_NOT_STORED},
      {"a request not stored", PeerEnd::Completed, 0, 0, 0, true, true, host::EXIT_NOT_STORED},
      {"a stop after a request not stored", PeerEnd::Stopped, 143, SIGTERM, SIGTERM, true, false,
       host::EXIT_HOST_STOPPED},
      {"a stop in a broken protocol", PeerEnd::ProtocolError, 0, 0, SIGTERM, false, false,
       host::EXIT_HOST_STOPPED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::RunRecord record;
    record.peer.end = c.end;
    record.peer.handovers.push_back(handedOver(c.handedOver));
    record.child = {c.childCode, c.childSignal};
    record.stop = c.stop;
    record.storeFailed = c.storeFailed;
    EXPECT_EQ(host::exitCode(record), c.exitCode);
  }
}

}  // namespace
