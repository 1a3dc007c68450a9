// Stands in for the curses header of the same name: see curses.h beside it.
#include "curses.h"
