// Stands in for the terminal-description header of the same name: see ../term.h.
#include "../term.h"
