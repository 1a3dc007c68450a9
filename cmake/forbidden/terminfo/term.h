// Stands in for the terminal-description header in every library but the terminal driver and
// the look-up before it (velmo_terminfo, platform/term/terminfo_check.h).
#error "terminal descriptions are read only by the terminal driver and platform/term/terminfo_check"
