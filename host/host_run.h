// The whole run of velmo-host: options, working directory, the child, the conversation, the
// exit code.
#pragma once

namespace host {

// Returns the process exit code (see the --help text).
int runHost(int argc, const char* const* argv);

}  // namespace host
