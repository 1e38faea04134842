// The DOK merge pass: each staged announcement searched in the DOK table by its DOK; a found
// record gets the call sign in CALLSIGNS and a memo line, a missing DOK a new record.
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "app/call_signs.h"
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

bool only_blanks(std::string_view s) {
  return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// One line in the log and on the screen: what the table held beyond its count, and that it
// goes back to the count with the index rebuilt.
void report_interrupted_append(Run& run, const DbfTable& table) {
  const uint64_t announced =
      table.header_length() + uint64_t{table.header_count()} * table.record_length();
  const uint64_t cut = (table.size_at_open() - announced) / table.record_length();
  const std::string n = std::to_string(cut);
  const std::string line =
      english(run) ? "dok.dbf: interrupted append undone, " + n + (cut == 1 ? " record" : " records") +
                         " cut, dok.ntx rebuilt"
                   : "dok.dbf: Abbruch beim Anfuegen behoben, " + n + (cut == 1 ? " Satz" : " Saetze") +
                         " entfernt, dok.ntx neu erstellt";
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

// What the merge reads and assigns for every staged record, found once the tables are open: the
// variables (the run state stays their one store), the staged record's fields in work area 1, and
// the DOK record's fields in work area 3. The texts built for every record keep their storage.
struct Merge {
  explicit Merge(Run& run)
      : run(run),
        english(run.state.var("BLANGENGLISH")),
        b_debug(run.state.var("B_DEBUG")),
        nlendok(run.state.var("NLENDOK")),
        l_dok(run.state.var("L_DOK")),
        l_anlass(run.state.var("L_ANLASS")),
        l_calls(run.state.var("L_CALLS")),
        l_f_date(run.state.var("L_F_DATE")),
        l_t_date(run.state.var("L_T_DATE")),
        l_b_dok(run.state.var("L_B_DOK")),
        sl_dok(run.state.var("SL_DOK")),
        c_treffer(run.state.var("C_TREFFER")),
        b_treffer(run.state.var("B_TREFFER")),
        tempstring(run.state.var("TEMPSTRING")),
        tempmemo(run.state.var("TEMPMEMO")),
        n_treffer(run.state.var("N_TREFFER")),
        n_neu(run.state.var("N_NEU")),
        n_upd_call(run.state.var("N_UPD_CALL")),
        n_upd_memo(run.state.var("N_UPD_MEMO")),
        imp_dok(run.areas.area(1), "IMP_DOK"),
        imp_anlass(run.areas.area(1), "IMP_ANLASS"),
        imp_calls(run.areas.area(1), "IMP_CALLS"),
        imp_f_date(run.areas.area(1), "IMP_F_DATE"),
        imp_t_date(run.areas.area(1), "IMP_T_DATE"),
        imp_b_dok(run.areas.area(1), "IMP_B_DOK"),
        read_lkz(run.state, run.areas, run.env.faults, 3, "LKZ"),
        read_dok(run.state, run.areas, run.env.faults, 3, "DOK"),
        read_memo(run.state, run.areas, run.env.faults, 3, "DOK_MEMO"),
        read_callsigns(run.state, run.areas, run.env.faults, 3, "CALLSIGNS"),
        callsigns(run.areas.area(3), "CALLSIGNS"),
        dok_memo(run.areas.area(3), "DOK_MEMO") {
    if (const DbfTable* t = run.areas.area(3).table()) {
      const int i = t->field_index("CALLSIGNS");
      if (i >= 0) callsigns_width = t->fields()[static_cast<size_t>(i)].width;
    }
  }

  const char* say(const char* en, const char* de) const { return english.as_logical() ? en : de; }
  void trace(std::string_view text) { DEBUGGING(run.fs, text, b_debug.as_logical()); }
  // A staged text upper-cased, then trimmed, into var.
  void set_upper_trimmed(StateValue& var, std::string_view text) {
    cp858::upper_into(text, &upper_text);
    var.set_text(trimmed_view(upper_text));
  }
  // The announcement's days as the memo shows them, "from-to", appended to out: each as day,
  // month and four-digit year, trimmed (".  ." when empty).
  std::string& append_memo_dates(std::string& out) const {
    out += trimmed_view(date_to_text(l_f_date.as_date(), run.dates));
    out += '-';
    out += trimmed_view(date_to_text(l_t_date.as_date(), run.dates));
    return out;
  }
  // The trace line of an append: what is appended where, the call sign and the DOK.
  void trace_append(const char* what, std::string_view dok_field) {
    trace_text.assign(what).append(l_calls.as_text()).append(say(" at DOK:", " bei DOK:"));
    trace(trace_text.append(dok_field));
  }

  Run& run;
  const StateValue& english;
  const StateValue& b_debug;
  const StateValue& nlendok;
  StateValue& l_dok;
  StateValue& l_anlass;
  StateValue& l_calls;
  StateValue& l_f_date;
  StateValue& l_t_date;
  StateValue& l_b_dok;
  StateValue& sl_dok;
  StateValue& c_treffer;
  StateValue& b_treffer;
  StateValue& tempstring;
  StateValue& tempmemo;
  StateValue& n_treffer;
  StateValue& n_neu;
  StateValue& n_upd_call;
  StateValue& n_upd_memo;
  FieldRef imp_dok, imp_anlass, imp_calls, imp_f_date, imp_t_date, imp_b_dok;
  // The DOK record's fields as read (by name, work area 3 selected), and the two an update
  // writes (a new record's fields go by name: it is written once).
  LookupRef read_lkz, read_dok, read_memo, read_callsigns;
  FieldRef callsigns, dok_memo;
  // The width of CALLSIGNS: an entry that does not fit behind what it holds is not added.
  size_t callsigns_width = SIZE_MAX;
  std::string lkz_text, dok_text, memo_text, calls_text, upper_text, built, trace_text;
};

void add(StateValue& counter, double n) {
  counter = StateValue::number(counter.as_number() + n);
}

// Whether whole is a followed by b.
bool joined(std::string_view whole, std::string_view a, std::string_view b) {
  return whole.size() == a.size() + b.size() && whole.starts_with(a) && whole.ends_with(b);
}

void merge_record(Merge& m) {
  Run& run = m.run;
  WorkAreas& wa = run.areas;
  WorkArea& staged = wa.area(1);
  WorkArea& dok = wa.area(3);
  std::string& built = m.built;

  DOK_AT(run.trace);
  m.set_upper_trimmed(m.l_dok, m.imp_dok.text());
  m.l_anlass.set_text(trimmed_view(m.imp_anlass.text()));
  m.set_upper_trimmed(m.l_calls, m.imp_calls.text());
  m.l_f_date = StateValue::date(m.imp_f_date.get().as_date());
  m.l_t_date = StateValue::date(m.imp_t_date.get().as_date());
  m.set_upper_trimmed(m.l_b_dok, m.imp_b_dok.text());
  const std::string& l_dok = m.l_dok.as_text();
  const std::string& l_calls = m.l_calls.as_text();
  const std::string& l_b_dok = m.l_b_dok.as_text();

  const size_t nlendok = static_cast<size_t>(std::max(0, static_cast<int>(m.nlendok.as_number())));
  built.assign("D").append(l_dok, 0, nlendok);
  built.resize(nlendok + 1, ' ');
  m.sl_dok.set_text(built);
  const std::string& sl_dok = m.sl_dok.as_text();

  wa.select(3);
  DOK_AT(run.trace);
  {
    DOK_OP(run.trace, "EXAKTSEEK");
    built.assign("D").append(l_dok);
    EXAKTSEEK(wa, built, true);
  }
  while (dok.deleted() && !dok.eof()) dok.skip(1);
  char recno[16];
  const auto digits = std::to_chars(recno, recno + sizeof recno, dok.recno());
  m.c_treffer.set_text(std::string_view(recno, static_cast<size_t>(digits.ptr - recno)));

  DOK_AT(run.trace);
  const std::string& lkz = m.lkz_text.assign(m.read_lkz.text());
  const std::string& dok_field = m.dok_text.assign(m.read_dok.text());
  built.assign(m.say("Search for: sl_dok=!", "Suche: sl_dok=!"))
      .append(sl_dok)
      .append("! l_dok=!")
      .append(l_dok)
      .append("! LKZ+DOK=!")
      .append(lkz)
      .append(dok_field)
      .append("!");
  m.trace(built);
  const bool hit = joined(sl_dok, lkz, dok_field) && !only_blanks(dok_field);
  m.b_treffer = StateValue::logical(hit);
  if (hit) add(m.n_treffer, 1);

  wa.select(1);
  if (hit) {
    m.trace(built.assign(m.say("Found: Record Nr.: ", "Treffer: Satz-Nr.: "))
                .append(m.c_treffer.as_text()));
  } else {
    m.trace(m.say("No match", "kein Treffer"));
  }

  if (hit) {
    wa.select(3);
    DOK_AT(run.trace);
    // The memo is read before anything of the record changes: a memo that turns out damaged
    // stops the run with the record as it was.
    const std::string& memo = m.memo_text.assign(m.read_memo.text());
    const std::string& calls = m.calls_text.assign(trimmed_view(m.read_callsigns.text()));
    cp858::upper_into(calls, &m.upper_text);
    if (!in_callsigns(m.upper_text, l_calls)) {
      built.assign(calls).append(" ").append(l_b_dok).append(":").append(l_calls);
      if (trimmed_view(built).size() <= m.callsigns_width) {
        m.trace_append(m.say("Append call sign: in field CALLSIGNS:",
                             "Rufzeichen anhaengen: im Feld CALLSIGNS:"),
                       dok_field);
        add(m.n_upd_call, 1);
        m.tempstring.set_text(built);
        DOK_AT(run.trace);
        m.callsigns.put_text(trimmed_view(m.tempstring.as_text()));
      } else {
        // A cut entry would be a call sign that does not exist, "added" again on every run.
        m.trace_append(m.say("Call sign does not fit: in field CALLSIGNS:",
                             "Rufzeichen passt nicht: ins Feld CALLSIGNS:"),
                       dok_field);
      }
    }
    DOK_AT(run.trace);
    m.tempmemo.set_text(memo);
    cp858::upper_into(m.tempmemo.as_text(), &m.upper_text);
    if (!in_memo(m.upper_text, l_calls)) {
      m.trace_append(
          m.say("Append call sing: in Memo field:", "Rufzeichen anhaengen: im Memofeld:"),
          dok_field);
      add(m.n_upd_memo, 1);
      built.assign(m.tempmemo.as_text()).append("\r").append(l_calls).append("   ").append(l_b_dok);
      m.append_memo_dates(built.append("   "));
      m.tempmemo.set_text(built);
      DOK_AT(run.trace);
      m.dok_memo.put_text(m.tempmemo.as_text());
    }
    wa.select(1);
  } else {
    add(m.n_neu, 1);
    wa.select(3);
    DOK_AT(run.trace);
    dok.append_blank();
    dok.put("DOK", Value::text(l_dok));
    dok.put("ORTVERBAND", Value::text(m.l_anlass.as_text()));
    dok.put("DOK_VON", Value::date(m.l_f_date.as_date()));
    dok.put("DOK_BIS", Value::date(m.l_t_date.as_date()));
    m.callsigns.put_text(built.assign(l_b_dok).append(":").append(l_calls));
    dok.put("SO_DOK", Value::logical(true));
    dok.put("DOK_DXCC", Value::text("DL"));
    dok.put("LKZ", Value::text("D"));
    built.assign("Sonder-DOK: ").append(l_dok).append("\r").append(m.l_anlass.as_text());
    built.append("\r\r").append(l_calls).append("  ").append(l_b_dok).append("   ");
    m.append_memo_dates(built);
    m.dok_memo.put_text(built);
    wa.select(1);
  }
  staged.skip(1);
}

}  // namespace

void merge_pass(Run& run) {
  open_and_index(run);
  Merge m(run);
  Progress progress = run_progress(run, "Merging announcements", "Verarbeite Meldungen",
                                   run.areas.area(1).record_count());
  uint64_t done = 0;
  while (!run.areas.area(1).eof()) {
    stop::check();  // between two records: a safe point to end the run at
    merge_record(m);
    progress.step(++done);
  }
  progress.finish();
}

}  // namespace dok
