// The import run: start-up, the staging pass, the DOK merge pass and the run summary, all steps
// of MAIN, working on one Run that main() builds.
//
// Each step opens a call-trace frame of its own (START_UP, CHOOSE_INPUT, STAGING_PASS, MERGE_PASS,
// RUN_SUMMARY) below MAIN's and marks its lines there, so that a line of a report is one of the
// file of the procedure it names; the library operations they call open frames of their own.
//
// Work areas have fixed roles (app/areas.h): tempdok, tempsatz and the DOK table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/run_state.h"
#include "app/staging_schema.h"
#include "base/call_trace.h"
#include "base/fault.h"
#include "fs/file_system.h"
#include "tables/journal.h"
#include "tables/preview_file_system.h"
#include "tables/table_env.h"
#include "tables/workarea.h"

namespace dok {

class Console;
class DateSettings;

// Everything a step of the run reaches: the objects main() set up and what the run holds
// between its steps.
struct Run {
  // The directory's files; the DOK table's go through the journal while an import is open.
  JournalFileSystem& fs;
  // Below fs: hands a preview copies of the DOK table's files (settings.preview).
  PreviewFileSystem& preview_fs;
  TableEnv& env;
  WorkAreas& areas;
  CallTrace& trace;
  Console& con;
  DateSettings& dates;
  RunSettings settings = {};
  SavedScreen saved = {};
  // The chosen input file (IMPDAT), in our code page as the file list gives it; empty: none.
  std::string input = {};
  // The input named on the command line, as the file system takes it (UTF-8, absolute): then
  // the file list is skipped, and a refused file ends the run. Empty: the list chooses.
  std::string named_input = {};
  // The tables' directory when it is the program's own, not the current one (UTF-8); empty
  // otherwise. The run says so on the screen and in the log.
  std::string tables_folder = {};
  // What a preview would change (settings.preview).
  PreviewReport report = {};
  RunCounts counts = {};
  // Filled by the run summary: the counts and the log's name for standard output, which main()
  // prints once the terminal is back (empty when the run did not reach its orderly end).
  std::string user_summary = {};
  // The file the rejected input lines were copied to (our code page), empty when none was
  // written.
  std::string rejected_file = {};
  // Set when the run was refused before it changed anything: the reason, one line of UTF-8 with
  // control characters made visible, for standard error once the terminal is back.
  std::string refusal = {};
  // Held from start-up to the end of the run: no second import works in this directory.
  std::unique_ptr<File> directory_hold{};

  // A trace line of the run (DEBUGGING): into the log while the trace switch is on.
  void trace_line(std::string_view text);
  // A line of the log whatever the trace switch says (a rejected input line, a note on one);
  // false when it could not be written.
  bool log_line(std::string_view text);
};

// The steps of MAIN. MAIN returns the exit code of an orderly end (0); a Quit in the fault
// handler throws RunQuit through it.
int MAIN(Run& run);
// Start-up up to the file choice; false when no file was chosen (the run then ended with QRT).
bool start_up(Run& run);
// The instruction text and the file list; false when no file was chosen (the run then ended
// with QRT). Start-up ends with it, and the run comes back to it after an input was refused.
bool choose_input(Run& run);
// What the staging pass found of the DOK table before anything changed.
struct TableCheck {
  uint32_t dok_width = 0;    // the width of its field DOK (0 when it can't be told)
  bool rolled_back = false;  // an import that had not finished was undone first
};
// Nothing when the chosen file was refused as no announcements text (the user saw why and
// pressed a key; nothing was created, erased or changed): the run goes back to the file list.
std::optional<TableCheck> staging_pass(Run& run);
// The merge, as one ImportTransaction: committed at its end, abandoned when a Quit or a stop
// unwinds through it.
void merge_pass(Run& run, const TableCheck& check);
void run_summary(Run& run);
// The lines of user_summary for these counts, in English or German; the rejected lines (with
// the file they were copied to, when given) and the empty ones only when there were any.
std::string summary_lines(bool english, uint64_t read, uint64_t found, uint64_t added,
                          uint64_t calls, uint64_t memos, uint64_t rejected = 0, uint64_t empty = 0,
                          std::string_view rejected_file = {});
// Removes a scratch table of the run (tempsatz.dbf, tempdok.dbf): one that can't be removed is
// the write fault naming it, Retry tries again and Default goes on (the next run makes it afresh).
void erase_scratch_table(Run& run, const std::string& name);
// A preview's lists for standard output, one line per new DOK ("new DOK", DOK, occasion, call
// sign, first and last day), per call sign to be added ("call sign", DOK, call sign) and per
// rejected line ("rejected", number, reason), fields separated by a tab, in UTF-8 with control
// characters made visible; the words in German for German.
std::string preview_report_lines(const RunSettings& settings, const PreviewReport& report,
                                 const DateSettings& dates);
// After a Quit: the tables closed (what they held written out). An import under way was undone
// by its transaction as the Quit left the merge.
void close_after_quit(Run& run);
// QRT with the run's tables and the screen start-up saved.
void quit_console(Run& run);
// Ends a run that must not go on, before it changed anything: shows why in a message box (en
// or de by the language, code page 858), waits for a key, restores the console with QRT and
// throws RunQuit(1), so the run ends with exit code 1. The reason is kept in run.refusal too,
// so that it is still there to read when the box and the screen have gone.
[[noreturn]] void refuse_run(Run& run, const std::string& en, const std::string& de);

// Trailing blanks removed, and leading blanks, tabs, CR and LF.
std::string trimmed(std::string_view s);
// The same as a view into s.
std::string_view trimmed_view(std::string_view s);

}  // namespace dok
