// Can the program draw on the terminal it was started in? Asked before curses starts, so that a
// missing or unusable terminal gets a message that names what is missing instead of a blind run
// or a curses abort.
#pragma once

#include <string>

namespace dok {

// "" when standard input and output are terminals and TERM names a terminal type that can put
// the cursor anywhere on the screen; otherwise the reason, one English sentence without line
// end. The TERM value is shown with its control characters made visible.
std::string terminal_problem();

}  // namespace dok
