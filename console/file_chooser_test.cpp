/*
 * Tests the list chooser, the mask matcher, the directory listing and the whole file window
 * against a scripted terminal and a file system whose entries each test sets. Most chooser tests
 * compare two strings of the same form: area() reads the screen back as text, and page() builds
 * what should be there. page_after() takes its picture from inside a key handler, because the
 * chooser has to be still running for a row to be highlighted.
 */
#include "console/file_chooser.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "console/headless_terminal.h"
#include "testing/listing_file_system.h"

namespace dok {
namespace {

using testing::ListingFileSystem;

std::vector<std::string> numbered(int n) {
  std::vector<std::string> items;
  char name[16];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(name, sizeof name, "item%02d", i);
    items.push_back(name);
  }
  return items;
}

// The chooser's list area, rows 3..13, columns 5..20, as text; the highlighted row marked '>'.
std::string area(const Console& con) {
  std::string out;
  for (int r = 3; r <= 13; ++r) {
    std::string line;
    bool lit = false;
    for (int c = 5; c <= 20; ++c) {
      line += static_cast<char>(con.grid().at(r, c).ch);
      lit = lit || con.grid().at(r, c).attr == 0x70;
    }
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line goes
    // and just the marker and the newline are left.
    line.erase(line.find_last_not_of(' ') + 1);
    out += lit ? '>' : ' ';
    out += line;
    out += '\n';
  }
  return out;
}

// The page shown when items first..last are on it and `current` is highlighted.
std::string page(int first, int last, int current) {
  std::string out;
  char name[16];
  for (int i = first; i <= last; ++i) {
    std::snprintf(name, sizeof name, "item%02d", i);
    out += i == current ? '>' : ' ';
    out += name;
    out += '\n';
  }
  for (int i = last - first + 1; i < 11; ++i) out += " \n";
  return out;
}

class ChooserTest : public ::testing::Test {
 protected:
  // Runs the chooser over items with keys, stopping on the page after the last key with Esc
  // taken from a handler that snapshots the area first.
  std::string page_after(const std::vector<std::string>& items, std::vector<int> keys) {
    std::string snapshot;
    con.set_key_handler(key::kF12, [&](Console& c, const KeyHandlerCall&) { snapshot = area(c); });
    // F12 has to come before Esc: its handler takes the snapshot while the list is up, and Esc
    // then ends the call with the 0 expected below. With both used up, the next call starts on an
    // empty script.
    keys.push_back(key::kF12);
    keys.push_back(key::kEsc);
    term.type(keys);
    EXPECT_EQ(choose_from_list(con, 3, 5, 13, 20, items), 0);
    return snapshot;
  }

  HeadlessTerminal term;
  Console con{term};
};

TEST_F(ChooserTest, ThirtyItemsScrollLineByLine) {
  const auto items = numbered(30);
  std::vector<int> down10(10, key::kDown);
  EXPECT_EQ(page_after(items, down10), page(1, 11, 11));
  std::vector<int> down11(11, key::kDown);
  EXPECT_EQ(page_after(items, down11), page(2, 12, 12));
  std::vector<int> back_up = down11;
  back_up.insert(back_up.end(), {key::kUp, key::kCtrlHome, key::kUp});  // to item 2 on top, up
  EXPECT_EQ(page_after(items, back_up), page(1, 11, 1));
  EXPECT_EQ(page_after(items, {key::kUp}), page(1, 11, 1));
}

TEST_F(ChooserTest, ThirtyItemsPageAndJumpToEitherEnd) {
  const auto items = numbered(30);
  const int pd = key::kPgDn, pu = key::kPgUp;
  // A page step is 10 rows, one less than the 11 shown, so the old bottom item 11 becomes the new
  // top.
  EXPECT_EQ(page_after(items, {pd}), page(11, 21, 11));
  // A top of 21 would run past item 30, so it stops at 20, the last full page. As the page can't
  // move further, the next Page Down goes to item 30.
  EXPECT_EQ(page_after(items, {pd, pd}), page(20, 30, 20));
  EXPECT_EQ(page_after(items, {pd, pd, pd}), page(20, 30, 30));
  EXPECT_EQ(page_after(items, {pd, pd, pd, pd}), page(20, 30, 30));
  EXPECT_EQ(page_after(items, {pd, pd, pd, pu}), page(10, 20, 20));
  EXPECT_EQ(page_after(items, {pd, pd, pd, pu, pu}), page(1, 11, 11));
  EXPECT_EQ(page_after(items, {pd, pd, pd, pu, pu, pu}), page(1, 11, 1));
  EXPECT_EQ(page_after(items, {key::kEnd}), page(20, 30, 30));
  EXPECT_EQ(page_after(items, {key::kEnd, key::kHome}), page(1, 11, 1));
  EXPECT_EQ(page_after(items, {key::kCtrlPgDn, key::kCtrlPgUp}), page(1, 11, 1));
  EXPECT_EQ(page_after(items, {key::kCtrlEnd}), page(1, 11, 11));
  EXPECT_EQ(page_after(items, {key::kCtrlEnd, key::kCtrlEnd}), page(1, 11, 11));
  EXPECT_EQ(page_after(items, {key::kDown, key::kDown, pd}), page(11, 21, 13));  // keeps its row
  EXPECT_EQ(page_after(items, {key::kDown, key::kDown, key::kDown, pd, pd}),
            page(20, 30, 23));  // T + G
}

TEST_F(ChooserTest, ShortListsHighlightTheirLastItemAndLeaveTheRestOfTheArea) {
  // Row 13 lies below the three items, so this text shows whether the chooser writes to rows it
  // has no item for.
  con.write_text(13, 5, "untouched");
  const std::vector<std::string> items = {"a", "b", "c"};
  const std::string shown = page_after(items, {key::kPgDn});
  EXPECT_EQ(shown, " a\n b\n>c\n \n \n \n \n \n \n \n untouched\n");
  EXPECT_EQ(page_after(items, {key::kEnd, key::kPgUp}),
            ">a\n b\n c\n \n \n \n \n \n \n \n untouched\n");
}

TEST_F(ChooserTest, FirstLetterSearchWrapsAndSkipsTheCurrentItem) {
  const std::vector<std::string> items = {"Alpha.csv", "Bravo.csv", "beta.csv"};
  // The three rows make 11 + 11 + 10 = 32 characters, marker and newline included.
  EXPECT_EQ(page_after(items, {'b'}).substr(0, 32), " Alpha.csv\n>Bravo.csv\n beta.csv\n");
  EXPECT_EQ(page_after(items, {'b', 'b'}).substr(0, 32), " Alpha.csv\n Bravo.csv\n>beta.csv\n");
  EXPECT_EQ(page_after(items, {'b', 'b', 'B'}).substr(0, 32),
            " Alpha.csv\n>Bravo.csv\n beta.csv\n");
  EXPECT_EQ(page_after(items, {'z', key::kTab, key::kF2, key::kInsert}).substr(0, 32),
            ">Alpha.csv\n Bravo.csv\n beta.csv\n");
  // An item off the page comes up on the bottom row.
  auto many = numbered(30);
  // Index 24 is item 25; with it on the bottom row the page is 15..25. page() gets current 0,
  // which highlights no row.
  many[24] = "Zulu";
  std::string expected = page(15, 24, 0);
  expected.erase(expected.size() - 2);  // the blank row after item 24
  expected += ">Zulu\n";
  EXPECT_EQ(page_after(many, {'z'}), expected);
}

TEST_F(ChooserTest, EnterReturnsTheCurrentItemAndLeavesItPlain) {
  const std::vector<std::string> items = {"one", "two", "three"};
  term.type({key::kDown, key::kEnter});
  con.set_cursor_shape(2);
  EXPECT_EQ(choose_from_list(con, 3, 5, 13, 20, items), 2);
  EXPECT_EQ(area(con).substr(0, 16), " one\n two\n three");
  EXPECT_EQ(con.cursor_shape(), 2);
  for (int k : {key::kEsc, key::kLeft, key::kRight}) {
    term.type({key::kDown, k});
    EXPECT_EQ(choose_from_list(con, 3, 5, 13, 20, items), 0) << k;
  }
}

TEST_F(ChooserTest, EmptyListsReturnAtOnce) {
  // No key is scripted, so a chooser that waited for one would throw ScriptEnded here.
  EXPECT_EQ(choose_from_list(con, 3, 5, 13, 20, {}), 0);
  EXPECT_EQ(con.row(), 3);
  EXPECT_EQ(con.col(), 21);
  EXPECT_EQ(choose_from_list(con, 3, 5, 13, 20, {"", "x"}), 0);
  // Items count up to the first empty one.
  term.type({key::kEnd, key::kEnter});
  EXPECT_EQ(choose_from_list(con, 3, 5, 13, 20, {"a", "b", "", "c"}), 2);
}

TEST_F(ChooserTest, HandlerKeysRedrawThePage) {
  int calls = 0;
  std::string procedure;
  con.set_key_handler(key::kTab, [&](Console& c, const KeyHandlerCall& call) {
    ++calls;
    procedure = call.procedure;
    // Scribbles over item b's row, which the redraw must restore, and puts a Down in the keyboard
    // buffer. The result 2 below shows that this Down is read ahead of the scripted Enter.
    c.write_text(4, 5, "scribble");
    c.fill_keyboard(std::string(1, static_cast<char>(key::kDown)));
  });
  term.type({key::kTab, key::kEnter});
  EXPECT_EQ(choose_from_list(con, 3, 5, 13, 20, {"a", "b"}), 2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(area(con).substr(0, 6), " a\n b\n");
  EXPECT_EQ(procedure, "DATEI_AUSW");  // the procedure that runs the list, as traces show it
}

TEST(Mask, WildcardsMatchCaseBlind) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  // A mask has to cover the whole name, so a.csv.bak fails *.csv, and each ? takes exactly one
  // character, so dok.db is one short. \x84 and \x8E are small and capital ä in the code page. The
  // last name has no c, so every way of spreading its a's over the stars fails; a matcher that
  // tried them all would take very long.
  const Case cases[] = {
      {"README", "*.*", true},
      {"a.csv", "*.CSV", true},
      {"a.csv.bak", "*.csv", false},
      {"dok.dbf", "dok.???", true},
      {"dok.db", "dok.???", false},
      {"\x84pfel.txt", "\x8E*", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matches_mask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST(ListFiles, RegularVisibleFilesInCodePageOrder) {
  ListingFileSystem fs;
  // Names go in as UTF-8. The literals are split after a hex escape because a following e or d
  // would be read as another hex digit.
  for (const char* n : {"dok.dbf", "DOK.NTX", "Zeta.csv", "1.csv", ".hidden", "_old.csv", "Äpfel",
                        "Apfel", "abc", "abc ", "\xff\xfe",
                        "Gr\xc3\xbc\xc3\x9f"
                        "e.csv",
                        "\xc5\x82\xc3\xb3"
                        "d\xc5\xba.txt"})
    fs.add_file(n);
  DirEntry dir;
  dir.name = "subdir";
  dir.directory = true;
  fs.entries.push_back(dir);
  DirEntry fifo;
  fifo.name = "pipe";
  fs.entries.push_back(fifo);
  // ł and ź are not in the code page and become '?', ó becomes \xA2, and each byte of the invalid
  // UTF-8 name gives one '?'. Ä sorts next to A and ahead of D, not by its byte value.
  EXPECT_EQ(list_files(fs, "*.*"),
            (std::vector<std::string>{"1.csv", "??",
                                      "?\xA2"
                                      "d?.txt",
                                      "Apfel", "\x8Epfel", "DOK.NTX",
                                      "Gr\x81\xE1"
                                      "e.csv",
                                      "Zeta.csv", "_old.csv", "abc", "abc ", "dok.dbf"}));
  EXPECT_EQ(list_files(fs, "*.csv"), (std::vector<std::string>{"1.csv",
                                                               "Gr\x81\xE1"
                                                               "e.csv",
                                                               "Zeta.csv", "_old.csv"}));
  fs.list_result = os::kPathNotFound;
  EXPECT_TRUE(list_files(fs, "*.*").empty());
}

TEST(DateiAusw, DrawsChoosesAndClearsTheWindow) {
  ListingFileSystem fs;
  for (const char* n : {"b.csv", "a_very_long_file_name.csv", "c.csv"}) fs.add_file(n);
  HeadlessTerminal term;
  Console con(term);
  con.write_text(2, 23, "instructions");
  std::string shown;
  con.set_key_handler(
      key::kF12, [&](Console& c, const KeyHandlerCall&) { shown = dump_text(c.grid(), 1, 15); });
  term.type({key::kF12, key::kEnter});
  // Sorting puts the long name first, so Enter picks it; the row shows 16 of its 25 characters,
  // the result has them all.
  EXPECT_EQ(DATEI_AUSW(con, fs, "*.*"), "a_very_long_file_name.csv");
  EXPECT_EQ(shown,
            "\n"
            "    ╔════════════════╗ instructions\n"
            "    ║a_very_long_file║\n"
            "    ║b.csv           ║\n"
            "    ║c.csv           ║\n"
            "    ║                ║\n"
            "    ║                ║\n"
            "    ║                ║\n"
            "    ║                ║\n"
            "    ║                ║\n"
            "    ║                ║\n"
            "    ║                ║\n"
            "    ║                ║\n"
            "    ╚════════════════╝\n"
            "\n");
  EXPECT_EQ(dump_text(con.grid(), 1, 15),
            "\n                       instructions\n" + std::string(13, '\n'));
  EXPECT_EQ(con.row(), 2);
  EXPECT_EQ(con.col(), 4);

  ListingFileSystem empty;
  // No key is left in the script, so an empty list must return without waiting, and the window
  // still has to be cleared.
  EXPECT_EQ(DATEI_AUSW(con, empty, "*.*"), "");
  EXPECT_EQ(dump_text(con.grid(), 2, 2), "                       instructions\n");
}

}  // namespace
}  // namespace dok
