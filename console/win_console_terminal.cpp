#include "console/win_console_terminal.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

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

}  // namespace

struct WinConsoleTerminal::Impl {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE previous = INVALID_HANDLE_VALUE;  // the user's screen buffer
  HANDLE buffer = INVALID_HANDLE_VALUE;    // ours
  DWORD previous_in_mode = 0;
  ConsoleKeyMapper keys;
  std::optional<ScreenGrid> drawn;      // what the window shows now
  std::optional<ScreenGrid> last_grid;  // the console's grid, redrawn after a resize
  CursorView last_cursor;
  bool mouse = false;

  SMALL_RECT window() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(buffer, &info)) return SMALL_RECT{0, 0, 79, 24};
    return info.srWindow;
  }

  void set_input_mode() {
    DWORD mode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
    if (mouse) {
      mode |= ENABLE_MOUSE_INPUT;
    } else {
      mode |= previous_in_mode & (ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE);
    }
    SetConsoleMode(in, mode);
  }

  void present(const ScreenGrid& grid, const CursorView& cursor) {
    if (!last_grid || last_grid->rows() != grid.rows() || last_grid->cols() != grid.cols()) {
      last_grid.emplace(grid);
    } else {
      *last_grid = grid;
    }
    last_cursor = cursor;
    const SMALL_RECT win = window();
    const int rows = std::min(grid.rows(), win.Bottom - win.Top + 1);
    const int cols = std::min(grid.cols(), win.Right - win.Left + 1);
    const bool changed =
        !drawn || drawn->rows() != grid.rows() || drawn->cols() != grid.cols() || [&] {
          for (int r = 0; r < grid.rows(); ++r)
            for (int c = 0; c < grid.cols(); ++c)
              if (!(drawn->at(r, c) == grid.at(r, c))) return true;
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
      WriteConsoleOutputW(buffer, cells.data(),
                          COORD{static_cast<SHORT>(cols), static_cast<SHORT>(rows)}, COORD{0, 0},
                          &region);
      drawn = grid;
    }
    const bool visible = cursor.shape != 0 && cursor.row >= 0 && cursor.col >= 0 &&
                         cursor.row < rows && cursor.col < cols;
    if (visible) {
      SetConsoleCursorPosition(buffer, COORD{static_cast<SHORT>(win.Left + cursor.col),
                                             static_cast<SHORT>(win.Top + cursor.row)});
    }
    CONSOLE_CURSOR_INFO ci{cursor_size(cursor.shape), visible ? TRUE : FALSE};
    SetConsoleCursorInfo(buffer, &ci);
  }

  void resized() {
    // Keep the buffer as big as the window, so nothing scrolls.
    const SMALL_RECT win = window();
    SetConsoleScreenBufferSize(buffer, COORD{static_cast<SHORT>(win.Right - win.Left + 1),
                                             static_cast<SHORT>(win.Bottom - win.Top + 1)});
    drawn.reset();
    if (last_grid) {
      const ScreenGrid grid = *last_grid;
      present(grid, last_cursor);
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
        keys.feed(key, out);
        break;
      }
      case MOUSE_EVENT: {
        const MOUSE_EVENT_RECORD& m = rec.Event.MouseEvent;
        if (!mouse || m.dwEventFlags != 0 || (m.dwButtonState & FROM_LEFT_1ST_BUTTON_PRESSED) == 0)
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

  void poll(std::vector<KeyEvent>* out) {
    INPUT_RECORD recs[64];
    DWORD n = 0;
    while (GetNumberOfConsoleInputEvents(in, &n) && n > 0) {
      DWORD got = 0;
      if (!ReadConsoleInputW(in, recs, std::min<DWORD>(n, 64), &got) || got == 0) return;
      for (DWORD i = 0; i < got; ++i) take(recs[i], out);
    }
  }
};

std::unique_ptr<WinConsoleTerminal> WinConsoleTerminal::open() {
  auto impl = std::make_unique<Impl>();
  impl->in = GetStdHandle(STD_INPUT_HANDLE);
  impl->previous = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD out_mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (impl->in == INVALID_HANDLE_VALUE || impl->in == nullptr ||
      !GetConsoleMode(impl->in, &impl->previous_in_mode) ||
      !GetConsoleMode(impl->previous, &out_mode) ||
      !GetConsoleScreenBufferInfo(impl->previous, &info)) {
    return nullptr;
  }
  impl->buffer =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (impl->buffer == INVALID_HANDLE_VALUE) return nullptr;
  const SMALL_RECT& w = info.srWindow;
  SetConsoleScreenBufferSize(impl->buffer, COORD{static_cast<SHORT>(w.Right - w.Left + 1),
                                                 static_cast<SHORT>(w.Bottom - w.Top + 1)});
  if (!SetConsoleActiveScreenBuffer(impl->buffer)) {
    CloseHandle(impl->buffer);
    return nullptr;
  }
  impl->set_input_mode();
  return std::unique_ptr<WinConsoleTerminal>(new WinConsoleTerminal(std::move(impl)));
}

WinConsoleTerminal::WinConsoleTerminal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WinConsoleTerminal::~WinConsoleTerminal() {
  SetConsoleActiveScreenBuffer(impl_->previous);
  CloseHandle(impl_->buffer);
  SetConsoleMode(impl_->in, impl_->previous_in_mode);
}

int WinConsoleTerminal::max_rows() const {
  const SMALL_RECT w = impl_->window();
  return w.Bottom - w.Top + 1;
}

int WinConsoleTerminal::max_cols() const {
  const SMALL_RECT w = impl_->window();
  return w.Right - w.Left + 1;
}

void WinConsoleTerminal::present(const ScreenGrid& grid, const CursorView& cursor) {
  impl_->present(grid, cursor);
}

void WinConsoleTerminal::poll(std::vector<KeyEvent>* out) {
  impl_->poll(out);
}

void WinConsoleTerminal::wait(std::vector<KeyEvent>* out) {
  const size_t before = out->size();
  while (true) {
    impl_->poll(out);
    if (out->size() > before) return;
    if (WaitForSingleObject(impl_->in, INFINITE) == WAIT_FAILED) Sleep(10);
  }
}

void WinConsoleTerminal::set_mouse(bool on) {
  if (on == impl_->mouse) return;
  impl_->mouse = on;
  impl_->set_input_mode();
}

}  // namespace dok
