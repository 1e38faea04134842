// Key events of the Windows console turned into key codes (console/keys.h).
//
// ReadConsoleInputW reports a key as a virtual-key code, the UTF-16 character it typed (0 for
// keys that type none), the state of the modifier keys and a repeat count. This header keeps
// the numbers of that interface itself, without <windows.h>, so the mapping is tested on every
// platform; console/win_console_terminal.cpp checks them against the system headers.
//
//   virtual key          key code             with Ctrl          with Shift
//   Return               Enter 13             Ctrl+Enter 10
//   Escape, Back         Esc 27, Backspace 8
//   Tab                  Tab 9                                   Shift+Tab 271
//   Up, Down             5, 24
//   Left, Right          19, 4                Ctrl+Left 26, Ctrl+Right 2
//   Home, End            1, 6                 Ctrl+Home 29, Ctrl+End 23
//   Prior, Next          Page Up 18, Down 3   Ctrl+PgUp 31, Ctrl+PgDn 30
//   Insert, Delete       22, 7
//   F1 .. F12            28, -1 .. -9, -40, -41
//   any other key        its character: the code-page byte, or key::foreign(code point); a
//                        control character (Ctrl+letter) as its code 1..31
//
// Other modifiers give the plain key. Alt with a character (but not AltGr, which the console
// reports as Ctrl+Alt) is dropped, as on a terminal. A character outside the Basic Multilingual
// Plane comes as two events (a surrogate pair) and is put together; an unpaired surrogate is
// dropped. Alt+numpad input arrives with the release of Alt and is taken then. A repeat count
// above 1 gives the key that many times.
#pragma once

#include <cstdint>
#include <vector>

#include "console/terminal.h"

namespace dok {

namespace winkey {
// Virtual-key codes.
constexpr uint16_t kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kShift = 0x10, kControl = 0x11,
                   kMenu = 0x12, kEscape = 0x1B, kPrior = 0x21, kNext = 0x22, kEnd = 0x23,
                   kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28,
                   kInsert = 0x2D, kDelete = 0x2E, kF1 = 0x70, kF12 = 0x7B;
// Bits of the modifier state.
constexpr uint32_t kRightAlt = 0x0001, kLeftAlt = 0x0002, kRightCtrl = 0x0004, kLeftCtrl = 0x0008,
                   kShiftPressed = 0x0010;
}  // namespace winkey

struct ConsoleKey {
  bool down = true;
  uint16_t repeat = 1;
  uint16_t vk = 0;
  char16_t ch = 0;
  uint32_t state = 0;
};

class ConsoleKeyMapper {
 public:
  void feed(const ConsoleKey& k, std::vector<KeyEvent>* out);

 private:
  // The code of a character, or 0 when it is dropped.
  int character(char32_t cp) const;
  char16_t high_surrogate_ = 0;
};

}  // namespace dok
