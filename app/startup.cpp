// Start-up: the run state, the global settings, special characters, language, the saved
// screen, the colours, the UTF-8 key handler, the instruction text and the file choice.
#include <algorithm>
#include <memory>
#include <utility>

#include "app/import_run.h"
#include "base/stop_request.h"
#include "console/console.h"
#include "console/file_chooser.h"
#include "console/special_chars.h"
#include "lang/language_ini.h"
#include "lang/message_box.h"
#include "lang/texts.h"
#include "settings/colour_file.h"
#include "tables/dates.h"
#include "text/cp858.h"
#include "text/visible.h"

namespace dok {
namespace {

StateValue from_mem(MemValue&& m) {
  switch (m.type) {
    case 'C':
      return StateValue::text(std::move(m.text));
    case 'N':
      return StateValue::number(m.number);
    case 'D':
      return StateValue::date(m.date);
    case 'T':
      return StateValue::date_time(m.date, m.millis);
    default:
      return StateValue::logical(m.logical);
  }
}

void create_language_vars(RunState& s) {
  s.create("BLANGENGLISH");
  for (const auto& v : INIT_LANGVARS_NAMES()) s.create(v.name);
}

// The state variables that keep the special characters, each with its field.
constexpr std::pair<const char*, std::string SpecialChars::*> kSpecialCharVars[] = {
    {"CAGUML", &SpecialChars::CAGUML}, {"COGUML", &SpecialChars::COGUML},
    {"CUGUML", &SpecialChars::CUGUML}, {"CAKUML", &SpecialChars::CAKUML},
    {"COKUML", &SpecialChars::COKUML}, {"CUKUML", &SpecialChars::CUKUML},
    {"CSZUML", &SpecialChars::CSZUML}, {"GRAD_ZEICH", &SpecialChars::GRAD_ZEICH},
};

// The interface texts in the language of BLANGENGLISH, the German letters as start-up chose
// them. Our console facilities keep no texts of their own, so nothing else switches language.
void set_language_texts(RunState& s) {
  SpecialChars letters;
  for (const auto& [name, field] : kSpecialCharVars) letters.*field = s.text(name);
  for (auto& v : INIT_LANGVARS(s.logical("BLANGENGLISH"), letters)) {
    s.set(v.name, StateValue::text(std::move(v.text)));
  }
}

void set_special_chars(RunState& s) {
  s.set("CODE_PAGE", StateValue::text(SET_CODEPG()));
  const SpecialChars c = UML_INIT(s.text("CODE_PAGE"));
  for (const auto& [name, field] : kSpecialCharVars) s.set(name, StateValue::text(c.*field));
}

}  // namespace

bool start_up(Run& run) {
  RunState& s = run.state;
  Console& con = run.con;

  create_identity(s);
  create_language_vars(s);
  run.dates.set_century(true);
  run.dates.set_picture("dd.mm.yyyy");
  con.set_size(25, 80);
  create_run_vars(s);
  set_special_chars(s);

  DOK_AT(run.trace);
  s.set("BLANGENGLISH", StateValue::logical(READ_LANGINI(run.fs, s.logical("BLANGENGLISH"))));
  set_language_texts(s);

  s.set("DB", StateValue::text(""));
  s.set("DOS_ROW", StateValue::number(con.row()));
  s.set("DOS_COL", StateValue::number(con.col()));
  s.set("DOSFENSTER", StateValue::screen(std::make_shared<const ScreenImage>(con.save_screen())));

  if (run.fs.exists("farben.mem")) {
    DOK_OP(run.trace, "RESTORE_MEM");
    restore_mem_file(run.fs, run.env.faults, "farben", [&](MemValue&& m) {
      const std::string name = s.restored_name(m.name);
      s.set(name, from_mem(std::move(m)));
    });
  }
  // A colour string that is not a text leaves the colours as they are.
  if (s.get("FARBE_STD").is_text()) con.set_colour(s.text("FARBE_STD"));

  con.set_key_handler(key::kUtf8Lead, DE_UTF8_KEY);
  s.set("DB", StateValue::text("tempdok"));

  // One import at a time in a directory: a second one would share the scratch tables. Taken
  // before anything is created; a run that was killed holds nothing any more.
  if (run.fs.hold_directory("", &run.directory_hold) == os::kSharingViolation) {
    refuse_run(run, "Another import is running in this directory.\rNothing was changed.",
               "In diesem Verzeichnis l" + s.text("CAKUML") + "uft schon ein Import.\rEs wurde " +
                   "nichts ge" + s.text("CAKUML") + "ndert.");
  }

  return choose_input(run);
}

bool choose_input(Run& run) {
  RunState& s = run.state;
  Console& con = run.con;
  CLS(con);
  con.set_cursor_shape(0);
  const bool en = s.logical("BLANGENGLISH");
  con.write_text(2, 23,
                 en ? "Select a ASCII-(CSV) file"
                    : "Bitte w" + s.text("CAKUML") + "hlen Sie die ASCII-(CSV)-Datei aus,");
  con.write_text(3, 23, en ? "for import contents" : "deren Inhalt importiert");
  con.write_text(4, 23, en ? "of" : "werden soll");

  DOK_AT(run.trace);
  s.set("IMPDAT", StateValue::text(DATEI_AUSW(con, run.fs, "*.*")));
  CLS(con);
  if (s.text("IMPDAT").empty()) {
    con.set_cursor_shape(1);
    quit_console(run);
    return false;
  }
  return true;
}

void refuse_run(Run& run, const std::string& en, const std::string& de) {
  const bool english = run.state.logical("BLANGENGLISH");
  LANG_MESSAGEBOX(run.con, english, "dokimport", english ? en : de);
  std::string line = english ? en : de;
  std::replace(line.begin(), line.end(), '\r', ' ');  // the box's line breaks
  run.refusal = visible_controls(cp858::to_utf8(line));
  run.con.set_cursor_shape(1);
  quit_console(run);
  throw RunQuit{1};
}

void quit_console(Run& run) {
  stop::block_signals();  // the tables are being closed: nothing may cut into that
  const auto image =
      std::static_pointer_cast<const ScreenImage>(run.state.get("DOSFENSTER").as_screen());
  QRT(
      run.con, [&] { run.areas.close_all(); }, image ? *image : ScreenImage(),
      static_cast<int>(run.state.number("DOS_ROW")), static_cast<int>(run.state.number("DOS_COL")));
}

}  // namespace dok
