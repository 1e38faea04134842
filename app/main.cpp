// dokimport: merges a text file of special-DOK announcements into the DOK table of the current
// directory. Builds the platform objects, installs the fault handler before anything else and
// runs MAIN. A Quit in the error box ends here: the tables are closed (and so written out), the
// terminal is left, and the report goes to standard error with exit code 1. A hang-up, terminate
// or interrupt signal (or the terminal gone) ends the run the same way at its next safe point,
// without a box, with exit code 128 + the signal number and a line on standard error. A run
// refused before it changed anything (another import running, a FILE from the command line that
// is missing or no announcements text) ends with exit code 1 and its reason on standard error; a
// file chosen from the list that is no announcements text only sends the user back to the list.
//
// The tables are those of the current directory, unless it holds no dok.dbf and the program's own
// directory does (Windows starts a program that a file was dropped on in a directory of its own
// choosing): then the program's directory is the tables' one, and the run says so.
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/import_run.h"
#include "base/stop_request.h"
#include "console/console.h"
#include "console/native_terminal.h"
#include "console/progress.h"
#include "console/terminal_check.h"
#include "fs/native_file_system.h"
#include "settings/console_error_box.h"
#include "settings/fatal_handler.h"
#include "tables/dates.h"
#include "tables/dok_table.h"

namespace {

void write_stderr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Does the directory hold the DOK table (dok.dbf in any letter case), as the disk finds it?
bool holds_dok_table(const std::string& dir) {
  const auto disk = dok::make_native_file_system(dir);
  std::unique_ptr<dok::File> table;
  const int rc =
      disk->open(dok::dok_file_name(dok::kTableExtension), dok::OpenMode::kSharedReadOnly, &table);
  // Held by a run or a program of the suite: it is there all the same.
  return rc == dok::os::kOk || rc == dok::os::kSharingViolation;
}

// The tables' directory: "." for the current one, else the program's own (see above).
std::string tables_directory() {
  if (holds_dok_table(".")) return ".";
  const std::string own = dok::program_directory();
  if (own.empty() || !holds_dok_table(own)) return ".";
  // The same directory by another name is no other one.
  const std::string here = dok::absolute_path(".");
  return own == here || own + "/." == here ? "." : own;
}

}  // namespace

int main(int argc, char** argv) {
  // --help, --version and a wrong command line end here, before anything else starts.
  const std::vector<std::string> args = dok::program_arguments(argc, argv);
  std::vector<const char*> arg_ptrs;
  for (const std::string& a : args) arg_ptrs.push_back(a.c_str());
  const dok::CommandLine line =
      dok::handle_command_line(static_cast<int>(arg_ptrs.size()), arg_ptrs.data(), stdout, stderr);
  if (line.exit_code) return *line.exit_code;
  // A relative FILE is taken from the current directory, whichever the tables' one is.
  const std::string named_input = line.file.empty() ? "" : dok::absolute_path(line.file);
  if (!line.file.empty() && named_input.empty()) {
    write_stderr("dokimport: the current directory can't be told\n");
    return 1;
  }
  const std::string tables_dir = tables_directory();
  std::setlocale(LC_ALL, "");
  dok::stop::install_signal_handlers();  // before the terminal starts: see stop_request.h

  // While the terminal shows our alternate screen, a report written to it would vanish with
  // that screen; it waits until the user's own screen is back.
  const bool report_waits = isatty(STDERR_FILENO) != 0;
  std::string pending_report;
  dok::CallTrace trace;
  dok::FatalErrorHandler faults(trace, dok::has_noalert(argc, argv), [&](const std::string& r) {
    if (report_waits) {
      pending_report += r;
    } else {
      write_stderr(r);
    }
  });

  auto disk = dok::make_native_file_system(tables_dir);
  dok::PreviewFileSystem preview(*disk);
  dok::JournalFileSystem journal(
      preview, faults, {.now_ms = [] {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
      }});
  dok::TableEnv env{journal, faults, dok::local_today};
  dok::WorkAreas areas(env);
  dok::DateSettings dates;

  int code = 0;
  std::string summary;  // for standard output once the terminal is back
  std::string refusal;  // for standard error then, when the run was refused
  {
    if (const std::string problem = dok::terminal_problem(); !problem.empty()) {
      write_stderr("dokimport: " + problem + "\n");
      return 1;
    }
    auto terminal = dok::open_native_terminal();
    if (!terminal) {
      write_stderr("dokimport: the terminal could not be set up\n");
      return 1;
    }
    dok::Console con(*terminal);
    con.set_progress_delay(dok::Progress::delay_ms());
    dok::ConsoleErrorBox box(con);
    faults.set_ui(&box);
    dok::Run run{journal, preview, env, areas, trace, con, dates};
    run.settings.preview = line.preview;
    run.named_input = named_input;
    if (tables_dir != ".") run.tables_folder = tables_dir;
    try {
      code = dok::MAIN(run);
      summary = run.user_summary;
    } catch (const dok::RunQuit& quit) {
      dok::stop::block_signals();  // closing: a further signal must not cut into it
      code = quit.exit_code;
      refusal = run.refusal;
      if (dok::stop::requested() != 0) {
        code = dok::stop::exit_code();
        faults.set_ui(nullptr);  // nobody is there to answer a box: a fault while closing reports
      }
      dok::close_after_quit(run);
    }
    faults.set_ui(nullptr);
  }  // the terminal is left here, and the user's screen comes back
  if (!pending_report.empty()) write_stderr(pending_report);
  if (!refusal.empty()) write_stderr("dokimport: " + refusal + "\n");
  if (dok::stop::requested() != 0 && code == dok::stop::exit_code()) {
    write_stderr(dok::stop::message("dokimport"));
  }
  std::fwrite(summary.data(), 1, summary.size(), stdout);
  return code;
}
