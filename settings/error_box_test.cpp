/*
 * Checks how the error box breaks its text, where the frame, lines and buttons land, and what keys
 * and clicks answer. The layout tests start from the raw text, so a changed line break shows up
 * there as a shifted frame as well. The click test feeds a computed layout back into ErrorBoxKeys,
 * which ties the button columns to the hit test, while the key cases need nothing but the labels.
 */
#include "settings/error_box.h"

#include <gtest/gtest.h>

namespace dok {
namespace {

// A piece over 57 characters is cut at the last blank that has at most 57 before it, and that
// blank is dropped. Without such a blank, up to 76 characters stay whole (60 + 2 = 62). A longer
// piece (60 + 1 + 20 = 81) is cut at its first later blank, or after 76 when it has none, which
// leaves 4 of 80.
TEST(ErrorBoxLines, BreakingOn80Columns) {
  const std::string a57(57, 'a');
  const std::string a60(60, 'a');
  const std::string a80(80, 'a');
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"split at semicolons", "one;two", {"one", "two"}},
      {"57 characters stay whole", a57, {a57}},
      {"break at the last blank within 57",
       "aaaa bbbb " + a57.substr(0, 50),
       {"aaaa bbbb", a57.substr(0, 50)}},
      {"blank with exactly 57 before it", a57 + " tail", {a57, "tail"}},
      {"no blank within 57, at most 76 long: whole", a60 + " x", {a60 + " x"}},
      {"no blank within 57: first later blank",
       a60 + " " + a80.substr(0, 20),
       {a60, a80.substr(0, 20)}},
      {"no blank at all: after 76", a80, {a80.substr(0, 76), "aaaa"}},
      {"empty text", "", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(error_box_lines(c.text, 80), c.lines) << c.name;
}

TEST(ErrorBoxLines, LongMessageNeverBreaksInsideAWord) {
  // The last usable blank follows "error:", so these 82 characters become lines of 30 and 51.
  // Hyphens and slashes are no break points.
  const std::string msg =
      "Error DBFNTX/1001  Open error: a-rather-long-directory-name/with-some/more/dok.dbf";
  for (const auto& line : error_box_lines(msg, 80)) {
    EXPECT_LE(line.size(), 57u);
    EXPECT_NE(line.front(), ' ');
  }
  EXPECT_EQ(error_box_lines(msg, 80).size(), 2u);
}

TEST(ErrorBoxLayout, MissingDokTable) {
  const auto l = layout_error_box("Error DBFNTX/1001  Open error: dok.dbf;(DOS Error 2)",
                                  {"Quit", "Retry", "Default"}, 25, 80);
  // Two lines need six rows: two for the frame, the lines, a blank row and the buttons. (25 - 6) /
  // 2 gives 9.
  EXPECT_EQ(l.top, 9);
  EXPECT_EQ(l.bottom, 14);
  EXPECT_EQ(l.left, 19);
  EXPECT_EQ(l.right, 60);
  // The first line is 38 long and sets the inner width, so it starts at left + 2. The second has
  // 13: 21 + (38 + 1 - 13) / 2 = 34.
  EXPECT_EQ(l.line_columns, (std::vector<int>{21, 34}));
  EXPECT_EQ(l.button_row, 13);
  // With their blanks the buttons are 6, 7 and 9 wide: 27 + 6 + 2 = 35, then 35 + 7 + 2 = 44.
  EXPECT_EQ(l.button_columns, (std::vector<int>{27, 35, 44}));
}

TEST(ErrorBoxLayout, SingleShortLineGrowsByFourAndTooManyLinesAreCut) {
  const auto one = layout_error_box("Error BASE/1003  Variable does not exist: CALLSIGNS",
                                    {"Quit", "Retry"}, 25, 80);
  EXPECT_EQ(one.inner_width, 51 + 4);
  EXPECT_EQ(one.top, 10);
  EXPECT_EQ(one.bottom, 14);
  EXPECT_EQ(one.line_columns[0], one.left + 2 + (55 + 1 - 51) / 2);

  std::string many;
  // Far more pieces than fit: 25 rows less 4 leave 21 lines, and the box then fills the screen.
  for (int i = 0; i < 30; ++i) many += "x;";
  const auto cut = layout_error_box(many, {"Quit"}, 25, 80);
  EXPECT_EQ(cut.lines.size(), 21u);
  EXPECT_EQ(cut.top, 0);
  EXPECT_EQ(cut.bottom, 24);
}

TEST(ErrorBoxKeys, Table) {
  const std::vector<std::string> three{"Quit", "Retry", "Default"};
  struct Case {
    const char* name;
    std::vector<std::string> buttons;
    std::vector<int> keys;
    int result;  // of the last key
  } cases[] = {
      {"Enter chooses Quit", three, {13}, 0},
      {"Space chooses current", three, {9, 32}, 1},
      {"Right, Tab", three, {4, 9, 13}, 2},
      {"Tab wraps to the first", three, {9, 9, 9, 13}, 0},
      {"Left wraps to the last", three, {19, 13}, 2},
      {"Shift+Tab", three, {271, 271, 13}, 1},
      {"first letter, any case", three, {'d'}, 2},
      {"R chooses Retry", three, {'R'}, 1},
      {"R without Retry does nothing", {"Quit"}, {'r'}, ErrorBoxKeys::kNoChoiceYet},
      {"Esc leaves", three, {27}, ErrorBoxKeys::kLeft},
      {"other keys nothing", three, {5, 24, -1, 'x'}, ErrorBoxKeys::kNoChoiceYet},
  };
  for (const auto& c : cases) {
    ErrorBoxKeys k(c.buttons);
    int r = ErrorBoxKeys::kNoChoiceYet;
    // Moves are kept inside k, so each case needs a fresh object; only the answer to the last key
    // is compared.
    for (int key : c.keys) r = k.key(key);
    EXPECT_EQ(r, c.result) << c.name;
  }
}

TEST(ErrorBoxKeys, ClicksHitButtonTextsOnly) {
  const std::vector<std::string> three{"Quit", "Retry", "Default"};
  const auto l = layout_error_box("a;b", three, 25, 80);
  ErrorBoxKeys k(three);
  const int row = l.button_row;
  EXPECT_EQ(k.click(l, row, l.button_columns[0] + 1), 0);
  EXPECT_EQ(k.click(l, row, l.button_columns[0] + 4), 0);
  // button_columns points at the leading blank, which does not count as a hit. "Quit" covers
  // offsets 1 to 4 and "Default" 1 to 7.
  EXPECT_EQ(k.click(l, row, l.button_columns[0]), ErrorBoxKeys::kNoChoiceYet);
  EXPECT_EQ(k.click(l, row, l.button_columns[2] + 7), 2);
  EXPECT_EQ(k.click(l, row - 1, l.button_columns[1] + 1), ErrorBoxKeys::kNoChoiceYet);
}

}  // namespace
}  // namespace dok
