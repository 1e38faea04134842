// doktool's commands register themselves here; doktool.cpp dispatches on the first argument.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/fault.h"
#include "console/progress.h"
#include "console/terminal.h"
#include "fs/file_system.h"
#include "tables/dbf.h"
#include "tables/table_env.h"

namespace dok::tool {

// args excludes the program name and the command word. Returns the exit code.
using CommandFn = int (*)(const std::vector<std::string>& args);

// What `doktool --help` and `doktool help NAME` say about a command.
struct CommandHelp {
  const char* synopsis;  // the command word and its arguments: "check NAME"
  const char* summary;   // one line for the command list
  const char* details;   // for `doktool help NAME`: what it does, the files, the exit codes
};

// A command that sorts out its arguments itself.
constexpr int kAnyArguments = -1;

struct CommandRegistration {
  // The command takes `arguments` arguments; given another number it is not run: doktool prints
  // "usage: doktool SYNOPSIS" on standard error and exits 2.
  CommandRegistration(const char* name, CommandHelp help, int arguments, CommandFn fn);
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

// What a table command works with: the disk of the current directory, faults reported on
// standard error as "doktool CMD: ...", and no date of its own (it writes no header date).
struct ToolEnv {
  explicit ToolEnv(const std::string& command);
  // The table NAME opened for reading only, so the command leaves its bytes alone; null when it
  // can't be opened (the fault is on standard error).
  std::unique_ptr<DbfTable> open_for_reading(const std::string& name);
  // The sink of a Progress for the command's long step: a line on standard error (when that is
  // a terminal), "english WHAT" or "german WHAT" after the language of language.ini.
  Progress::Sink progress_line(const char* english, const char* german, const std::string& what);
  // What the import run does before it changes the table NAME: an import (or an undo) that did
  // not finish is undone from NAME.jnl, saying so on standard output. False, with the reason on
  // standard error, when its journal does not fit the files (nothing was changed then).
  bool roll_back_unfinished(const std::string& name);

  std::unique_ptr<FileSystem> fs;
  StderrFaults faults;
  TableEnv env;
};

// The terminal for an interactive command, or null after saying on standard error why there is
// none ("doktool CMD: ...").
std::unique_ptr<Terminal> open_tool_terminal(const char* command);

}  // namespace dok::tool
