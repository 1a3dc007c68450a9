// The fatal stop: the one way out for failures the program cannot continue after.
#pragma once

// Writes "ABNORMAL TERMINATION\r\n" to handle 2 in one write (after the terminal has been
// given back) and ends the process with code 255 at once: no exit list, nothing more to
// the parent.
[[noreturn]] void fatalStop();
