// What a process velmo-host forks keeps of the host's descriptors: the program only the ones
// it is given through exec, the unpacking process only the three it works with.
#pragma once

namespace host {

// In the forked program before exec: every descriptor from 3 up is marked close-on-exec, so
// that the program inherits only those the caller marks again.
void markAllCloseOnExec();

// In a forked process that does not exec: every descriptor from 3 up but `a`, `b` and `c` is
// closed, so that it holds nothing of the host's (the program's pipe ends above all) should
// it outlive it.
void closeAllBut(int a, int b, int c);

}  // namespace host
