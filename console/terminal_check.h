// Can the program draw on the terminal it was started in? Asked before curses starts, so that a
// missing or unusable terminal gets a message that names what is missing instead of a blind run
// or a curses abort.
#pragma once

#include <cstdio>
#include <string>

namespace dok {

// "" when standard input is a terminal, the screen can go to it (standard output, or the
// terminal of standard input when standard output goes elsewhere: a file takes the summary the
// run prints at its end) and TERM names a terminal type that can put the cursor anywhere on the
// screen; otherwise the reason, one English sentence without line end. The TERM value is shown
// with its control characters made visible.
std::string terminal_problem();

// Where the screen is drawn: standard output when it is a terminal, else the terminal of
// standard input, opened once for writing (null when there is none).
std::FILE* screen_stream();

}  // namespace dok
