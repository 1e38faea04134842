// The end of an orderly run: the five count lines, the key prompt and the console put back.
#include "app/import_run.h"
#include "console/console.h"
#include "log/log.h"

namespace dok {
namespace {

// A line of the counts, in English and German, with its value.
struct CountLine {
  const char* en;
  const char* de;
  std::string value;
};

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
  const CountLine lines[] = {
      {"Records read:       ", "Saetze eingelesen:   ", std::to_string(read)},
      {"Already there:      ", "Bereits vorhanden:   ", std::to_string(found)},
      {"New records:        ", "Neue Saetze:         ", std::to_string(added)},
      {"Call signs updated: ", "Rufzeichen ergaenzt: ", std::to_string(calls)},
      {"Memos updated:      ", "Memos ergaenzt:      ", std::to_string(memos)},
      {"Log file:           ", "Protokolldatei:      ", kLogFileName},
  };
  std::string out;
  for (const auto& l : lines) {
    if (&l == &lines[5] && rejected > 0) {  // before the log's name, which tells why
      out += (english ? "Lines rejected:     " : "Zeilen abgewiesen:   ") + std::to_string(rejected) +
             (english ? " (see " : " (siehe ") + kLogFileName + ")\n";
    }
    out += (english ? l.en : l.de) + l.value + "\n";
  }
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
  const CountLine lines[] = {
      {"Records read             : ", "Saetze eingelesen        : ", std::to_string(read)},
      {"Records allready exists  : ", "Saetze bereits vorhanden : ", std::to_string(n.found)},
      {"New records              : ", "Neue Saetze              : ", std::to_string(n.added)},
      {"Call signs updated       : ", "Calls updated            : ", std::to_string(n.calls)},
      {"Memos updated            : ", "Memos updated            : ", std::to_string(n.memos)},
  };
  for (const auto& l : lines)
    LOGGING(run.fs, std::string(en ? l.en : l.de) + l.value, kLogFileName);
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
