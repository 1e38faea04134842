// Kept apart from the curses backend: <term.h> defines a macro for every capability name.
#include "console/terminal_check.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

#include "text/visible.h"

namespace dok {

// Gives stdout when it is a terminal, else a stream opened on the terminal of standard input, or
// null. The static is set up once, so later calls share that stream, or the null of a failed first
// try.
std::FILE* screen_stream() {
  if (isatty(STDOUT_FILENO) != 0) return stdout;
  static std::FILE* const tty = [] {
    const char* name = isatty(STDIN_FILENO) != 0 ? ttyname(STDIN_FILENO) : nullptr;
    std::FILE* f = name != nullptr ? std::fopen(name, "we") : nullptr;
    return f != nullptr && isatty(fileno(f)) != 0 ? f : nullptr;
  }();
  return tty;
}

// An empty result means the terminal will do. Standard input is tested before screen_stream, which
// falls back on it when output is redirected.
std::string terminal_problem() {
  const bool in = isatty(STDIN_FILENO) != 0, out = isatty(STDOUT_FILENO) != 0;
  if (!in && !out) return "standard input and output are not terminals";
  if (!in) return "standard input is not a terminal";
  if (screen_stream() == nullptr) return "standard output is not a terminal";
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    return "the environment variable TERM is not set; it names the terminal type, for example "
           "TERM=xterm-256color";
  }
  const std::string shown = "\"" + visible_controls(term) + "\"";
  int err = 0;
  // Given &err, setupterm returns its failure; with a null pointer it would print a message and
  // exit the program.
  if (setupterm(term, fileno(screen_stream()), &err) != OK) {
    if (err == 0) return "the terminal type " + shown + " (TERM) is not in the terminal database";
    return "the terminal database could not be read for the terminal type " + shown + " (TERM)";
  }
  // tigetstr returns null for an absent capability and -1 for a name that is no string capability.
  char* cup = tigetstr("cup");
  const bool paper = tigetflag("hc") > 0;
  // Frees the entry loaded above, so both capabilities are read first; cup is only compared
  // afterwards, not read through.
  del_curterm(cur_term);
  if (paper || cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    return "the terminal type " + shown +
           " (TERM) cannot move the cursor, which the screen of "
           "this program needs";
  }
  return {};
}

}  // namespace dok
