// doktool language: the language dialog for the current directory's language.ini, so a user can
// switch dokimport between English and German without editing files. The dialog runs without
// the restart ending; afterwards the terminal is restored, the language in force is printed and
// the exit code is 0 (2 without a terminal). When language.ini can't be written, the language
// stays as it was, standard error says why with the OS code, and the exit code is 1.
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/special_chars.h"
#include "fs/native_file_system.h"
#include "lang/lang_dialog.h"
#include "lang/language_ini.h"
#include "tools/doktool.h"

namespace dok::tool {
namespace {

int language(const std::vector<std::string>& /*args*/) {
  auto fs = make_native_file_system(".");
  bool english = READ_LANGINI(*fs, true);
  auto terminal = open_tool_terminal("language");
  if (!terminal) return 2;
  int written = os::kOk;
  {
    Console con(*terminal);
    con.set_size(25, 80);
    const int start_row = con.row(), start_col = con.col();
    const ScreenImage start_screen = con.save_screen();
    con.set_key_handler(key::kUtf8Lead, DE_UTF8_KEY);
    // doktool keeps no interface texts, so there is nothing to refill after a change.
    LangMenuContext ctx{con, *fs, english, nullptr};
    written = LANG_MENUE(ctx, false);
    QRT(con, nullptr, start_screen, start_row, start_col);
  }
  terminal.reset();  // back to the user's screen before printing
  if (written != os::kOk) {
    std::fprintf(stderr, "doktool language: %s cannot be written (OS code %d); language: %s\n",
                 kLanguageIniName, written, BOOL2CLANG(english).c_str());
    return 1;
  }
  std::printf("language: %s\n", BOOL2CLANG(english).c_str());
  return 0;
}

const CommandRegistration kLanguage(
    "language",
    {"language", "choose English or German for dokimport",
     "Shows the language dialog and writes the choice, English or Deutsch, to\n"
     "language.ini in the current directory; prints the language in force. Needs a\n"
     "terminal.\n"
     "\n"
     "Exit 0, 1 when language.ini cannot be written (standard error says why,\n"
     "with the OS code; the language stays as it was), 2 without a terminal or\n"
     "with arguments.\n"},
    0, language);

}  // namespace
}  // namespace dok::tool
