// The staging pass: the chosen input file, line by line, into tempsatz, then each line cut at
// ";" into the six fields of a tempdok record.
#include "app/import_run.h"
#include "app/input_check.h"
#include "app/run_progress.h"
#include "app/split_del.h"
#include "base/stop_request.h"
#include "console/console.h"
#include "log/log.h"
#include "tables/create_dbf.h"
#include "tables/dates.h"
#include "tables/dbf.h"
#include "tables/driver_codes.h"
#include "tables/field_ref.h"
#include "tables/sdf.h"
#include "text/cp858.h"
#include "text/umlaut.h"

namespace dok {
namespace {

// tempsatz and tempdok are ours and live for one run (tempdok is left for inspection only).
constexpr DbfTable::OpenOptions kScratch{.scratch = true};

std::vector<std::string> texts_of(const StateValue& list) {
  std::vector<std::string> out;
  for (const auto& v : list.as_list()) out.push_back(v.as_text());
  return out;
}
std::vector<int> numbers_of(const StateValue& list) {
  std::vector<int> out;
  for (const auto& v : list.as_list()) out.push_back(static_cast<int>(v.as_number()));
  return out;
}

// An operation in a work area that holds no table.
void raise_no_table(Run& run) {
  run.env.faults.raise(make_fault(dbcmd::kSubsystem, gen::kNoWorkarea, dbcmd::kSubNoTable));
}

// The input may be only what the file list offers: a regular, visible file of this directory,
// not a link, also when ".txt" was added to the chosen name. The entry is found as the file
// system finds it: the exact name, else one that differs only in letter case.
int check_listed(FileSystem& fs, const std::string& file_name) {
  std::vector<DirEntry> entries;
  if (file_name.find('/') != std::string::npos) return os::kFileNotFound;
  if (fs.list("", &entries) != os::kOk) return os::kOk;  // the open decides
  const auto ascii_lower = [](std::string n) {
    for (char& c : n) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return n;
  };
  const DirEntry* found = nullptr;
  for (const DirEntry& e : entries) {
    if (e.name == file_name) found = &e;
  }
  if (found == nullptr) {
    for (const DirEntry& e : entries) {
      if (ascii_lower(e.name) == ascii_lower(file_name) && (!found || e.name < found->name)) {
        found = &e;
      }
    }
  }
  if (found == nullptr) return os::kOk;  // the open reports the missing file
  return found->regular && !found->hidden ? os::kOk : os::kNotARegularFile;
}

// German text with the umlauts of the console's code page: {a}, {o} and {u} stand for them.
std::string de_text(const RunState& s, std::string text) {
  const std::pair<const char*, const char*> letters[] = {
      {"{a}", "CAKUML"}, {"{o}", "COKUML"}, {"{u}", "CUKUML"}};
  for (const auto& [mark, var] : letters) {
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 3, s.text(var));
  }
  return text;
}

// Opens the input and makes sure it is an announcements text, before anything is created or
// the log erased. Null when the user gave the open up (the run then loads nothing).
std::unique_ptr<File> open_input(Run& run) {
  RunState& s = run.state;
  // The chooser hands the name over in our code page; the file system wants it as stored.
  const std::string name = cp858::to_utf8(s.text("IMPDAT"));
  std::unique_ptr<File> file;
  {
    DOK_OP(run.trace, "OPEN_TEXT");
    file = open_text_file(run.env, name,
                          [&](const std::string& n) { return check_listed(run.fs, n); });
  }
  if (!file) return file;
  const InputKind kind = input_kind(*file);
  if (kind == InputKind::kText) return file;
  file->close();
  // The name on a line of its own (the box has 56 columns), then the reason.
  std::string shown = s.text("IMPDAT");
  if (shown.size() > 56) shown = shown.substr(0, 53) + "...";
  if (kind == InputKind::kBinary) {
    refuse_run(run,
               shown +
                   "\ris not an announcements text: it holds binary data,\r"
                   "as a table, memo or index file does.\rNothing was changed.",
               shown + de_text(s,
                               "\rist kein Text mit Ank{u}ndigungen: die Datei enth{a}lt\r"
                               "Bin{a}rdaten wie eine Tabelle, Memo- oder Indexdatei.\r"
                               "Es wurde nichts ge{a}ndert."));
  }
  refuse_run(run,
             shown +
                 "\ris not an announcements text: no line holds six\r"
                 "fields separated by \";\".\rNothing was changed.",
             shown + de_text(s,
                             "\rist kein Text mit Ank{u}ndigungen: keine Zeile enth{a}lt\r"
                             "sechs durch \";\" getrennte Felder.\rEs wurde nichts ge{a}ndert."));
}

// The DOK table must be ours to change before the run changes anything: one that is in use by
// another program or read-only is reported now, naming the file and the OS code, while the
// log of the previous run and the scratch tables are still as they were. A missing table is
// left to the merge pass, which reports it as it always has.
void check_dok_table(Run& run) {
  for (;;) {
    std::unique_ptr<File> dbf;
    const int rc = run.fs.open("dok.dbf", OpenMode::kExclusiveReadWrite, &dbf);
    if (rc == os::kOk || rc == os::kFileNotFound) return;
    DOK_OP(run.trace, "OPEN_TABLE");
    Fault f = make_fault(dbfntx::kSubsystem, gen::kOpen, dbfntx::kSubOpenTable, "dok.dbf", {}, rc,
                         true, true);
    if (run.env.faults.raise(f) != FaultAnswer::kRetry) return;
  }
}

// The log of the previous run is replaced by this one; when it can't be, the user must know
// (the old log, with its counts, would otherwise pass for this run's).
void erase_log(Run& run) {
  for (;;) {
    const int rc = run.fs.erase(kLogFileName);
    if (rc == os::kOk || rc == os::kFileNotFound) return;
    Fault f = make_fault(runtime::kSubsystem, gen::kWrite, runtime::kSubWrite, kLogFileName, {}, rc,
                         true, true);
    if (run.env.faults.raise(f) != FaultAnswer::kRetry) return;
  }
}

// Before anything changes: a log that can't be replaced is reported now, not after the tables
// were made. False when the user went on without it (Default).
bool check_log(Run& run) {
  for (;;) {
    std::unique_ptr<File> log;
    const int rc = run.fs.open(kLogFileName, OpenMode::kSharedReadWrite, &log);
    if (rc == os::kOk || rc == os::kFileNotFound) return true;
    Fault f = make_fault(runtime::kSubsystem, gen::kWrite, runtime::kSubWrite, kLogFileName, {}, rc,
                         true, true);
    if (run.env.faults.raise(f) != FaultAnswer::kRetry) return false;
  }
}

}  // namespace

void staging_pass(Run& run) {
  RunState& s = run.state;
  WorkAreas& wa = run.areas;
  DOK_AT(run.trace);
  CLS(run.con);
  run.con.refresh();  // the cleared screen shows while the tables are made and the file loads
  std::unique_ptr<File> input = open_input(run);
  DOK_AT(run.trace);
  check_dok_table(run);
  DOK_AT(run.trace);
  const bool log_usable = check_log(run);

  {
    DOK_OP(run.trace, "CREATE_DBF");
    CREATE_DBF(wa, "tempsatz", 1, texts_of(s.get("TELD_NAME")), texts_of(s.get("TELD_TYPE")),
               numbers_of(s.get("TELD_LAENG")), kScratch);
  }
  {
    DOK_OP(run.trace, "CREATE_DBF");
    CREATE_DBF(wa, s.text("DB"), 6, texts_of(s.get("FELD_NAME")), texts_of(s.get("FELD_TYPE")),
               numbers_of(s.get("FELD_LAENG")), kScratch);
  }

  wa.select(2);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    wa.open("tempsatz", kScratch);
  }
  {
    DOK_OP(run.trace, "APPEND_TEXT");
    if (DbfTable* t = wa.current().table()) {
      if (input)
        append_from_text(run.env, *t, *input, text_file_name(cp858::to_utf8(s.text("IMPDAT"))));
    } else {
      raise_no_table(run);
    }
  }
  input.reset();
  wa.current().close();

  DOK_AT(run.trace);
  if (log_usable) erase_log(run);

  wa.select(2);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    wa.open("tempsatz", kScratch);
  }
  wa.current().go_top();
  wa.select(1);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    wa.open(s.text("DB"), kScratch);
  }
  DOK_AT(run.trace);
  CLS(run.con);
  wa.select(2);

  WorkArea& satz = wa.area(2);
  WorkArea& dok = wa.area(1);
  // The variables and fields every line goes through, found once.
  LookupRef satz_inhal(s, wa, run.env.faults, 2, "SATZ_INHAL");
  StateValue* feld[6];
  for (int i = 0; i < 6; ++i) feld[i] = &s.var("FELD_" + std::to_string(i + 1));
  StateValue& rest_feld = s.var("REST_FELD");
  StateValue& datum_a = s.var("DATUM_A");
  StateValue& datum_e = s.var("DATUM_E");
  FieldRef imp_dok(dok, "IMP_DOK"), imp_anlass(dok, "IMP_ANLASS"), imp_calls(dok, "IMP_CALLS"),
      imp_f_date(dok, "IMP_F_DATE"), imp_t_date(dok, "IMP_T_DATE"), imp_b_dok(dok, "IMP_B_DOK");
  std::string dos_line;
  // Two-digit years in the input are read with the window starting at 1950, the run's own
  // settings going back to four-digit years after each line. Those for the input are the same
  // on every line: taken on the first.
  DateSettings input_dates;
  bool input_dates_taken = false;

  Progress progress =
      run_progress(run, "Splitting input lines", "Zerlege Eingabezeilen", satz.record_count());
  uint64_t done = 0;
  while (!satz.eof()) {
    stop::check();  // between two lines: a safe point to end the run at
    DOK_AT(run.trace);
    // The umlauts are converted byte for byte and never to or from ";": the converted line
    // splits into the converted pieces. REST_FELD keeps the rest as read.
    const std::string_view line = satz_inhal.text();
    WIN2DOSUML(line, &dos_line);
    std::string_view rest = dos_line;
    for (int i = 0; i < 5; ++i) feld[i]->set_text(SPLIT_DEL(";", rest, rest));
    feld[5]->set_text(rest);
    rest_feld.set_text(line.substr(line.size() - rest.size()));

    if (!input_dates_taken) {
      run.dates.set_century(false);
      run.dates.set_epoch(1950, run.env.faults);
      input_dates = run.dates;
      run.dates.set_century(true);
      input_dates_taken = true;
    }
    datum_a = StateValue::date(date_from_text(feld[3]->as_text(), input_dates));
    datum_e = StateValue::date(date_from_text(feld[4]->as_text(), input_dates));

    wa.select(1);
    DOK_AT(run.trace);
    dok.append_blank();
    imp_dok.put_text(feld[0]->as_text());
    imp_anlass.put_text(feld[1]->as_text());
    imp_calls.put_text(feld[2]->as_text());
    imp_f_date.put(Value::date(datum_a.as_date()));
    imp_t_date.put(Value::date(datum_e.as_date()));
    imp_b_dok.put_text(feld[5]->as_text());
    wa.select(2);
    satz.skip(1);
    progress.step(++done);
  }
  progress.finish();

  DOK_AT(run.trace);
  wa.close(2);
  wa.close(1);
  run.fs.erase("tempsatz.dbf");
}

}  // namespace dok
