// The command line of dokimport and doktool. dokimport knows //NOALERT (any letter case, read
// by the fault handler), --help, --version, --preview, "--" (the end of the options) and one
// announcements file; all of this works without a terminal, before anything else starts.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace dok {

// An argument as it may be echoed in a message: control characters made visible ("^[", "\x9b";
// text/visible.h), so a hostile argument cannot steer the terminal.
std::string printable_argument(const std::string& arg);

// What dokimport's command line asks for.
struct CommandLine {
  // Set when the program ends here: 0 after --help or --version (the text on out), 2 after an
  // argument it does not know or a second file (the message and the usage on err).
  std::optional<int> exit_code;
  bool preview = false;  // --preview: the whole run, with the tables left as they were
  std::string file;      // the announcements file as given (bytes of argv); empty: the list
};

// Looks at dokimport's arguments before anything else starts.
CommandLine handle_command_line(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace dok
