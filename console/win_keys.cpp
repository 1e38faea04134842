#include "console/win_keys.h"

#include "console/keys.h"
#include "text/cp858.h"

namespace dok {
namespace {

// The code of a key that types no character of its own, 0 for the others.
int named_key(uint16_t vk, bool ctrl, bool shift) {
  using namespace winkey;
  switch (vk) {
    case kReturn:
      return ctrl ? key::kCtrlEnter : key::kEnter;
    case kEscape:
      return key::kEsc;
    case kBack:
      return key::kBackspace;
    case kTab:
      return shift ? key::kShiftTab : key::kTab;
    case kUp:
      return key::kUp;
    case kDown:
      return key::kDown;
    case kLeft:
      return ctrl ? key::kCtrlLeft : key::kLeft;
    case kRight:
      return ctrl ? key::kCtrlRight : key::kRight;
    case kHome:
      return ctrl ? key::kCtrlHome : key::kHome;
    case kEnd:
      return ctrl ? key::kCtrlEnd : key::kEnd;
    case kPrior:
      return ctrl ? key::kCtrlPgUp : key::kPgUp;
    case kNext:
      return ctrl ? key::kCtrlPgDn : key::kPgDn;
    case kInsert:
      return key::kInsert;
    case kDelete:
      return key::kDelete;
    default:
      if (vk >= kF1 && vk <= kF12) return key::function_key(vk - kF1 + 1);
      return 0;
  }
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
