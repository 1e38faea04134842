// The variables of the run state and their values after start-up's own steps.
#include "app/import_run.h"

namespace dok {
namespace {

// Keeps the order of the items, which matters because the FELD_ and TELD_ lists below are matched
// by position.
StateValue texts(std::initializer_list<const char*> items) {
  std::vector<StateValue> v;
  for (const char* s : items) v.push_back(StateValue::text(s));
  return StateValue::list(std::move(v));
}
StateValue numbers(std::initializer_list<int> items) {
  std::vector<StateValue> v;
  for (int n : items) v.push_back(StateValue::number(n));
  return StateValue::list(std::move(v));
}

}  // namespace

void create_identity(RunState& s) {
  // Identification of the build; nothing reads them.
  s.set("MAIN_VERSION", StateValue::text("MAIN_VERSION = 3.0.0alpha3"));
  s.set("MAIN_BUILD", StateValue::text("MAIN_BUILD = 2021-08-07"));
  s.set("IDENT", StateValue::text("@(#)dokimport ASCII-Import V 1.2 (dok project)"));
  s.set("MAIN_ID", StateValue::text("$Id: app/startup.cpp $"));
  s.set("MAIN_ID0", StateValue::text("$Id: app/import_run.h $"));
  // The compiler fills in the date and time, so IDENT2 and IDENT3 tell when this source was last
  // compiled, not when the program was linked.
  s.set("IDENT2", StateValue::text("@(#)built " __DATE__));
  s.set("IDENT3", StateValue::text("@(#)" __TIME__));
}

void create_run_vars(RunState& s) {
  // Some of these names, such as LINUX, B_DEBUG and the FARBE_ ones, get their values further
  // down; BLANGENGLISH, the lists and the counters are not here and come in through set alone.
  for (const char* name :
       {"CODE_PAGE",  "CAGUML",     "COGUML",     "CUGUML",     "CAKUML",     "COKUML",
        "CUKUML",     "CSZUML",     "GRAD_ZEICH", "EURO",       "FARBE_STD",  "FARBE_ERR",
        "FARBE_MELD", "FARBE_HELP", "DOS_ROW",    "DOS_COL",    "DOSFENSTER", "B_DEBUG",
        "LINUX",      "LINE_FEED",  "DB",         "IMPDAT",     "FELD_1",     "FELD_2",
        "FELD_3",     "FELD_4",     "FELD_5",     "FELD_6",     "REST_FELD",  "DATUM_A",
        "DATUM_E",    "TEMPSTRING", "L_DOK",      "L_ANLASS",   "L_CALLS",    "L_F_DATE",
        "L_T_DATE",   "L_B_DOK",    "SL_DOK",     "C_SCHLUESS", "C_TREFFER",  "TEMPMEMO",
        "B_TREFFER",  "NLENDOK"}) {
    s.create(name);
  }
  // Must be set before LINE_FEED below, which reads it back.
  s.set("LINUX", StateValue::logical(false));
  s.set("BLANGENGLISH", StateValue::logical(true));
  // The three FELD_ lists describe one field per position: the third entries give IMP_CALLS, type
  // C, length 15. A field added to one list needs its entry in the other two; the D fields carry
  // length 0.
  s.set("FELD_NAME",
        texts({"IMP_DOK", "IMP_ANLASS", "IMP_CALLS", "IMP_F_DATE", "IMP_T_DATE", "IMP_B_DOK"}));
  s.set("FELD_TYPE", texts({"C", "C", "C", "D", "D", "C"}));
  s.set("FELD_LAENG", numbers({20, 100, 15, 0, 0, 10}));
  s.set("TELD_NAME", texts({"SATZ_INHAL"}));
  s.set("TELD_TYPE", texts({"C"}));
  s.set("TELD_LAENG", numbers({256}));
  for (const char* n : {"N_NEU", "N_UPD_CALL", "N_UPD_MEMO", "N_TREFFER"})
    s.set(n, StateValue::number(0));
  s.set("B_DEBUG", StateValue::logical(true));
  // With LINUX false as set above, this gives "\r\n".
  s.set("LINE_FEED", StateValue::text(s.logical("LINUX") ? "\n" : "\r\n"));
  for (const char* n : {"FARBE_STD", "FARBE_ERR", "FARBE_MELD", "FARBE_HELP"})
    s.set(n, StateValue::text(""));
}

// The two steps share no names and neither reads what the other set.
void init_run_state(RunState& s) {
  create_identity(s);
  create_run_vars(s);
}

}  // namespace dok
