// dokimport: merges a text file of special-DOK announcements into the DOK table of the current
// directory. Builds the platform objects, installs the fault handler before anything else and
// runs MAIN. A Quit in the error box ends here: the tables are closed (and so written out), the
// terminal is left, and the report goes to standard error with exit code 1. A hang-up, terminate
// or interrupt signal (or the terminal gone) ends the run the same way at its next safe point,
// without a box, with exit code 128 + the signal number and a line on standard error. A run
// refused before it changed anything (another import running) ends with exit code 1 and its
// reason on standard error; a chosen file that is no announcements text only sends the user
// back to the file list.
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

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

namespace {

void write_stderr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // --help, --version and a wrong command line end here, before anything else starts.
  if (const auto code = dok::handle_command_line(argc, argv, stdout, stderr)) return *code;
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

  auto disk = dok::make_native_file_system(".");
  dok::JournalFileSystem journal(*disk, faults, {.now_ms = [] {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }});
  // Nothing the run changed waits in memory while a box waits for the user.
  // A group that can't be written was its fault already, and the import then cannot commit.
  faults.set_before_wait([&journal] { (void)journal.write_group(); });
  dok::FileSystem* fs = &journal;
  dok::TableEnv env{*fs, faults, dok::local_today};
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
    dok::Run run{*fs, env, areas, trace, con, dates};
    run.journal = &journal;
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
