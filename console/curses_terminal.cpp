// The real terminal through ncursesw: the native terminal (console/native_terminal.h) on
// every platform but Windows.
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

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <optional>

#include "base/stop_request.h"
#include "console/key_decoder.h"
#include "console/native_terminal.h"
#include "console/terminal_check.h"

namespace dok {
namespace {

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// PC colour bits are blue 1, green 2, red 4; curses has red 1, green 2, blue 4.
short curses_colour(int pc) {
  return static_cast<short>(((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2));
}

// The line-drawing fallback for a terminal charset without box characters.
chtype acs_fallback(char32_t ch) {
  switch (ch) {
    case U'┌':
    case U'╔':
      return ACS_ULCORNER;
    case U'┐':
    case U'╗':
      return ACS_URCORNER;
    case U'└':
    case U'╚':
      return ACS_LLCORNER;
    case U'┘':
    case U'╝':
      return ACS_LRCORNER;
    case U'─':
    case U'═':
      return ACS_HLINE;
    case U'│':
    case U'║':
      return ACS_VLINE;
    case U'├':
    case U'╠':
      return ACS_LTEE;
    case U'┤':
    case U'╣':
      return ACS_RTEE;
    case U'┬':
    case U'╦':
      return ACS_TTEE;
    case U'┴':
    case U'╩':
      return ACS_BTEE;
    case U'┼':
    case U'╬':
      return ACS_PLUS;
    case U'░':
    case U'▒':
    case U'▓':
      return ACS_CKBOARD;
    case U'█':
      return ACS_BLOCK;
    default:
      return '?';
  }
}

class CursesTerminal final : public Terminal {
 public:
  // Takes over a screen newterm() made on stdin/stdout and sets it up for us: raw bytes,
  // colours, and the charset's high half for the key decoder when it isn't UTF-8.
  CursesTerminal(SCREEN* screen, std::FILE* out) : screen_(screen), out_(out) {
    set_term(screen_);
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);  // escape sequences are ours to decode
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    if (has_colors() && start_color() == OK) {
      colour_ = true;
      sixteen_ = COLORS >= 16;
    }
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (!utf8_) {
      std::array<char32_t, 128> high{};
      for (int b = 0x80; b <= 0xFF; ++b) {
        const char c = static_cast<char>(b);
        wchar_t w = 0;
        std::mbstate_t st{};
        if (std::mbrtowc(&w, &c, 1, &st) == 1)
          high[static_cast<size_t>(b - 0x80)] = static_cast<char32_t>(w);
      }
      decoder_ = KeyDecoder(high);
    }
  }
  ~CursesTerminal() override {  // leaves the alternate screen
    set_mouse(false);
    curs_set(1);
    endwin();
    delscreen(screen_);
  }
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  int max_rows() const override { return LINES; }
  int max_cols() const override { return COLS; }

  void present(const ScreenGrid& grid, const CursorView& cursor) override {
    follow_resize();
    if (!last_grid_ || last_grid_->rows() != grid.rows() || last_grid_->cols() != grid.cols()) {
      last_grid_.emplace(grid);
    } else {
      *last_grid_ = grid;
    }
    last_cursor_ = cursor;
    const int rows = std::min(grid.rows(), LINES), cols = std::min(grid.cols(), COLS);
    const bool full = !drawn_ || drawn_->rows() != grid.rows() || drawn_->cols() != grid.cols();
    if (full) erase();
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        if (full || !(drawn_->at(r, c) == grid.at(r, c))) draw_cell(r, c, grid.at(r, c));
    drawn_ = grid;
    const bool visible = cursor.shape != 0 && cursor.row >= 0 && cursor.col >= 0 &&
                         cursor.row < rows && cursor.col < cols;
    if (visible) move(cursor.row, cursor.col);
    curs_set(!visible ? 0 : cursor.shape == 1 ? 1 : 2);
    refresh();
  }

  void poll(std::vector<KeyEvent>* out) override { take_input(out); }

  // Sleeps in poll() on the terminal and on the stop request's pipe, so a signal wakes the wait
  // (the console then ends it). Input that reads as nothing although poll() called it ready is
  // the end of input or a read error: the terminal is gone, which counts as a hang-up. Without
  // that rule a closed window would leave us spinning here.
  void wait(std::vector<KeyEvent>* out) override {
    const size_t before = out->size();
    while (true) {
      take_input(out);
      if (out->size() > before || stop::requested() != 0) return;
      int wait_ms = -1;
      if (decoder_.pending())
        wait_ms = static_cast<int>(std::max<int64_t>(1, decoder_.deadline() - now_ms()));
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stop::wake_fd(), POLLIN, 0}};
      const int ready = ::poll(fds, 2, wait_ms);
      if (ready <= 0) continue;  // the Esc deadline passed, or a signal (a resize among them)
      if (fds[0].revents != 0 && take_input(out) == 0 && out->size() == before &&
          stop::requested() == 0) {
        stop::request(SIGHUP, true);
      }
    }
  }

  void set_mouse(bool on) override {
    if (on == mouse_) return;
    mouse_ = on;
    // Button presses in SGR form (and X10 form from terminals without it).
    std::fputs(on ? "\033[?1000h\033[?1006h" : "\033[?1006l\033[?1000l", out_);
    std::fflush(out_);
  }

 private:
  // Colour pair and video attributes of a console attribute.
  void style(uint8_t a, attr_t* attrs, short* pair) {
    *attrs = A_NORMAL;
    *pair = 0;
    const int fg = a & 0x0F, bg = (a >> 4) & 0x0F;
    if (!colour_) {
      if ((bg & 7) != 0 && (fg & 7) == 0) *attrs |= A_REVERSE;
      if (fg & 8) *attrs |= A_BOLD;
      return;
    }
    short cf = curses_colour(fg & 7), cb = curses_colour(bg & 7);
    if (sixteen_) {
      if (fg & 8) cf = static_cast<short>(cf + 8);
      if (bg & 8) cb = static_cast<short>(cb + 8);
    } else if (fg & 8) {
      *attrs |= A_BOLD;
    }
    const int key = cf | (cb << 4);
    auto it = pairs_.find(key);
    if (it == pairs_.end()) {
      const int next = static_cast<int>(pairs_.size()) + 1;
      if (next >= COLOR_PAIRS) return;  // no pair left: default colours
      init_pair(static_cast<short>(next), cf, cb);
      it = pairs_.emplace(key, static_cast<short>(next)).first;
    }
    *pair = it->second;
  }

  void draw_cell(int r, int c, const Cell& cell) {
    attr_t attrs;
    short pair;
    style(cell.attr, &attrs, &pair);
    const auto wc = static_cast<wchar_t>(cell.ch);
    bool representable = utf8_;
    if (!representable) {
      char mb[MB_LEN_MAX];
      std::mbstate_t st{};
      representable = std::wcrtomb(mb, wc, &st) != static_cast<size_t>(-1);
    }
    if (representable) {
      const wchar_t text[2] = {wc, L'\0'};
      cchar_t cc;
      setcchar(&cc, text, attrs, pair, nullptr);
      mvadd_wch(r, c, &cc);
    } else {
      mvaddch(r, c, acs_fallback(cell.ch) | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
    }
  }

  // A resize that happened while nobody read keys (the run's long steps show the screen
  // without waiting for input): curses learns of it here and everything is drawn anew.
  void follow_resize() {
    winsize ws{};
    if (ioctl(fileno(out_), TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    if (ws.ws_row == LINES && ws.ws_col == COLS) return;
    resizeterm(ws.ws_row, ws.ws_col);
    drawn_.reset();
    clearok(curscr, TRUE);
  }

  void resized() {
    drawn_.reset();
    clearok(curscr, TRUE);
    if (last_grid_) {
      const ScreenGrid grid = *last_grid_;
      present(grid, last_cursor_);
    }
  }

  void take(int c, std::vector<KeyEvent>* out) {
    if (c == KEY_RESIZE) {
      resized();
    } else if (c >= 0 && c <= 255) {
      decoder_.feed(static_cast<unsigned char>(c), now_ms(), out);
    }
  }

  // Takes what has arrived; returns how many codes curses handed over.
  int take_input(std::vector<KeyEvent>* out) {
    timeout(0);
    int taken = 0;
    for (int c = getch(); c != ERR; c = getch(), ++taken) take(c, out);
    decoder_.flush(now_ms(), out);
    return taken;
  }

  SCREEN* screen_;
  std::FILE* out_;  // where the screen goes (see screen_stream)
  bool utf8_ = true;
  KeyDecoder decoder_;
  bool colour_ = false;
  bool sixteen_ = false;
  std::map<int, short> pairs_;
  std::optional<ScreenGrid> drawn_;      // what the terminal shows now, for drawing differences
  std::optional<ScreenGrid> last_grid_;  // the console's grid, redrawn after a resize
  CursorView last_cursor_;
  bool mouse_ = false;
};

}  // namespace

// Starts curses on stdin and the screen stream (stdout, or stdin's terminal when stdout goes to
// a file); null when they aren't a terminal or curses can't start. Sets the character-type
// locale from the environment when the program left it at "C".
std::unique_ptr<Terminal> open_native_terminal() {
  std::FILE* const out = screen_stream();
  if (!isatty(STDIN_FILENO) || out == nullptr) return nullptr;
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  if (ctype == nullptr || std::strcmp(ctype, "C") == 0) std::setlocale(LC_CTYPE, "");
  SCREEN* screen = newterm(nullptr, out, stdin);
  if (screen == nullptr) return nullptr;
  return std::make_unique<CursesTerminal>(screen, out);
}

}  // namespace dok
