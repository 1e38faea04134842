// The console: a text screen of cells, a cursor, a colour setting, line boxes, saved screen
// images, a keyboard with a 50-place ring, a queued text and key handlers, and the wait prompt.
//
// Everything lives in memory; a Terminal (console/terminal.h) only shows the grid and delivers
// keys. Texts are byte strings in code page 858; each byte shows as the code page's character,
// bytes 1..31 and 127 as their PC symbols (☺ ☻ ♥ ... ⌂), byte 0 as a blank.
//
// Coordinates: rows 0..max_row(), columns 0..max_col(), from the top left. The console starts at
// the terminal's size cut to 25 by 80 (set_size changes it). Operations that take coordinates
// cut them to the screen as each one says; nothing ever writes outside the grid.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/colour.h"
#include "console/keys.h"
#include "console/progress.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace dok {

class Console;

// Where a key handler was called from: the procedure running the wait, its line, and the input
// field (always empty here). Handlers may ignore all three.
struct KeyHandlerCall {
  std::string_view procedure;
  int line = 0;
  std::string_view field;
};
using KeyHandler = std::function<void(Console&, const KeyHandlerCall&)>;

namespace frame {
constexpr int kSingle = 1;  // ┌─┐│┘─└│
constexpr int kDouble = 2;  // ╔═╗║╝═╚║
}  // namespace frame

class Console {
 public:
  static constexpr int kToEdge = INT_MAX;  // "omitted" bottom or right of a region
  static constexpr int kRingPlaces = 50;   // holds up to 49 keys

  explicit Console(Terminal& terminal);

  // --- size ---
  // Asks for rows by columns, each cut to what the terminal can show; true when the full size
  // was granted. The grid keeps its cells where they overlap.
  bool set_size(int rows, int cols);
  int max_row() const { return grid_.rows() - 1; }
  int max_col() const { return grid_.cols() - 1; }
  const ScreenGrid& grid() const { return grid_; }

  // --- cursor ---
  int row() const { return row_; }
  int col() const { return col_; }
  // Any position is kept as set; outside the grid the cursor is not shown.
  void move_cursor(int row, int col);
  // Shapes: 0 hidden, 1 normal, 2 half, 3 full, 4 two thirds; above 4 counts as 1. Returns the
  // previous shape.
  int set_cursor_shape(int shape);
  int cursor_shape() const { return shape_; }

  // --- output ---
  // Moves the cursor to (row, col) and writes one cell per byte in the current colour; bytes
  // beyond the last column are dropped. The cursor ends after the last byte written, at most one
  // column right of the last column. An empty text only moves the cursor.
  void write_text(int row, int col, std::string_view text);
  // Like write_text, but the cursor stays where it is.
  void put_text(int row, int col, std::string_view text);
  // Fills the rectangle with blanks in the current colour; coordinates below 0 become 0, beyond
  // the screen the last row or column. The cursor doesn't move.
  void clear_region(int top = 0, int left = 0, int bottom = kToEdge, int right = kToEdge);
  // Writes at the cursor as a stream: CR to column 0 (CR LF also one row down), LF to column 0
  // of the next row, BEL ignored, BS one column left; every other byte written with wrap at the
  // right edge, and the screen scrolls up when the cursor would leave the last row.
  void write_console_text(std::string_view text);
  // Frame kDouble or any other value for single. top == bottom draws a horizontal line, left ==
  // right a vertical one; the inside is untouched; the cursor ends at (top + 1, left + 1).
  void draw_box(int top, int left, int bottom, int right, int frame_type = frame::kSingle);

  // --- screen images ---
  // Coordinates are cut as for clear_region; a bottom above top (right left of left) is swapped.
  ScreenImage save_region(int top, int left, int bottom, int right) const;
  // Lays the image's cells back row by row over the (cut) rectangle; an invalid image does
  // nothing.
  void restore_region(int top, int left, int bottom, int right, const ScreenImage& image);
  ScreenImage save_screen() const { return save_region(0, 0, kToEdge, kToEdge); }
  void restore_screen(const ScreenImage& image) { restore_region(0, 0, kToEdge, kToEdge, image); }

  // --- colours ---
  // Returns the setting in force as a colour string, then applies the given one (the standard
  // slot becomes current).
  std::string set_colour(std::string_view colour_string);
  std::string colour() const { return colours_.report(); }
  void select_slot(int index) { colours_.select(index); }
  const ColourSetting& colours() const { return colours_; }

  // --- keyboard ---
  // The next key: the queued text first, then the ring (filled from the terminal). With wait it
  // waits without limit, without it returns 0 when nothing is there. Sets the last key; never
  // calls a key handler. A waiting read is a safe point: when a stop was requested (a signal,
  // the terminal gone; base/stop_request.h) it throws RunQuit instead, before or during the
  // wait.
  int read_key(bool wait);
  int last_key() const { return last_key_; }
  // The key read_key would return next, without taking it; 0 when none.
  int next_key();
  // Empties the ring and the queued text, then queues the text's bytes; ";" is read as Enter.
  void fill_keyboard(std::string_view text);
  // Puts a key into the ring as if typed; a full ring (49 keys) loses it.
  void push_key(int code);
  // The cell of the last mouse click read.
  int last_click_row() const { return click_row_; }
  int last_click_col() const { return click_col_; }
  void set_mouse(bool on) { terminal_.set_mouse(on); }

  // Installs handler for code, or removes it when handler is empty; returns the previous one.
  KeyHandler set_key_handler(int code, KeyHandler handler = nullptr);
  // The handler for code, or an empty function.
  KeyHandler key_handler(int code) const;
  // When code has a handler, calls it with the console and call site and returns true.
  bool run_key_handler(int code, const KeyHandlerCall& call);

  // The wait prompt: CR LF, the prompt as console text (default "Press any key to
  // continue..."), then keys until one without a handler arrives (keys with a handler run it and
  // the wait goes on). Returns that key's character (key::character_of) as a one-byte text,
  // written after the prompt, or "" when it has none.
  std::string wait_key(std::optional<std::string_view> prompt = std::nullopt);

  // Shows the grid and cursor on the terminal now (waits for keys do it themselves). The run
  // calls it before slow work, so that what it has put up is seen while the work goes on.
  void refresh();

  // The clock that times updates of the screen during long work (console/progress.h): the
  // steady clock unless set; tests set their own.
  void set_clock(MsClock clock) { clock_ = std::move(clock); }
  const MsClock& clock() const { return clock_; }
  // How long long work runs before its progress shows (Progress::kDelayMs unless set).
  void set_progress_delay(int64_t ms) { progress_delay_ms_ = ms; }
  int64_t progress_delay() const { return progress_delay_ms_; }

 private:
  void put_cell(int row, int col, char32_t ch);
  void console_newline();
  void pump();
  bool take_key(bool consume, KeyEvent* out);
  void push_event(const KeyEvent& e);

  Terminal& terminal_;
  ScreenGrid grid_;
  ColourSetting colours_;
  int row_ = 0, col_ = 0;
  int shape_ = 1;

  std::array<KeyEvent, kRingPlaces> ring_{};
  int head_ = 0, tail_ = 0;  // empty when equal; full when tail + 1 == head (mod places)
  std::string queued_;       // filled by fill_keyboard, read before the ring
  size_t queued_pos_ = 0;
  int last_key_ = 0;
  int click_row_ = -1, click_col_ = -1;
  std::map<int, KeyHandler> handlers_;
  MsClock clock_ = steady_ms;
  int64_t progress_delay_ms_ = Progress::kDelayMs;
};

// Clears rows 0..24, columns 0..79 (cut to the screen) and homes the cursor.
void CLS(Console& con);
// Moves the cursor by writing an empty text at (y, x).
void MY_SETPOS(Console& con, int y, int x);
// The text cut or filled on the right to len bytes. len <= 0 gives ""; an empty text gives fill
// repeated len times; otherwise the first len bytes plus fill repeated for each missing byte
// (so a fill of more than one byte makes the result longer than len).
std::string PADRIGHT(std::string_view text, long len, std::string_view fill = " ");
// The text (cut to len bytes) centred in len: fill repeated (missing / 2) times before it and the
// rest after. len <= 0 gives ""; an empty text gives fill repeated len times.
std::string PADCENTER(std::string_view text, long len, std::string_view fill = " ");
// Puts the console back as start-up found it: close_tables (closes every table and selects work
// area 1; may be empty), the start colours, the screen image saved at start-up over the whole
// screen (an invalid image leaves the screen alone), a visible cursor, the rest of the start row
// cleared from the start column, the cursor there.
void QRT(Console& con, const std::function<void()>& close_tables, const ScreenImage& dosfenster,
         int dos_row, int dos_col);

}  // namespace dok
