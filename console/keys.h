// Key codes: one integer per key press, as every waiting facility of the console returns them.
// A typed character is its byte in code page 858 (a 97, ä 132, Ä 142); a typed character the
// code page lacks is kForeignBase plus its Unicode code point, above every byte and named key,
// so no facility mistakes it for one. 0 means "no key".
#pragma once

namespace dok::key {

constexpr int kNone = 0;
constexpr int kEnter = 13, kEsc = 27;
constexpr int kUp = 5, kDown = 24, kLeft = 19, kRight = 4;
constexpr int kHome = 1, kEnd = 6, kPgUp = 18, kPgDn = 3;
constexpr int kCtrlPgUp = 31, kCtrlPgDn = 30, kCtrlHome = 29, kCtrlEnd = 23, kCtrlLeft = 26,
              kCtrlRight = 2;
constexpr int kTab = 9, kShiftTab = 271, kBackspace = 8, kDelete = 7, kInsert = 22, kCtrlEnter = 10;
constexpr int kF1 = 28, kF2 = -1, kF10 = -9, kF11 = -40, kF12 = -41;  // F2..F10 are -1..-9
// The first byte of a two-byte UTF-8 German letter (and the code of the character ├).
constexpr int kUtf8Lead = 195;

// A left mouse click; its cell is Console::last_click(). Only delivered while mouse input is
// switched on (Console::set_mouse).
constexpr int kMouseClick = 0x100000;
// Typed characters outside code page 858.
constexpr int kForeignBase = 0x200000;

constexpr int ctrl(char letter) {
  return letter - 'A' + 1;
}  // ctrl('A') == 1 ... ctrl('Z') == 26
constexpr int function_key(int n) {  // F1..F12
  return n == 1 ? kF1 : n <= 10 ? 1 - n : n == 11 ? kF11 : kF12;
}
constexpr bool is_foreign(int code) {
  return code >= kForeignBase;
}
constexpr int foreign(char32_t cp) {
  return kForeignBase + static_cast<int>(cp);
}

// The character a key stands for, as the wait prompt and the list chooser's first-letter search
// take it: the byte for codes 32..126 and 128..255, '?' for a foreign character, and -1 (none)
// for every other code (Enter, Esc, cursor and function keys, 127, ...).
constexpr int character_of(int code) {
  if ((code >= 32 && code <= 126) || (code >= 128 && code <= 255)) return code;
  if (is_foreign(code)) return '?';
  return -1;
}

}  // namespace dok::key
