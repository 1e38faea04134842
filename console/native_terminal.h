// The terminal of the platform the program was built for: the Windows console on Windows
// (console/win_console_terminal.cpp), ncursesw elsewhere (console/curses_terminal.cpp). CMake
// builds the one implementation that fits into dok_native_terminal.
#pragma once

#include <memory>

#include "console/terminal.h"

namespace dok {

// Takes over the terminal (the console) of standard input and output; null when they aren't one
// that can be used. The terminal the user had comes back when the result is destroyed.
std::unique_ptr<Terminal> open_native_terminal();

}  // namespace dok
