// Whether the terminal description for a TERM name exists and can drive a dialog. Outside
// namespace term: the terminfo header has a `struct term` of its own.
#pragma once

// What stands in the way of driving a terminal through its description.
enum TerminfoProblem {
  TERMINFO_OK = 0,
  TERMINFO_NO_NAME = 1,    // TERM is unset or empty
  TERMINFO_UNKNOWN = 2,    // no description of that name is installed
  TERMINFO_NO_CURSOR = 3,  // the description has no cursor addressing (dumb, say)
};

// Looks the description up for the terminal on `fd`. Leaves no terminal set up and nothing
// allocated behind.
TerminfoProblem terminfoProblem(const char* termName, int fd);
