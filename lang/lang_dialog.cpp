/*
 * Carries the language choice from question to consequence. LANG_MENUE calls FRM_LANGSEL, which
 * paints over a saved screen, runs a menu of three prompts and hands back a result without
 * touching the flag or a file. LANG_MENUE then acts on a change in a fixed order: file, flag,
 * texts, message box and, if asked for, the end by exception. The Tab handlers are set just around
 * the menu's run and work by queueing cursor keys for it.
 */
#include "lang/lang_dialog.h"

#include <string>

#include "base/fault.h"
#include "lang/language_ini.h"
#include "lang/message_box.h"
#include "lang/prompt_menu.h"

namespace dok {

LangSelResult FRM_LANGSEL(Console& con, bool bpsprache, bool bpresstart, int px, int py,
                          std::string_view pfarbe_std,
                          std::optional<std::string_view> /*pfarbe_err*/,
                          std::string_view pfarbe_meld,
                          std::optional<std::string_view> /*pfarbe_help*/) {
  const ScreenImage screen = con.save_screen();
  const std::string colours = con.colour();
  // Menu positions count from 1 in the order the prompts are added below: 1 English, 2 Deutsch, 3
  // Cancel/Abbruch.
  const int start = bpsprache ? 1 : 2;

  // Everything below is relative to (py, px).
  auto at = [&](int row, int col, std::string_view text) {
    con.write_text(py + row, px + col, text);
  };
  con.set_colour(pfarbe_std);
  const int bottom = bpresstart ? 20 : 12;
  con.clear_region(py, px, py + bottom, px + 44);
  con.draw_box(py, px, py + bottom, px + 44, frame::kDouble);
  con.draw_box(py + 3, px + 1, py + 3, px + 43, frame::kSingle);
  at(1, 5, "Language Select / Sprachauswahl");
  at(4, 2, "Recent Setting / Aktuelle Einstellung:");
  con.set_colour(pfarbe_meld);
  at(5, 5, " ====> " + BOOL2CLANG(bpsprache) + " <=====");
  con.set_colour(pfarbe_std);
  at(7, 2, "Select Language :");
  at(8, 2, "W\x84hlen Sie eine Sprache aus :");
  if (bpresstart) {
    con.draw_box(py + 12, px + 1, py + 12, px + 43, frame::kSingle);
    at(14, 2, "After changing language");
    at(15, 2, "restart of program is required");
    at(17, 2,
       "Bei \x8E"
       "nderung der Sprache ist");
    at(18, 2, "ein Neustart des Programms erforderlich");
  }

  PromptMenu menu(con);
  menu.prompt(py + 10, px + 3, "English");
  menu.prompt(py + 10, px + 12, "Deutsch");
  menu.prompt(py + 10, px + 27, "Cancel/Abbruch");
  LANG_SET_TAB(con);
  const int choice = menu.run(start, "_FRM_LANGSEL");
  LANG_RESET_TAB(con);
  // Esc is also checked through the last key, so it cancels whatever position the menu returned.
  const bool cancelled = choice == 3 || choice == 0 || con.last_key() == key::kEsc;

  LangSelResult result{bpsprache, true, false};
  const bool english = choice == 1;
  // With bpsprache true, choice 2 makes english false and gives {false, false, bpresstart}; choice
  // 1 equals the flag, so the unchanged result set above stands.
  if (!cancelled && english != bpsprache) result = LangSelResult{english, false, bpresstart};

  con.set_colour(colours);
  con.restore_screen(screen);
  return result;
}

void LANG_SET_TAB(Console& con) {
  con.set_key_handler(key::kTab, LANG_TAB_VOR);
  con.set_key_handler(key::kShiftTab, LANG_TAB_ZURUECK);
}

void LANG_RESET_TAB(Console& con) {
  con.set_key_handler(key::kTab);
  con.set_key_handler(key::kShiftTab);
}

void LANG_TAB_VOR(Console& con, const KeyHandlerCall& /*call*/) {
  con.fill_keyboard(std::string(1, static_cast<char>(key::kDown)));
}

void LANG_TAB_ZURUECK(Console& con, const KeyHandlerCall& /*call*/) {
  // Emptying first drops keys typed ahead, so Up is the next key read.
  con.fill_keyboard("");
  con.fill_keyboard(std::string(1, static_cast<char>(key::kUp)));
}

int LANG_MENUE(LangMenuContext& ctx, bool bprestrt) {
  const LangSelResult r = FRM_LANGSEL(ctx.con, ctx.BLANGENGLISH, bprestrt, 30, 3);
  if (r.unchanged) return os::kOk;

  // The write comes first: when it fails, the return leaves the flag and the texts in step with
  // the language still running.
  if (const int rc = WRIT_LANGINI(ctx.fs, r.english); rc != os::kOk) return rc;
  ctx.BLANGENGLISH = r.english;
  if (ctx.INIT_LANGVARS) ctx.INIT_LANGVARS(ctx.BLANGENGLISH);

  if (ctx.BLANGENGLISH) {
    LANG_MESSAGEBOX(ctx.con, true, "Language modified", "Language set to English.", r.restart);
  } else {
    LANG_MESSAGEBOX(ctx.con, false, "Spracheinstellung", "Sprache wurde auf Deutsch gesetzt.",
                    r.restart);
  }

  if (r.restart) {
    ctx.con.clear_region();
    ctx.con.move_cursor(0, 0);
    ctx.con.refresh();
    throw RunQuit{0};
  }
  return os::kOk;
}

}  // namespace dok
