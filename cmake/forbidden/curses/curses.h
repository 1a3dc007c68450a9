// Stands in for the curses header in every library but the terminal driver (velmo_term_ncurses,
// the display's files in platform/term); everything else draws through platform/term/display.h.
#error "curses belongs to the terminal driver alone: draw through platform/term/display.h"
