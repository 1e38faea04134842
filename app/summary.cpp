// The end of an orderly run: the five count lines, the key prompt and the console put back.
#include <array>

#include "app/areas.h"
#include "app/import_run.h"
#include "console/console.h"
#include "log/log.h"
#include "tables/dates.h"
#include "text/cp858.h"
#include "text/visible.h"

namespace dok {
namespace {

// The five counts of a run, each with its label in the log (25 characters and ": ", the count
// in the 28th character) and on standard output: {English, German} each.
struct CountLabels {
  std::array<const char*, 2> log;
  std::array<const char*, 2> out;
};
constexpr CountLabels kCounts[5] = {
    {{"Records read             : ", "Saetze eingelesen        : "},
     {"Records read:       ", "Saetze eingelesen:   "}},
    {{"Records allready exists  : ", "Saetze bereits vorhanden : "},
     {"Already there:      ", "Bereits vorhanden:   "}},
    {{"New records              : ", "Neue Saetze              : "},
     {"New records:        ", "Neue Saetze:         "}},
    {{"Call signs updated       : ", "Calls updated            : "},
     {"Call signs updated: ", "Rufzeichen ergaenzt: "}},
    {{"Memos updated            : ", "Memos updated            : "},
     {"Memos updated:      ", "Memos ergaenzt:      "}},
};
// The column of a language in the labels.
size_t language(bool english) {
  return english ? 0 : 1;
}

// The summary's lines (our code page) from the row `row` of the screen, two columns in, each
// cut to the screen's width. Returns the row below the last.
int show_summary(Run& run, std::string_view lines, int row) {
  const int width = run.con.max_col() - 1;
  for (size_t at = 0; at < lines.size(); ++row) {
    size_t end = lines.find('\n', at);
    if (end == std::string_view::npos) end = lines.size();
    std::string line = visible_controls_cp858(lines.substr(at, end - at));
    if (line.size() > static_cast<size_t>(width)) line.resize(static_cast<size_t>(width));
    run.con.put_text(row, 2, line);
    at = end + 1;
  }
  return row;
}

// The line that heads a preview's summary, in our code page.
std::string preview_heading(const RunSettings& s) {
  return s.english ? "Preview: nothing was changed"
                   : "Vorschau: es wurde nichts ge" + s.letters.CAKUML + "ndert";
}

// Outside text (our code page) for standard output: its control characters made visible, so
// that a tab in a field can't pass for a separator, and in UTF-8.
std::string for_output(std::string_view text) {
  return cp858::to_utf8(visible_controls_cp858(text));
}

// A day as the report gives it: "dd.mm.yyyy", empty for no day.
std::string report_day(int32_t day, const DateSettings& dates) {
  return day == 0 ? std::string() : trimmed(date_to_text(day, dates));
}

}  // namespace

std::string preview_report_lines(const RunSettings& s, const PreviewReport& report,
                                 const DateSettings& dates) {
  std::string out;
  for (const PreviewReport::NewDok& d : report.new_doks) {
    out += s.say("new DOK\t", "neuer DOK\t") + for_output(d.dok) + "\t" + for_output(d.occasion) +
           "\t" + for_output(d.call) + "\t" + report_day(d.first_day, dates) + "\t" +
           report_day(d.last_day, dates) + "\n";
  }
  for (const PreviewReport::AddedCall& c : report.added_calls)
    out +=
        s.say("call sign\t", "Rufzeichen\t") + for_output(c.dok) + "\t" + for_output(c.call) + "\n";
  for (const PreviewReport::RejectedLine& r : report.rejected) {
    out += s.say("rejected\t", "abgewiesen\t") + std::to_string(r.line) + "\t" +
           for_output(r.reason) + "\n";
  }
  return out;
}

std::string_view trimmed_view(std::string_view s) {
  size_t first = 0;
  while (first < s.size() &&
         (s[first] == ' ' || s[first] == '\t' || s[first] == '\r' || s[first] == '\n')) {
    ++first;
  }
  size_t end = s.size();
  while (end > first && s[end - 1] == ' ') --end;
  return s.substr(first, end - first);
}

std::string trimmed(std::string_view s) {
  return std::string(trimmed_view(s));
}

std::string summary_lines(bool english, uint64_t read, uint64_t found, uint64_t added,
                          uint64_t calls, uint64_t memos, uint64_t rejected, uint64_t empty,
                          std::string_view rejected_file) {
  const uint64_t values[5] = {read, found, added, calls, memos};
  std::string out;
  for (size_t i = 0; i < 5; ++i)
    out += kCounts[i].out[language(english)] + std::to_string(values[i]) + "\n";
  // Before the log's name, which tells why.
  if (rejected > 0) {
    out += (english ? "Lines rejected:     " : "Zeilen abgewiesen:   ") + std::to_string(rejected) +
           (english ? " (see " : " (siehe ") + kLogFileName;
    if (!rejected_file.empty()) out += std::string(", ") += rejected_file;
    out += ")\n";
  }
  if (empty > 0) {
    out += (english ? "Empty lines skipped: " : "Leere Zeilen uebersprungen: ") +
           std::to_string(empty) + "\n";
  }
  out +=
      std::string(english ? "Log file:           " : "Protokolldatei:      ") + kLogFileName + "\n";
  return out;
}

void run_summary(Run& run) {
  DOK_PROC(run.trace, "RUN_SUMMARY");
  const RunCounts& n = run.counts;
  run.con.set_cursor_shape(1);

  const bool en = run.settings.english;
  DOK_AT(run.trace);
  const uint32_t read = area_of(run.areas, Area::kStaged).record_count();
  // Without the trace the staging table goes; closed first, since an open table can't be erased.
  DOK_AT(run.trace);
  if (!run.settings.trace) {
    close_area(run.areas, Area::kStaged);
    erase_scratch_table(run, std::string(kStagingTable) + kTableExtension);
  }
  const uint64_t values[5] = {read, n.found, n.added, n.calls, n.memos};
  for (size_t i = 0; i < 5; ++i) {
    LOGGING(run.fs, kCounts[i].log[language(en)] + std::to_string(values[i]), kLogFileName);
  }
  // On the screen above the prompt (a console window that closes with the key must not take
  // the result with it), and for standard output once the terminal is back. A preview says so
  // first, and lists on standard output what it found.
  const bool preview = run.settings.preview;
  // The heading on the top row: the prompt comes below the row the cursor is on, which is the
  // top one when no index had to be built.
  if (preview) run.con.put_text(0, 2, preview_heading(run.settings));
  std::string shown = summary_lines(en, read, n.found, n.added, n.calls, n.memos, n.rejected,
                                    n.empty, run.rejected_file);
  if (!run.tables_folder.empty()) {
    shown += run.settings.say("Tables of the program's folder: ",
                              "Tabellen aus dem Ordner des Programms: ") +
             cp858::from_utf8(run.tables_folder) + "\n";
  }
  // The prompt comes on the row below the cursor: below the result too, when no index step
  // left the cursor further down.
  const int below = show_summary(run, shown, 1);
  if (run.con.row() < below - 1) run.con.move_cursor(below - 1, 0);
  run.user_summary.clear();
  if (preview) run.user_summary = for_output(preview_heading(run.settings)) + "\n";
  run.user_summary += summary_lines(en, read, n.found, n.added, n.calls, n.memos, n.rejected,
                                    n.empty, for_output(run.rejected_file));
  if (preview) run.user_summary += preview_report_lines(run.settings, run.report, run.dates);

  // Nothing the run changed may wait in memory for the key: a window closed at the prompt would
  // lose it.
  DOK_AT(run.trace);
  (void)run.areas.write_out_all();  // a write that failed was its fault, settled by now
  DOK_AT(run.trace);
  run.con.wait_key(en ? "End ==> any key" : "Ende ==> Taste");
  quit_console(run);
}

}  // namespace dok
