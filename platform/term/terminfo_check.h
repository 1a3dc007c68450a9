// Whether the terminal description for a TERM name exists and can drive a dialog. Outside
// namespace term: the terminfo header has a `struct term` of its own.
#pragma once

// True when the terminfo entry is found and has cursor addressing. Leaves no terminal set
// up and nothing allocated behind.
bool terminfoUsable(const char* termName, int fd);
