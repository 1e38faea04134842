// doktool: companion commands for the DOK table (sample, dump, check, reindex, language,
// choose). Each command registers itself with its help; main() dispatches on the first argument
// and answers --help, --version and `help NAME` itself, without a terminal.
#include "tools/doktool.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/fault.h"
#include "base/stop_request.h"
#include "base/version.h"
#include "console/native_terminal.h"
#include "console/terminal_check.h"
#include "fs/names.h"
#include "fs/native_file_system.h"
#include "lang/language_ini.h"
#include "settings/journal_messages.h"
#include "tables/journal.h"
#include "text/visible.h"

namespace dok::tool {
namespace {

// What the registry keeps for a command. The arguments count excludes the command word itself;
// kAnyArguments switches the check off.
struct Command {
  CommandHelp help;
  int arguments;
  CommandFn fn;
};

// The map is a local static, built on first use, because the CommandRegistration objects of other
// source files may be constructed before this file's own globals. Being a std::map, it also gives
// print_help the commands sorted by name.
std::map<std::string, Command>& registry() {
  static std::map<std::string, Command> commands;
  return commands;
}

constexpr const char* kUsage =
    "Usage: doktool COMMAND [ARGUMENTS]\n"
    "       doktool help [COMMAND]\n"
    "       doktool --help | --version\n";

// What `doktool help help` (and `help --help`) says.
constexpr const char* kHelpHelp =
    "Usage: doktool help [COMMAND]\n"
    "\n"
    "Without COMMAND, the list of commands with the options and exit codes of\n"
    "doktool; with one, what that command does, the files it reads and writes and\n"
    "its exit codes. 'doktool COMMAND --help' says the same.\n"
    "\n"
    "Exit 0, or 2 for a COMMAND that doktool does not have.\n";

// The exit codes match doktool(1) and the README; change them together.
void print_help(std::FILE* out) {
  std::fputs(kUsage, out);
  std::fputs(
      "\n"
      "Makes, shows, checks and reindexes DOK tables (dok.dbf, dok.dbt, dok.ntx) and\n"
      "sets the language of dokimport. Files are taken from the current directory.\n"
      "\n"
      "Commands:\n",
      out);
  // A first pass finds the longest synopsis, so the summaries line up in one column: 'choose
  // [MASK]' alone makes it at least 13 wide.
  size_t width = 0;
  for (const auto& [name, cmd] : registry())
    width = std::max(width, std::string(cmd.help.synopsis).size());
  for (const auto& [name, cmd] : registry())
    std::fprintf(out, "  %-*s  %s\n", static_cast<int>(width), cmd.help.synopsis, cmd.help.summary);
  std::fputs(
      "\n"
      "Options:\n"
      "  -h, --help     show this help and exit\n"
      "  -V, --version  show the version and exit\n"
      "\n"
      "Exit status:\n"
      "  0  success\n"
      "  1  the command failed, check found damage, or choose ended without a choice\n"
      "  2  wrong command line, or no terminal for choose and language\n"
      "\n"
      "'doktool help COMMAND' tells more about a command. See doktool(1).\n",
      out);
}

void print_command_help(std::FILE* out, const Command& cmd) {
  std::fprintf(out, "Usage: doktool %s\n\n%s", cmd.help.synopsis, cmd.help.details);
}

// Returns the exit code 2 so that callers can report and leave in one statement. The argument is
// echoed through visible_controls, since it may hold control characters.
int usage_error(const char* what, const std::string& arg) {
  std::fprintf(stderr, "doktool: %s '%s'\n%sTry 'doktool --help' for more information.\n", what,
               visible_controls(arg).c_str(), kUsage);
  return 2;
}

// Output to a file or pipe is buffered, so a full disk may show only at the flush; the exit code
// is then 1 instead of 0.
int flushed(std::FILE* out) {
  return std::fflush(out) == 0 ? 0 : 1;
}

bool is_help(const std::string& arg) {
  return arg == "--help" || arg == "-h";
}

}  // namespace

std::string index_name_for(const std::string& table_name) {
  return names::with_extension(table_name, ".ntx");
}

// Prints the fault and answers kDefault, leaving the caller to notice the failure. The failed flag
// is never reset here, so a command can test it once after many operations, as sample does after
// closing its table.
FaultAnswer StderrFaults::raise(const Fault& f) {
  const std::string os = fault_os_text(f);
  std::fprintf(stderr, "doktool %s: %s%s%s\n", command_.c_str(), fault_message(f).c_str(),
               os.empty() ? "" : " ", os.c_str());
  failed = true;
  return FaultAnswer::kDefault;
}

// env refers to *fs and faults, so both must be initialized before it, which depends on their
// order in the class. The date callback gives an empty CivilDate, not the clock's date as in dump
// and sample.
ToolEnv::ToolEnv(const std::string& command)
    : fs(make_native_file_system(".")), faults(command), env{*fs, faults, [] {
                                                               return CivilDate{};
                                                             }} {}

std::unique_ptr<DbfTable> ToolEnv::open_for_reading(const std::string& name) {
  return DbfTable::open(env, name, DbfTable::OpenOptions{true});
}

// Called by check and reindex before they open the table. A completed rollback is announced on
// standard output; a refused one is raised as a fault and gives false, on which the commands exit
// with 1. When there was nothing to roll back the result is true, without a message.
bool ToolEnv::roll_back_unfinished(const std::string& name) {
  const std::string table(names::stem(name));
  const JournalRestore r = roll_back_interrupted(*fs, table);
  if (r.done) {
    std::printf("%s\n", rollback_done_line(table, true).c_str());
  }
  if (!r.refused()) return true;
  faults.raise(journal_fault(r));
  return false;
}

Progress::Sink ToolEnv::progress_line(const char* english, const char* german,
                                      const std::string& what) {
  // Progress goes to standard error, so standard output carries only the command's results.
  return stream_progress(stderr, (READ_LANGINI(*fs) ? english : german) + what);
}

// Gives null after printing the reason, so callers just return 2. terminal_problem() is asked
// first, before anything is set up on the terminal.
std::unique_ptr<Terminal> open_tool_terminal(const char* command) {
  if (const std::string problem = terminal_problem(); !problem.empty()) {
    std::fprintf(stderr, "doktool %s: %s\n", command, problem.c_str());
    return nullptr;
  }
  std::unique_ptr<Terminal> terminal = open_native_terminal();
  if (!terminal) std::fprintf(stderr, "doktool %s: the terminal could not be set up\n", command);
  return terminal;
}

CommandRegistration::CommandRegistration(const char* name, CommandHelp help, int arguments,
                                         CommandFn fn) {
  // Assignment through operator[] means that a second registration under the same name replaces
  // the first.
  registry()[name] = Command{help, arguments, fn};
}

// The command line: doktool --help | --version | help [NAME] | NAME --help | NAME [ARGS].
int run_command_line(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    std::fputs("Try 'doktool --help' for more information.\n", stderr);
    return 2;
  }
  const std::string& word = args[0];
  if (is_help(word) || (word == "help" && args.size() == 1)) {
    print_help(stdout);
    return flushed(stdout);
  }
  if (word == "--version" || word == "-V") {
    std::printf("doktool %s\n", program_version());
    return flushed(stdout);
  }
  // A bare 'help' was answered above, so args[1] exists from here on.
  if (word == "help") {
    if (args.size() > 2) return usage_error("unexpected argument", args[2]);
    if (args[1] == "help" || is_help(args[1])) {
      std::fputs(kHelpHelp, stdout);
      return flushed(stdout);
    }
    const auto it = registry().find(args[1]);
    if (it == registry().end()) return usage_error("unknown command", args[1]);
    print_command_help(stdout, it->second);
    return flushed(stdout);
  }
  const auto it = registry().find(word);
  if (it == registry().end())
    return usage_error(word.size() > 1 && word[0] == '-' ? "unknown option" : "unknown command",
                       word);
  // Tested before the argument count, so 'language --help' works although language takes no
  // arguments, and 'dump --help' does not look for a table of that name. With further arguments,
  // --help is passed on like any other word.
  if (args.size() == 2 && is_help(args[1])) {
    print_command_help(stdout, it->second);
    return flushed(stdout);
  }
  const Command& cmd = it->second;
  // args still includes the command word, hence the + 1: undo takes one argument, so args must
  // hold two.
  if (cmd.arguments != kAnyArguments && args.size() != static_cast<size_t>(cmd.arguments) + 1) {
    std::fprintf(stderr, "usage: doktool %s\n", cmd.help.synopsis);
    return 2;
  }
  try {
    return cmd.fn(std::vector<std::string>(args.begin() + 1, args.end()));
  } catch (const RunQuit& quit) {
    // A key wait whose terminal went away (the command's terminal is left by now).
    std::fputs(stop::message("doktool " + word).c_str(), stderr);
    // A requested stop decides the exit code; otherwise the one carried by RunQuit is used.
    return stop::requested() != 0 ? stop::exit_code() : quit.exit_code;
  }
}

}  // namespace dok::tool

int main(int argc, char** argv) {
  // Skips the program name, so args[0] is the command word.
  return dok::tool::run_command_line(std::vector<std::string>(argv + 1, argv + argc));
}
