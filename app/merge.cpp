// The DOK merge pass: each staged announcement searched in the DOK table by its DOK; a found
// record gets the call sign in CALLSIGNS and a memo line, a missing DOK a new record.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <optional>

#include "app/announcement.h"
#include "app/areas.h"
#include "app/call_signs.h"
#include "app/dok_record.h"
#include "app/import_run.h"
#include "app/import_transaction.h"
#include "app/line_check.h"
#include "app/run_progress.h"
#include "app/staging_schema.h"
#include "base/stop_request.h"
#include "console/console.h"
#include "log/log.h"
#include "settings/journal_messages.h"
#include "tables/dates.h"
#include "tables/dok_table.h"
#include "tables/driver_codes.h"
#include "tables/open_retry.h"
#include "text/cp858.h"

namespace dok {
namespace {

bool only_blanks(std::string_view s) {
  return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// One line in the log and on the screen: what the table held beyond its count, and that it
// goes back to the count with the index rebuilt.
void report_interrupted_append(Run& run, const DbfTable& table) {
  const uint64_t cut = table.records_beyond_count();
  const std::string n = std::to_string(cut);
  const std::string dbf = dok_file_name(kTableExtension);
  const std::string ntx = dok_file_name(kIndexExtension);
  const std::string line =
      run.settings.english
          ? dbf + ": interrupted append undone, " + n + (cut == 1 ? " record" : " records") +
                " cut, " + ntx + " rebuilt"
          : dbf + ": Abbruch beim Anfuegen behoben, " + n + (cut == 1 ? " Satz" : " Saetze") +
                " entfernt, " + ntx + " neu erstellt";
  LOGGING(run.fs, line, kLogFileName);
  run.con.write_text(23, 0, line.substr(0, 79));
}

// One line in the log and on the screen: an import that had not finished was undone first.
// Removes dok.ntx, name synced, so that no later open takes the index an interrupted append left
// behind. One that can't be removed is the write fault naming it; unless Retry removes it then,
// the run ends (Quit).
void erase_broken_index(Run& run) {
  const std::string ntx = dok_file_name(kIndexExtension);
  const OpenFault fault{dbfntx::kSubsystem, gen::kWrite, dbfntx::kSubWrite, ntx};
  const int rc = retry_with_faults(run.env.faults, fault, [&] {
    int erased = run.fs.erase(ntx);
    if (erased == os::kFileNotFound) erased = os::kOk;
    return erased == os::kOk ? run.fs.sync_directory_of(ntx) : erased;
  });
  if (rc != os::kOk) throw RunQuit{1};
}

// The line goes into the log at once and onto the screen once the index step is over, whose
// message clears the row.
std::string report_rollback(Run& run) {
  const std::string line = rollback_done_line(kDokTableName, run.settings.english);
  LOGGING(run.fs, line, kLogFileName);
  return line;
}

// Opens the DOK table, builds its index when it is missing (or after an interrupted append),
// opens it with the index and the staged announcements beside it. Returns NLENDOK, the width of
// the field DOK. The table procedures here act on the selected work area: the DOK table's while
// it is opened and indexed, the staged announcements' from the end on, for the rest of the run.
size_t open_and_index(Run& run) {
  WorkAreas& wa = run.areas;
  select_area(wa, Area::kDok);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    (void)wa.open(kDokTableName);  // one that did not open was its fault, and surfaces just below
  }
  {
    // The first use of the table: a table that did not open surfaces here as a name that is
    // not a field.
    DOK_AT(run.trace);
    lookup_field(area_of(wa, Area::kDok), run.env.faults, "CALLSIGNS");
  }
  // A table longer than its header announces is what an interrupted append leaves: the record
  // beyond the count may be missing from the index, or the index half way through taking it.
  // Every other program goes by the count, and a re-run appends the record again, so the table
  // goes back to the count, after the index is built afresh over those records (it replaces the
  // old one only when whole, so a stop in between finds the same mark again).
  WorkArea& dok = area_of(wa, Area::kDok);
  DbfTable* table = dok.table();
  const bool interrupted = table != nullptr && table->interrupted_append();
  if (!run.fs.exists(dok_file_name(kIndexExtension)) || interrupted) {
    DOK_AT(run.trace);
    run.con.write_text(
        22, 0, std::string(run.settings.say(".. create DOK", ".. erzeuge DOK")) + ".ntx    ");
    run.con.write_text(23, 0, std::string(38, ' '));
    if (interrupted) report_interrupted_append(run, *table);
    DOK_OP(run.trace, "CREATE_INDEX");
    const uint32_t records = interrupted ? table->header_count() : dok.record_count();
    Progress progress =
        run_progress(run, "Building index DOK.ntx", "Erzeuge Index DOK.ntx", records);
    const bool built = create_dok_index(
        wa, [&progress](uint64_t done, uint64_t) { progress.step(done); },
        interrupted ? records : UINT32_MAX);
    // A cut that failed was its fault: the next run finds the same mark and cuts again.
    if (interrupted && built) (void)table->cut_to_header_count();
    // The index the interruption left is never used: without a new one it goes, or the run stops.
    if (interrupted && !built) erase_broken_index(run);
  }
  wa.close_all();
  size_t nlendok = 0;
  {
    DOK_OP(run.trace, "OPEN_DOK");
    nlendok = OPEN_DOK(wa);
  }
  std::string expr;
  size_t key_length = 0;
  (void)dok_key_info(wa, &expr, &key_length);  // for the trace line: blank without an index
  char len[16];
  std::snprintf(len, sizeof len, "%10zu", key_length);
  run.trace_line("Indexkey=>" + expr + run.settings.say("< Length=", "< Laenge=") + len);

  select_area(wa, Area::kStaged);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    // A table that did not open was its fault; the merge then reads no announcement.
    (void)wa.open(kStagingTable, DbfTable::OpenOptions{.scratch = true});
  }
  wa.current().go_top();
  return nlendok;
}

// What the merge works with for every announcement, found once the tables are open: the staged
// announcements and the DOK table's record.
struct Merge {
  Merge(Run& run, size_t nlendok)
      : run(run),
        nlendok(nlendok),
        staged(area_of(run.areas, Area::kStaged)),
        dok(run.areas, run.env.faults) {}

  const char* say(const char* en, const char* de) const { return run.settings.say(en, de); }

  Run& run;
  const size_t nlendok;
  StagedRecord staged;
  DokRecord dok;
};

// The texts one after the other (built in one go: the merge builds several for every record).
std::string concat(std::initializer_list<std::string_view> parts) {
  size_t size = 0;
  for (const std::string_view p : parts) size += p.size();
  std::string out;
  out.reserve(size);
  for (const std::string_view p : parts) out += p;
  return out;
}

// The announcement's days as the memo shows them, "from-to": each as day, month and four-digit
// year, trimmed (".  ." when empty).
std::string memo_dates(const Announcement& a, const DateSettings& dates) {
  return concat({trimmed_view(date_to_text(a.first_day, dates)), "-",
                 trimmed_view(date_to_text(a.last_day, dates))});
}

// The trace line of an append: what is appended where, the call sign and the DOK.
void trace_append(Merge& m, const char* what, const Announcement& a, std::string_view dok_field) {
  m.run.trace_line(concat({what, a.call, m.say(" at DOK:", " bei DOK:"), dok_field}));
}

// Whether whole is a followed by b.
bool joined(std::string_view whole, std::string_view a, std::string_view b) {
  return whole.size() == a.size() + b.size() && whole.starts_with(a) && whole.ends_with(b);
}

// Searches the DOK table for the announcement's DOK and traces the search. The DOK field of the
// record reached (as stored, valid while the record stays) when that record is the DOK's;
// nothing otherwise.
std::optional<std::string_view> search(Merge& m, const Announcement& a) {
  Run& run = m.run;
  DOK_AT(run.trace);
  {
    DOK_OP(run.trace, "EXAKTSEEK");
    m.dok.seek("D" + a.dok);
  }
  m.dok.skip_deleted();

  DOK_AT(run.trace);
  const std::string_view lkz = m.dok.lkz();
  const std::string_view dok_field = m.dok.dok();
  // SL_DOK, the match key: "D" and the DOK cut or padded to the width of the field DOK; the
  // trace line holds it.
  const std::string_view search_for = m.say("Search for: sl_dok=!", "Suche: sl_dok=!");
  std::string line;
  line.reserve(search_for.size() + m.nlendok + 1 + a.dok.size() + lkz.size() + dok_field.size() +
               32);
  line.append(search_for).append("D").append(a.dok, 0, m.nlendok);
  line.resize(search_for.size() + m.nlendok + 1, ' ');
  line.append("! l_dok=!")
      .append(a.dok)
      .append("! LKZ+DOK=!")
      .append(lkz)
      .append(dok_field)
      .append("!");
  run.trace_line(line);
  const std::string_view sl_dok = std::string_view(line).substr(search_for.size(), m.nlendok + 1);
  if (!joined(sl_dok, lkz, dok_field) || only_blanks(dok_field)) {
    run.trace_line(m.say("No match", "kein Treffer"));
    return std::nullopt;
  }
  char found[64];
  const std::string_view say_found = m.say("Found: Record Nr.: ", "Treffer: Satz-Nr.: ");
  char* const digits = found + say_found.copy(found, sizeof found);
  const auto end = std::to_chars(digits, found + sizeof found, m.dok.recno());
  run.trace_line(std::string_view(found, static_cast<size_t>(end.ptr - found)));
  return dok_field;
}

// A found DOK: the call sign into CALLSIGNS and a line into the memo, each when it is not there.
void update_record(Merge& m, const Announcement& a, std::string_view dok_field) {
  Run& run = m.run;
  DOK_AT(run.trace);
  // The memo is read before anything of the record changes: a memo that turns out damaged
  // stops the run with the record as it was.
  const std::string_view memo = m.dok.memo();
  const std::string_view calls = trimmed_view(m.dok.callsigns());
  bool added = false;  // the call sign went into CALLSIGNS or the memo
  std::string upper;   // CALLSIGNS, then the memo, upper-cased
  cp858::upper_into(calls, &upper);
  if (!in_callsigns(upper, a.call)) {
    const std::string entry = concat({calls, " ", a.second_dok, ":", a.call});
    if (trimmed_view(entry).size() <= m.dok.callsigns_width()) {
      trace_append(m,
                   m.say("Append call sign: in field CALLSIGNS:",
                         "Rufzeichen anhaengen: im Feld CALLSIGNS:"),
                   a, dok_field);
      ++run.counts.calls;
      added = true;
      DOK_AT(run.trace);
      m.dok.put_callsigns(trimmed_view(entry));
    } else {
      // A cut entry would be a call sign that does not exist, "added" again on every run.
      trace_append(m,
                   m.say("Call sign does not fit: in field CALLSIGNS:",
                         "Rufzeichen passt nicht: ins Feld CALLSIGNS:"),
                   a, dok_field);
    }
  }
  DOK_AT(run.trace);
  cp858::upper_into(memo, &upper);
  if (!in_memo(upper, a.call)) {
    trace_append(m, m.say("Append call sing: in Memo field:", "Rufzeichen anhaengen: im Memofeld:"),
                 a, dok_field);
    ++run.counts.memos;
    added = true;
    const std::string text =
        concat({memo, "\r", a.call, "   ", a.second_dok, "   ", memo_dates(a, run.dates)});
    DOK_AT(run.trace);
    m.dok.put_memo(text);
  }
  if (added && run.settings.preview)
    run.report.added_calls.push_back({std::string(trimmed_view(dok_field)), a.call});
}

// A DOK not in the table: a new record, marked as special DOK, with its four-line memo.
void append_record(Merge& m, const Announcement& a) {
  Run& run = m.run;
  DOK_AT(run.trace);
  const std::string memo = concat({"Sonder-DOK: ", a.dok, "\r", a.occasion, "\r\r", a.call, "  ",
                                   a.second_dok, "   ", memo_dates(a, run.dates)});
  const std::string callsigns = concat({a.second_dok, ":", a.call});
  if (!m.dok.append_blank()) return;
  ++run.counts.added;
  if (run.settings.preview)
    run.report.new_doks.push_back({a.dok, a.occasion, a.call, a.first_day, a.last_day});
  m.dok.put_new({.lkz = "D",
                 .dok = a.dok,
                 .occasion = a.occasion,
                 .dxcc = "DL",
                 .first_day = a.first_day,
                 .last_day = a.last_day,
                 .special = true,
                 .callsigns = callsigns,
                 .memo = memo});
}

// One staged announcement: taken, searched, the record updated or appended, traced.
void merge_record(Merge& m) {
  DOK_AT(m.run.trace);
  const Announcement a = announcement_of(m.staged.read());
  if (const std::optional<std::string_view> dok_field = search(m, a)) {
    ++m.run.counts.found;
    update_record(m, a, *dok_field);
  } else {
    append_record(m, a);
  }
  area_of(m.run.areas, Area::kStaged).skip(1);
}

}  // namespace

void merge_pass(Run& run, const TableCheck& check) {
  DOK_PROC(run.trace, "MERGE_PASS");
  const std::string rollback_line = check.rolled_back ? report_rollback(run) : std::string();
  // From here on every change to the DOK table's files goes through the journal: the import is
  // all or nothing. A journal that can't be started stops the run before anything changed. A
  // preview works on copies of the files instead, removed at its end.
  ImportTransaction tx = [&run] {
    DOK_OP(run.trace, "BEGIN_JOURNAL");
    return ImportTransaction(run.fs, run.preview_fs, run.settings.preview, run.env.faults,
                             run.areas);
  }();
  const size_t nlendok = open_and_index(run);
  if (!rollback_line.empty()) run.con.write_text(23, 0, rollback_line.substr(0, 79));
  Merge m(run, nlendok);
  Progress progress = run_progress(run, "Merging announcements", "Verarbeite Meldungen",
                                   area_of(run.areas, Area::kStaged).record_count());
  uint64_t done = 0;
  while (!area_of(run.areas, Area::kStaged).eof()) {
    stop::check();  // between two records: a safe point to end the run at
    merge_record(m);
    tx.record_done();
    progress.step(++done);
  }
  progress.finish();
  // The import's end: the DOK table closed, its files synced, the journal's commit mark written.
  // Only then may the run say it is done.
  close_area(run.areas, Area::kDok);
  tx.commit();
}

}  // namespace dok
