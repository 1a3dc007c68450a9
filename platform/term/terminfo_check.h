// Whether the terminal description for a TERM name exists and can drive a dialog. Outside
// namespace term: the terminfo header has a `struct term` of its own.
#pragma once

#include <cstddef>

// What stands in the way of driving a terminal through its description.
enum TerminfoProblem {
  TERMINFO_OK = 0,
  TERMINFO_NO_NAME = 1,    // TERM is unset or empty
  TERMINFO_UNKNOWN = 2,    // no description of that name is installed
  TERMINFO_NO_CURSOR = 3,  // the description has no cursor addressing (dumb, say)
};

// The bytes that give the terminal back (platform/term/hand_back.h): the title popped where
// the terminal keeps a stack of titles, then the hand-back sequence of its description.
struct TerminfoHandBack {
  char bytes[256] = {};
  std::size_t size = 0;
};

// Looks the description up for the terminal on `fd`; with `handBack`, also fills in the bytes
// that give that terminal back (left empty when there is no such description). Leaves no
// terminal set up and nothing allocated behind.
TerminfoProblem terminfoProblem(const char* termName, int fd, TerminfoHandBack* handBack = nullptr);
