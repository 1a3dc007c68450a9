// SPOOL.failed: the requests that could not be hatched, each kept as its own JSON line with
// the reason, for the operator to mend and put back (velmo-hatch --requeue).
#pragma once

#include <string>

namespace hatch {

// The failed entry of a spool line: the request's object with "failure" added, and
// "maybeHatched": true when something of it may have reached the network already (it was
// interrupted while a hatch command ran, or failed halfway), so that --requeue leaves it
// out. A line that is no JSON object is kept as {"failure":..,"line":..}.
std::string failedEntry(const std::string& line, const std::string& failure, bool maybeHatched);

// Whether --requeue puts the entry back: a request that is sure not to have been hatched.
// On success `request` is the request's line as velmo-host wrote it (without "failure").
bool requeueable(const std::string& entry, std::string& request);

// Appends the entry to `path` (guarded, created 0600) under its lock, synced. False with
// `error` set.
bool appendFailed(const std::string& path, const std::string& entry, std::string& error);

}  // namespace hatch
