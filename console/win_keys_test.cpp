/*
 * Feeds hand-built console key events through ConsoleKeyMapper and compares the key codes that
 * come out with the expected ones. Each table row is a sequence of events, because the mapper
 * remembers a high surrogate from one event to the next. The events are plain structs, so no
 * console is needed to run the test.
 */
#include "console/win_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"

namespace dok {
namespace {

using namespace winkey;

// One mapper takes the whole sequence, so the two halves of a surrogate pair can meet; a new one
// per call keeps a pending half out of the next case. Only the code is kept, so the click position
// of a KeyEvent goes unchecked.
std::vector<int> codes(const std::vector<ConsoleKey>& events) {
  ConsoleKeyMapper mapper;
  std::vector<KeyEvent> out;
  for (const ConsoleKey& e : events) mapper.feed(e, &out);
  std::vector<int> result;
  for (const KeyEvent& k : out) result.push_back(k.code);
  return result;
}

// A single press; releases and repeat counts have to be spelled out as ConsoleKey. The values
// follow the member order of ConsoleKey.
ConsoleKey down(uint16_t vk, char16_t ch = 0, uint32_t state = 0) {
  return ConsoleKey{true, 1, vk, ch, state};
}

TEST(ConsoleKeyMapper, KeyEventsBecomeKeyCodes) {
  const uint32_t ctrl = kLeftCtrl, shift = kShiftPressed;
  // The pair D83D, DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Ctrl+E without a character
  // falls back to the letter's control code, 5, which is also kUp.
  struct Case {
    const char* name;
    std::vector<ConsoleKey> events;
    std::vector<int> want;
  } cases[] = {
      {"Enter", {down(kReturn, u'\r')}, {key::kEnter}},
      {"Ctrl+Enter", {down(kReturn, u'\n', ctrl)}, {key::kCtrlEnter}},
      {"Esc", {down(kEscape, 0x1B)}, {key::kEsc}},
      {"Backspace", {down(kBack, 0x08)}, {key::kBackspace}},
      {"Tab", {down(kTab, u'\t')}, {key::kTab}},
      {"Shift+Tab", {down(kTab, u'\t', shift)}, {key::kShiftTab}},
      {"arrows",
       {down(kUp), down(kDown), down(kLeft), down(kRight)},
       {key::kUp, key::kDown, key::kLeft, key::kRight}},
      {"Ctrl+arrows",
       {down(kLeft, 0, ctrl), down(kRight, 0, kRightCtrl), down(kUp, 0, ctrl)},
       {key::kCtrlLeft, key::kCtrlRight, key::kUp}},
      {"Home End PgUp PgDn",
       {down(kHome), down(kEnd), down(kPrior), down(kNext)},
       {key::kHome, key::kEnd, key::kPgUp, key::kPgDn}},
      {"with Ctrl",
       {down(kHome, 0, ctrl), down(kEnd, 0, ctrl), down(kPrior, 0, ctrl), down(kNext, 0, ctrl)},
       {key::kCtrlHome, key::kCtrlEnd, key::kCtrlPgUp, key::kCtrlPgDn}},
      {"Insert Delete", {down(kInsert), down(kDelete)}, {key::kInsert, key::kDelete}},
      {"F1 F2 F10 F11 F12",
       {down(kF1), down(kF1 + 1), down(kF1 + 9), down(kF1 + 10), down(kF12)},
       {key::kF1, -1, -9, key::kF11, key::kF12}},
      {"letters and Shift", {down('A', u'a'), down('A', u'A', shift)}, {'a', 'A'}},
      {"umlauts come whole",
       {down(0xDE, u'ä'), down(0xDE, u'Ä', shift), down(0xDB, u'ß')},
       {132, 142, 225}},
      // The console delivers characters, never a UTF-8 lead byte: 195 only from its character.
      {"box character of byte 195", {down(0, u'├')}, {key::kUtf8Lead}},
      {"euro sign is in the code page", {down('E', u'€', ctrl | kRightAlt)}, {0xD5}},
      {"Ctrl+letter", {down('A', 0x01, ctrl), down('Z', 0x1A, ctrl)}, {1, 26}},
      {"Ctrl+letter without a character", {down('E', 0, ctrl)}, {key::kUp}},
      {"AltGr types, Alt alone doesn't",
       {down('Q', u'@', kLeftCtrl | kRightAlt), down('X', u'x', kLeftAlt)},
       {'@'}},
      {"outside the code page", {down(0, u'Ж')}, {key::foreign(U'Ж')}},
      {"surrogate pair", {down(0, u'\xD83D'), down(0, u'\xDE00')}, {key::foreign(U'\U0001F600')}},
      {"unpaired surrogates dropped",
       {down(0, u'\xDE00'), down(0, u'\xD83D'), down('A', u'a')},
       {'a'}},
      {"modifiers alone type nothing", {down(kShift, 0, shift), down(kControl, 0, ctrl)}, {}},
      {"DEL and C1 controls dropped", {down(0, 0x7F), down(0, 0x85)}, {}},
      {"releases type nothing", {ConsoleKey{false, 1, 'A', u'a', 0}}, {}},
      {"Alt+numpad arrives with Alt's release", {ConsoleKey{false, 1, kMenu, u'ü', 0}}, {129}},
      {"repeat count", {ConsoleKey{true, 3, kDown, 0, 0}}, {key::kDown, key::kDown, key::kDown}},
  };
  // Whole vectors are compared, so an extra, missing or misplaced code fails; the name tells which
  // row it was, and the remaining rows still run.
  for (const Case& c : cases) EXPECT_EQ(codes(c.events), c.want) << c.name;
}

}  // namespace
}  // namespace dok
