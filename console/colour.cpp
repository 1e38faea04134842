/*
 * Turns colour strings into one-byte attributes and back, and keeps the list of attributes that
 * makes up a setting. ColourSetting::apply cuts a string at its commas and hands each piece to
 * parse_colour_spec, which builds the byte character by character; report goes the other way
 * through colour_spec_text. The byte is built up from zero, so a recognised item replaces its
 * slot's attribute as a whole. The list starts with five slots and can grow, and current_ has to
 * stay a valid index into it.
 */
#include "console/colour.h"

#include <cctype>

namespace dok {
namespace {

constexpr uint8_t kBright = 0x08;
constexpr uint8_t kBrightBackground = 0x80;

// Shifts for the side being built: 0 for the foreground bits 0..2, 4 for the background 4..6.
uint8_t side_bits(int shift, uint8_t colour) {
  return static_cast<uint8_t>((colour & 7) << shift);
}

// The colour letters B, G and R, in the order of their bits; W stands for all three, N for none.
constexpr std::string_view kColourLetters = "BGR";

// The colour of the letter B, G, R or W.
uint8_t letter_colour(char letter) {
  // W has to be tested first: it isn't in kColourLetters, so find would return npos as the shift
  // count.
  if (letter == 'W') return 7;
  return static_cast<uint8_t>(1 << kColourLetters.find(letter));
}

std::string colour_letters(int colour) {
  if (colour == 7) return "W";
  if (colour == 0) return "N";
  std::string s;
  for (size_t bit = 0; bit < kColourLetters.size(); ++bit)
    if (colour & (1 << bit)) s += kColourLetters[bit];
  return s;
}

}  // namespace

bool parse_colour_spec(std::string_view spec, uint8_t* attr) {
  uint8_t a = 0;
  int shift = 0;  // foreground side first
  bool recognised = false;
  for (size_t i = 0; i < spec.size(); ++i) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(spec[i])));
    switch (c) {
      case '/':
        if (shift == 4) {  // a second slash: the background becomes the foreground
          a = static_cast<uint8_t>((a & 0x88) | ((a >> 4) & 7));
        }
        shift = 4;
        break;
      case 'B':
      case 'G':
      case 'R':
      case 'W':
        a |= side_bits(shift, letter_colour(c));
        break;
      case 'N':
        a &= static_cast<uint8_t>(~side_bits(shift, 7));
        break;
      case '+':
        a |= kBright;
        break;
      case '*':
        a |= kBrightBackground;
        break;
      case 'I':
        // The bright bits stay, and later letters go to the background: in "IN" the N clears it
        // again, giving 0x00.
        a = static_cast<uint8_t>((a & 0x88) | 0x70);
        shift = 4;
        break;
      case 'X':
        a &= 0x88;
        break;
      case 'U':
        a = static_cast<uint8_t>((a & ~side_bits(shift, 7)) | side_bits(shift, 1));
        break;
      default:
        if (c >= '0' && c <= '9') {
          unsigned n = 0;
          while (i < spec.size() && spec[i] >= '0' && spec[i] <= '9') {
            // The mask keeps a long number from overflowing without touching its low four bits,
            // which are all that is used.
            n = (n * 10 + static_cast<unsigned>(spec[i] - '0')) & 0xFFFF;
            ++i;
          }
          // The for loop steps on by itself and would otherwise skip the character after the
          // number.
          --i;
          const uint8_t nibble = static_cast<uint8_t>(n & 0x0F);
          // A number replaces the side's bright bit too: "15/9" gives 0x0F, then 0x9F.
          a = static_cast<uint8_t>((a & ~(0x0F << shift)) | (nibble << shift));
          break;
        }
        // Continues the for loop, so recognised isn't set.
        continue;  // ignored character
    }
    recognised = true;
  }
  if (recognised) *attr = a;
  return recognised;
}

std::string colour_spec_text(uint8_t attr) {
  std::string s = colour_letters(attr & 7);
  if (attr & kBright) s += '+';
  s += '/';
  s += colour_letters((attr >> 4) & 7);
  if (attr & kBrightBackground) s += '*';
  return s;
}

ColourSetting::ColourSetting()
    : slots_{colour::kStandardStart, colour::kEnhancedStart, 0, 0, colour::kEnhancedStart} {}

void ColourSetting::apply(std::string_view text) {
  current_ = colour::kStandard;  // the constructor made the five fixed slots
  if (text.empty()) {
    slots_[0] = colour::kStandardStart;
    slots_[1] = colour::kEnhancedStart;
    slots_[2] = 0;
    slots_[3] = 0;
    slots_[4] = colour::kEnhancedStart;
    return;
  }
  size_t index = 0, start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string_view spec = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // An item that sets nothing still adds its slot, as 0.
    if (index >= slots_.size()) slots_.push_back(0);
    uint8_t attr = 0;
    if (parse_colour_spec(spec, &attr)) {
      slots_[index] = attr;
      // A fifth item is handled later in the loop and so overwrites this copy.
      if (index == colour::kEnhanced) slots_[colour::kUnselected] = attr;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
    ++index;
  }
}

std::string ColourSetting::report() const {
  std::string s;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (i) s += ',';
    s += colour_spec_text(slots_[i]);
  }
  return s;
}

void ColourSetting::select(int index) {
  // current() indexes without a check, so current_ must stay inside the list.
  if (index >= 0 && index < slot_count()) current_ = index;
}

uint8_t ColourSetting::slot(int index) const {
  return index >= 0 && index < slot_count() ? slots_[static_cast<size_t>(index)] : 0;
}

}  // namespace dok
