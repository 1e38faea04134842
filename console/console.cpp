/*
 * Keeps a text screen in memory and feeds it from writes, boxes and saved images, while keys come
 * in from the terminal, a ring or a queued text. Characters reach the grid through put_cell, which
 * drops positions outside it and adds the current colour; restore_region copies stored cells with
 * their own colours instead. Nothing shows on the terminal until refresh, which a waiting read_key
 * calls before it waits. Keys pass from pump or the wait through push_event into the ring, and
 * take_key hands them out after any queued text. wait_key joins both halves: it writes a prompt,
 * reads keys and runs their handlers.
 */
#include "console/console.h"

#include <algorithm>

#include "base/stop_request.h"
#include "text/cp858.h"

namespace dok {
namespace {

// Both tables go clockwise from the top left corner: even places are corners, odd places the top,
// right, bottom and left sides.
constexpr char32_t kDoubleFrame[8] = {U'╔', U'═', U'╗', U'║', U'╝', U'═', U'╚', U'║'};
constexpr char32_t kSingleFrame[8] = {U'┌', U'─', U'┐', U'│', U'┘', U'─', U'└', U'│'};

int clamp_to(int v, int last) {
  return std::clamp(v, 0, last);
}

struct Rect {
  int top, left, bottom, right;
};

// Cuts a rectangle to the grid and puts its corners in order.
Rect cut_rect(const ScreenGrid& g, int top, int left, int bottom, int right) {
  // Cutting turns kToEdge into the last row or column. Since it moves every corner onto the grid,
  // the result has at least one cell: rows 30 to 40 of a 25-row screen become row 24 alone.
  Rect r{clamp_to(top, g.rows() - 1), clamp_to(left, g.cols() - 1), clamp_to(bottom, g.rows() - 1),
         clamp_to(right, g.cols() - 1)};
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  if (r.right < r.left) std::swap(r.left, r.right);
  return r;
}

}  // namespace

Console::Console(Terminal& terminal)
    : terminal_(terminal),
      grid_(std::clamp(terminal.max_rows(), 1, 25), std::clamp(terminal.max_cols(), 1, 80)) {}

bool Console::set_size(int rows, int cols) {
  if (rows < 1 || cols < 1) return false;
  // The request is cut rather than refused, so a false result can still have changed the grid.
  const int r = std::min(rows, std::max(terminal_.max_rows(), 1));
  const int c = std::min(cols, std::max(terminal_.max_cols(), 1));
  if (r != grid_.rows() || c != grid_.cols()) grid_.resize(r, c);
  return r == rows && c == cols;
}

void Console::move_cursor(int row, int col) {
  row_ = row;
  col_ = col;
}

int Console::set_cursor_shape(int shape) {
  const int previous = shape_;
  shape_ = shape < 0 || shape > 4 ? 1 : shape;
  return previous;
}

void Console::put_cell(int row, int col, char32_t ch) {
  // The cursor and the corners of a box may lie outside the grid, so this check is what keeps
  // their writes inside it.
  if (grid_.contains(row, col)) grid_.at(row, col) = Cell{ch, colours_.current()};
}

void Console::put_text(int row, int col, std::string_view text) {
  if (row < 0 || row > max_row()) return;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes left of column 0 are skipped but still take up their columns: "abcd" at column -2
    // shows "cd" from column 0.
    const long c = static_cast<long>(col) + static_cast<long>(i);
    if (c > max_col()) break;
    if (c >= 0)
      put_cell(row, static_cast<int>(c), cp858::screen_symbol(static_cast<unsigned char>(text[i])));
  }
}

void Console::write_text(int row, int col, std::string_view text) {
  put_text(row, col, text);
  const long end = static_cast<long>(col) + static_cast<long>(text.size());
  // Text from column 75 of 80 with 8 bytes would end at 83 and stops at 80. A start already beyond
  // the edge, such as 85, is its own limit, so the cursor stays there.
  const long edge = std::max<long>(col, grid_.cols());
  row_ = row;
  col_ = static_cast<int>(std::min(end, edge));
}

void Console::clear_region(int top, int left, int bottom, int right) {
  // The corners aren't swapped here as in cut_rect: a bottom that is above the top after cutting
  // clears nothing.
  const int t = clamp_to(top, max_row()), l = clamp_to(left, max_col());
  const int b = clamp_to(bottom, max_row()), r = clamp_to(right, max_col());
  for (int y = t; y <= b; ++y)
    for (int x = l; x <= r; ++x) put_cell(y, x, U' ');
}

void Console::console_newline() {
  col_ = 0;
  ++row_;
  if (row_ > max_row()) {
    // The distance can be more than one row, since move_cursor accepts any row: a line feed at row
    // 40 of a 25-row screen scrolls by 17.
    grid_.scroll_up(row_ - max_row(), colours_.current());
    row_ = max_row();
  }
}

void Console::write_console_text(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == 13) {
      col_ = 0;
      if (i + 1 < text.size() && text[i + 1] == 10) {
        ++i;
        console_newline();
      }
    } else if (b == 10) {
      console_newline();
    } else if (b == 7) {
      // bell: nothing to show
    } else if (b == 8) {
      // Steps back without erasing; the next byte overwrites the cell.
      if (col_ > 0) --col_;
    } else {
      // move_cursor and write_text can leave the cursor off the screen, so it is brought back
      // before the byte is placed. A column past the right edge counts as a full row and wraps.
      row_ = clamp_to(row_, max_row());
      if (col_ < 0) col_ = 0;
      if (col_ > max_col()) console_newline();
      put_cell(row_, col_, cp858::screen_symbol(b));
      ++col_;
      // Wraps as soon as the last column is filled, not at the next byte, so a byte in the bottom
      // right cell scrolls the screen at once.
      if (col_ > max_col()) console_newline();
    }
  }
}

void Console::draw_box(int top, int left, int bottom, int right, int frame_type) {
  const char32_t* f = frame_type == frame::kDouble ? kDoubleFrame : kSingleFrame;
  // Loops run over the cells on the screen only; the frame beyond it is left out.
  const auto cols_between = [&](int from, int to, auto draw) {
    for (long x = std::max<long>(from, 0); x <= std::min<long>(to, max_col()); ++x)
      draw(static_cast<int>(x));
  };
  const auto rows_between = [&](int from, int to, auto draw) {
    for (long y = std::max<long>(from, 0); y <= std::min<long>(to, max_row()); ++y)
      draw(static_cast<int>(y));
  };
  // This test comes first, so a box of a single cell is drawn as a piece of horizontal line.
  if (top == bottom) {
    cols_between(left, right, [&](int x) { put_cell(top, x, f[1]); });
  } else if (left == right) {
    rows_between(top, bottom, [&](int y) { put_cell(y, left, f[3]); });
  } else {
    put_cell(top, left, f[0]);
    put_cell(top, right, f[2]);
    put_cell(bottom, right, f[4]);
    put_cell(bottom, left, f[6]);
    // The sides leave out the corners already drawn; with left 4 and right 5 the range is 5 to 4
    // and nothing is drawn. The limits keep the casts to int in range for extreme coordinates.
    cols_between(static_cast<int>(std::min<long>(static_cast<long>(left) + 1, INT_MAX)),
                 static_cast<int>(std::max<long>(static_cast<long>(right) - 1, INT_MIN)),
                 [&](int x) {
                   put_cell(top, x, f[1]);
                   put_cell(bottom, x, f[5]);
                 });
    rows_between(static_cast<int>(std::min<long>(static_cast<long>(top) + 1, INT_MAX)),
                 static_cast<int>(std::max<long>(static_cast<long>(bottom) - 1, INT_MIN)),
                 [&](int y) {
                   put_cell(y, left, f[7]);
                   put_cell(y, right, f[3]);
                 });
  }
  // A coordinate of INT_MAX stays as it is, because adding one would overflow.
  move_cursor(top == INT_MAX ? top : top + 1, left == INT_MAX ? left : left + 1);
}

ScreenImage Console::save_region(int top, int left, int bottom, int right) const {
  const Rect r = cut_rect(grid_, top, left, bottom, right);
  ScreenImage image;
  image.valid_ = true;
  image.rows_ = r.bottom - r.top + 1;
  image.cols_ = r.right - r.left + 1;
  image.cells_.reserve(static_cast<size_t>(image.rows_) * static_cast<size_t>(image.cols_));
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) image.cells_.push_back(grid_.at(y, x));
  return image;
}

void Console::restore_region(int top, int left, int bottom, int right, const ScreenImage& image) {
  if (!image.valid()) return;
  const Rect r = cut_rect(grid_, top, left, bottom, right);
  size_t i = 0;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) {
      // Cells are laid out in reading order whatever the image's own shape: an image 3 wide put
      // into a rectangle 2 wide continues its first row on the second. When the cells run out, the
      // rest of the rectangle keeps what it shows.
      if (i == image.cells_.size()) return;
      grid_.at(y, x) = image.cells_[i++];
    }
}

std::string Console::set_colour(std::string_view colour_string) {
  // Has to be taken before apply changes the slots. Passing it back later restores the colours,
  // but not which slot was current.
  std::string previous = colours_.report();
  colours_.apply(colour_string);
  return previous;
}

void Console::push_event(const KeyEvent& e) {
  // One place stays free so that a full ring can be told from an empty one: with head 0 and tail
  // 49 the next place is 0, and the key is dropped.
  const int next = (tail_ + 1) % kRingPlaces;
  if (next == head_) return;  // full: the key is lost
  ring_[static_cast<size_t>(tail_)] = e;
  tail_ = next;
}

void Console::push_key(int code) {
  push_event(KeyEvent{code, -1, -1});
}

void Console::pump() {
  if (queued_pos_ < queued_.size()) return;  // the queued text comes first anyway
  std::vector<KeyEvent> events;
  terminal_.poll(&events);
  for (const KeyEvent& e : events) push_event(e);
}

bool Console::take_key(bool consume, KeyEvent* out) {
  if (queued_pos_ < queued_.size()) {
    // Read as unsigned, so that bytes from 0x80 up give positive key codes: 0x84 is 132.
    const auto b = static_cast<unsigned char>(queued_[queued_pos_]);
    *out = KeyEvent{b == ';' ? key::kEnter : b, -1, -1};
    // A look without consuming stops at the first condition and leaves the position alone. Taking
    // the last byte empties the queue, which lets pump poll the terminal again.
    if (consume && ++queued_pos_ == queued_.size()) {
      queued_.clear();
      queued_pos_ = 0;
    }
    return true;
  }
  if (head_ == tail_) return false;
  *out = ring_[static_cast<size_t>(head_)];
  if (consume) head_ = (head_ + 1) % kRingPlaces;
  return true;
}

int Console::read_key(bool wait) {
  if (wait) {
    stop::check();  // every key wait is a safe point to end the run at
    refresh();      // whoever waits for a key sees the screen as it stands
  }
  pump();
  KeyEvent e;
  while (!take_key(true, &e)) {
    // Returns before last_key_ is set, so a read that finds nothing keeps the previous key.
    if (!wait) return key::kNone;
    std::vector<KeyEvent> events;
    terminal_.wait(&events);
    // A wait may bring no events, hence the loop. The events go into the ring before the stop
    // check, so a stop doesn't discard them.
    for (const KeyEvent& ev : events) push_event(ev);
    stop::check();
  }
  last_key_ = e.code;
  if (e.code == key::kMouseClick) {
    click_row_ = e.row;
    click_col_ = e.col;
  }
  return e.code;
}

int Console::next_key() {
  pump();
  KeyEvent e;
  return take_key(false, &e) ? e.code : key::kNone;
}

void Console::fill_keyboard(std::string_view text) {
  // Making both equal empties the ring; the old entries are simply overwritten later.
  head_ = tail_ = 0;
  queued_.assign(text);
  queued_pos_ = 0;
}

KeyHandler Console::set_key_handler(int code, KeyHandler handler) {
  KeyHandler previous;
  auto it = handlers_.find(code);
  if (it != handlers_.end()) {
    previous = std::move(it->second);
    handlers_.erase(it);
  }
  // An empty handler ends here with the entry erased, which is how a handler is removed.
  if (handler) handlers_[code] = std::move(handler);
  return previous;
}

KeyHandler Console::key_handler(int code) const {
  auto it = handlers_.find(code);
  return it == handlers_.end() ? KeyHandler() : it->second;
}

bool Console::run_key_handler(int code, const KeyHandlerCall& call) {
  // A copy: the handler may replace or remove itself while it runs.
  KeyHandler handler = key_handler(code);
  if (!handler) return false;
  handler(*this, call);
  return true;
}

std::string Console::wait_key(std::optional<std::string_view> prompt) {
  write_console_text("\r\n");
  // An empty prompt counts as given and shows nothing; the default text is for a missing one.
  write_console_text(prompt ? *prompt : std::string_view("Press any key to continue..."));
  while (true) {
    const int k = read_key(true);
    // The loop continues without writing the prompt again, and the next read sees whatever the
    // handler has queued.
    if (run_key_handler(k, KeyHandlerCall{"WAIT_KEY", 0, ""})) continue;
    const int ch = key::character_of(k);
    // A key without a character, such as a function key, ends the wait too.
    if (ch < 0) return "";
    std::string s(1, static_cast<char>(ch));
    write_console_text(s);
    return s;
  }
}

void Console::refresh() {
  terminal_.present(grid_, CursorView{row_, col_, shape_});
}

void CLS(Console& con) {
  con.clear_region(0, 0, 24, 79);
  con.move_cursor(0, 0);
}

void MY_SETPOS(Console& con, int y, int x) {
  con.write_text(y, x, "");
}

namespace {
// Counts repetitions, not bytes: "xy" two times is four bytes long.
std::string repeat(std::string_view fill, long times) {
  std::string out;
  if (times <= 0) return out;
  out.reserve(fill.size() * static_cast<size_t>(times));
  for (long i = 0; i < times; ++i) out += fill;
  return out;
}
}  // namespace

std::string PADRIGHT(std::string_view text, long len, std::string_view fill) {
  if (len <= 0) return "";
  if (text.empty()) return repeat(fill, len);
  std::string out(
      text.substr(0, static_cast<size_t>(std::min<long>(len, static_cast<long>(text.size())))));
  return out + repeat(fill, len - static_cast<long>(out.size()));
}

std::string PADCENTER(std::string_view text, long len, std::string_view fill) {
  if (len <= 0) return "";
  if (text.empty()) return repeat(fill, len);
  const std::string_view cut =
      text.substr(0, static_cast<size_t>(std::min<long>(len, static_cast<long>(text.size()))));
  const long missing = len - static_cast<long>(cut.size());
  // An odd byte goes to the right: "AB" in 7 misses 5, so 2 go before it and 3 after.
  return repeat(fill, missing / 2) + std::string(cut) + repeat(fill, missing - missing / 2);
}

void QRT(Console& con, const std::function<void()>& close_tables, const ScreenImage& dosfenster,
         int dos_row, int dos_col) {
  if (close_tables) close_tables();
  // The order matters from here: the colours come first so that the row is cleared in the start
  // colours, the image comes before the clearing so that it can't bring the cleared cells back,
  // and refresh comes last to show the result.
  con.set_colour("");
  con.restore_screen(dosfenster);
  con.set_cursor_shape(1);
  con.clear_region(dos_row, dos_col, dos_row, Console::kToEdge);
  con.move_cursor(dos_row, dos_col);
  con.refresh();
}

}  // namespace dok
