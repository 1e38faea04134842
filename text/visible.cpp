/*
 * Both functions build a printable copy of the text in one pass. The UTF-8 version moves by whole
 * sequences, so letters survive, while the code page 858 version judges each byte alone.
 */
#include "text/visible.h"

#include "text/utf8.h"

namespace dok {
namespace {

void append_hex(std::string* out, unsigned value) {
  static const char kDigits[] = "0123456789abcdef";
  *out += "\\x";
  *out += kDigits[(value >> 4) & 0xF];
  *out += kDigits[value & 0xF];
}

}  // namespace

std::string visible_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char32_t cp = 0;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20) {
      out += '^';
      // Adding 0x40 moves the control onto its letter: ESC, 0x1B, becomes 0x5B, '['.
      out += static_cast<char>(c + 0x40);
      ++i;
    } else if (c == 0x7F) {
      out += "^?";
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (const size_t n = utf8_decode(text, i, &cp); n == 0) {
      append_hex(&out, c);
      // Only the bad byte is consumed, so the next one is judged afresh: 0xC0 0xAF gives \xc0\xaf.
      ++i;
    } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      // After the lead 0xC2 the second byte equals the code point, so 0xC2 0x9B prints as \x9b.
      append_hex(&out, static_cast<unsigned char>(text[i + 1]));  // a C1 control
      i += 2;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string visible_controls_cp858(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20) {
      out += '^';
      out += static_cast<char>(c + 0x40);
    } else if (c == 0x7F) {
      out += "^?";
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace dok
