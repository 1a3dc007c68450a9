// The bytes that give a terminal back at the end of a full-screen run. The display writes
// them at its every end; velmo-host writes them again after a program that died without
// doing so. Outside namespace term: the source includes the terminfo header.
#pragma once

#include <cstddef>

// Mouse click reporting (SGR coordinates) and bracketed paste off.
inline constexpr char HAND_BACK_MOUSE_AND_PASTE_OFF[] = "\033[?1006l\033[?1000l\033[?2004l";
// The terminal's own title kept on its stack before the program sets its own (XTWINOPS 22).
inline constexpr char HAND_BACK_TITLE_PUSH[] = "\033[22;0t";
// The title the terminal had before the program pushed its own (XTWINOPS 23).
inline constexpr char HAND_BACK_TITLE_POP[] = "\033[23;0t";

// Appends `text` to out[0, capacity) after its first `size` bytes when it fits whole; a text
// that does not fit, or a null or absent capability, is left out. Returns the new size.
std::size_t handBackAppend(char* out, std::size_t capacity, std::size_t size, const char* text);

// Appends the hand-back sequence of the terminal description in use (setupterm's, or a
// curses screen's): mouse and paste off, then its capabilities for attributes off (sgr0),
// the cursor shown (cnorm) and the main screen (rmcup). Returns the new size.
std::size_t handBackSequence(char* out, std::size_t capacity, std::size_t size);

// Whether the terminal keeps a stack of window titles, so that a title pushed over its own
// can be popped again: the xterm family and the terminals that follow it, by TERM's name or
// by the description in use (its XT flag).
bool keepsTitleStack(const char* termName);
