// doktool's commands register themselves here; doktool.cpp dispatches on the first argument.
#pragma once

#include <string>
#include <vector>

#include "base/fault.h"

namespace dok::tool {

// args excludes the program name and the command word. Returns the exit code.
using CommandFn = int (*)(const std::vector<std::string>& args);

// What `doktool --help` and `doktool help NAME` say about a command.
struct CommandHelp {
  const char* synopsis;  // the command word and its arguments: "check NAME"
  const char* summary;   // one line for the command list
  const char* details;   // for `doktool help NAME`: what it does, the files, the exit codes
};

struct CommandRegistration {
  CommandRegistration(const char* name, CommandHelp help, CommandFn fn);
};

// The index of the table NAME (".dbf" or another extension, in any case, or none):
// "DOK.DBF" -> "DOK.ntx", as the memo file is named after the table.
std::string index_name_for(const std::string& table_name);

// Fault handler of the commands: prints "doktool CMD: message (DOS Error n)" on standard error,
// remembers that something failed and gives up on the operation (Default).
class StderrFaults : public FaultHandler {
 public:
  explicit StderrFaults(std::string command) : command_(std::move(command)) {}
  FaultAnswer raise(const Fault& f) override;
  bool failed = false;

 private:
  std::string command_;
};

}  // namespace dok::tool
