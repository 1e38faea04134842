// The terminal of the platform the program was built for: the Windows console on Windows
// (console/win_console_terminal.h), ncursesw elsewhere (console/curses_terminal.h).
#pragma once

#include <memory>

#include "console/terminal.h"
#ifdef _WIN32
#include "console/win_console_terminal.h"
#else
#include "console/curses_terminal.h"
#endif

namespace dok {

// Null when standard input and output aren't a terminal (a console) that can be used.
inline std::unique_ptr<Terminal> open_native_terminal() {
#ifdef _WIN32
  return WinConsoleTerminal::open();
#else
  return CursesTerminal::open();
#endif
}

}  // namespace dok
