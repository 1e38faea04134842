#include "console/win_keys.h"

#include "console/keys.h"
#include "text/cp858.h"

namespace dok {
namespace {

// The keys that type no character of their own, with their codes plain, with Ctrl and with
// Shift (0 where the modifier gives the plain code); Ctrl goes before Shift.
struct NamedKey {
  uint16_t vk;
  int plain, ctrl, shift;
};
constexpr NamedKey kNamedKeys[] = {
    {winkey::kReturn, key::kEnter, key::kCtrlEnter, 0},
    {winkey::kEscape, key::kEsc, 0, 0},
    {winkey::kBack, key::kBackspace, 0, 0},
    {winkey::kTab, key::kTab, 0, key::kShiftTab},
    {winkey::kUp, key::kUp, 0, 0},
    {winkey::kDown, key::kDown, 0, 0},
    {winkey::kLeft, key::kLeft, key::kCtrlLeft, 0},
    {winkey::kRight, key::kRight, key::kCtrlRight, 0},
    {winkey::kHome, key::kHome, key::kCtrlHome, 0},
    {winkey::kEnd, key::kEnd, key::kCtrlEnd, 0},
    {winkey::kPrior, key::kPgUp, key::kCtrlPgUp, 0},
    {winkey::kNext, key::kPgDn, key::kCtrlPgDn, 0},
    {winkey::kInsert, key::kInsert, 0, 0},
    {winkey::kDelete, key::kDelete, 0, 0},
};

// The code of a key that types no character of its own, 0 for the others.
int named_key(uint16_t vk, bool ctrl, bool shift) {
  if (vk >= winkey::kF1 && vk <= winkey::kF12) return key::function_key(vk - winkey::kF1 + 1);
  for (const NamedKey& k : kNamedKeys) {
    if (k.vk != vk) continue;
    if (ctrl && k.ctrl != 0) return k.ctrl;
    if (shift && k.shift != 0) return k.shift;
    return k.plain;
  }
  return 0;
}

}  // namespace

int ConsoleKeyMapper::character(char32_t cp) const {
  if (cp >= 1 && cp < 0x20) return static_cast<int>(cp);  // Ctrl+letter and the like
  if (cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return 0;
  unsigned char b = 0;
  if (cp858::from_unicode(cp, &b) && b >= 0x20 && b != 0x7F) return b;
  return key::foreign(cp);
}

void ConsoleKeyMapper::feed(const ConsoleKey& k, std::vector<KeyEvent>* out) {
  const bool ctrl = (k.state & (winkey::kLeftCtrl | winkey::kRightCtrl)) != 0;
  const bool alt = (k.state & (winkey::kLeftAlt | winkey::kRightAlt)) != 0;
  const bool shift = (k.state & winkey::kShiftPressed) != 0;
  int code = 0;
  if (!k.down) {
    // Alt+numpad: the character comes with the release of Alt.
    if (k.vk != winkey::kMenu || k.ch == 0) return;
    code = character(k.ch);
  } else if (int named = named_key(k.vk, ctrl, shift); named != 0) {
    high_surrogate_ = 0;
    code = named;
  } else if (k.ch >= 0xD800 && k.ch < 0xDC00) {
    high_surrogate_ = k.ch;
    return;
  } else if (k.ch >= 0xDC00 && k.ch < 0xE000) {
    if (high_surrogate_ == 0) return;
    const char32_t cp = 0x10000 + ((static_cast<char32_t>(high_surrogate_) - 0xD800) << 10) +
                        (static_cast<char32_t>(k.ch) - 0xDC00);
    high_surrogate_ = 0;
    code = character(cp);
  } else if (k.ch != 0) {
    high_surrogate_ = 0;
    if (alt && !ctrl) return;  // Alt+character; AltGr (Ctrl+Alt) types characters
    code = character(k.ch);
  } else if (ctrl && k.vk >= 'A' && k.vk <= 'Z') {
    code = key::ctrl(static_cast<char>(k.vk));
  }
  if (code == 0) return;
  for (int i = 0; i < (k.repeat == 0 ? 1 : k.repeat); ++i) out->push_back(KeyEvent{code, -1, -1});
}

}  // namespace dok
