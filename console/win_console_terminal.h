// The Windows console, through its wide-character API.
//
// How the console maps onto a Windows console window:
// - Screen: a screen buffer of our own, as big as the window, becomes the active one at the
//   start; at the end the previous buffer is made active again, so the user's screen, its
//   cursor and its scroll-back come back exactly as they were. The grid is written as cells
//   (UTF-16 character and attribute) at the window's top left; cells beyond the window are
//   left out, and a resize of the buffer redraws what fits (the grid keeps its size).
// - Characters and colours: a cell's character goes out as it is (no console code page takes
//   part); our colour attribute is laid out like the console's, so it goes out unchanged.
// - Cursor: shape 0 hides it; 1, 2, 3, 4 show it over 13, 50, 99 and 66 % of the cell.
// - Keys: ReadConsoleInputW key events become key codes through console/win_keys.h. The input
//   mode is raw (no line editing, Ctrl+C is a key) while we run, and put back at the end. A
//   console that delivers whole characters never sends a UTF-8 lead byte, so key code 195 comes
//   only from the character that code-page byte stands for.
// - Mouse: while switched on, left-button presses are clicks on the cell under the pointer
//   (quick-edit selection is off meanwhile, as it would swallow them).
#pragma once

#include <memory>

#include "console/terminal.h"

namespace dok {

class WinConsoleTerminal : public Terminal {
 public:
  // Takes over the console of standard input and output; null when either isn't a console or
  // the console refuses a screen buffer.
  static std::unique_ptr<WinConsoleTerminal> open();
  ~WinConsoleTerminal() override;  // the previous screen buffer and input mode come back
  WinConsoleTerminal(const WinConsoleTerminal&) = delete;
  WinConsoleTerminal& operator=(const WinConsoleTerminal&) = delete;

  int max_rows() const override;
  int max_cols() const override;
  void present(const ScreenGrid& grid, const CursorView& cursor) override;
  void poll(std::vector<KeyEvent>* out) override;
  void wait(std::vector<KeyEvent>* out) override;
  void set_mouse(bool on) override;

 private:
  struct Impl;
  explicit WinConsoleTerminal(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace dok
