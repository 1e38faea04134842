/*
 * Runs the message box on a scripted headless terminal and checks both what stood on the screen
 * during the wait and what is left afterwards. The box is gone by the time the call returns, so a
 * key handler on kSnap copies the grid while the box still waits. Tests that look at the box
 * therefore queue kSnap first and then a key without a handler, which ends the wait. The handler
 * leaves its copies in the fixture, where the assertions read them.
 */
#include "lang/message_box.h"

#include <gtest/gtest.h>

#include "console/headless_terminal.h"

namespace dok {
namespace {

constexpr int kSnap = key::kF12;  // a key whose handler takes a picture of the screen

class MessageBoxTest : public ::testing::Test {
 protected:
  // Row r gets its own letter (row 9 is 'j', row 21 is 'v'), so a row put back in the wrong place
  // would show. The copy in `before` has to be taken after the last write here.
  void SetUp() override {
    for (int r = 0; r < 25; ++r)
      con.write_text(r, 0, std::string(80, static_cast<char>('a' + r % 26)));
    // A place far from row 20, so that the cursor checks after the box cannot pass on a leftover
    // position.
    con.move_cursor(2, 7);
    before = con.grid();
    // Runs inside the box's wait. The grid is copied, since the live one is restored before the
    // test can look. Rows 9 to 21 take in one row above and one below the frame.
    con.set_key_handler(kSnap, [this](Console& c, const KeyHandlerCall&) {
      shot = c.grid();
      picture = dump_text(c.grid(), 9, 21);
      attrs = dump_attrs(c.grid(), {{0x07, '.'}, {0x1F, 'b'}, {0x4E, 'y'}}, 9, 21);
      ++snaps;
    });
  }
  // Compares cells only; the cursor, which the box does move, is checked separately.
  bool screen_unchanged() const {
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c)
        if (!(con.grid().at(r, c) == before.at(r, c))) return false;
    return true;
  }
  // A row of the text area (columns 13..68) in the last picture; ASCII only.
  std::string text_row(int row) const {
    std::string s;
    for (int c = 13; c <= 68; ++c) {
      const char32_t ch = shot.at(row, c).ch;
      // Frame and other characters from 128 up do not fit a plain char, so they become '?' and
      // fail a comparison visibly.
      s += ch < 128 ? static_cast<char>(ch) : '?';
    }
    return s;
  }

  // Must stay ahead of `con`: members are built in declaration order and the console is
  // constructed on this terminal.
  HeadlessTerminal term;
  Console con{term};
  ScreenGrid before{1, 1};
  // A 1 by 1 placeholder until the kSnap handler has run; text_row reads columns up to 68 and
  // needs that picture first.
  ScreenGrid shot{1, 1};
  std::string picture, attrs;
  int snaps = 0;
};

TEST_F(MessageBoxTest, EnglishBoxAndTheScreenRestored) {
  term.type({kSnap, 'x'});
  LANG_MESSAGEBOX(con, true, "Language modified", "Language set to English.");
  // The odd blank of a centred line goes to the right. The title's 17 characters in 56 columns
  // leave 39 blanks, 19 of them on the left; the key line's 20 characters in 57 columns leave 37,
  // 18 on the left.
  EXPECT_EQ(picture,
            "jjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjj\n"
            "kkkkkkkkkk╔══════════════════════════════════════════════════════════╗kkkkkkkkkk\n"
            "llllllllll║                   Language modified                      ║llllllllll\n"
            "mmmmmmmmmm║──────────────────────────────────────────────────────────║mmmmmmmmmm\n"
            "nnnnnnnnnn║  Language set to English.                                ║nnnnnnnnnn\n"
            "oooooooooo║                                                          ║oooooooooo\n"
            "pppppppppp║                                                          ║pppppppppp\n"
            "qqqqqqqqqq║                                                          ║qqqqqqqqqq\n"
            "rrrrrrrrrr║                                                          ║rrrrrrrrrr\n"
            "ssssssssss║                                                          ║ssssssssss\n"
            "tttttttttt║                  Continue ==> any key                    ║tttttttttt\n"
            "uuuuuuuuuu╚══════════════════════════════════════════════════════════╝uuuuuuuuuu\n"
            "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\n");
  EXPECT_TRUE(screen_unchanged());
  // The wait's line break took the cursor to row 20 and the key's character was written there.
  EXPECT_EQ(con.row(), 20);
  EXPECT_EQ(con.col(), 1);
  EXPECT_EQ(term.keys_left(), 0u);
}

TEST_F(MessageBoxTest, TextWrapsAt56CharactersAndAtCR) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> rows;  // rows 13.. of the text area, trailing blanks cut
  };
  // Four characters longer than a text row: the first 56 fill row 13 and "7890" moves to row 14.
  const std::string t60 = "123456789012345678901234567890123456789012345678901234567890";
  // An empty string at the end of `rows` checks that nothing was written below the text. In the
  // full-row case the break at 56 characters and the CR must count as one, or "X" would land a row
  // lower.
  const Case cases[] = {
      {"60 characters", t60, {t60.substr(0, 56), "7890", ""}},
      {"CR", "one\rtwo\r\rfour", {"one", "two", "", "four", ""}},
      {"CR on a full row breaks once", t60.substr(0, 56) + "\rX", {t60.substr(0, 56), "X", ""}},
      {"empty", "", {""}},
  };
  for (const Case& c : cases) {
    term.type({kSnap, key::kEnter});
    LANG_MESSAGEBOX(con, true, "T", c.text);
    for (size_t i = 0; i < c.rows.size(); ++i) {
      std::string got = text_row(13 + static_cast<int>(i));
      // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
      // is erased and compares equal to "".
      got.erase(got.find_last_not_of(' ') + 1);
      EXPECT_EQ(got, c.rows[i]) << c.name << ", row " << 13 + i;
    }
  }
}

TEST_F(MessageBoxTest, RestartNoticeAndKeyLineFollowTheLanguage) {
  term.type({kSnap, key::kEnter});
  LANG_MESSAGEBOX(con, false, "Spracheinstellung", "Sprache wurde auf Deutsch gesetzt.", true);
  EXPECT_EQ(text_row(13), "Sprache wurde auf Deutsch gesetzt.                      ");
  EXPECT_EQ(text_row(14), "Das Programm wird nun beendet.                          ");
  // Searched for with the frame bars, which pins the centring: 16 characters in 57 columns leave
  // 41 blanks, 20 of them on the left.
  EXPECT_NE(picture.find("║                    Weiter ==> Taste                      ║"),
            std::string::npos);
  EXPECT_EQ(con.row(), 20);
  EXPECT_EQ(con.col(), 0);  // Enter has no character to write

  term.type({kSnap, key::kEnter});
  LANG_MESSAGEBOX(con, true, "Language modified", "Language set to English.", true);
  EXPECT_EQ(text_row(14), "The program will now terminated.                        ");
  EXPECT_TRUE(screen_unchanged());
}

TEST_F(MessageBoxTest, AHandlerKeyRunsItsHandlerAndTheWaitGoesOn) {
  int calls = 0;
  con.set_key_handler('h', [&](Console&, const KeyHandlerCall&) { ++calls; });
  // Both 'h' keys must be used up by the handler without ending the wait; only Esc, which has
  // none, ends it.
  term.type({'h', 'h', key::kEsc});
  LANG_MESSAGEBOX(con, true, "T", "x");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(term.keys_left(), 0u);
  EXPECT_TRUE(screen_unchanged());
}

TEST_F(MessageBoxTest, ColoursBeforeAndAfter) {
  term.type({kSnap, key::kEnter});
  LANG_MESSAGEBOX(con, true, "T", "x", false, "W+/B");
  // The dump begins with row 9, so the text after the first line feed is row 10, the top of the
  // frame. 81 characters are its 80 columns and the line feed: 10 outside, 60 of the box, 10
  // outside.
  EXPECT_EQ(attrs.substr(attrs.find('\n') + 1, 81),
            std::string(10, '.') + std::string(60, 'b') + std::string(10, '.') + "\n");
  EXPECT_EQ(con.colour(), "W+/B,N/W,N/N,N/N,N/W");  // no STFARBE: the box's colours stay

  term.type({kSnap, key::kEnter});
  // This box starts from the W+/B the first one left behind, so 'y' in its 60 columns shows that
  // `farbe` took effect before the drawing.
  LANG_MESSAGEBOX(con, true, "T", "x", false, "GR+/R", "");
  EXPECT_EQ(attrs.substr(attrs.find('\n') + 1, 81),
            std::string(10, '.') + std::string(60, 'y') + std::string(10, '.') + "\n");
  EXPECT_EQ(con.colour(), "W/N,N/W,N/N,N/N,N/W");
  EXPECT_TRUE(screen_unchanged());
}

}  // namespace
}  // namespace dok
