// What the console needs from a screen and a keyboard: show a grid of cells with a cursor, and
// hand over key presses already decoded to key codes (console/keys.h). The console model
// (console/console.h) owns every cell and decides everything; a terminal only mirrors it.
//
// Implementations: the real terminal of the platform (console/native_terminal.h) and the
// headless terminal for tests (console/headless_terminal.h).
#pragma once

#include <vector>

#include "console/screen.h"

namespace dok {

struct CursorView {
  int row = 0, col = 0;
  int shape = 1;  // 0 hidden, 1 normal line, 2 half, 3 full, 4 two thirds
};

// One input event. Keys have row = col = -1; a mouse click carries its cell.
struct KeyEvent {
  int code = 0;
  int row = -1, col = -1;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // The largest grid this terminal can show now, rows and columns.
  virtual int max_rows() const = 0;
  virtual int max_cols() const = 0;
  // Shows the grid (cells outside the terminal are left out) and the cursor (hidden when outside
  // the grid or shape 0). Called whenever the console waits for input and on Console::refresh().
  virtual void present(const ScreenGrid& grid, const CursorView& cursor) = 0;
  // Appends the events that have arrived, without waiting.
  virtual void poll(std::vector<KeyEvent>* out) = 0;
  // Appends at least one event, waiting as long as it takes; returns without one once a stop is
  // requested (base/stop_request.h), and asks for one itself when its input is gone.
  virtual void wait(std::vector<KeyEvent>* out) = 0;
  // Mouse clicks are reported only while this is on (the error box wants them).
  virtual void set_mouse(bool on) = 0;
};

}  // namespace dok
