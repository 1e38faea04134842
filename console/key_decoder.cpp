/*
 * Decodes terminal bytes into key events with one buffer that serves two purposes: it holds either
 * an escape sequence, when its first byte is Esc, or a partly received UTF-8 character, when
 * utf8_left_ counts the bytes still to come. feed() passes each byte to escape() or text_byte()
 * accordingly, unless it is skipping an overlong sequence. Complete sequences are looked up in the
 * key tables, complete characters go through code_point(). The caller has to call flush() once
 * deadline() is reached, or a lone Esc stays pending.
 */
#include "console/key_decoder.h"

#include "console/keys.h"
#include "text/cp858.h"

namespace dok {
namespace {

constexpr unsigned char kEscByte = 0x1B;
constexpr size_t kLongestSequence = 32;

void emit(int code, std::vector<KeyEvent>* out) {
  out->push_back(KeyEvent{code, -1, -1});
}

// Splits "1;5" into numbers; false when anything but digits and ';' is in it.
bool parse_params(const std::string& s, std::vector<int>* out) {
  // Starting with one 0 makes an empty string a single 0 and ";5" the pair 0 and 5.
  out->assign(1, 0);
  for (char c : s) {
    if (c == ';') {
      out->push_back(0);
    } else if (c >= '0' && c <= '9') {
      int& v = out->back();
      // Further digits are dropped once v has reached 100000, so it ends at 999999 at most and
      // can't overflow.
      if (v < 100000) v = v * 10 + (c - '0');
    } else {
      return false;
    }
  }
  return true;
}

// The key of a "CSI number ~" sequence; 0 when unknown.
int tilde_key(int n, bool ctrl) {
  switch (n) {
    case 1:
    case 7:
      return ctrl ? key::kCtrlHome : key::kHome;
    case 4:
    case 8:
      return ctrl ? key::kCtrlEnd : key::kEnd;
    case 2:
      return key::kInsert;
    case 3:
      return key::kDelete;
    case 5:
      return ctrl ? key::kCtrlPgUp : key::kPgUp;
    case 6:
      return ctrl ? key::kCtrlPgDn : key::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return key::function_key(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      // The numbers skip 16, so 17 is F6 (17 - 11) and 21 is F10.
      return key::function_key(n - 11);
    case 23:
      return key::kF11;
    case 24:
      return key::kF12;
    default:
      return 0;
  }
}

// The key of a letter-final sequence (CSI or SS3); 0 when unknown.
int letter_key(char final, bool ctrl) {
  switch (final) {
    case 'A':
      return key::kUp;
    case 'B':
      return key::kDown;
    case 'C':
      return ctrl ? key::kCtrlRight : key::kRight;
    case 'D':
      return ctrl ? key::kCtrlLeft : key::kLeft;
    case 'H':
      return ctrl ? key::kCtrlHome : key::kHome;
    case 'F':
      return ctrl ? key::kCtrlEnd : key::kEnd;
    case 'Z':
      return key::kShiftTab;
    case 'P':
      return key::kF1;
    case 'Q':
      return key::function_key(2);
    case 'R':
      return key::function_key(3);
    case 'S':
      return key::function_key(4);
    default:
      return 0;
  }
}

void sgr_mouse(const std::string& params, char final, std::vector<KeyEvent>* out) {
  std::vector<int> p;
  if (final != 'M' || !parse_params(params, &p) || p.size() != 3) return;
  // Button 0 pressed; Shift/Meta/Ctrl bits (4, 8, 16) allowed; motion (32) and wheel (64) not.
  if ((p[0] & ~(4 | 8 | 16)) != 0 || p[1] < 1 || p[2] < 1) return;
  // The terminal counts from 1 and sends the column first: 28;14 becomes row 13, column 27.
  out->push_back(KeyEvent{key::kMouseClick, p[2] - 1, p[1] - 1});
}

void csi(const std::string& params, char final, std::vector<KeyEvent>* out) {
  if (!params.empty() && params[0] == '<') {
    sgr_mouse(params.substr(1), final, out);
    return;
  }
  std::vector<int> p;
  if (!parse_params(params, &p)) return;  // private sequences (?, >, =): replies, not keys
  // The second parameter is 1 plus a bit set: 5 gives 4, Ctrl; 2 gives 1, Shift, which is ignored.
  const int modifier = p.size() > 1 && p[1] > 0 ? p[1] - 1 : 0;
  const bool ctrl = (modifier & 4) != 0;
  const int code = final == '~' ? tilde_key(p[0], ctrl) : letter_key(final, ctrl);
  if (code != 0) emit(code, out);
}

}  // namespace

void KeyDecoder::feed(unsigned char b, int64_t now_ms, std::vector<KeyEvent>* out) {
  if (discarding_) {
    // Bytes 0x20..0x3F are still parameters; 0x40..0x7E end the dropped sequence. Anything else
    // ends it too, but is then decoded as usual.
    if (b >= 0x20 && b <= 0x7E) {
      discarding_ = b < 0x40;
      return;
    }
    discarding_ = false;
  }
  if (buf_.empty()) {
    if (b == kEscByte) {
      buf_.assign(1, static_cast<char>(b));
      start_ms_ = now_ms;
    } else {
      start_ms_ = now_ms;
      text_byte(b, out);
    }
    return;
  }
  if (static_cast<unsigned char>(buf_[0]) == kEscByte) {
    if (b == kEscByte && buf_.size() == 1) {  // Esc Esc: the first one was the key
      // buf_ still holds one Esc, now standing for the second; only its clock restarts.
      emit(key::kEsc, out);
      start_ms_ = now_ms;
      return;
    }
    buf_ += static_cast<char>(b);
    if (!escape(out)) return;
    if (!buf_.empty()) {  // a byte that broke the sequence: dropped sequence, byte starts anew
      // The byte has to be copied before buf_ is cleared. With buf_ empty the inner call can't
      // come back here, so the recursion ends after one step.
      const auto again = static_cast<unsigned char>(buf_.back());
      buf_.clear();
      feed(again, now_ms, out);
    }
    return;
  }
  text_byte(b, out);  // continuation of a UTF-8 character
}

void KeyDecoder::flush(int64_t now_ms, std::vector<KeyEvent>* out) {
  if (buf_.empty() || now_ms < deadline()) return;
  if (buf_.size() == 1 && static_cast<unsigned char>(buf_[0]) == kEscByte) emit(key::kEsc, out);
  buf_.clear();
  // Has to go with buf_: a count left over would make the next byte a continuation.
  utf8_left_ = 0;
}

void KeyDecoder::text_byte(unsigned char b, std::vector<KeyEvent>* out) {
  if (utf8_left_ > 0) {
    if ((b & 0xC0) != 0x80) {  // broken character: drop it, the byte starts anew
      buf_.clear();
      utf8_left_ = 0;
      feed(b, start_ms_, out);
      return;
    }
    buf_ += static_cast<char>(b);
    if (--utf8_left_ > 0) return;
    const auto* u = reinterpret_cast<const unsigned char*>(buf_.data());
    char32_t cp = 0;
    // least is the smallest code point that needs this many bytes, so longer spellings are
    // refused: E0 80 AF gives 0x2F, below 0x800. E2 82 AC gives 0x20AC and passes.
    char32_t least = 0;
    if (buf_.size() == 2) {
      cp = (u[0] & 0x1Fu) << 6 | (u[1] & 0x3Fu);
      least = 0x80;
    } else if (buf_.size() == 3) {
      cp = (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu);
      least = 0x800;
    } else {
      cp = (u[0] & 0x07u) << 18 | (u[1] & 0x3Fu) << 12 | (u[2] & 0x3Fu) << 6 | (u[3] & 0x3Fu);
      least = 0x10000;
    }
    buf_.clear();
    if (cp >= least && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) code_point(cp, out);
    return;
  }
  if (b == 0x7F) {
    emit(key::kBackspace, out);
  } else if (b < 0x80) {
    if (b != 0) emit(b, out);
  } else if (!utf8_) {
    const char32_t cp = high_[b - 0x80];
    if (cp == 0) {
      emit(b, out);
    } else {
      code_point(cp, out);
    }
  } else if (b >= 0xC2 && b <= 0xF4) {
    // C0 and C1 could only begin overlong forms, and leads from F5 up lie beyond 0x10FFFF, so
    // neither starts a character.
    buf_.assign(1, static_cast<char>(b));
    utf8_left_ = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  }
  // other bytes: not a UTF-8 lead, dropped
}

void KeyDecoder::code_point(char32_t cp, std::vector<KeyEvent>* out) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return;  // control characters in text form
  unsigned char b = 0;
  // A byte below 0x20 would read as a key, 5 as Up for example, so such a character goes out as
  // foreign.
  if (cp858::from_unicode(cp, &b) && b >= 0x20 && b != 0x7F) {
    emit(b, out);
  } else {
    emit(key::foreign(cp), out);
  }
}

bool KeyDecoder::escape(std::vector<KeyEvent>* out) {
  const size_t n = buf_.size();
  const char c1 = buf_[1];
  if (c1 == '[') {
    if (n == 2) return false;
    // This form and the mouse one below come before the test for a final byte, since '[' and 'M'
    // are in its range 0x40..0x7E and would end the sequence at once.
    if (buf_[2] == '[') {  // Linux console F1..F5
      if (n == 3) return false;
      const char f = buf_[3];
      if (f >= 'A' && f <= 'E') emit(key::function_key(f - 'A' + 1), out);
      buf_.clear();
      return true;
    }
    if (buf_[2] == 'M') {  // X10 mouse: three bytes follow
      if (n < 6) return false;
      const int b = static_cast<unsigned char>(buf_[3]) - 32;
      const int x = static_cast<unsigned char>(buf_[4]) - 33;
      const int y = static_cast<unsigned char>(buf_[5]) - 33;
      if ((b & ~(4 | 8 | 16)) == 0 && x >= 0 && y >= 0)
        out->push_back(KeyEvent{key::kMouseClick, y, x});
      buf_.clear();
      return true;
    }
    const auto last = static_cast<unsigned char>(buf_[n - 1]);
    if (last >= 0x40 && last <= 0x7E) {
      // Cuts off ESC [ and the final byte: ESC [ 5 ; 5 ~ leaves 5;5.
      csi(buf_.substr(2, n - 3), static_cast<char>(last), out);
      buf_.clear();
      return true;
    }
    if (last >= 0x20 && last <= 0x3F) {
      if (n <= kLongestSequence) return false;
      buf_.clear();  // endless parameters: drop the lot, up to the final byte
      discarding_ = true;
      return true;
    }
    buf_.erase(0, n - 1);  // broken: keep only the byte that broke it
    return true;
  }
  if (c1 == 'O') {
    if (n == 2) return false;
    const char last = buf_[n - 1];
    if (last >= '0' && last <= '9' && n < 6) return false;  // ESC O 5 P style modifiers
    const int code = letter_key(last, false);
    if (code != 0) emit(code, out);
    buf_.clear();
    return true;
  }
  buf_.clear();  // Alt+character: no key of ours
  return true;
}

}  // namespace dok
