// Stands in for the curses header of the same name: see ../curses.h.
#include "../curses.h"
