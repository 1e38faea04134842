// Start-up: the run state, the global settings, special characters, language, the saved
// screen, the colours, the UTF-8 key handler, the instruction text and the file choice.
#include <algorithm>
#include <memory>
#include <utility>

#include "app/import_run.h"
#include "base/stop_request.h"
#include "console/console.h"
#include "console/file_chooser.h"
#include "console/keys.h"
#include "console/special_chars.h"
#include "lang/language_ini.h"
#include "lang/message_box.h"
#include "settings/colour_file.h"
#include "tables/dates.h"
#include "text/cp858.h"
#include "text/visible.h"

namespace dok {

bool start_up(Run& run) {
  DOK_PROC(run.trace, "START_UP");
  RunSettings& settings = run.settings;
  Console& con = run.con;

  run.dates.set_century(true);
  run.dates.set_picture("dd.mm.yyyy");
  con.set_size(25, 80);
  settings.code_page = SET_CODEPG();
  settings.letters = UML_INIT(settings.code_page);

  DOK_AT(run.trace);
  settings.english = READ_LANGINI(run.fs, settings.english);

  run.saved = {con.save_screen(), con.row(), con.col()};

  if (run.fs.exists("farben.mem")) {
    DOK_OP(run.trace, "RESTORE_MEM");
    restore_mem_file(run.fs, run.env.faults, "farben",
                     [&](MemValue&& m) { apply_colour_file_value(m, &settings); });
  }
  con.set_colour(settings.colour_std);

  con.set_key_handler(key::kUtf8Lead, DE_UTF8_KEY);

  // One import at a time in a directory: a second one would share the scratch tables. Taken
  // before anything is created; a run that was killed holds nothing any more.
  if (run.fs.hold_directory("", &run.directory_hold) == os::kSharingViolation) {
    const std::string& ae = settings.letters.CAKUML;
    refuse_run(run, "Another import is running in this directory.\rNothing was changed.",
               "In diesem Verzeichnis l" + ae + "uft schon ein Import.\rEs wurde " + "nichts ge" +
                   ae + "ndert.");
  }

  // A file named on the command line is the choice: no list.
  if (!run.named_input.empty()) {
    CLS(con);
    return true;
  }
  return choose_input(run);
}

namespace {

// Rows of the instruction text, at the right of the file list.
constexpr int kTextColumn = 23;
constexpr int kPreviewRow = 6;
constexpr int kFolderRow = 9;

// The preview switch in the instruction text: the key and whether it is on.
void show_preview_switch(Run& run) {
  const RunSettings& s = run.settings;
  const std::string& ae = s.letters.CAKUML;
  run.con.write_text(kPreviewRow, kTextColumn,
                     s.english ? "F3: preview (nothing is changed)"
                               : "F3: Vorschau (es wird nichts ge" + ae + "ndert)");
  const std::string state =
      s.preview ? s.say("Preview: on ", "Vorschau: ein") : s.say("Preview: off", "Vorschau: aus");
  run.con.write_text(kPreviewRow + 1, kTextColumn, state);
}

// The tables' folder when it is the program's own: its name on the rows below, cut at its start
// to the screen's width.
void show_tables_folder(Run& run) {
  if (run.tables_folder.empty()) return;
  const size_t width = static_cast<size_t>(80 - kTextColumn);
  run.con.write_text(kFolderRow, kTextColumn,
                     run.settings.say("Tables of the program's folder:",
                                      "Tabellen aus dem Ordner des Programms:"));
  std::string folder = visible_controls_cp858(cp858::from_utf8(run.tables_folder));
  if (folder.size() > width) folder = "..." + folder.substr(folder.size() - (width - 3));
  run.con.write_text(kFolderRow + 1, kTextColumn, folder);
}

}  // namespace

bool choose_input(Run& run) {
  DOK_PROC(run.trace, "CHOOSE_INPUT");
  Console& con = run.con;
  CLS(con);
  con.set_cursor_shape(0);
  const bool en = run.settings.english;
  con.write_text(
      2, kTextColumn,
      en ? "Select a ASCII-(CSV) file"
         : "Bitte w" + run.settings.letters.CAKUML + "hlen Sie die ASCII-(CSV)-Datei aus,");
  con.write_text(3, kTextColumn, en ? "for import contents" : "deren Inhalt importiert");
  con.write_text(4, kTextColumn, en ? "of" : "werden soll");
  show_preview_switch(run);
  show_tables_folder(run);

  // F3 switches the preview on and off while the list waits.
  const KeyHandler before =
      con.set_key_handler(key::function_key(3), [&run](Console&, const KeyHandlerCall&) {
        run.settings.preview = !run.settings.preview;
        show_preview_switch(run);
      });
  DOK_AT(run.trace);
  run.input = DATEI_AUSW(con, run.fs, "*.*");
  con.set_key_handler(key::function_key(3), before);
  CLS(con);
  if (run.input.empty()) {
    con.set_cursor_shape(1);
    quit_console(run);
    return false;
  }
  return true;
}

void refuse_run(Run& run, const std::string& en, const std::string& de) {
  const bool english = run.settings.english;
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
  // The cursor goes back where start-up found it, kept inside the screen.
  const int row = std::clamp(run.saved.row, 0, std::max(0, run.con.max_row()));
  const int col = std::clamp(run.saved.col, 0, std::max(0, run.con.max_col()));
  QRT(
      run.con, [&] { run.areas.close_all(); }, run.saved.image, row, col);
}

}  // namespace dok
