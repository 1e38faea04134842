#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "console/curses_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "base/stop_request.h"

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

}  // namespace

struct CursesTerminal::Impl {
  SCREEN* screen = nullptr;
  bool utf8 = true;
  KeyDecoder decoder;
  bool colour = false;
  bool sixteen = false;
  std::map<int, short> pairs;
  std::optional<ScreenGrid> drawn;      // what the terminal shows now, for drawing differences
  std::optional<ScreenGrid> last_grid;  // the console's grid, redrawn after a resize
  CursorView last_cursor;
  bool mouse = false;

  // Colour pair and video attributes of a console attribute.
  void style(uint8_t a, attr_t* attrs, short* pair) {
    *attrs = A_NORMAL;
    *pair = 0;
    const int fg = a & 0x0F, bg = (a >> 4) & 0x0F;
    if (!colour) {
      if ((bg & 7) != 0 && (fg & 7) == 0) *attrs |= A_REVERSE;
      if (fg & 8) *attrs |= A_BOLD;
      return;
    }
    short cf = curses_colour(fg & 7), cb = curses_colour(bg & 7);
    if (sixteen) {
      if (fg & 8) cf = static_cast<short>(cf + 8);
      if (bg & 8) cb = static_cast<short>(cb + 8);
    } else if (fg & 8) {
      *attrs |= A_BOLD;
    }
    const int key = cf | (cb << 4);
    auto it = pairs.find(key);
    if (it == pairs.end()) {
      const int next = static_cast<int>(pairs.size()) + 1;
      if (next >= COLOR_PAIRS) return;  // no pair left: default colours
      init_pair(static_cast<short>(next), cf, cb);
      it = pairs.emplace(key, static_cast<short>(next)).first;
    }
    *pair = it->second;
  }

  void draw_cell(int r, int c, const Cell& cell) {
    attr_t attrs;
    short pair;
    style(cell.attr, &attrs, &pair);
    const auto wc = static_cast<wchar_t>(cell.ch);
    bool representable = utf8;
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
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    if (ws.ws_row == LINES && ws.ws_col == COLS) return;
    resizeterm(ws.ws_row, ws.ws_col);
    drawn.reset();
    clearok(curscr, TRUE);
  }

  void present(const ScreenGrid& grid, const CursorView& cursor) {
    follow_resize();
    if (!last_grid || last_grid->rows() != grid.rows() || last_grid->cols() != grid.cols()) {
      last_grid.emplace(grid);
    } else {
      *last_grid = grid;
    }
    last_cursor = cursor;
    const int rows = std::min(grid.rows(), LINES), cols = std::min(grid.cols(), COLS);
    const bool full = !drawn || drawn->rows() != grid.rows() || drawn->cols() != grid.cols();
    if (full) erase();
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        if (full || !(drawn->at(r, c) == grid.at(r, c))) draw_cell(r, c, grid.at(r, c));
    drawn = grid;
    const bool visible = cursor.shape != 0 && cursor.row >= 0 && cursor.col >= 0 &&
                         cursor.row < rows && cursor.col < cols;
    if (visible) move(cursor.row, cursor.col);
    curs_set(!visible ? 0 : cursor.shape == 1 ? 1 : 2);
    refresh();
  }

  void resized() {
    drawn.reset();
    clearok(curscr, TRUE);
    if (last_grid) {
      const ScreenGrid grid = *last_grid;
      present(grid, last_cursor);
    }
  }

  void take(int c, std::vector<KeyEvent>* out) {
    if (c == KEY_RESIZE) {
      resized();
    } else if (c >= 0 && c <= 255) {
      decoder.feed(static_cast<unsigned char>(c), now_ms(), out);
    }
  }

  // Takes what has arrived; returns how many codes curses handed over.
  int poll(std::vector<KeyEvent>* out) {
    timeout(0);
    int taken = 0;
    for (int c = getch(); c != ERR; c = getch(), ++taken) take(c, out);
    decoder.flush(now_ms(), out);
    return taken;
  }
};

std::unique_ptr<CursesTerminal> CursesTerminal::open() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  if (ctype == nullptr || std::strcmp(ctype, "C") == 0) std::setlocale(LC_CTYPE, "");
  auto impl = std::make_unique<Impl>();
  impl->screen = newterm(nullptr, stdout, stdin);
  if (impl->screen == nullptr) return nullptr;
  set_term(impl->screen);
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);  // escape sequences are ours to decode
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  if (has_colors() && start_color() == OK) {
    impl->colour = true;
    impl->sixteen = COLORS >= 16;
  }
  impl->utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (!impl->utf8) {
    std::array<char32_t, 128> high{};
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char c = static_cast<char>(b);
      wchar_t w = 0;
      std::mbstate_t st{};
      if (std::mbrtowc(&w, &c, 1, &st) == 1)
        high[static_cast<size_t>(b - 0x80)] = static_cast<char32_t>(w);
    }
    impl->decoder = KeyDecoder(high);
  }
  return std::unique_ptr<CursesTerminal>(new CursesTerminal(std::move(impl)));
}

CursesTerminal::CursesTerminal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CursesTerminal::~CursesTerminal() {
  set_mouse(false);
  curs_set(1);
  endwin();
  delscreen(impl_->screen);
}

int CursesTerminal::max_rows() const {
  return LINES;
}
int CursesTerminal::max_cols() const {
  return COLS;
}

void CursesTerminal::present(const ScreenGrid& grid, const CursorView& cursor) {
  impl_->present(grid, cursor);
}

void CursesTerminal::poll(std::vector<KeyEvent>* out) {
  impl_->poll(out);
}

// Sleeps in poll() on the terminal and on the stop request's pipe, so a signal wakes the wait
// (the console then ends it). Input that reads as nothing although poll() called it ready is the
// end of input or a read error: the terminal is gone, which counts as a hang-up. Without that
// rule a closed window would leave us spinning here.
void CursesTerminal::wait(std::vector<KeyEvent>* out) {
  const size_t before = out->size();
  while (true) {
    impl_->poll(out);
    if (out->size() > before || stop::requested() != 0) return;
    int wait_ms = -1;
    if (impl_->decoder.pending())
      wait_ms = static_cast<int>(std::max<int64_t>(1, impl_->decoder.deadline() - now_ms()));
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stop::wake_fd(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, wait_ms);
    if (ready <= 0) continue;  // the Esc deadline passed, or a signal (a resize among them)
    if (fds[0].revents != 0 && impl_->poll(out) == 0 && out->size() == before &&
        stop::requested() == 0) {
      stop::request(SIGHUP, true);
    }
  }
}

void CursesTerminal::set_mouse(bool on) {
  if (on == impl_->mouse) return;
  impl_->mouse = on;
  // Button presses in SGR form (and X10 form from terminals without it).
  std::fputs(on ? "\033[?1000h\033[?1006h" : "\033[?1006l\033[?1000l", stdout);
  std::fflush(stdout);
}

}  // namespace dok
