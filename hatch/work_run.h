// Working through a work file: each line hatched (natively or by the hatch command) unless
// the journal says it is finished, each told to the operator in one line, the work file and
// its journal removed once every line is finished.
#pragma once

#include <string>

#include "hatch/request_run.h"
#include "hatch/spool_request.h"
#include "platform/term/codepage.h"

namespace hatch {

struct RunSetup {
  std::string spool;  // SPOOL as given: the failed file is SPOOL.failed
  const term::Codepage* page = nullptr;
  std::string command;  // the hatch command; empty: natively, by `native`
  const HatchSetup* native = nullptr;
};

struct RunCounts {
  int hatched = 0;
  int failed = 0;
  int setAside = 0;        // interrupted while a hatch command ran: kept for the operator
  bool trouble = false;    // something that is no request failed (a refused file, a journal)
  bool stopped = false;    // a stop signal came; the rest is for the next run
  std::string failedFile;  // SPOOL.failed, to name in the count
};

// Works through `workPath` unless another run holds its journal. A line is named to the
// operator as "SPOOL:N", N its number in the spool as it was taken.
void workThrough(const RunSetup& setup, const std::string& workPath, RunCounts& counts);

// Removes a journal whose work file is gone (a run ended between removing the two), unless
// another run holds it.
void clearOrphanJournal(const std::string& journalPath);

// "AREA <- FILE (type[, noloc])": a request as the operator sees it named.
std::string requestHeading(const SpoolRequest& request);

}  // namespace hatch
