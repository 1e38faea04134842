// The console check of the Windows build: the program needs a console on both standard input and
// standard output; the console itself can always put the cursor anywhere.
#include <windows.h>

#include "console/terminal_check.h"

namespace dok {

std::string terminal_problem() {
  DWORD mode = 0;
  const bool in = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
  const bool out = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  if (!in && !out) return "standard input and output are not a console";
  if (!in) return "standard input is not a console";
  if (!out) return "standard output is not a console";
  return {};
}

}  // namespace dok
