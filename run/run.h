// The run: set-up of the window system and the channel, the one modal dialog, the delivery
// of the requests and the orderly end. Every way out of it ends the process.
#pragma once

#include "platform/pm/pm.h"

// The whole program: argc and argv as main receives them (the program name first). Ends the
// process with 0 (normal end), 1 (wrong command line), 8 (out of memory) or 255 (fatal stop).
[[noreturn]] void velmoRun(int argc, char** argv);

// The same with another dialog template in place of the hatch dialog's resource; a template
// without dialog 100 makes the dialog call fail, which is a fatal stop.
[[noreturn]] void velmoRun(int argc, char** argv, const DLGTEMPLATE& dialog);

// A handle number from its command-line text, in the manner of a decimal string-to-integer
// conversion: leading white space, an optional sign, then digits up to the first non-digit.
// No digits give 0; values beyond the 32-bit range are held at its ends. Nothing else is
// checked: a number that is no usable handle fails at the first transfer.
LONG handleArgument(const char* text);
