// Colour attributes and colour strings.
//
// A colour attribute is one byte, laid out like a PC text-mode attribute:
//
//   bit  0 1 2   foreground blue, green, red
//   bit  3       bright foreground
//   bit  4 5 6   background blue, green, red
//   bit  7       bright background
//
// Colour numbers 0..15: 0 N black, 1 B blue, 2 G green, 3 BG cyan, 4 R red, 5 RB magenta,
// 6 GR brown, 7 W white, 8..15 the bright forms.
//
// A colour setting is an ordered list of slots; the first five are standard, enhanced, border,
// background and unselected. A colour string sets them left to right, one comma-separated
// colour item per slot ("W+/B,W+/G+,,,B/W"); see ColourSetting::apply for the syntax.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dok {

namespace colour {
constexpr uint8_t kStandardStart = 0x07;  // W/N
constexpr uint8_t kEnhancedStart = 0x70;  // N/W
constexpr int kStandard = 0;
constexpr int kEnhanced = 1;
constexpr int kBorder = 2;
constexpr int kBackground = 3;
constexpr int kUnselected = 4;
}  // namespace colour

// Parses one colour item ("W+/B", "i", "7/1", "x*"); returns false when no character of it
// was recognised (the slot then keeps its attribute).
bool parse_colour_spec(std::string_view spec, uint8_t* attr);
// The reported form of one attribute: "W+/B", "BG/N*".
std::string colour_spec_text(uint8_t attr);

class ColourSetting {
 public:
  ColourSetting();  // the start values "W/N,N/W,N/N,N/N,N/W"

  // Applies a colour string. "" resets the first five slots to the start values; otherwise the
  // n-th colour item sets slot n (adding slots when there are more than five), a colour item
  // with nothing recognised leaves its slot alone, and setting the enhanced slot sets the
  // unselected slot too unless a fifth colour item follows. Selects the standard slot.
  void apply(std::string_view colour_string);
  // "W/N,N/W,N/N,N/N,N/W": every slot in order.
  std::string report() const;

  // Makes slot index current; an index outside the list is ignored.
  void select(int index);
  int current_index() const { return current_; }
  uint8_t current() const { return slots_[current_]; }
  uint8_t slot(int index) const;
  int slot_count() const { return static_cast<int>(slots_.size()); }

 private:
  std::vector<uint8_t> slots_;
  int current_ = 0;
};

}  // namespace dok
