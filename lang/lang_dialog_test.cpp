/*
 * Drives the language dialog and its menu procedure on a headless terminal, with keys queued in
 * advance and a real language.ini in a temporary directory. Because the dialog restores the screen
 * before it returns, the tests queue a special key whose handler copies the grid while the dialog
 * or the message box waits. Each test then compares such pictures, the result, the file and the
 * keys left over. The fixture fills the screen with dots first, so that anything not restored
 * shows up as a difference.
 */
#include "lang/lang_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/fault.h"
#include "console/headless_terminal.h"
#include "fs/native_file_system.h"
#include "testing/temp_dir.h"

namespace dok {
namespace {

namespace stdfs = std::filesystem;

// The key only has to be one that neither the menu nor the message box acts on, since its handler
// must run without ending their wait.
constexpr int kSnap = key::kF12;  // a key whose handler takes a picture of the screen

class LangDialogTest : public ::testing::Test {
 protected:
  // The order matters: the dots are written before the colour changes, so they keep attribute 0x07
  // (',' in the legend below), while G/N is the setting the dialog has to give back. The reference
  // picture is taken after both.
  void SetUp() override {
    for (int r = 0; r < 25; ++r) con.write_text(r, 0, std::string(80, '.'));
    con.set_colour("G/N");
    con.move_cursor(1, 1);
    before = con.grid();
    // The handler stores a copy of the grid, so a picture outlives the restore that follows it.
    con.set_key_handler(kSnap,
                        [this](Console& c, const KeyHandlerCall&) { shots.push_back(c.grid()); });
  }

  // Compares cell by cell over the full 25 by 80 screen; cursor and colour setting are not part of
  // it and are checked separately.
  bool screen_unchanged() const {
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c)
        if (!(con.grid().at(r, c) == before.at(r, c))) return false;
    return true;
  }
  bool no_tab_handlers() const {
    return !con.key_handler(key::kTab) && !con.key_handler(key::kShiftTab);
  }
  // A missing file gives "(none)", which keeps it apart from an empty one; binary mode keeps the
  // CR LF visible to the comparison.
  std::string ini() const {
    std::ifstream in(dir + "/language.ini", std::ios::binary);
    if (!in) return "(none)";
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Rows top..bottom of a picture, columns 30..79 (the dialog's side of the screen).
  static std::string right_side(const ScreenGrid& g, int top, int bottom) {
    // Cutting by bytes works only to the left of the box: the frame characters take several bytes
    // each in the dumped text, the dots one. A row with fewer than 30 bytes would make substr
    // throw.
    std::string out;
    std::string all = dump_text(g, top, bottom);
    size_t pos = 0;
    while (pos < all.size()) {
      const size_t end = all.find('\n', pos);
      std::string line = all.substr(pos, end - pos);
      out += line.substr(30) + "\n";  // columns 0..29 are plain dots, one byte each
      pos = end + 1;
    }
    return out;
  }

  // Members are built in this order and later ones use earlier ones: dir needs tmp, fs needs dir,
  // con needs term. The 1 by 1 grid is replaced in SetUp.
  testing::TempDir tmp{"doklangdlg-"};
  std::string dir = tmp.str();
  std::unique_ptr<FileSystem> fs = make_native_file_system(dir);
  HeadlessTerminal term;
  Console con{term};
  ScreenGrid before{1, 1};
  std::vector<ScreenGrid> shots;
};

// With px 30 and py 3 the frame covers rows 3 to 15 and columns 30 to 74; the picture takes one
// row more above and below, and columns up to 79, to show that nothing is drawn outside.
TEST_F(LangDialogTest, DialogPictureAndColours) {
  term.type({kSnap, key::kEnter});
  EXPECT_EQ(FRM_LANGSEL(con, true, false, 30, 3), (LangSelResult{true, true, false}));
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(right_side(shots[0], 2, 16),
            "..................................................\n"
            "╔═══════════════════════════════════════════╗.....\n"
            "║    Language Select / Sprachauswahl        ║.....\n"
            "║                                           ║.....\n"
            "║───────────────────────────────────────────║.....\n"
            "║ Recent Setting / Aktuelle Einstellung:    ║.....\n"
            "║     ====> English <=====                  ║.....\n"
            "║                                           ║.....\n"
            "║ Select Language :                         ║.....\n"
            "║ Wählen Sie eine Sprache aus :             ║.....\n"
            "║                                           ║.....\n"
            "║  English  Deutsch        Cancel/Abbruch   ║.....\n"
            "║                                           ║.....\n"
            "╚═══════════════════════════════════════════╝.....\n"
            "..................................................\n");
  // Box W+/B, the current setting R+/B, the current prompt W+/G, the rest untouched (G/N).
  const std::map<uint8_t, char> legend{
      {0x02, '.'}, {0x07, ','}, {0x1F, 'b'}, {0x1C, 'r'}, {0x2F, 'g'}};
  // Row 8 is py + 5, cut from column 28 to 75: two cells outside, five of box colour, then the 21
  // characters of " ====> English <=====" from column 35, 19 of box colour and one cell outside.
  EXPECT_EQ(dump_attrs(shots[0], legend, 8, 8).substr(28, 48),
            ",,bbbbb" + std::string(21, 'r') + std::string(19, 'b') + ",");
  // Row 13 holds the prompts. "English" starts at column 33, so three box cells come before its
  // seven highlighted ones; the other two prompts keep the box colour.
  EXPECT_EQ(dump_attrs(shots[0], legend, 13, 13).substr(30, 45),
            "bbb" + std::string(7, 'g') + std::string(35, 'b'));

  // Everything comes back; only the cursor moved, to the start of row 23.
  EXPECT_TRUE(screen_unchanged());
  // The setting reads back in its full five-part form, although SetUp gave only the first part.
  EXPECT_EQ(con.colour(), "G/N,N/W,N/N,N/N,N/W");
  EXPECT_EQ(con.row(), 23);
  EXPECT_EQ(con.col(), 0);
  EXPECT_EQ(con.cursor_shape(), 1);
  EXPECT_TRUE(no_tab_handlers());
}

// Each case runs on the same console, so a handler, key or screen cell left behind by one case
// would also disturb the next.
TEST_F(LangDialogTest, KeysAndResults) {
  struct Case {
    const char* name;
    bool english;  // the language the dialog starts with
    bool restart;
    std::vector<int> keys;
    LangSelResult result;
  };
  const int tab = key::kTab, stab = key::kShiftTab, enter = key::kEnter;
  // The Tab cases trace the menu position. Four Tabs from English go 1, 2, 3, 3, 3 and end on
  // Cancel/Abbruch; three Shift+Tabs from Deutsch go 2, 1, 1, 1; Tab, Tab, Shift+Tab go 1, 2, 3, 2
  // and choose German. Letters choose at once, without Enter.
  const Case cases[] = {
      {"English, Enter at once", true, false, {enter}, {true, true, false}},
      {"English, Tab, Enter: German", true, false, {tab, enter}, {false, false, false}},
      {"German starts on Deutsch", false, false, {enter}, {false, true, false}},
      {"German, e: English at once", false, false, {'e'}, {true, false, false}},
      {"English, D: German at once", true, true, {'D'}, {false, false, true}},
      {"Esc", true, false, {tab, key::kEsc}, {true, true, false}},
      {"c", false, false, {'c'}, {false, true, false}},
      {"Enter on Cancel/Abbruch", true, true, {key::kEnd, enter}, {true, true, false}},
      {"Tab stops on Cancel/Abbruch",
       true,
       false,
       {tab, tab, tab, tab, enter},
       {true, true, false}},
      {"Shift+Tab stops on English", false, false, {stab, stab, stab, enter}, {true, false, false}},
      {"Tab and Shift+Tab", true, false, {tab, tab, stab, enter}, {false, false, false}},
      {"restart, no change", true, true, {enter}, {true, true, false}},
  };
  for (const Case& c : cases) {
    term.type(c.keys);
    EXPECT_EQ(FRM_LANGSEL(con, c.english, c.restart, 30, 3), c.result) << c.name;
    // No key may be left: a leftover would mean that the menu ended sooner than the case intends.
    EXPECT_EQ(term.keys_left(), 0u) << c.name;
    EXPECT_TRUE(no_tab_handlers()) << c.name;
    EXPECT_TRUE(screen_unchanged()) << c.name;
  }
}

TEST_F(LangDialogTest, TabHandlersQueueTheCursorKeys) {
  LANG_SET_TAB(con);
  con.fill_keyboard("xyz");
  ASSERT_TRUE(con.run_key_handler(key::kTab, {}));
  // The first read gives Down and the second 0, for no key waiting: filling the buffer replaced
  // "xyz" instead of adding to it.
  EXPECT_EQ(con.read_key(false), key::kDown);
  EXPECT_EQ(con.read_key(false), 0);
  con.push_key('q');
  ASSERT_TRUE(con.run_key_handler(key::kShiftTab, {}));
  EXPECT_EQ(con.read_key(false), key::kUp);  // the typed-ahead q is gone
  EXPECT_EQ(con.read_key(false), 0);
  LANG_RESET_TAB(con);
  EXPECT_TRUE(no_tab_handlers());
}

TEST_F(LangDialogTest, MenueWithoutAChangeWritesNothing) {
  bool flag = true;
  int refills = 0;
  // Counting the calls shows that the texts are not refilled without a change.
  LangMenuContext ctx{con, *fs, flag, [&](bool) { ++refills; }};
  term.type({key::kEnter});
  EXPECT_EQ(LANG_MENUE(ctx), os::kOk);
  // The second run asks for a restart, yet must return normally, because an unchanged result
  // leaves LANG_MENUE before the restart is looked at.
  term.type({'c'});
  EXPECT_EQ(LANG_MENUE(ctx, true), os::kOk);
  EXPECT_TRUE(flag);
  EXPECT_EQ(refills, 0);
  EXPECT_EQ(ini(), "(none)");
  EXPECT_EQ(term.keys_left(), 0u);  // no message box waited for a key
  EXPECT_TRUE(screen_unchanged());
}

TEST_F(LangDialogTest, MenueSwitchesToGermanAndBack) {
  // The second line is there to show that the whole file is replaced, not just its first line.
  std::ofstream(dir + "/language.ini", std::ios::binary) << "English\r\nold rest\r\n";
  bool flag = true;
  std::vector<bool> refills;
  LangMenuContext ctx{con, *fs, flag, [&](bool english) { refills.push_back(english); }};

  // Tab and Enter choose Deutsch, so the picture key is read by the message box, and x then
  // answers it. That makes shots[0] a picture of the box, not of the dialog.
  term.type({key::kTab, key::kEnter, kSnap, 'x'});
  EXPECT_EQ(LANG_MENUE(ctx), os::kOk);
  EXPECT_FALSE(flag);
  EXPECT_EQ(ini(), "Deutsch\r\n");
  ASSERT_EQ(shots.size(), 1u);
  const std::string box = dump_text(shots[0], 11, 19);
  EXPECT_NE(box.find("Spracheinstellung"), std::string::npos);
  EXPECT_NE(box.find("Sprache wurde auf Deutsch gesetzt."), std::string::npos);
  EXPECT_NE(box.find("Weiter ==> Taste"), std::string::npos);
  // This word belongs to the notice that the program ends, which must not appear without a
  // restart.
  EXPECT_EQ(box.find("beendet"), std::string::npos);
  EXPECT_TRUE(screen_unchanged());

  // This time the first picture shows the dialog and the second the box: e chooses English at
  // once, and Enter answers the box.
  term.type({kSnap, 'e', kSnap, key::kEnter});
  EXPECT_EQ(LANG_MENUE(ctx), os::kOk);
  EXPECT_TRUE(flag);
  EXPECT_EQ(ini(), "English\r\n");
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_NE(dump_text(shots[1], 8, 8).find("====> Deutsch <====="), std::string::npos);
  const std::string box2 = dump_text(shots[2], 11, 19);
  EXPECT_NE(box2.find("Language modified"), std::string::npos);
  EXPECT_NE(box2.find("Language set to English."), std::string::npos);
  EXPECT_NE(box2.find("Continue ==> any key"), std::string::npos);
  // One refill for each change, with the new flag as its argument.
  EXPECT_EQ(refills, (std::vector<bool>{false, true}));
  EXPECT_TRUE(screen_unchanged());
  EXPECT_EQ(con.colour(), "G/N,N/W,N/N,N/N,N/W");
}

// A language.ini that can't be replaced: the code comes back, and nothing says the language
// changed (no box, the flag as it was, no end of the program).
TEST_F(LangDialogTest, MenueThatCannotWriteReturnsTheCodeAndChangesNothing) {
  std::ofstream(dir + "/language.ini", std::ios::binary) << "English\r\n";
  // The read-only mode makes the erase fail, which is the first step of the write.
  ASSERT_EQ(::chmod((dir + "/language.ini").c_str(), 0444), 0);
  bool flag = true;
  int refills = 0;
  LangMenuContext ctx{con, *fs, flag, [&](bool) { ++refills; }};
  term.type({key::kTab, key::kEnter, 'x'});
  // A restart is asked for, but the failed write returns its code before RunQuit could be thrown.
  EXPECT_EQ(LANG_MENUE(ctx, true), os::kSharingViolation);
  EXPECT_TRUE(flag);
  EXPECT_EQ(refills, 0);
  EXPECT_EQ(ini(), "English\r\n");
  EXPECT_EQ(term.keys_left(), 1u);  // no message box waited for the x
  EXPECT_TRUE(screen_unchanged());
}

TEST_F(LangDialogTest, MenueWithRestartEndsTheProgramAfterAChange) {
  bool flag = true;
  // An empty function is allowed here: LANG_MENUE tests it before the call.
  LangMenuContext ctx{con, *fs, flag, nullptr};
  term.type({kSnap, key::kTab, key::kEnter, kSnap, 'x'});
  try {
    (void)LANG_MENUE(ctx, true);
    FAIL() << "the program should have ended";
  } catch (const RunQuit& q) {
    EXPECT_EQ(q.exit_code, 0);
  }
  EXPECT_FALSE(flag);
  EXPECT_EQ(ini(), "Deutsch\r\n");
  ASSERT_EQ(shots.size(), 2u);
  // Row 15 is py + 12, where the restart notes begin; the taller frame ends on row 23 (3 + 20),
  // and row 24 is outside it.
  EXPECT_EQ(right_side(shots[0], 15, 24),
            "║───────────────────────────────────────────║.....\n"
            "║                                           ║.....\n"
            "║ After changing language                   ║.....\n"
            "║ restart of program is required            ║.....\n"
            "║                                           ║.....\n"
            "║ Bei Änderung der Sprache ist              ║.....\n"
            "║ ein Neustart des Programms erforderlich   ║.....\n"
            "║                                           ║.....\n"
            "╚═══════════════════════════════════════════╝.....\n"
            "..................................................\n");
  // The box text starts on row 13, and the CR before the closing notice moves that to row 14.
  EXPECT_NE(dump_text(shots[1], 14, 14).find("Das Programm wird nun beendet."), std::string::npos);
  // The screen is cleared and the cursor at the top left.
  EXPECT_EQ(dump_text(con.grid()), std::string(25, '\n'));
  EXPECT_EQ(con.row(), 0);
  EXPECT_EQ(con.col(), 0);
}

}  // namespace
}  // namespace dok
