// doktool choose: the file chooser over the current directory, as the import run shows it, and
// the chosen name on standard output. Exit code 0 with a choice, 1 without, 2 without a terminal.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/file_chooser.h"
#include "console/special_chars.h"
#include "fs/native_file_system.h"
#include "text/cp858.h"
#include "text/visible.h"
#include "tools/doktool.h"

namespace dok::tool {
namespace {

int choose(const std::vector<std::string>& args) {
  const std::string mask = args.empty() ? "*.*" : args[0];
  auto terminal = open_tool_terminal("choose");
  if (!terminal) return 2;
  std::string chosen;
  {
    Console con(*terminal);
    con.set_size(25, 80);
    const SpecialChars chars = UML_INIT(SET_CODEPG());
    const int start_row = con.row(), start_col = con.col();
    const ScreenImage start_screen = con.save_screen();
    con.set_key_handler(key::kUtf8Lead, DE_UTF8_KEY);
    CLS(con);
    con.set_cursor_shape(0);
    con.write_text(2, 23, "W" + chars.CAKUML + "hlen Sie eine Datei aus");
    auto fs = make_native_file_system(".");
    chosen = DATEI_AUSW(con, *fs, cp858::from_utf8(mask));
    CLS(con);
    QRT(con, nullptr, start_screen, start_row, start_col);
  }
  terminal.reset();  // back to the user's screen before printing
  if (chosen.empty()) {
    std::printf("no file chosen\n");
    return 1;
  }
  // A name is outside text: on a terminal its control characters are shown, not obeyed.
  std::string name = cp858::to_utf8(chosen);
  if (isatty(STDOUT_FILENO)) name = visible_controls(name);
  std::printf("chosen: %s\n", name.c_str());
  return 0;
}

const CommandRegistration kChoose(
    "choose",
    {"choose [MASK]", "pick a file of the current directory from a list",
     "Shows the list of the files in the current directory (those matching MASK,\n"
     "default *.*) as dokimport shows it, and prints the name of the file chosen.\n"
     "Needs a terminal.\n"
     "\n"
     "Exit 0 with a choice, 1 when the list is left with Esc, 2 without a terminal.\n"},
    kAnyArguments, choose);

}  // namespace
}  // namespace dok::tool
