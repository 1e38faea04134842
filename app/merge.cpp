// The DOK merge pass: each staged announcement searched in the DOK table by its DOK; a found
// record gets the call sign in CALLSIGNS and a memo line, a missing DOK a new record.
#include <algorithm>
#include <cstdio>

#include "app/import_run.h"
#include "app/run_progress.h"
#include "base/stop_request.h"
#include "console/console.h"
#include "log/log.h"
#include "tables/dates.h"
#include "tables/dok_table.h"
#include "text/cp858.h"

namespace dok {
namespace {

bool english(const Run& run) {
  return run.state.logical("BLANGENGLISH");
}
const char* say(const Run& run, const char* en, const char* de) {
  return english(run) ? en : de;
}

void trace_line(Run& run, const std::string& text) {
  DEBUGGING(run.fs, text, run.state.logical("B_DEBUG"));
}

std::string upper(std::string_view s) {
  return cp858::upper(s);
}

bool only_blanks(std::string_view s) {
  return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The date as the memo shows it: day, month and four-digit year, trimmed (".  ." when empty).
std::string memo_date(Run& run, int32_t day) {
  return trimmed(date_to_text(day, run.dates));
}

// "" is never found in anything, so an empty call sign always counts as missing.
bool occurs(std::string_view needle, std::string_view hay) {
  return !needle.empty() && hay.find(needle) != std::string_view::npos;
}

// One line in the log and on the screen: what the table held beyond its count, and that it
// goes back to the count with the index rebuilt.
void report_interrupted_append(Run& run, const DbfTable& table) {
  const uint64_t announced =
      table.header_length() + uint64_t{table.header_count()} * table.record_length();
  const std::string n = std::to_string((table.size_at_open() - announced) / table.record_length());
  const std::string line =
      english(run) ? "dok.dbf: interrupted append undone, " + n + " records cut, dok.ntx rebuilt"
                   : "dok.dbf: Abbruch beim Anfuegen behoben, " + n +
                         " Saetze entfernt, dok.ntx neu erstellt";
  LOGGING(run.fs, line, kLogFileName);
  run.con.write_text(23, 0, line.substr(0, 79));
}

void open_and_index(Run& run) {
  WorkAreas& wa = run.areas;
  wa.select(3);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    wa.open("dok");
  }
  {
    // The first use of the table: a table that did not open surfaces here as a name that is
    // neither a field nor a variable.
    DOK_AT(run.trace);
    run.state.lookup("CALLSIGNS", wa, run.env.faults);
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
    run.con.write_text(22, 0,
                       std::string(say(run, ".. create DOK", ".. erzeuge DOK")) + ".ntx    ");
    run.con.write_text(23, 0, std::string(38, ' '));
    if (interrupted) report_interrupted_append(run, *table);
    DOK_OP(run.trace, "CREATE_INDEX");
    const uint32_t records = interrupted ? table->header_count() : wa.current().record_count();
    Progress progress =
        run_progress(run, "Building index DOK.ntx", "Erzeuge Index DOK.ntx", records);
    const bool built = create_dok_index(
        wa, [&progress](uint64_t done, uint64_t) { progress.step(done); },
        interrupted ? records : UINT32_MAX);
    if (interrupted && built) table->cut_to_header_count();
    // The index the interruption left is never used: without a new one, the open below stops.
    if (interrupted && !built) run.fs.erase("dok.ntx");
  }
  wa.close_all();
  wa.select(1);
  {
    DOK_OP(run.trace, "OPEN_DOK");
    run.state.set("NLENDOK", StateValue::number(OPEN_DOK(wa)));
  }
  std::string expr;
  size_t key_length = 0;
  dok_key_info(wa, &expr, &key_length);
  run.state.set("C_SCHLUESS", StateValue::text(expr));
  char len[16];
  std::snprintf(len, sizeof len, "%10zu", key_length);
  trace_line(run, "Indexkey=>" + expr + say(run, "< Length=", "< Laenge=") + len);

  wa.select(1);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    wa.open(run.state.text("DB"), DbfTable::OpenOptions{.scratch = true});
  }
  wa.current().go_top();
}

void merge_record(Run& run) {
  RunState& s = run.state;
  WorkAreas& wa = run.areas;
  WorkArea& staged = wa.area(1);
  WorkArea& dok = wa.area(3);
  FaultHandler& faults = run.env.faults;

  DOK_AT(run.trace);
  s.set("L_DOK", StateValue::text(trimmed(upper(staged.get("IMP_DOK").as_text()))));
  s.set("L_ANLASS", StateValue::text(trimmed(staged.get("IMP_ANLASS").as_text())));
  s.set("L_CALLS", StateValue::text(trimmed(upper(staged.get("IMP_CALLS").as_text()))));
  s.set("L_F_DATE", StateValue::date(staged.get("IMP_F_DATE").as_date()));
  s.set("L_T_DATE", StateValue::date(staged.get("IMP_T_DATE").as_date()));
  s.set("L_B_DOK", StateValue::text(trimmed(upper(staged.get("IMP_B_DOK").as_text()))));
  const std::string& l_dok = s.text("L_DOK");
  const std::string& l_calls = s.text("L_CALLS");
  const std::string& l_b_dok = s.text("L_B_DOK");

  const int nlendok = static_cast<int>(s.number("NLENDOK"));
  std::string sl_dok = "D" + l_dok.substr(0, static_cast<size_t>(std::max(0, nlendok)));
  sl_dok.resize(static_cast<size_t>(std::max(0, nlendok)) + 1, ' ');
  s.set("SL_DOK", StateValue::text(sl_dok));

  wa.select(3);
  DOK_AT(run.trace);
  {
    DOK_OP(run.trace, "EXAKTSEEK");
    EXAKTSEEK(wa, "D" + l_dok, true);
  }
  while (dok.deleted() && !dok.eof()) dok.skip(1);
  s.set("C_TREFFER", StateValue::text(std::to_string(dok.recno())));

  DOK_AT(run.trace);
  const std::string lkz = s.lookup("LKZ", wa, faults).as_text();
  const std::string dok_field = s.lookup("DOK", wa, faults).as_text();
  trace_line(run, std::string(say(run, "Search for: sl_dok=!", "Suche: sl_dok=!")) + sl_dok +
                      "! l_dok=!" + l_dok + "! LKZ+DOK=!" + lkz + dok_field + "!");
  const bool hit = lkz + dok_field == sl_dok && !only_blanks(dok_field);
  s.set("B_TREFFER", StateValue::logical(hit));
  if (hit) s.add("N_TREFFER", 1);

  wa.select(1);
  if (hit) {
    trace_line(run, say(run, "Found: Record Nr.: ", "Treffer: Satz-Nr.: ") + s.text("C_TREFFER"));
  } else {
    trace_line(run, say(run, "No match", "kein Treffer"));
  }

  if (hit) {
    wa.select(3);
    DOK_AT(run.trace);
    // The memo is read before anything of the record changes: a memo that turns out damaged
    // stops the run with the record as it was.
    const std::string memo = s.lookup("DOK_MEMO", wa, faults).as_text();
    const std::string calls = trimmed(s.lookup("CALLSIGNS", wa, faults).as_text());
    if (!occurs(l_calls, upper(calls))) {
      trace_line(run, say(run, "Append call sign: in field CALLSIGNS:",
                          "Rufzeichen anhaengen: im Feld CALLSIGNS:") +
                          l_calls + say(run, " at DOK:", " bei DOK:") + dok_field);
      s.add("N_UPD_CALL", 1);
      s.set("TEMPSTRING", StateValue::text(calls + " " + l_b_dok + ":" + l_calls));
      DOK_AT(run.trace);
      dok.put("CALLSIGNS", Value::text(trimmed(s.text("TEMPSTRING"))));
    }
    DOK_AT(run.trace);
    s.set("TEMPMEMO", StateValue::text(memo));
    if (!occurs(l_calls, upper(s.text("TEMPMEMO")))) {
      trace_line(
          run, say(run, "Append call sing: in Memo field:", "Rufzeichen anhaengen: im Memofeld:") +
                   l_calls + say(run, " at DOK:", " bei DOK:") + dok_field);
      s.add("N_UPD_MEMO", 1);
      s.set("TEMPMEMO", StateValue::text(s.text("TEMPMEMO") + "\r" + l_calls + "   " + l_b_dok +
                                         "   " + memo_date(run, s.get("L_F_DATE").as_date()) + "-" +
                                         memo_date(run, s.get("L_T_DATE").as_date())));
      DOK_AT(run.trace);
      dok.put("DOK_MEMO", Value::text(s.text("TEMPMEMO")));
    }
    wa.select(1);
  } else {
    s.add("N_NEU", 1);
    wa.select(3);
    DOK_AT(run.trace);
    dok.append_blank();
    dok.put("DOK", Value::text(l_dok));
    dok.put("ORTVERBAND", Value::text(s.text("L_ANLASS")));
    dok.put("DOK_VON", Value::date(s.get("L_F_DATE").as_date()));
    dok.put("DOK_BIS", Value::date(s.get("L_T_DATE").as_date()));
    dok.put("CALLSIGNS", Value::text(l_b_dok + ":" + l_calls));
    dok.put("SO_DOK", Value::logical(true));
    dok.put("DOK_DXCC", Value::text("DL"));
    dok.put("LKZ", Value::text("D"));
    dok.put("DOK_MEMO",
            Value::text("Sonder-DOK: " + l_dok + "\r" + s.text("L_ANLASS") + "\r\r" + l_calls +
                        "  " + l_b_dok + "   " + memo_date(run, s.get("L_F_DATE").as_date()) + "-" +
                        memo_date(run, s.get("L_T_DATE").as_date())));
    wa.select(1);
  }
  staged.skip(1);
}

}  // namespace

void merge_pass(Run& run) {
  open_and_index(run);
  Progress progress = run_progress(run, "Merging announcements", "Verarbeite Meldungen",
                                   run.areas.area(1).record_count());
  uint64_t done = 0;
  while (!run.areas.area(1).eof()) {
    stop::check();  // between two records: a safe point to end the run at
    merge_record(run);
    progress.step(++done);
  }
  progress.finish();
}

}  // namespace dok
