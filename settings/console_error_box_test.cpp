/*
 * Drives choose with scripted keys and clicks on a headless terminal. One test checks that text
 * and cursor come back after the box, one compares the picture and its colours at the first wait,
 * and one checks the result for each kind of input.
 */
#include "settings/console_error_box.h"

#include <gtest/gtest.h>

#include "console/headless_terminal.h"

namespace dok {
namespace {

const char* kMissing = "Error DBFNTX/1001  Open error: dok.dbf;(DOS Error 2)";
const std::vector<std::string> kThree{"Quit", "Retry", "Default"};

TEST(ConsoleErrorBox, MissingTablePictureThenScreenComesBack) {
  HeadlessTerminal term;
  Console con(term);
  // The box covers rows 9 to 14, so this row comes back only if the saved region is restored.
  con.write_text(10, 0, std::string(80, 'x'));
  con.move_cursor(3, 7);
  const ScreenImage before = con.save_screen();

  term.type({9});  // Tab to Retry, then the picture is taken on the next wait
  term.type({13});
  ConsoleErrorBox box(con);
  EXPECT_EQ(box.choose(kMissing, kThree), 1);

  // The saved image is replayed on a second console, so that both sides of the comparison pass
  // through dump_text.
  EXPECT_EQ(dump_text(con.grid()), [&] {
    HeadlessTerminal t;
    Console c(t);
    c.restore_screen(before);
    return dump_text(c.grid());
  }());
  EXPECT_EQ(con.row(), 3);
  EXPECT_EQ(con.col(), 7);
  EXPECT_FALSE(term.mouse());
}

// Shows the box and stops at its first wait, leaving the picture on the terminal.
std::string picture_at_first_wait(const std::vector<std::string>& buttons, std::string* attrs) {
  HeadlessTerminal term;
  Console con(term);
  ConsoleErrorBox box(con);
  // No key is scripted, so the first wait throws out of choose before its clean-up: the box stays
  // drawn and the mouse stays on.
  EXPECT_THROW(box.choose(kMissing, buttons), HeadlessTerminal::ScriptEnded);
  EXPECT_TRUE(term.mouse());
  const ScreenGrid& g = *term.shown();
  *attrs = dump_attrs(g, {{0x07, '.'}, {0x4F, 'r'}, {0x1F, 'b'}}, 8, 15);
  return dump_text(g, 8, 15);
}

TEST(ConsoleErrorBox, Geometry) {
  std::string attrs;
  const std::string text = picture_at_first_wait(kThree, &attrs);
  const std::string expected =
      "\n"
      "                   ┌────────────────────────────────────────┐\n"
      "                   │ Error DBFNTX/1001  Open error: dok.dbf │\n"
      "                   │              (DOS Error 2)             │\n"
      "                   │                                        │\n"
      "                   │        Quit    Retry    Default        │\n"
      "                   └────────────────────────────────────────┘\n"
      "\n";
  EXPECT_EQ(text, expected);
  const std::string box_row =
      std::string(19, '.') + std::string(42, 'r') + std::string(19, '.') + "\n";
  // The first button starts at column 19 + 3 + (38 - 28) / 2 = 27, hence 8 red cells after the
  // margin; Quit with a blank on either side makes the 6 blue ones.
  const std::string button_row = std::string(19, '.') + std::string(8, 'r') + "bbbbbb" +
                                 std::string(28, 'r') + std::string(19, '.') + "\n";
  EXPECT_EQ(attrs, std::string(81, '.').replace(80, 1, "\n") + box_row + box_row + box_row +
                       box_row + button_row + box_row + std::string(80, '.') + "\n");
}

TEST(ConsoleErrorBox, KeysAndClicks) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    int click_col;  // -1: none
    int result;
  } cases[] = {
      {"Enter: Quit", {13}, -1, 0},  {"Right Right Space: Default", {4, 4, 32}, -1, 2},
      {"d: Default", {'d'}, -1, 2},  {"Esc", {27}, -1, -1},
      {"click on Retry", {}, 36, 1}, {"click between buttons, then Enter", {13}, 33, 0},
  };
  for (const auto& c : cases) {
    HeadlessTerminal term;
    Console con(term);
    // Row 13 is the button row. The text of Retry covers columns 36 to 40; column 33 lies between
    // two buttons, so that click chooses nothing and the Enter queued behind it takes Quit.
    if (c.click_col >= 0) term.click(13, c.click_col);
    term.type(c.keys);
    EXPECT_EQ(ConsoleErrorBox(con).choose(kMissing, kThree), c.result) << c.name;
  }
}

}  // namespace
}  // namespace dok
