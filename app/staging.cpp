// The staging pass: the chosen input file, line by line, into tempsatz, then each line cut at
// ";" into the six fields of a tempdok record.
#include "app/import_run.h"
#include "app/run_progress.h"
#include "app/split_del.h"
#include "console/console.h"
#include "log/log.h"
#include "settings/stop_request.h"
#include "tables/create_dbf.h"
#include "tables/dates.h"
#include "tables/sdf.h"
#include "text/cp858.h"
#include "text/umlaut.h"

namespace dok {
namespace {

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
  run.env.faults.raise(make_fault("DBCMD", gen::kNoWorkarea, 2001));
}

}  // namespace

void staging_pass(Run& run) {
  RunState& s = run.state;
  WorkAreas& wa = run.areas;
  DOK_AT(run.trace);
  CLS(run.con);
  run.con.refresh();  // the cleared screen shows while the tables are made and the file loads

  {
    DOK_OP(run.trace, "CREATE_DBF");
    CREATE_DBF(wa, "tempsatz", 1, texts_of(s.get("TELD_NAME")), texts_of(s.get("TELD_TYPE")),
               numbers_of(s.get("TELD_LAENG")));
  }
  {
    DOK_OP(run.trace, "CREATE_DBF");
    CREATE_DBF(wa, s.text("DB"), 6, texts_of(s.get("FELD_NAME")), texts_of(s.get("FELD_TYPE")),
               numbers_of(s.get("FELD_LAENG")));
  }

  wa.select(2);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    wa.open("tempsatz");
  }
  {
    DOK_OP(run.trace, "APPEND_TEXT");
    if (DbfTable* t = wa.current().table()) {
      // The chooser hands the name over in our code page; the file system wants it as stored.
      append_from_text(run.env, *t, cp858::to_utf8(s.text("IMPDAT")));
    } else {
      raise_no_table(run);
    }
  }
  wa.current().close();

  run.fs.erase(kLogFileName);  // a missing log is no error

  wa.select(2);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    wa.open("tempsatz");
  }
  wa.current().go_top();
  wa.select(1);
  {
    DOK_OP(run.trace, "OPEN_TABLE");
    wa.open(s.text("DB"));
  }
  DOK_AT(run.trace);
  CLS(run.con);
  wa.select(2);

  WorkArea& satz = wa.area(2);
  WorkArea& dok = wa.area(1);
  Progress progress =
      run_progress(run, "Splitting input lines", "Zerlege Eingabezeilen", satz.record_count());
  uint64_t done = 0;
  while (!satz.eof()) {
    stop::check();  // between two lines: a safe point to end the run at
    DOK_AT(run.trace);
    std::string rest;
    s.set("FELD_1", StateValue::text(SPLIT_DEL(
                        ";", s.lookup("SATZ_INHAL", wa, run.env.faults).as_text(), rest)));
    for (const char* name : {"FELD_2", "FELD_3", "FELD_4", "FELD_5"}) {
      s.set(name, StateValue::text(SPLIT_DEL(";", rest, rest)));
    }
    s.set("FELD_6", StateValue::text(rest));
    s.set("REST_FELD", StateValue::text(rest));
    for (const char* name : {"FELD_1", "FELD_2", "FELD_3", "FELD_4", "FELD_5", "FELD_6"}) {
      s.set(name, StateValue::text(WIN2DOSUML(s.text(name))));
    }

    // Two-digit years in the input are read with the window starting at 1950.
    run.dates.set_century(false);
    run.dates.set_epoch(1950, run.env.faults);
    s.set("DATUM_A", StateValue::date(date_from_text(s.text("FELD_4"), run.dates)));
    s.set("DATUM_E", StateValue::date(date_from_text(s.text("FELD_5"), run.dates)));
    run.dates.set_century(true);

    wa.select(1);
    DOK_AT(run.trace);
    dok.append_blank();
    dok.put("IMP_DOK", Value::text(s.text("FELD_1")));
    dok.put("IMP_ANLASS", Value::text(s.text("FELD_2")));
    dok.put("IMP_CALLS", Value::text(s.text("FELD_3")));
    dok.put("IMP_F_DATE", Value::date(s.get("DATUM_A").as_date()));
    dok.put("IMP_T_DATE", Value::date(s.get("DATUM_E").as_date()));
    dok.put("IMP_B_DOK", Value::text(s.text("FELD_6")));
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
