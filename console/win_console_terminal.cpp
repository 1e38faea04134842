// The Windows console through its wide-character API: the native terminal
// (console/native_terminal.h) on Windows.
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
// - Stop: a key wait returns, keyless, once a stop is requested (a closed window, Ctrl+Break),
//   so the run ends at that safe point; a console gone for good requests a hang-up.
// - Mouse: while switched on, left-button presses are clicks on the cell under the pointer
//   (quick-edit selection is off meanwhile, as it would swallow them).

#include "console/native_terminal.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "base/stop_request.h"
#include "console/keys.h"
#include "console/win_keys.h"

namespace dok {

// Our key numbers are the system's.
static_assert(winkey::kBack == VK_BACK && winkey::kTab == VK_TAB && winkey::kReturn == VK_RETURN &&
              winkey::kShift == VK_SHIFT && winkey::kControl == VK_CONTROL &&
              winkey::kMenu == VK_MENU && winkey::kEscape == VK_ESCAPE &&
              winkey::kPrior == VK_PRIOR && winkey::kNext == VK_NEXT && winkey::kEnd == VK_END &&
              winkey::kHome == VK_HOME && winkey::kLeft == VK_LEFT && winkey::kUp == VK_UP &&
              winkey::kRight == VK_RIGHT && winkey::kDown == VK_DOWN &&
              winkey::kInsert == VK_INSERT && winkey::kDelete == VK_DELETE &&
              winkey::kF1 == VK_F1 && winkey::kF12 == VK_F12);
static_assert(winkey::kRightAlt == RIGHT_ALT_PRESSED && winkey::kLeftAlt == LEFT_ALT_PRESSED &&
              winkey::kRightCtrl == RIGHT_CTRL_PRESSED && winkey::kLeftCtrl == LEFT_CTRL_PRESSED &&
              winkey::kShiftPressed == SHIFT_PRESSED);

namespace {

// Percent of the cell the cursor covers, by shape.
DWORD cursor_size(int shape) {
  switch (shape) {
    case 2:
      return 50;
    case 3:
      return 99;
    case 4:
      return 66;
    default:
      return 13;
  }
}

constexpr DWORD kStopLookMs = 50;

class WinConsoleTerminal final : public Terminal {
 public:
  // Takes over the console: our screen buffer (already made active) and the input mode.
  WinConsoleTerminal(HANDLE in, HANDLE previous, HANDLE buffer, DWORD previous_in_mode)
      : in_(in), previous_(previous), buffer_(buffer), previous_in_mode_(previous_in_mode) {
    set_input_mode();
  }
  ~WinConsoleTerminal() override {  // the previous screen buffer and input mode come back
    SetConsoleActiveScreenBuffer(previous_);
    CloseHandle(buffer_);
    SetConsoleMode(in_, previous_in_mode_);
  }
  WinConsoleTerminal(const WinConsoleTerminal&) = delete;
  WinConsoleTerminal& operator=(const WinConsoleTerminal&) = delete;

  int max_rows() const override {
    const SMALL_RECT w = window();
    return w.Bottom - w.Top + 1;
  }
  int max_cols() const override {
    const SMALL_RECT w = window();
    return w.Right - w.Left + 1;
  }

  void present(const ScreenGrid& grid, const CursorView& cursor) override {
    if (!last_grid_ || last_grid_->rows() != grid.rows() || last_grid_->cols() != grid.cols()) {
      last_grid_.emplace(grid);
    } else {
      *last_grid_ = grid;
    }
    last_cursor_ = cursor;
    const SMALL_RECT win = window();
    const int rows = std::min(grid.rows(), win.Bottom - win.Top + 1);
    const int cols = std::min(grid.cols(), win.Right - win.Left + 1);
    const bool changed =
        !drawn_ || drawn_->rows() != grid.rows() || drawn_->cols() != grid.cols() || [&] {
          for (int r = 0; r < grid.rows(); ++r)
            for (int c = 0; c < grid.cols(); ++c)
              if (!(drawn_->at(r, c) == grid.at(r, c))) return true;
          return false;
        }();
    if (changed && rows > 0 && cols > 0) {
      std::vector<CHAR_INFO> cells(static_cast<size_t>(rows * cols));
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
          const Cell& cell = grid.at(r, c);
          CHAR_INFO& ci = cells[static_cast<size_t>(r * cols + c)];
          ci.Char.UnicodeChar = cell.ch <= 0xFFFF && (cell.ch < 0xD800 || cell.ch >= 0xE000)
                                    ? static_cast<WCHAR>(cell.ch)
                                    : L'?';
          ci.Attributes = cell.attr;
        }
      }
      SMALL_RECT region{win.Left, win.Top, static_cast<SHORT>(win.Left + cols - 1),
                        static_cast<SHORT>(win.Top + rows - 1)};
      WriteConsoleOutputW(buffer_, cells.data(),
                          COORD{static_cast<SHORT>(cols), static_cast<SHORT>(rows)}, COORD{0, 0},
                          &region);
      drawn_ = grid;
    }
    const bool visible = cursor.shape != 0 && cursor.row >= 0 && cursor.col >= 0 &&
                         cursor.row < rows && cursor.col < cols;
    if (visible) {
      SetConsoleCursorPosition(buffer_, COORD{static_cast<SHORT>(win.Left + cursor.col),
                                              static_cast<SHORT>(win.Top + cursor.row)});
    }
    CONSOLE_CURSOR_INFO ci{cursor_size(cursor.shape), visible ? TRUE : FALSE};
    SetConsoleCursorInfo(buffer_, &ci);
  }

  void poll(std::vector<KeyEvent>* out) override {
    INPUT_RECORD recs[64];
    DWORD n = 0;
    while (GetNumberOfConsoleInputEvents(in_, &n) && n > 0) {
      DWORD got = 0;
      if (!ReadConsoleInputW(in_, recs, std::min<DWORD>(n, 64), &got) || got == 0) return;
      for (DWORD i = 0; i < got; ++i) take(recs[i], out);
    }
  }

  // Returns with keys, or without once a stop is requested: the console's control handler runs
  // on a thread of its own and has no way to wake this one, so the wait looks at the request
  // every kStopLookMs. A console that can't be waited on any more is gone: a hang-up, as on
  // POSIX.
  void wait(std::vector<KeyEvent>* out) override {
    const size_t before = out->size();
    while (true) {
      poll(out);
      if (out->size() > before || stop::requested() != 0) return;
      if (WaitForSingleObject(in_, kStopLookMs) == WAIT_FAILED) {
        stop::request(stop::kHangUp, true);
        return;
      }
    }
  }

  void set_mouse(bool on) override {
    if (on == mouse_) return;
    mouse_ = on;
    set_input_mode();
  }

 private:
  SMALL_RECT window() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(buffer_, &info)) return SMALL_RECT{0, 0, 79, 24};
    return info.srWindow;
  }

  void set_input_mode() {
    DWORD mode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
    if (mouse_) {
      mode |= ENABLE_MOUSE_INPUT;
    } else {
      mode |= previous_in_mode_ & (ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE);
    }
    SetConsoleMode(in_, mode);
  }

  void resized() {
    // Keep the buffer as big as the window, so nothing scrolls.
    const SMALL_RECT win = window();
    SetConsoleScreenBufferSize(buffer_, COORD{static_cast<SHORT>(win.Right - win.Left + 1),
                                              static_cast<SHORT>(win.Bottom - win.Top + 1)});
    drawn_.reset();
    if (last_grid_) {
      const ScreenGrid grid = *last_grid_;
      present(grid, last_cursor_);
    }
  }

  void take(const INPUT_RECORD& rec, std::vector<KeyEvent>* out) {
    switch (rec.EventType) {
      case KEY_EVENT: {
        const KEY_EVENT_RECORD& k = rec.Event.KeyEvent;
        ConsoleKey key;
        key.down = k.bKeyDown != FALSE;
        key.repeat = k.wRepeatCount;
        key.vk = k.wVirtualKeyCode;
        key.ch = static_cast<char16_t>(k.uChar.UnicodeChar);
        key.state = k.dwControlKeyState;
        keys_.feed(key, out);
        break;
      }
      case MOUSE_EVENT: {
        const MOUSE_EVENT_RECORD& m = rec.Event.MouseEvent;
        if (!mouse_ || m.dwEventFlags != 0 || (m.dwButtonState & FROM_LEFT_1ST_BUTTON_PRESSED) == 0)
          break;
        const SMALL_RECT win = window();
        out->push_back(KeyEvent{key::kMouseClick, m.dwMousePosition.Y - win.Top,
                                m.dwMousePosition.X - win.Left});
        break;
      }
      case WINDOW_BUFFER_SIZE_EVENT:
        resized();
        break;
      default:
        break;
    }
  }

  HANDLE in_ = INVALID_HANDLE_VALUE;
  HANDLE previous_ = INVALID_HANDLE_VALUE;  // the user's screen buffer
  HANDLE buffer_ = INVALID_HANDLE_VALUE;    // ours
  DWORD previous_in_mode_ = 0;
  ConsoleKeyMapper keys_;
  std::optional<ScreenGrid> drawn_;      // what the window shows now
  std::optional<ScreenGrid> last_grid_;  // the console's grid, redrawn after a resize
  CursorView last_cursor_;
  bool mouse_ = false;
};

}  // namespace

// Takes over the console of standard input and output; null when either isn't a console or the
// console refuses a screen buffer.
std::unique_ptr<Terminal> open_native_terminal() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE previous = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD previous_in_mode = 0;
  DWORD out_mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (in == INVALID_HANDLE_VALUE || in == nullptr || !GetConsoleMode(in, &previous_in_mode) ||
      !GetConsoleMode(previous, &out_mode) || !GetConsoleScreenBufferInfo(previous, &info)) {
    return nullptr;
  }
  const HANDLE buffer =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) return nullptr;
  const SMALL_RECT& w = info.srWindow;
  SetConsoleScreenBufferSize(buffer, COORD{static_cast<SHORT>(w.Right - w.Left + 1),
                                           static_cast<SHORT>(w.Bottom - w.Top + 1)});
  if (!SetConsoleActiveScreenBuffer(buffer)) {
    CloseHandle(buffer);
    return nullptr;
  }
  return std::make_unique<WinConsoleTerminal>(in, previous, buffer, previous_in_mode);
}

}  // namespace dok
