// The BinkleyTerm-style outbound of a link: where its flow file and busy flag lie, the busy
// flag held while the flow file changes, and the two lines that queue a file with its TIC.
#pragma once

#include <string>
#include <string_view>

#include "nodeconfig/ftn_address.h"
#include "nodeconfig/node_config.h"

namespace hatch {

// The directory of a link's flow and control files, without a trailing "/": the outbound for
// the main address's zone, "OUTBOUND.zzz" (three lower-case hex digits, four above 4095) for
// another zone, and in either a "NNNNnnnn.pnt" directory for a point.
std::string flowDirectory(const std::string& outbound, std::uint16_t mainZone,
                          const nodeconfig::FtnAddress& link);

// The name of the flow and control files without extension: net and node as four hex digits
// each, or for a point the point as eight.
std::string flowBaseName(const nodeconfig::FtnAddress& link);

// The flow file's extension for file references of a flavour: "flo", "hlo", "clo", "dlo"
// or "ilo".
const char* flowExtension(nodeconfig::Flavour flavour);

// The flow file's full path.
std::string flowFilePath(const std::string& outbound, std::uint16_t mainZone,
                         const nodeconfig::FtnAddress& link, nodeconfig::Flavour flavour);

// Results of the outbound's operations.
inline constexpr int OUTBOUND_OK = 0;
inline constexpr int OUTBOUND_BUSY = 1;     // the mailer (or another program) held the flag
inline constexpr int OUTBOUND_ERROR = 2;    // a system call failed; the error says which
inline constexpr int OUTBOUND_STOPPED = 3;  // a stop signal came while waiting

// The link's busy flag (".bsy"), held for the object's lifetime. It appears with this
// process's id already in it ("PID velmo-hatch"): written under a temporary name and linked
// into place, so that no reader ever sees it empty, and removed when released. A flag of
// velmo-hatch whose process is gone (a run that was killed) is cleared; any other one is
// waited for.
class BusyFlag {
 public:
  BusyFlag() = default;
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;
  ~BusyFlag();

  // Takes the flag `directory`/`base`.bsy (creating the directory when missing), waiting at
  // most `waitSeconds` while another holds it. OUTBOUND_OK when held; else `error` says why.
  int acquire(const std::string& directory, const std::string& base, int waitSeconds,
              std::string& error);
  // Removes the flag; false with `error` set when that fails (it is then left standing).
  bool release(std::string& error);
  bool held() const { return !path_.empty(); }

 private:
  int tryOnce(std::string& error);

  std::string directory_;
  std::string path_;  // the flag while held, else empty
};

// Removes `directory`/`base`.bsy when it is a flag of velmo-hatch whose process is gone (a
// run killed while it held it); true when one was removed. Any other flag stays.
bool clearStaleBusyFlag(const std::string& directory, const std::string& base);

// Whether the flow file at `flowPath` already names `ticPath` (with any directive before it):
// the link was queued. A missing flow file names nothing. OUTBOUND_OK with `names` set, or
// OUTBOUND_ERROR.
int flowNamesFile(const std::string& flowPath, std::string_view ticPath, bool& names,
                  std::string& error);

// Appends the two lines "FILE" and "^TIC" to the flow file (created 0644 when missing) in
// one write, then syncs it (and its directory when it was created). A failed write is cut
// back, so the flow file never holds half of it. The caller holds the link's busy flag and
// has synced the TIC.
int queueFileWithTic(const std::string& flowPath, const std::string& file, const std::string& tic,
                     std::string& error);

// Whether a name can stand in a flow line: absolute, no line feed or carriage return.
bool fitsFlowLine(std::string_view path);

}  // namespace hatch
