// Turns the bytes a terminal sends into key codes (console/keys.h).
//
// Bytes and their arrival times go in; keys come out. Time is an input (milliseconds from any
// fixed start), so a lone Esc is told from the start of an escape sequence without sleeping:
// an Esc followed by nothing for kEscTimeoutMs is the Esc key.
//
//   bytes                          key                    bytes                   key
//   ESC [ A / ESC O A              Up (5)                 ESC [ 1 ~ / 7 ~ / H     Home (1)
//   ESC [ B / ESC O B              Down (24)              ESC [ 4 ~ / 8 ~ / F     End (6)
//   ESC [ C / ESC O C              Right (4)              ESC [ 5 ~               Page Up (18)
//   ESC [ D / ESC O D              Left (19)              ESC [ 6 ~               Page Down (3)
//   ESC [ 1 ; 5 C / D              Ctrl+Right/Left        ESC [ 5 ; 5 ~ / 6 ; 5 ~ Ctrl+PgUp/PgDn
//   ESC [ 1 ; 5 H / F              Ctrl+Home/End          ESC [ 2 ~ / 3 ~         Insert / Delete
//   ESC [ Z                        Shift+Tab (271)        ESC O P..S, ESC [ 1 1..1 5 ~  F1..F5
//   ESC [ 1 7..2 1 ~, 2 3 ~, 2 4 ~ F6..F10, F11, F12      ESC [ [ A..E            F1..F5 (Linux)
//   ESC [ < b ; x ; y M, ESC [ M b x y   mouse (left press = click, the rest dropped)
//   0x7F, 0x08                     Backspace (8)          0x01..0x1F              that code
//   text: UTF-8 (or the terminal's single-byte charset) to the code-page byte; characters the
//   code page lacks to key::foreign(code point)
//
// Other modifiers (Shift, Alt) give the plain key; a modified key without a Ctrl code of its
// own gives the plain key too. Unknown or broken sequences, Alt+character, invalid UTF-8 and
// control characters inside text are dropped: they never show up as stray characters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/terminal.h"

namespace dok {

class KeyDecoder {
 public:
  static constexpr int64_t kEscTimeoutMs = 25;

  // UTF-8 text input.
  KeyDecoder() = default;
  // Single-byte text input: high[b - 0x80] is the code point of byte b, 0 when the charset
  // doesn't say; such a byte is passed on as its own code (a byte-wise UTF-8 terminal's
  // 195 then reaches the key handler for it).
  explicit KeyDecoder(const std::array<char32_t, 128>& high) : utf8_(false), high_(high) {}

  void feed(unsigned char byte, int64_t now_ms, std::vector<KeyEvent>* out);
  void feed(const std::string& bytes, int64_t now_ms, std::vector<KeyEvent>* out) {
    for (char c : bytes) feed(static_cast<unsigned char>(c), now_ms, out);
  }
  // Settles an incomplete sequence once kEscTimeoutMs passed since its first byte: a lone Esc
  // becomes the Esc key, anything else is dropped.
  void flush(int64_t now_ms, std::vector<KeyEvent>* out);
  bool pending() const { return !buf_.empty(); }
  // When flush will act (meaningful while pending()).
  int64_t deadline() const { return start_ms_ + kEscTimeoutMs; }

 private:
  void text_byte(unsigned char b, std::vector<KeyEvent>* out);
  void code_point(char32_t cp, std::vector<KeyEvent>* out);
  // Looks at buf_ (an escape sequence so far): true when it was complete or broken and buf_
  // was consumed.
  bool escape(std::vector<KeyEvent>* out);

  bool utf8_ = true;
  std::array<char32_t, 128> high_{};
  std::string buf_;  // pending escape sequence or UTF-8 character
  int64_t start_ms_ = 0;
  int utf8_left_ = 0;
  bool discarding_ = false;  // inside an overlong sequence, until its final byte
};

}  // namespace dok
