// The real terminal, through ncursesw.
//
// How the console maps onto a terminal:
// - Screen: curses starts on the terminal's alternate screen and endwin() leaves it, so the
//   user's terminal comes back exactly as it was; the console's own saved start-up screen is
//   the blank alternate screen. The grid is drawn at the top left; cells beyond the terminal's
//   size are left out, and a resize redraws what fits (the grid keeps its size).
// - Characters: each cell's Unicode character goes out as a wide character, which curses
//   encodes in the locale's charset (UTF-8, or the terminal's own single-byte charset). A
//   character that charset lacks goes out as its line-drawing equivalent for box characters,
//   else '?'.
// - Colours: an attribute's foreground and background become a colour pair (PC colour order
//   blue/green/red mapped to the terminal's), bright colours where the terminal has 16, bold for
//   a bright foreground where it has 8, reverse video where it has none.
// - Cursor: shape 0 hides it, 1 shows it, 2..4 show it very visible.
// - Keys: curses hands over raw bytes (keypad off), KeyDecoder turns them into key codes with its
//   own short Esc timeout. Mouse reporting is switched on only on request.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>

#include "console/key_decoder.h"
#include "console/terminal.h"

namespace dok {

class CursesTerminal : public Terminal {
 public:
  // Starts curses on stdin/stdout; null when they aren't a terminal or curses can't start. Sets
  // the character-type locale from the environment when the program left it at "C".
  static std::unique_ptr<CursesTerminal> open();
  ~CursesTerminal() override;  // leaves the alternate screen
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  int max_rows() const override;
  int max_cols() const override;
  void present(const ScreenGrid& grid, const CursorView& cursor) override;
  void poll(std::vector<KeyEvent>* out) override;
  void wait(std::vector<KeyEvent>* out) override;
  void set_mouse(bool on) override;

 private:
  struct Impl;
  explicit CursesTerminal(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace dok
