// The DOK merge pass: each staged announcement searched in the DOK table by its DOK; a found
// record gets the call sign in CALLSIGNS and a memo line, a missing DOK a new record.
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "app/announcement.h"
#include "app/call_signs.h"
#include "app/import_run.h"
#include "app/import_transaction.h"
#include "app/run_progress.h"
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
  const std::string line = run.settings.english
                               ? "dok.dbf: interrupted append undone, " + n +
                                     (cut == 1 ? " record" : " records") + " cut, dok.ntx rebuilt"
                               : "dok.dbf: Abbruch beim Anfuegen behoben, " + n +
                                     (cut == 1 ? " Satz" : " Saetze") +
                                     " entfernt, dok.ntx neu erstellt";
  LOGGING(run.fs, line, kLogFileName);
  run.con.write_text(23, 0, line.substr(0, 79));
}

// One line in the log and on the screen: an import that had not finished was undone first.
// Removes dok.ntx, name synced, so that no later open takes the index an interrupted append left
// behind. One that can't be removed is the write fault naming it; unless Retry removes it then,
// the run ends (Quit).
void erase_broken_index(Run& run) {
  const OpenFault fault{dbfntx::kSubsystem, gen::kWrite, dbfntx::kSubWrite, "dok.ntx"};
  const int rc = retry_with_faults(run.env.faults, fault, [&] {
    int erased = run.fs.erase("dok.ntx");
    if (erased == os::kFileNotFound) erased = os::kOk;
    return erased == os::kOk ? run.fs.sync_directory_of("dok.ntx") : erased;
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
// the field DOK.
size_t open_and_index(Run& run) {
  WorkAreas& wa = run.areas;
  wa.select(3);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    (void)wa.open("dok");  // one that did not open was its fault, and surfaces just below
  }
  {
    // The first use of the table: a table that did not open surfaces here as a name that is
    // not a field.
    DOK_AT(run.trace);
    lookup_field(wa, run.env.faults, "CALLSIGNS");
  }
  // A table longer than its header announces is what an interrupted append leaves: the record
  // beyond the count may be missing from the index, or the index half way through taking it.
  // Every other program goes by the count, and a re-run appends the record again, so the table
  // goes back to the count, after the index is built afresh over those records (it replaces the
  // old one only when whole, so a stop in between finds the same mark again).
  DbfTable* table = wa.current().table();
  const bool interrupted = table != nullptr && table->interrupted_append();
  if (!run.fs.exists("dok.ntx") || interrupted) {
    DOK_AT(run.trace);
    run.con.write_text(
        22, 0, std::string(run.settings.say(".. create DOK", ".. erzeuge DOK")) + ".ntx    ");
    run.con.write_text(23, 0, std::string(38, ' '));
    if (interrupted) report_interrupted_append(run, *table);
    DOK_OP(run.trace, "CREATE_INDEX");
    const uint32_t records = interrupted ? table->header_count() : wa.current().record_count();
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
  wa.select(1);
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

  wa.select(1);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    // A table that did not open was its fault; the merge then reads no announcement.
    (void)wa.open(kStagingTable, DbfTable::OpenOptions{.scratch = true});
  }
  wa.current().go_top();
  return nlendok;
}

// The staged announcements of tempdok (work area 1), their fields found once.
class StagedReader {
 public:
  explicit StagedReader(WorkArea& area)
      : dok_(area, "IMP_DOK"),
        occasion_(area, "IMP_ANLASS"),
        call_(area, "IMP_CALLS"),
        first_day_(area, "IMP_F_DATE"),
        last_day_(area, "IMP_T_DATE"),
        second_dok_(area, "IMP_B_DOK") {}

  // The announcement of the current record, as the merge takes it: the DOK, call sign and
  // second DOK upper-cased, then trimmed; the occasion trimmed, its case kept.
  void read(Announcement* a) {
    upper_trimmed(dok_.text(), &a->dok);
    a->occasion.assign(trimmed_view(occasion_.text()));
    upper_trimmed(call_.text(), &a->call);
    a->first_day = first_day_.get().as_date();
    a->last_day = last_day_.get().as_date();
    upper_trimmed(second_dok_.text(), &a->second_dok);
  }

 private:
  void upper_trimmed(std::string_view text, std::string* out) {
    cp858::upper_into(text, &upper_);
    out->assign(trimmed_view(upper_));
  }

  FieldRef dok_, occasion_, call_, first_day_, last_day_, second_dok_;
  std::string upper_;
};

// What the merge works with for every announcement, found once the tables are open: the DOK
// record's fields in work area 3, and texts that keep their storage from record to record.
struct Merge {
  Merge(Run& run, size_t nlendok)
      : run(run),
        nlendok(nlendok),
        staged(run.areas.area(1)),
        read_lkz(run.areas, run.env.faults, 3, "LKZ"),
        read_dok(run.areas, run.env.faults, 3, "DOK"),
        read_memo(run.areas, run.env.faults, 3, "DOK_MEMO"),
        read_callsigns(run.areas, run.env.faults, 3, "CALLSIGNS"),
        callsigns(run.areas.area(3), "CALLSIGNS"),
        dok_memo(run.areas.area(3), "DOK_MEMO"),
        callsigns_width(run.areas.area(3).field_width_or("CALLSIGNS", UINT32_MAX)) {}

  const char* say(const char* en, const char* de) const { return run.settings.say(en, de); }
  // The announcement's days as the memo shows them, "from-to", appended to out: each as day,
  // month and four-digit year, trimmed (".  ." when empty).
  std::string& append_memo_dates(std::string& out) const {
    out += trimmed_view(date_to_text(a.first_day, run.dates));
    out += '-';
    out += trimmed_view(date_to_text(a.last_day, run.dates));
    return out;
  }
  // The trace line of an append: what is appended where, the call sign and the DOK.
  void trace_append(const char* what, std::string_view dok_field) {
    trace_text.assign(what).append(a.call).append(say(" at DOK:", " bei DOK:"));
    run.trace_line(trace_text.append(dok_field));
  }

  Run& run;
  const size_t nlendok;
  StagedReader staged;
  Announcement a;  // the one in hand
  // The DOK record's fields as read (by name, work area 3 selected), and the two an update
  // writes (a new record's fields go by name: it is written once).
  LookupRef read_lkz, read_dok, read_memo, read_callsigns;
  FieldRef callsigns, dok_memo;
  // The width of CALLSIGNS: an entry that does not fit behind what it holds is not added.
  const size_t callsigns_width;
  std::string sl_dok, lkz_text, dok_text, memo_text, calls_text, upper_text, built, trace_text;
};

// Whether whole is a followed by b.
bool joined(std::string_view whole, std::string_view a, std::string_view b) {
  return whole.size() == a.size() + b.size() && whole.starts_with(a) && whole.ends_with(b);
}

// Searches the DOK table (work area 3 selected) for the announcement's DOK and traces the
// search; true when the record reached is its DOK. *dok_field gets that record's DOK as stored.
bool search(Merge& m, const std::string** dok_field) {
  Run& run = m.run;
  WorkAreas& wa = run.areas;
  WorkArea& dok = wa.area(3);
  const Announcement& a = m.a;
  std::string& built = m.built;
  // SL_DOK, the match key: "D" and the DOK cut or padded to the width of the field DOK.
  std::string& sl_dok = m.sl_dok.assign("D").append(a.dok, 0, m.nlendok);
  sl_dok.resize(m.nlendok + 1, ' ');

  wa.select(3);
  DOK_AT(run.trace);
  {
    DOK_OP(run.trace, "EXAKTSEEK");
    built.assign("D").append(a.dok);
    EXAKTSEEK(wa, built, true);
  }
  while (dok.deleted() && !dok.eof()) dok.skip(1);

  DOK_AT(run.trace);
  const std::string& lkz = m.lkz_text.assign(m.read_lkz.text());
  *dok_field = &m.dok_text.assign(m.read_dok.text());
  built.assign(m.say("Search for: sl_dok=!", "Suche: sl_dok=!"))
      .append(sl_dok)
      .append("! l_dok=!")
      .append(a.dok)
      .append("! LKZ+DOK=!")
      .append(lkz)
      .append(**dok_field)
      .append("!");
  run.trace_line(built);
  const bool hit = joined(sl_dok, lkz, **dok_field) && !only_blanks(**dok_field);

  wa.select(1);
  if (hit) {
    char recno[16];
    const auto digits = std::to_chars(recno, recno + sizeof recno, dok.recno());
    run.trace_line(built.assign(m.say("Found: Record Nr.: ", "Treffer: Satz-Nr.: "))
                       .append(recno, static_cast<size_t>(digits.ptr - recno)));
  } else {
    run.trace_line(m.say("No match", "kein Treffer"));
  }
  return hit;
}

// A found DOK: the call sign into CALLSIGNS and a line into the memo, each when it is not there.
void update_record(Merge& m, const std::string& dok_field) {
  Run& run = m.run;
  const Announcement& a = m.a;
  std::string& built = m.built;
  run.areas.select(3);
  DOK_AT(run.trace);
  // The memo is read before anything of the record changes: a memo that turns out damaged
  // stops the run with the record as it was.
  const std::string& memo = m.memo_text.assign(m.read_memo.text());
  const std::string& calls = m.calls_text.assign(trimmed_view(m.read_callsigns.text()));
  cp858::upper_into(calls, &m.upper_text);
  bool added = false;  // the call sign went into CALLSIGNS or the memo
  if (!in_callsigns(m.upper_text, a.call)) {
    built.assign(calls).append(" ").append(a.second_dok).append(":").append(a.call);
    if (trimmed_view(built).size() <= m.callsigns_width) {
      m.trace_append(m.say("Append call sign: in field CALLSIGNS:",
                           "Rufzeichen anhaengen: im Feld CALLSIGNS:"),
                     dok_field);
      ++run.counts.calls;
      added = true;
      DOK_AT(run.trace);
      m.callsigns.put_text(trimmed_view(built));
    } else {
      // A cut entry would be a call sign that does not exist, "added" again on every run.
      m.trace_append(m.say("Call sign does not fit: in field CALLSIGNS:",
                           "Rufzeichen passt nicht: ins Feld CALLSIGNS:"),
                     dok_field);
    }
  }
  DOK_AT(run.trace);
  cp858::upper_into(memo, &m.upper_text);
  if (!in_memo(m.upper_text, a.call)) {
    m.trace_append(m.say("Append call sing: in Memo field:", "Rufzeichen anhaengen: im Memofeld:"),
                   dok_field);
    ++run.counts.memos;
    added = true;
    built.assign(memo).append("\r").append(a.call).append("   ").append(a.second_dok);
    m.append_memo_dates(built.append("   "));
    DOK_AT(run.trace);
    m.dok_memo.put_text(built);
  }
  if (added && run.settings.preview)
    run.report.added_calls.push_back({std::string(trimmed_view(dok_field)), a.call});
  run.areas.select(1);
}

// A DOK not in the table: a new record, marked as special DOK, with its four-line memo.
void append_record(Merge& m) {
  Run& run = m.run;
  const Announcement& a = m.a;
  std::string& built = m.built;
  WorkArea& dok = run.areas.area(3);
  run.areas.select(3);
  DOK_AT(run.trace);
  // Without the new record (its fault raised) nothing is put: the fields would land in the
  // record the table stands on.
  if (!dok.append_blank()) {
    run.areas.select(1);
    return;
  }
  ++run.counts.added;
  if (run.settings.preview)
    run.report.new_doks.push_back({a.dok, a.occasion, a.call, a.first_day, a.last_day});
  dok.put("DOK", Value::text(a.dok));
  dok.put("ORTVERBAND", Value::text(a.occasion));
  dok.put("DOK_VON", Value::date(a.first_day));
  dok.put("DOK_BIS", Value::date(a.last_day));
  m.callsigns.put_text(built.assign(a.second_dok).append(":").append(a.call));
  dok.put("SO_DOK", Value::logical(true));
  dok.put("DOK_DXCC", Value::text("DL"));
  dok.put("LKZ", Value::text("D"));
  built.assign("Sonder-DOK: ").append(a.dok).append("\r").append(a.occasion);
  built.append("\r\r").append(a.call).append("  ").append(a.second_dok).append("   ");
  m.append_memo_dates(built);
  m.dok_memo.put_text(built);
  run.areas.select(1);
}

// One staged announcement: taken, searched, the record updated or appended, traced.
void merge_record(Merge& m) {
  DOK_AT(m.run.trace);
  m.staged.read(&m.a);
  const std::string* dok_field = nullptr;
  if (search(m, &dok_field)) {
    ++m.run.counts.found;
    update_record(m, *dok_field);
  } else {
    append_record(m);
  }
  m.run.areas.area(1).skip(1);
}

}  // namespace

void merge_pass(Run& run, const TableCheck& check) {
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
                                   run.areas.area(1).record_count());
  uint64_t done = 0;
  while (!run.areas.area(1).eof()) {
    stop::check();  // between two records: a safe point to end the run at
    merge_record(m);
    tx.record_done();
    progress.step(++done);
  }
  progress.finish();
  // The import's end: the DOK table closed, its files synced, the journal's commit mark written.
  // Only then may the run say it is done.
  run.areas.close(kDokArea);
  tx.commit();
}

}  // namespace dok
