// The language selection dialog: a box showing the current language with the choices English,
// Deutsch and Cancel/Abbruch. A change is stored in language.ini, the interface texts are
// refilled, a message box confirms it and, when the caller asks for it, the program ends so
// that it starts again in the new language.
//
// The language flag and the interface texts belong to the caller's run state; the dialog gets
// them through LangMenuContext.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "fs/file_system.h"

namespace dok {

inline constexpr std::string_view kLangSelStd = "W+/B,W+/G+,,,B/W";  // box, texts, prompts
inline constexpr std::string_view kLangSelMeld = "R+/B";             // the current setting

// What the dialog ended with.
struct LangSelResult {
  bool english = true;    // the language chosen (true English, false German)
  bool unchanged = true;  // cancelled, or the current language chosen again
  bool restart = false;   // the program is to end after the change
  bool operator==(const LangSelResult&) const = default;
};

// The language dialog. Its menu calls key handlers as "_FRM_LANGSEL", the procedure's own name;
// the C++ name drops the leading underscore, which a name before a capital may not have.
// Draws the dialog with its top-left corner at row py, column px, lets the user choose and
// returns the result; the screen and the colour setting come back as they were, only the
// cursor ends at column 0 of the second-to-last row.
//
// The frame spans rows 0..12 relative to py (0..20 with bpresstart, which adds the notes that
// a change needs a restart) and columns 0..44 relative to px; the prompts stand on row 10 at
// columns 3, 12 and 27. The menu starts on the current language (bpsprache). Tab and
// Shift+Tab move through the prompts while it runs; afterwards neither key has a handler.
// pfarbe_std colours the box, texts and prompts (its enhanced part marks the current prompt),
// pfarbe_meld the current setting's line; pfarbe_err and pfarbe_help are accepted and unused.
//
// Result: cancelled (Esc, C, or Cancel/Abbruch) or the current language chosen again gives
// {bpsprache, true, false}; another language gives {chosen, false, bpresstart}.
LangSelResult FRM_LANGSEL(Console& con, bool bpsprache = true, bool bpresstart = false, int px = 0,
                          int py = 0, std::string_view pfarbe_std = kLangSelStd,
                          std::optional<std::string_view> pfarbe_err = std::nullopt,
                          std::string_view pfarbe_meld = kLangSelMeld,
                          std::optional<std::string_view> pfarbe_help = std::nullopt);

// Tab (9) runs LANG_TAB_VOR and Shift+Tab (271) LANG_TAB_ZURUECK.
void LANG_SET_TAB(Console& con);
// Removes the handlers of Tab and Shift+Tab, whatever they are.
void LANG_RESET_TAB(Console& con);
// Fills the keyboard buffer with Down (24), so a waiting menu moves to the next prompt.
void LANG_TAB_VOR(Console& con, const KeyHandlerCall& call);
// Empties the keyboard buffer, then fills it with Up (5): the previous prompt.
void LANG_TAB_ZURUECK(Console& con, const KeyHandlerCall& call);

struct LangMenuContext {
  Console& con;
  FileSystem& fs;      // the directory of language.ini
  bool& BLANGENGLISH;  // the language flag, changed on a confirmed change
  // Refills the interface texts for the new flag (INIT_LANGVARS); may be empty.
  std::function<void(bool)> INIT_LANGVARS;
};

// Runs the dialog at row 3, column 30 for the current language. On a change: writes
// language.ini, sets the flag, refills the texts and confirms with the message box ("Language
// modified" / "Spracheinstellung"). With bprestrt, a change then clears the screen, homes the
// cursor and ends the program normally: it throws RunQuit{0}, which main() turns into exit
// code 0 after closing the tables. Cancelled or unchanged: nothing else happens. Returns the OS
// code of writing language.ini (kOk without a change); when that failed, nothing else happened
// (the flag as it was, no box, no end): the caller says so.
[[nodiscard]] int LANG_MENUE(LangMenuContext& ctx, bool bprestrt = false);

}  // namespace dok
