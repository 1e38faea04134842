#include "lang/message_box.h"

#include <string>

namespace dok {
namespace {

constexpr int kTop = 10, kLeft = 10, kBottom = 20, kRight = 69;
constexpr int kTextTop = 13, kTextLeft = 13, kTextRight = 68;  // 56 characters a row
constexpr char kCR = '\r';

// Character by character: a CR, or a column past the right edge, starts the next row at the
// left edge. A CR that falls on a full row therefore breaks only once.
void write_wrapped(Console& con, std::string_view text) {
  int row = kTextTop, col = kTextLeft;
  for (char c : text) {
    if (col > kTextRight || c == kCR) {
      ++row;
      col = kTextLeft;
    }
    if (c == kCR) continue;
    con.write_text(row, col, std::string_view(&c, 1));
    ++col;
  }
}

}  // namespace

void LANG_MESSAGEBOX(Console& con, bool blangenglish, std::string_view titel, std::string_view text,
                     bool bprestart, std::optional<std::string_view> farbe,
                     std::optional<std::string_view> stfarbe) {
  const ScreenImage screen = con.save_screen();
  if (farbe) con.set_colour(*farbe);

  con.clear_region(kTop, kLeft, kBottom, kRight);
  con.draw_box(kTop, kLeft, kBottom, kRight, frame::kDouble);
  con.write_text(kTop + 2, kLeft + 1, std::string(58, '\xC4'));  // ─ in code page 858
  con.write_text(kTop + 1, kLeft + 1, PADCENTER(titel, 56));

  std::string body(text);
  if (bprestart) {
    body += kCR;
    body += blangenglish ? "The program will now terminated." : "Das Programm wird nun beendet.";
  }
  write_wrapped(con, body);

  con.write_text(19, kLeft + 1,
                 PADCENTER(blangenglish ? "Continue ==> any key" : "Weiter ==> Taste", 57));
  con.wait_key("");

  if (stfarbe) con.set_colour(*stfarbe);
  con.restore_screen(screen);
}

}  // namespace dok
