// The command line of dokimport and doktool. dokimport knows //NOALERT (any letter case, read
// by the fault handler), --help and --version; all of this works without a terminal, before
// anything else starts.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace dok {

// An argument as it may be echoed in a message: control characters made visible ("^[", "\x9b";
// text/visible.h), so a hostile argument cannot steer the terminal.
std::string printable_argument(const std::string& arg);

// Looks at dokimport's arguments before anything else starts. Returns the exit code when the
// program ends here: 0 after --help or --version (the text on out), 2 after an argument it
// does not know (the message and the usage on err). Returns nothing when the import runs.
std::optional<int> handle_command_line(int argc, const char* const* argv, std::FILE* out,
                                       std::FILE* err);

}  // namespace dok
