/*
 * Checks the prompt menu by scripting keys on a headless terminal and looking at the returned
 * number, the screen attributes and the cursor. The fixture declares three prompts on row 5, which
 * stay pending until a test runs the menu; that run uses them up, so a test with a second run has
 * to declare prompts again. Keys must be queued before the run, because a wait with none left
 * throws. Handlers are set on the console the menu reads from, so they fire inside its key loop.
 */
#include "lang/prompt_menu.h"

#include <gtest/gtest.h>

#include "console/headless_terminal.h"

namespace dok {
namespace {

// Attributes of the colour string the menus here run with: standard W+/B, enhanced W+/G.
constexpr uint8_t kStd = 0x1F;
constexpr uint8_t kEnh = 0x2F;

// One letter per column for columns 0 to 29, enough for the three prompts, which end at column 26.
// The line feed that closes the dump is dropped first.
std::string row_attrs(const Console& con, int row) {
  std::string s = dump_attrs(con.grid(), {{0x07, '.'}, {kStd, 's'}, {kEnh, 'E'}}, row, row);
  s.pop_back();
  return s.substr(0, 30);
}

// The order of the members matters: the menu is built on the console and the console on the
// terminal.
class PromptMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the declarations, which draw at once in the setting in force. The +
    // behind the background colour does not show in the attribute: the enhanced slot is checked as
    // 0x2F.
    con.set_colour("W+/B,W+/G+");
    menu.prompt(5, 2, "Alpha");
    menu.prompt(5, 10, "Beta");
    menu.prompt(5, 20, "  Gamma");  // a leading blank before its first letter
  }
  HeadlessTerminal term;
  Console con{term};
  PromptMenu menu{con};
};

TEST_F(PromptMenuTest, DeclaredPromptsAreDrawnAtOnceInTheStandardColour) {
  EXPECT_EQ(dump_text(con.grid(), 5, 5), "  Alpha   Beta        Gamma\n");
  EXPECT_EQ(row_attrs(con, 5), "..sssss...ssss......sssssss...");
  EXPECT_EQ(con.row(), 5);
  // Gamma starts at column 20 and is 7 characters long with its two blanks, so the cursor ends at
  // 27.
  EXPECT_EQ(con.col(), 27);
  EXPECT_EQ(menu.pending().size(), 3u);
}

TEST_F(PromptMenuTest, KeysMoveAndChoose) {
  struct Case {
    const char* name;
    std::optional<int> start;
    std::vector<int> keys;
    int chosen;
  };
  const int c = key::kMouseClick;
  // The last key of a case is the one that should end the menu. In the case with 'x' and a blank,
  // the blank must not pick "  Gamma", whose leading blanks are skipped.
  const Case cases[] = {
      {"Enter at once", 2, {key::kEnter}, 2},
      {"no start", std::nullopt, {key::kEnter}, 1},
      {"start below 1", -4, {key::kEnter}, 1},
      {"start beyond the last", 9, {key::kEnter}, 3},
      {"Down stops on the last", 1, {key::kDown, key::kDown, key::kDown, key::kEnter}, 3},
      {"Right is Down", 1, {key::kRight, key::kPgDn}, 2},
      {"Up stops on the first", 2, {key::kUp, key::kUp, key::kPgUp}, 1},
      {"Left is Up", 3, {key::kLeft, key::kEnter}, 2},
      {"Home", 3, {key::kHome, key::kEnter}, 1},
      {"End", 1, {key::kEnd, key::kEnter}, 3},
      {"Esc", 2, {key::kDown, key::kEsc}, 0},
      {"first letter chooses at once", 1, {'b'}, 2},
      {"first letter in capitals", 1, {'B'}, 2},
      {"leading blanks don't count", 1, {'g'}, 3},
      {"a letter without a prompt does nothing", 2, {'x', ' ', key::kEnter}, 2},
      {"clicks, Tab, foreign and function keys do nothing",
       1,
       {c, key::kTab, key::foreign(U'€'), key::kF2, key::kDown, key::kEnter},
       2},
  };
  // Each case gets its own terminal, console and menu, as a run discards its prompts and unread
  // keys would spill into the next case.
  for (const Case& k : cases) {
    HeadlessTerminal t;
    Console cn(t);
    PromptMenu m(cn);
    m.prompt(5, 2, "Alpha");
    m.prompt(5, 10, "Beta");
    m.prompt(5, 20, "  Gamma");
    t.type(k.keys);
    EXPECT_EQ(m.run(k.start), k.chosen) << k.name;
    // A menu that ended too early would leave keys behind.
    EXPECT_EQ(t.keys_left(), 0u) << k.name;
  }
}

TEST_F(PromptMenuTest, FirstMatchingPromptWinsInDeclarationOrder) {
  // Joins the fixture's level as number 4. The run starts on it and it matches 'B' too, yet Beta
  // wins: the search begins at the first prompt, not at the current one.
  menu.prompt(6, 2, "beta again");
  term.type({'B'});
  EXPECT_EQ(menu.run(4), 2);
}

TEST_F(PromptMenuTest, CurrentPromptIsHighlightedAndTheCursorHiddenWhileWaiting) {
  // Somewhere other than row 23, column 0, so the position checked at the end must come from the
  // run.
  con.move_cursor(2, 2);
  term.type({key::kDown, key::kEnter});
  // Snapshot of what the terminal showed while the menu waited for its last key.
  EXPECT_EQ(menu.run(1), 2);
  // The terminal keeps the last picture it was given, here the one after Down with Beta
  // highlighted.
  ASSERT_TRUE(term.shown());
  EXPECT_EQ(term.shown_cursor().shape, 0);
  std::string shown = dump_attrs(*term.shown(), {{0x07, '.'}, {kStd, 's'}, {kEnh, 'E'}}, 5, 5);
  EXPECT_EQ(shown.substr(0, 30), "..sssss...EEEE......sssssss...");
  // The chosen prompt stays highlighted; the cursor is back, at the start of row 23.
  EXPECT_EQ(row_attrs(con, 5), "..sssss...EEEE......sssssss...");
  EXPECT_EQ(con.cursor_shape(), 1);
  EXPECT_EQ(con.row(), 23);
  EXPECT_EQ(con.col(), 0);
  EXPECT_EQ(con.colours().current_index(), colour::kStandard);
}

TEST_F(PromptMenuTest, AKeyWithAHandlerRunsItAndTheChoiceIsReadBack) {
  int calls = 0;
  std::string caller;
  con.set_key_handler('x', [&](Console&, const KeyHandlerCall& call) {
    ++calls;
    caller = std::string(call.procedure);
    menu.set_choice(menu.choice() + 5);  // out of range: put back on the last prompt
  });
  // The stuffed Down has to be read ahead of the Enter that is already queued; otherwise prompt 1
  // would be chosen.
  con.set_key_handler(key::kTab,
                      [](Console& c, const KeyHandlerCall&) { c.fill_keyboard("\x18"); });
  term.type({key::kTab, key::kEnter});
  EXPECT_EQ(menu.run(1, "CALLER"), 2);  // the handler's Down was read as if typed

  // The first run used up the fixture's prompts. Only two are declared now, so the handler's 1 + 5
  // = 6 is clamped to 2. Gamma's old text is still on the screen, which is why just 15 columns are
  // compared below.
  menu.prompt(5, 2, "Alpha");
  menu.prompt(5, 10, "Beta");
  term.type({'x', key::kEnter});
  EXPECT_EQ(menu.run(1, "CALLER"), 2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(caller, "CALLER");
  EXPECT_EQ(row_attrs(con, 5).substr(0, 15), "..sssss...EEEE.");
}

TEST_F(PromptMenuTest, ARunDiscardsItsPromptsAndAnEmptyMenuReadsNoKey) {
  term.type({key::kEnter});
  EXPECT_EQ(menu.run(1), 1);
  EXPECT_TRUE(menu.pending().empty());
  // A full run would put the cursor on row 23; the early return must leave it on row 4.
  con.move_cursor(4, 4);
  EXPECT_EQ(menu.run(1), 0);  // no key scripted: a wait would throw
  EXPECT_EQ(con.row(), 4);
}

TEST_F(PromptMenuTest, AHandlerMayRunAMenuOfItsOwn) {
  int inner = -1;
  // The outer level is running when F1 arrives, so "Yes" and "No" open a second level, and the
  // inner run takes and discards only that one.
  con.set_key_handler(key::kF1, [&](Console&, const KeyHandlerCall&) {
    menu.prompt(8, 2, "Yes");
    menu.prompt(8, 8, "No");
    inner = menu.run(1);
  });
  // Down makes Beta current, F1 starts the inner menu, 'n' chooses "No" there, and Enter goes to
  // the outer menu, still on 2.
  term.type({key::kDown, key::kF1, 'n', key::kEnter});
  EXPECT_EQ(menu.run(1), 2);  // the outer menu kept its prompts and its choice
  EXPECT_EQ(inner, 2);
  EXPECT_TRUE(menu.pending().empty());
}

TEST_F(PromptMenuTest, APromptWithItsOwnColourUsesItAndLeavesTheSettingAlone) {
  const std::string before = con.colour();
  // A menu of its own on the shared console, so the fixture's three pending prompts stay out of
  // it.
  auto own_menu = [&](std::vector<int> keys) {
    PromptMenu m(con);
    m.prompt(7, 2, "Own", std::nullopt, "R/W,GR+/N");
    m.prompt(7, 8, "Plain");
    // Read before the run, while the prompt is drawn but not yet current.
    EXPECT_EQ(con.grid().at(7, 2).attr, 0x74);  // R/W, its standard part
    term.type(keys);
    return m.run(1);
  };
  // Down takes the light bar off "Own", which returns to its own standard part, and puts it on
  // "Plain", which has no colour string and takes the enhanced slot of the setting.
  EXPECT_EQ(own_menu({key::kDown, key::kEnter}), 2);
  EXPECT_EQ(con.grid().at(7, 2).attr, 0x74);
  EXPECT_EQ(con.grid().at(7, 8).attr, kEnh);
  EXPECT_EQ(own_menu({key::kEnter}), 1);
  EXPECT_EQ(con.grid().at(7, 2).attr, 0x0E);  // GR+/N, its enhanced part
  EXPECT_EQ(con.colour(), before);
}

}  // namespace
}  // namespace dok
