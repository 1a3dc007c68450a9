// Collecting the end of a process velmo-host started: the wait that outlasts signals, and the
// kill of one that must not run on.
#pragma once

#include <sys/types.h>

namespace host {

// Waits for `pid` to end and sets `status` to its wait status; false, with `status` left as
// it was, when it cannot be waited for (it is no child of ours, or was reaped already).
bool reap(pid_t pid, int& status);

// Kills `pid` (SIGKILL) and waits for its end, so that nothing of it runs on or stays behind
// as a zombie.
void killAndReap(pid_t pid);

}  // namespace host
