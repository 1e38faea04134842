#include "app/command_line.h"

#include <string_view>

#include "base/version.h"
#include "settings/fatal_handler.h"
#include "text/visible.h"

namespace dok {
namespace {

constexpr const char* kUsage =
    "Usage: dokimport [//NOALERT] [--preview] [--] [FILE]\n"
    "       dokimport --help | --version\n";

// The file list and the exit codes match dokimport(1) and the README; change them together.
// (The run lock is on the directory itself: no file.)
constexpr const char* kHelpBody =
    "\n"
    "Merges a file of special-DOK announcements into the DOK table of the current\n"
    "directory. Start it in a terminal in the directory that holds dok.dbf and pick\n"
    "the announcements file from the list, or name it as FILE (a path anywhere).\n"
    "When the current directory holds no dok.dbf but the program's own directory\n"
    "does, the tables of the program's directory are used, and the run says so.\n"
    "\n"
    "Options:\n"
    "  --preview      run the whole import, then leave the tables as they were: the\n"
    "                 end screen and standard output say what it would change (F3\n"
    "                 in the file list turns it on and off)\n"
    "  --             end of the options: what follows is FILE\n"
    "  //NOALERT      on an error, quit at once without the error box (any case)\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Files, all in the tables' directory:\n"
    "  dok.dbf dok.dbt dok.ntx  the DOK table, its memos and its index: updated\n"
    "  dok.preview.dbf dok.preview.dbt dok.preview.ntx\n"
    "                           copies a preview works on: removed at its end\n"
    "  dok.ntx.tmp              the index while it is built: renamed when whole\n"
    "  dok.jnl                  journal of the last import: replaced (undo with\n"
    "                           doktool undo dok; an unfinished import is undone)\n"
    "  vestrin.log              trace and counts of the last run: replaced\n"
    "  tempdok.dbf              the parsed announcements of the last run: left\n"
    "  tempsatz.dbf strukt.dbf  scratch tables: removed at the end\n"
    "  language.ini farben.mem  language and screen colours: only read\n"
    "\n"
    "Exit status:\n"
    "  0      orderly end, also Esc in the file list\n"
    "  1      an error ended by Quit or //NOALERT; no terminal, a terminal that\n"
    "         cannot be used, another import running, or FILE refused\n"
    "  2      wrong command line\n"
    "  128+N  ended by signal N (hang-up, interrupt, terminate)\n"
    "\n"
    "See dokimport(1) and doktool(1).\n";

// The same test the fault handler makes, one argument at a time.
bool is_noalert(const char* arg) {
  const char* const one[] = {"", arg};
  return has_noalert(2, one);
}

}  // namespace

std::string printable_argument(const std::string& arg) {
  return visible_controls(arg);
}

CommandLine handle_command_line(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  CommandLine line;
  bool options = true;
  bool have_file = false;
  auto refuse = [&](const char* what, std::string_view arg) {
    std::fprintf(err, "dokimport: %s '%s'\n%sTry 'dokimport --help' for more information.\n", what,
                 printable_argument(std::string(arg)).c_str(), kUsage);
    line.exit_code = 2;
    return line;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] == nullptr ? "" : argv[i];
    // The fault handler reads //NOALERT wherever it stands, "--" or not.
    if (is_noalert(argv[i])) continue;
    if (options) {
      if (arg == "--") {
        options = false;
        continue;
      }
      if (arg == "--help" || arg == "-h") {
        std::fputs(kUsage, out);
        std::fputs(kHelpBody, out);
        line.exit_code = std::fflush(out) == 0 ? 0 : 1;
        return line;
      }
      if (arg == "--version" || arg == "-V") {
        std::fprintf(out, "dokimport %s\n", program_version());
        line.exit_code = std::fflush(out) == 0 ? 0 : 1;
        return line;
      }
      if (arg == "--preview") {
        line.preview = true;
        continue;
      }
      if (arg.size() > 1 && arg[0] == '-') return refuse("unknown option", arg);
    }
    if (have_file || arg.empty()) return refuse("unexpected argument", arg);
    line.file = std::string(arg);
    have_file = true;
  }
  return line;
}

}  // namespace dok
