/*
 * Checks colour strings at two levels: parse_colour_spec and colour_spec_text on single attribute
 * bytes, and ColourSetting on whole slot lists, compared through report. The tables give one case
 * per row, and each case starts from a fresh setting or a fresh byte, so the rows don't depend on
 * their order.
 */
#include "console/colour.h"

#include <gtest/gtest.h>

namespace dok {
namespace {

TEST(ColourSetting, StartsAndResetsToTheStartValues) {
  ColourSetting c;
  EXPECT_EQ(c.report(), "W/N,N/W,N/N,N/N,N/W");
  // Changes all five slots and the current one, so that the reset has something to undo in each.
  c.apply("R/G,B/W,W/W,G/G,R/R");
  c.select(3);
  c.apply("");
  EXPECT_EQ(c.report(), "W/N,N/W,N/N,N/N,N/W");
  EXPECT_EQ(c.current_index(), colour::kStandard);
}

TEST(ColourSetting, AppliesStringsInSequence) {
  struct Case {
    const char* before;  // applied first ("" = start values)
    const char* apply;
    const char* reported;
  };
  const Case cases[] = {
      // The "+" after G brightens the foreground; unselected follows enhanced, then B/W wins.
      {"", "W+/B,W+/G+,,,B/W", "W+/B,W+/G,N/N,N/N,B/W"},
      // Only the enhanced slot and, following it, the unselected slot change.
      {"W+/B,W+/G+,,,B/W", ",N/W", "W+/B,N/W,N/N,N/N,N/W"},
      {"", "w+ / b", "W+/B,N/W,N/N,N/N,N/W"},
      // Specifications that recognise nothing leave their slots alone.
      {"R/G", " ,?? ,", "R/G,N/W,N/N,N/N,N/W"},
      // More than five specifications add slots.
      {"", ",,,,,G/R", "W/N,N/W,N/N,N/N,N/W,G/R"},
  };
  for (const Case& c : cases) {
    ColourSetting s;
    s.apply(c.before);
    s.apply(c.apply);
    EXPECT_EQ(s.report(), c.reported) << "before \"" << c.before << "\" apply \"" << c.apply << '"';
  }
}

TEST(ColourSpec, ParsesEachElement) {
  struct Case {
    const char* spec;
    uint8_t attr;
  };
  // In "W+*X" the X drops the white and keeps both bright bits, 0x88; in "R//" the second slash
  // moves the empty background over the red, 0x00.
  const Case cases[] = {
      {"W/N", 0x07},   {"N/W", 0x70},  {"W+/B", 0x1F},   {"BG/R", 0x43},  {"GR*/B", 0x96},
      {"+", 0x08},     {"/*", 0x80},   {"7/1", 0x17},    {"15/9", 0x9F},  {"12", 0x0C},
      {"R//", 0x00},   {"N/G/", 0x02}, {"B+/G*/", 0x8A}, {"G/R//", 0x00}, {"I", 0x70},
      {"W+I", 0x78},   {"IN", 0x00},   {"W+*X", 0x88},   {"U", 0x01},     {"/U", 0x10},
      {"W/N U", 0x17},
  };
  for (const Case& c : cases) {
    // A start value with bits set in both halves shows that the parser replaces the byte instead
    // of adding to it.
    uint8_t attr = 0xEE;
    EXPECT_TRUE(parse_colour_spec(c.spec, &attr)) << c.spec;
    EXPECT_EQ(attr, c.attr) << c.spec;
  }
  uint8_t attr = 0x42;
  EXPECT_FALSE(parse_colour_spec("  ", &attr));
  EXPECT_FALSE(parse_colour_spec("", &attr));
  EXPECT_EQ(attr, 0x42);
}

TEST(ColourSpec, ReportsLettersInBlueGreenRedOrder) {
  EXPECT_EQ(colour_spec_text(0x07), "W/N");
  // The low half, 5, is blue 1 plus red 4; the high half, 3, is blue 1 plus green 2.
  EXPECT_EQ(colour_spec_text(0x35), "BR/BG");
  EXPECT_EQ(colour_spec_text(0xE6), "GR/GR*");
  EXPECT_EQ(colour_spec_text(0x08), "N+/N");
}

TEST(ColourSetting, SelectIgnoresSlotsOutsideTheList) {
  ColourSetting c;
  c.select(1);
  EXPECT_EQ(c.current(), 0x70);
  // With five slots, 5 is the first index past the end.
  c.select(5);
  c.select(-1);
  EXPECT_EQ(c.current_index(), 1);
}

}  // namespace
}  // namespace dok
