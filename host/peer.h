// The host's side of the conversation: reads each message, checks it against the protocol,
// answers it (the fault plan consulted before each reply goes) and records everything.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/areas.h"
#include "host/child_process.h"
#include "host/diz_extract.h"
#include "host/fault_plan.h"
#include "host/json_sink.h"
#include "host/options.h"
#include "host/summary.h"
#include "host/transcript.h"
#include "host/wire.h"

namespace host {

struct PeerConfig {
  BbsSettings settings;
  const AreaList* areas = nullptr;
  // The code page of the child's texts (tags, descriptions); nullptr: 437.
  const term::Codepage* codepage = nullptr;
  std::string workdir;  // absolute; relative paths from the child are resolved against it
  FaultPlan faults;     // none unless a test asks for them
  DizLimits dizLimits;
  // How long the child may keep its end open after CMD_END before that counts as a deviation.
  std::chrono::milliseconds endGrace{10000};
};

enum class PeerEnd {
  Completed,      // CMD_END, then the pipe closed
  ChildClosed,    // the child closed its end (or ended) without CMD_END
  HungUp,         // --hangup-after closed the pipes
  ProtocolError,  // the child broke the protocol; the pipes were closed at once
  Stopped,        // a stop signal ended the conversation; the pipes were closed at once
};

struct PeerResult {
  PeerEnd end = PeerEnd::ChildClosed;
  std::string error;                // for ProtocolError: position and what was wrong
  std::vector<std::string> notes;   // things to tell the operator after the run
  std::uint32_t messages = 0;       // messages received
  std::uint32_t requests = 0;       // requests accepted
  std::vector<HandOver> handovers;  // every CMD_HATCH, in order
  bool storeFailed = false;         // a request was refused because its line could not be stored
};

// Runs the whole conversation on `pipes` and closes them before it returns. Blocks until the
// child closes its end (a child that has exited always has), so it never outlives the child.
PeerResult runPeer(const PeerConfig& config, HostPipes& pipes, Transcript& transcript,
                   JsonSink& json);

}  // namespace host
