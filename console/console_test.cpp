/*
 * Drives a Console against a HeadlessTerminal, which supplies scripted keys and clicks and records
 * the last screen shown. Most tests write to the console and then compare the grid as text through
 * rows and row_text, or single cells by their attribute byte. The keyboard tests put keys in
 * through the terminal, fill_keyboard or push_key and check what comes out and in what order.
 * Tests that need another screen size or a fresh state for each case build their own terminal and
 * console instead of using the fixture's.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <csignal>

#include "base/fault.h"
#include "base/stop_request.h"
#include "console/headless_terminal.h"

namespace dok {
namespace {

std::string rows(const Console& con, int top, int bottom) {
  return dump_text(con.grid(), top, bottom);
}

// The dump leaves out blanks at the end of a row, so a blank row compares equal to "".
std::string row_text(const Console& con, int row) {
  std::string s = rows(con, row, row);
  s.pop_back();  // '\n'
  return s;
}

class ConsoleTest : public ::testing::Test {
 protected:
  // The console keeps a reference to the terminal, so the terminal must be declared first: it is
  // then built before the console and destroyed after it.
  HeadlessTerminal term;
  Console con{term};
};

TEST_F(ConsoleTest, DoubleBoxLeavesItsInsideAndPutsTheCursorInside) {
  // Fills more than the box covers, so that both a touched inside and a stray cell outside would
  // show.
  for (int r = 0; r < 16; ++r) con.write_text(r, 0, std::string(24, 'x'));
  con.draw_box(2, 4, 14, 21, frame::kDouble);
  EXPECT_EQ(rows(con, 1, 15),
            "xxxxxxxxxxxxxxxxxxxxxxxx\n"
            "xxxx╔════════════════╗xx\n"
            "xxxx║xxxxxxxxxxxxxxxx║xx\n"
            "xxxx║xxxxxxxxxxxxxxxx║xx\n"
            "xxxx║xxxxxxxxxxxxxxxx║xx\n"
            "xxxx║xxxxxxxxxxxxxxxx║xx\n"
            "xxxx║xxxxxxxxxxxxxxxx║xx\n"
            "xxxx║xxxxxxxxxxxxxxxx║xx\n"
            "xxxx║xxxxxxxxxxxxxxxx║xx\n"
            "xxxx║xxxxxxxxxxxxxxxx║xx\n"
            "xxxx║xxxxxxxxxxxxxxxx║xx\n"
            "xxxx║xxxxxxxxxxxxxxxx║xx\n"
            "xxxx║xxxxxxxxxxxxxxxx║xx\n"
            "xxxx╚════════════════╝xx\n"
            "xxxxxxxxxxxxxxxxxxxxxxxx\n");
  EXPECT_EQ(con.row(), 3);
  EXPECT_EQ(con.col(), 5);
}

TEST_F(ConsoleTest, DegenerateBoxesAreLines) {
  con.draw_box(1, 2, 1, 6);  // single frame, top == bottom
  // The second line starts at row 3, column 2, which puts the cursor at 4, 3 as for a full box.
  con.draw_box(3, 2, 5, 2, frame::kDouble);
  EXPECT_EQ(rows(con, 0, 6), "\n  ─────\n\n  ║\n  ║\n  ║\n\n");
  EXPECT_EQ(con.row(), 4);
  EXPECT_EQ(con.col(), 3);
}

TEST_F(ConsoleTest, BoxesAndTextOutsideTheScreenAreCut) {
  // Of this box the top left corner, nine cells of the top and the left side fit on the screen; of
  // the next one the bottom right corner and the two sides that meet there.
  con.draw_box(20, 70, 30, 90);
  con.draw_box(-3, -3, 2, 2);
  con.write_text(-1, 5, "hidden");
  con.write_text(40, 5, "hidden");
  EXPECT_EQ(row_text(con, 20), std::string(70, ' ') + "┌─────────");
  EXPECT_EQ(row_text(con, 24), std::string(70, ' ') + "│");
  EXPECT_EQ(rows(con, 0, 2), "  │\n  │\n──┘\n");
  EXPECT_EQ(con.row(), 40);                          // the cursor keeps any position it is given
  // Every edge lies off the screen. It is quick because the loops run over screen cells and not
  // over the whole int range.
  con.draw_box(INT_MIN, INT_MIN, INT_MAX, INT_MAX);  // nothing of it on the screen, and quick
  EXPECT_EQ(row_text(con, 12), "");
}

TEST_F(ConsoleTest, WriteTextDropsBytesBeyondTheLastColumn) {
  con.write_text(0, 75, "ABCDEFGH");
  EXPECT_EQ(row_text(con, 0), std::string(75, ' ') + "ABCDE");
  EXPECT_EQ(row_text(con, 1), "");
  EXPECT_EQ(con.row(), 0);
  // 75 + 8 would be 83; the cursor stops one column right of the last one.
  EXPECT_EQ(con.col(), 80);
  con.write_text(2, 85, "XY");  // starts beyond the edge: nothing written, cursor stays there
  EXPECT_EQ(con.col(), 85);
  con.write_text(3, -2, "abcd");
  EXPECT_EQ(row_text(con, 3), "cd");
  // The two bytes cut on the left still count: -2 + 4 = 2.
  EXPECT_EQ(con.col(), 2);
}

TEST_F(ConsoleTest, PutTextLeavesTheCursorAndShowsCodePageSymbols) {
  con.move_cursor(7, 7);
  // The length is given because the text contains a zero byte, which would otherwise end it early.
  con.put_text(1, 0, std::string("\x01\x7f\x00\x84\xd5\x1b", 6));
  EXPECT_EQ(row_text(con, 1), "☺⌂ ä€←");
  EXPECT_EQ(con.row(), 7);
  EXPECT_EQ(con.col(), 7);
}

TEST_F(ConsoleTest, ClearRegionCutsCoordinatesAndUsesTheCurrentColour) {
  for (int r = 0; r < 25; ++r) con.write_text(r, 0, std::string(80, 'x'));
  con.set_colour("W/B");
  // Cut to rows 0 to 1 and columns 78 to 79, so row 2 keeps all its 80 bytes.
  con.clear_region(-4, 78, 1, 200);
  EXPECT_EQ(rows(con, 0, 2), std::string(78, 'x') + "\n" + std::string(78, 'x') + "\n" +
                                 std::string(80, 'x') + "\n");
  // White foreground 7 plus blue background 1 in the high half.
  EXPECT_EQ(con.grid().at(0, 79).attr, 0x17);
  con.clear_region();
  EXPECT_EQ(rows(con, 0, 24), std::string(25, '\n'));
}

TEST_F(ConsoleTest, ConsoleTextWrapsAndScrolls) {
  con.write_text(0, 0, "top row");
  // Two columns are left on this row, just enough for a and b.
  con.move_cursor(23, 78);
  con.write_console_text("abcd");  // c and d wrap onto the last row
  EXPECT_EQ(row_text(con, 23), std::string(78, ' ') + "ab");
  EXPECT_EQ(row_text(con, 24), "cd");
  con.write_console_text("\r\nnext");  // CR LF on the last row scrolls one row
  EXPECT_EQ(row_text(con, 0), "");
  EXPECT_EQ(row_text(con, 23), "cd");
  EXPECT_EQ(row_text(con, 24), "next");
  // After the CR, N lands in column 0, BEL does nothing, BS steps back and X overwrites the N. The
  // line feed scrolls that row up to 23. A tab has no special meaning here and shows as a symbol.
  con.write_console_text("\rN\x07\x08X\ny\tz");
  EXPECT_EQ(row_text(con, 23), "Xext");
  EXPECT_EQ(row_text(con, 24), "y○z");
  EXPECT_EQ(con.row(), 24);
  EXPECT_EQ(con.col(), 3);
}

TEST_F(ConsoleTest, ConsoleTextFillingTheLastCellScrollsAtOnce) {
  con.move_cursor(24, 79);
  con.write_console_text("Z");
  // The Z is found one row higher because filling the last cell has already scrolled the screen.
  EXPECT_EQ(row_text(con, 23), std::string(79, ' ') + "Z");
  EXPECT_EQ(con.row(), 24);
  EXPECT_EQ(con.col(), 0);
}

TEST_F(ConsoleTest, WaitPromptOnTheLastRowScrolls) {
  con.write_text(0, 0, "first");
  con.write_text(24, 0, "last");
  term.type({'x'});
  // The prompt begins with CR LF, which on the last row pushes "first" off the top.
  EXPECT_EQ(con.wait_key("Weiter"), "x");
  EXPECT_EQ(row_text(con, 0), "");
  EXPECT_EQ(row_text(con, 23), "last");
  EXPECT_EQ(row_text(con, 24), "Weiterx");
  ASSERT_TRUE(term.shown());  // the screen was shown before the wait
  // The echoed x is missing here: the screen was shown before the key was read and not again
  // afterwards.
  EXPECT_EQ(dump_text(*term.shown(), 24, 24), "Weiter\n");
}

TEST_F(ConsoleTest, WaitPromptReturnsTheKeysCharacter) {
  struct Case {
    int key;
    std::string result;
    std::string shown;  // after the prompt, as UTF-8
  };
  // Named keys and 127 have no character and give an empty text. A code page byte comes back
  // unchanged, while the foreign character is returned and echoed as "?".
  const Case cases[] = {{'x', "x", "x"},
                        {key::kEnter, "", ""},
                        {key::kEsc, "", ""},
                        {key::kF12, "", ""},
                        {127, "", ""},
                        {0x84, "\x84", "ä"},
                        {key::foreign(U'ł'), "?", "?"},
                        {key::kShiftTab, "", ""}};
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Console con2(t);
    // The CR LF before the prompt takes the cursor from here to row 4, column 0, where the prompt
    // is expected.
    con2.move_cursor(3, 10);
    t.type({c.key});
    EXPECT_EQ(con2.wait_key(), c.result) << c.key;
    EXPECT_EQ(row_text(con2, 4), "Press any key to continue..." + c.shown) << c.key;
    // The last key keeps the full code even when the returned text is empty.
    EXPECT_EQ(con2.last_key(), c.key);
  }
}

TEST_F(ConsoleTest, WaitPromptRunsHandlersAndGoesOnWaiting) {
  int calls = 0;
  std::string procedure;
  con.set_key_handler(key::kF1, [&](Console& c, const KeyHandlerCall& call) {
    ++calls;
    procedure = std::string(call.procedure);
    // Queued text is read before the ring, so the wait that continues after this handler ends with
    // the q.
    c.fill_keyboard("q");
  });
  term.type({key::kF1});
  EXPECT_EQ(con.wait_key(""), "q");
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(procedure.empty());
  // A handler that queues nothing: the wait reads the next key.
  con.set_key_handler(key::kF1, [&](Console&, const KeyHandlerCall&) { ++calls; });
  term.type({key::kF1, key::kF1, 'z'});
  EXPECT_EQ(con.wait_key(""), "z");
  // One call from the first part plus one for each of the two F1 keys.
  EXPECT_EQ(calls, 3);
}

// A key wait is a safe point: with a stop requested it ends the run (RunQuit with 128 + the
// signal) instead of returning a key, even one that is already there; a look without waiting
// still answers.
TEST_F(ConsoleTest, AStopRequestEndsEveryKeyWait) {
  term.arrive({'a', 'b'});
  stop::request(SIGTERM);
  // This read takes both keys into the ring and returns the first; without waiting, no stop is
  // checked.
  EXPECT_EQ(con.read_key(false), 'a');
  try {
    con.wait_key("End ==> any key");
    ADD_FAILURE() << "the wait returned";
  } catch (const RunQuit& q) {
    // 128 plus 15, the number of SIGTERM.
    EXPECT_EQ(q.exit_code, 143);
  }
  EXPECT_THROW(con.read_key(true), RunQuit);
  stop::reset();
  // The b is still there because the waits above threw before taking a key.
  EXPECT_EQ(con.read_key(true), 'b');
}

TEST_F(ConsoleTest, KeyHandlersAreReplacedAndRemoved) {
  KeyHandler first = [](Console&, const KeyHandlerCall&) {};
  EXPECT_FALSE(con.set_key_handler(9, first));
  EXPECT_TRUE(con.key_handler(9));
  // The result is the handler being replaced, so a true value means that one was installed.
  EXPECT_TRUE(con.set_key_handler(9, [](Console&, const KeyHandlerCall&) {}));
  EXPECT_TRUE(con.set_key_handler(9));  // removes, returning the handler it had
  EXPECT_FALSE(con.key_handler(9));
  EXPECT_FALSE(con.run_key_handler(9, {}));
  // A handler may remove itself while it runs.
  int calls = 0;
  con.set_key_handler(271, [&](Console& c, const KeyHandlerCall&) {
    ++calls;
    // Erases the entry being run. This works because run_key_handler calls a copy of the handler.
    c.set_key_handler(271);
  });
  EXPECT_TRUE(con.run_key_handler(271, {}));
  EXPECT_FALSE(con.run_key_handler(271, {}));
  EXPECT_EQ(calls, 1);
}

TEST_F(ConsoleTest, FilledKeyboardReadsSemicolonAsEnter) {
  con.fill_keyboard("a;b");
  // Looking ahead doesn't take the key: the following read returns the same 97.
  EXPECT_EQ(con.next_key(), 97);
  EXPECT_EQ(con.read_key(false), 97);
  EXPECT_EQ(con.read_key(false), 13);
  EXPECT_EQ(con.read_key(true), 98);
  EXPECT_EQ(con.read_key(false), 0);
  EXPECT_EQ(con.last_key(), 98);  // a read that finds nothing leaves the last key
  EXPECT_EQ(con.next_key(), 0);
}

TEST_F(ConsoleTest, FillingTheKeyboardDropsWaitingKeys) {
  term.arrive({'1', '2'});
  // This look moves both waiting keys into the ring, so the fill below has something to drop.
  EXPECT_EQ(con.next_key(), '1');
  con.fill_keyboard("\x84");
  EXPECT_EQ(con.read_key(false), 0x84);
  EXPECT_EQ(con.read_key(false), 0);
}

TEST_F(ConsoleTest, RingHoldsFortyNineKeysAndLosesTheRest) {
  std::vector<int> keys;
  for (int i = 0; i < 60; ++i) keys.push_back(1000 + i);
  // All 60 keys arrive in one poll, before the first is read, so 1000 to 1048 fit and the last
  // eleven are lost.
  term.arrive(keys);
  for (int i = 0; i < 49; ++i) ASSERT_EQ(con.read_key(false), 1000 + i) << i;
  EXPECT_EQ(con.read_key(false), 0);
  con.push_key(7);  // room again after reading
  EXPECT_EQ(con.read_key(false), 7);
}

TEST_F(ConsoleTest, ClicksCarryTheirCell) {
  term.click(13, 27);
  EXPECT_EQ(con.read_key(true), key::kMouseClick);
  EXPECT_EQ(con.last_click_row(), 13);
  EXPECT_EQ(con.last_click_col(), 27);
}

TEST_F(ConsoleTest, SavedRegionsComeBackExactly) {
  con.set_colour("R/G");
  con.write_text(5, 10, "saved text");
  // Put in order, the corners are rows 4 to 6 and columns 8 to 20, which makes 3 by 13 cells.
  const ScreenImage image = con.save_region(6, 20, 4, 8);  // corners given the wrong way round
  EXPECT_EQ(image.rows(), 3);
  EXPECT_EQ(image.cols(), 13);
  const ScreenGrid before = con.grid();
  // Clearing in other colours than those of the text lets the attribute check below prove that
  // colours are restored as well.
  con.set_colour("");
  con.clear_region();
  con.restore_region(4, 8, 6, 20, image);
  EXPECT_EQ(dump_text(con.grid()), dump_text(before));
  // Red foreground 4 plus green background 2 in the high half.
  EXPECT_EQ(con.grid().at(5, 10).attr, 0x24);
  con.restore_region(0, 0, 24, 79, ScreenImage());  // no image: nothing happens
  EXPECT_EQ(dump_text(con.grid()), dump_text(before));

  const ScreenImage whole = con.save_screen();
  con.clear_region();
  con.restore_screen(whole);
  // The text from column 10 to 19 has its saved colour again, with the start colour around it.
  EXPECT_EQ(dump_attrs(con.grid(), {{0x07, '.'}, {0x24, 'r'}}, 5, 5),
            ".........." + std::string(10, 'r') + std::string(60, '.') + "\n");
}

TEST_F(ConsoleTest, CursorShapesAboveFourCountAsNormal) {
  EXPECT_EQ(con.set_cursor_shape(0), 1);
  // Stored as 1, not as 9, as the next call's result confirms.
  EXPECT_EQ(con.set_cursor_shape(9), 0);
  EXPECT_EQ(con.cursor_shape(), 1);
  EXPECT_EQ(con.set_cursor_shape(4), 1);
  EXPECT_EQ(con.cursor_shape(), 4);
}

TEST_F(ConsoleTest, SetColourReportsThePreviousSetting) {
  EXPECT_EQ(con.set_colour("W+/B"), "W/N,N/W,N/N,N/N,N/W");
  // The report lists the slots but not which one is current, so this selection doesn't show in the
  // text returned below.
  con.select_slot(1);
  con.write_text(0, 0, "e");
  EXPECT_EQ(con.set_colour(",G/R"), "W+/B,N/W,N/N,N/N,N/W");
  con.write_text(0, 1, "s");
  EXPECT_EQ(con.grid().at(0, 0).attr, 0x70);
  // The string left its first item empty, so slot 0 still has W+/B: 7 plus bright 8 plus blue
  // background 0x10.
  EXPECT_EQ(con.grid().at(0, 1).attr, 0x1F);  // applying made the standard slot current
}

TEST(ConsoleSize, SmallerTerminalKeepsTheSizeInForceAndCutsCoordinates) {
  HeadlessTerminal term(20, 70);
  Console con(term);
  // False because the request was cut to 20 by 70.
  EXPECT_FALSE(con.set_size(25, 80));
  EXPECT_EQ(con.max_row(), 19);
  EXPECT_EQ(con.max_col(), 69);
  con.write_text(19, 0, "bottom");
  CLS(con);
  EXPECT_EQ(dump_text(con.grid()), std::string(20, '\n'));
  con.move_cursor(19, 60);
  // Ten bytes fill columns 60 to 69 of the last row, which scrolls up before a and b are written.
  con.write_console_text("0123456789ab");  // wraps at column 69 and scrolls
  EXPECT_EQ(row_text(con, 18), std::string(60, ' ') + "0123456789");
  EXPECT_EQ(row_text(con, 19), "ab");
  const ScreenImage all = con.save_region(0, 0, 24, 79);
  EXPECT_EQ(all.rows(), 20);
  EXPECT_EQ(all.cols(), 70);

  HeadlessTerminal big(50, 132);
  Console con2(big);
  EXPECT_TRUE(con2.set_size(25, 80));
  EXPECT_EQ(con2.max_row(), 24);
  EXPECT_EQ(con2.max_col(), 79);
}

TEST_F(ConsoleTest, ClsAndMySetpos) {
  con.write_text(3, 3, "text");
  CLS(con);
  EXPECT_EQ(dump_text(con.grid()), std::string(25, '\n'));
  EXPECT_EQ(con.row(), 0);
  EXPECT_EQ(con.col(), 0);
  MY_SETPOS(con, 7, 12);
  EXPECT_EQ(con.row(), 7);
  EXPECT_EQ(con.col(), 12);
}

TEST(Pad, RightAndCenter) {
  struct Case {
    // A function pointer carries no default arguments, so each case names its fill; the two checks
    // after the loop cover the default.
    std::string (*fn)(std::string_view, long, std::string_view);
    const char* name;
    std::string text;
    long len;
    std::string fill;
    std::string expected;
  };
  const Case cases[] = {
      {PADRIGHT, "PADRIGHT", "ABC", 5, " ", "ABC  "},
      {PADRIGHT, "PADRIGHT", "ABCDEF", 3, " ", "ABC"},
      {PADRIGHT, "PADRIGHT", "", 4, " ", "    "},
      {PADRIGHT, "PADRIGHT", "ABC", 0, " ", ""},
      {PADRIGHT, "PADRIGHT", "ABC", -3, " ", ""},
      {PADRIGHT, "PADRIGHT", "", 2, " ", "  "},
      {PADRIGHT, "PADRIGHT", "A", 3, "xy", "Axyxy"},
      {PADRIGHT, "PADRIGHT", "  ", 3, "-", "  -"},  // blanks are a text, not an empty one
      {PADCENTER, "PADCENTER", "AB", 7, " ", "  AB   "},
      {PADCENTER, "PADCENTER", "ABCDEFG", 3, " ", "ABC"},
      {PADCENTER, "PADCENTER", "", 3, "*", "***"},
      {PADCENTER, "PADCENTER", "AB", 0, " ", ""},
      {PADCENTER, "PADCENTER", "A", 4, "-", "-A--"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fn(c.text, c.len, c.fill), c.expected)
        << c.name << "(\"" << c.text << "\", " << c.len << ", \"" << c.fill << "\")";
  }
  EXPECT_EQ(PADRIGHT("AB", 4), "AB  ");
  EXPECT_EQ(PADCENTER("AB", 4), " AB ");
}

TEST_F(ConsoleTest, QrtPutsTheStartScreenBack) {
  con.write_text(10, 0, "user's screen line");
  // Column 5 lies inside the text on purpose: QRT clears from there to the right and must leave
  // "user'" standing.
  con.move_cursor(10, 5);
  const int start_row = con.row(), start_col = con.col();
  const ScreenImage start = con.save_screen();
  con.set_colour("W+/B");
  CLS(con);
  con.set_cursor_shape(0);
  con.write_text(2, 2, "run output");
  bool closed = false;
  QRT(
      con, [&] { closed = true; }, start, start_row, start_col);
  EXPECT_TRUE(closed);
  EXPECT_EQ(row_text(con, 10), "user'");
  EXPECT_EQ(row_text(con, 2), "");
  EXPECT_EQ(con.colour(), "W/N,N/W,N/N,N/N,N/W");
  EXPECT_EQ(con.cursor_shape(), 1);
  EXPECT_EQ(con.row(), 10);
  EXPECT_EQ(con.col(), 5);
  ASSERT_TRUE(term.shown());
  // Shows that QRT refreshed after its last change, not before.
  EXPECT_EQ(dump_text(*term.shown(), 10, 10), "user'\n");

  // Without an image the screen stays as it is; the rest is done all the same.
  con.write_text(3, 0, "kept");
  // An empty function and an invalid image are both skipped, but the row is still cleared from
  // column 2.
  QRT(con, nullptr, ScreenImage(), 3, 2);
  EXPECT_EQ(row_text(con, 3), "ke");
  EXPECT_EQ(con.grid().at(3, 2).attr, 0x07);
}

}  // namespace
}  // namespace dok
