// The end of an orderly run: the five count lines, the key prompt and the console put back.
#include <array>

#include "app/import_run.h"
#include "console/console.h"
#include "log/log.h"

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

}  // namespace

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
                          uint64_t calls, uint64_t memos, uint64_t rejected) {
  const uint64_t values[5] = {read, found, added, calls, memos};
  std::string out;
  for (size_t i = 0; i < 5; ++i)
    out += kCounts[i].out[language(english)] + std::to_string(values[i]) + "\n";
  // Before the log's name, which tells why.
  if (rejected > 0) {
    out += (english ? "Lines rejected:     " : "Zeilen abgewiesen:   ") + std::to_string(rejected) +
           (english ? " (see " : " (siehe ") + kLogFileName + ")\n";
  }
  out +=
      std::string(english ? "Log file:           " : "Protokolldatei:      ") + kLogFileName + "\n";
  return out;
}

void run_summary(Run& run) {
  const RunCounts& n = run.counts;
  DOK_AT(run.trace);
  if (!run.settings.trace) run.fs.erase(std::string(kStagingTable) + ".dbf");
  run.con.set_cursor_shape(1);

  const bool en = run.settings.english;
  DOK_AT(run.trace);
  const uint32_t read = run.areas.area(1).record_count();
  const uint64_t values[5] = {read, n.found, n.added, n.calls, n.memos};
  for (size_t i = 0; i < 5; ++i) {
    LOGGING(run.fs, kCounts[i].log[language(en)] + std::to_string(values[i]), kLogFileName);
  }
  run.user_summary = summary_lines(en, read, n.found, n.added, n.calls, n.memos, n.rejected);

  // Nothing the run changed may wait in memory for the key: a window closed at the prompt would
  // lose it.
  DOK_AT(run.trace);
  run.areas.write_out_all();
  DOK_AT(run.trace);
  run.con.wait_key(en ? "End ==> any key" : "Ende ==> Taste");
  quit_console(run);
}

}  // namespace dok
