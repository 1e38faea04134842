/*
 * Checks the choice of code page, the two sets of special characters and the handler that joins a
 * two-byte umlaut into one key. The handler tests feed key codes through a headless terminal or
 * straight into the console, then look at what the next reads return. They pin down what is
 * consumed as well as what is produced: dropped second keys, keys lost behind a letter, and the
 * cursor's place. The last test runs the handler inside the list chooser.
 */
#include "console/special_chars.h"

#include <gtest/gtest.h>

#include "console/file_chooser.h"
#include "console/headless_terminal.h"
#include "text/cp858.h"

namespace dok {
namespace {

TEST(SetCodepg, OnlyTheExactTextUtf8SelectsUtf8) {
  struct Case {
    const char* lang;  // null: unset
    const char* code_page;
  };
  const Case cases[] = {
      {nullptr, "CP437"},       {"", "CP437"},
      {" \t\r\n", "CP437"},     {"C", "CP437"},
      {"de_DE", "CP437"},       {"de_DE.UTF-8", "UTF-8"},
      {"UTF-8", "UTF-8"},       {"de_DE.utf8", "CP437"},
      {"de_DE.utf-8", "CP437"}, {"  en_US.UTF-8@euro", "UTF-8"},
  };
  // The match is case-sensitive and works anywhere in the value, so "de_DE.utf8" fails and "
  // en_US.UTF-8@euro" passes.
  for (const Case& c : cases)
    EXPECT_EQ(code_page_for_lang(c.lang), c.code_page) << (c.lang ? c.lang : "(unset)");
}

TEST(UmlInit, SingleBytesForKnownNamesUtf8FormsOtherwise) {
  // The empty optional stands for an omitted name, which counts as CP437.
  for (auto cp :
       {std::optional<std::string_view>(), std::optional<std::string_view>("CP437"),
        std::optional<std::string_view>("CP850"), std::optional<std::string_view>("UTF-8")}) {
    const SpecialChars s = UML_INIT(cp);
    EXPECT_EQ(s.CAGUML + s.COGUML + s.CUGUML + s.CAKUML + s.COKUML + s.CUKUML + s.CSZUML,
              "\x8E\x99\x9A\x84\x94\x81\xE1")
        << cp.value_or("(none)");
    EXPECT_EQ(s.GRAD_ZEICH, "\xF8");
    EXPECT_FALSE(s.EURO);
  }
  // Names are compared exactly: lower-case "utf-8" is an unknown name and so gets the two-byte
  // forms.
  for (const char* name : {"ISO-8859-1", "utf-8", "CP1252", ""}) {
    const SpecialChars s = UML_INIT(name);
    EXPECT_EQ(s.CAKUML, "\xC3\xA4") << name;
    EXPECT_EQ(s.CAGUML + s.COGUML + s.CUGUML + s.COKUML + s.CUKUML + s.CSZUML,
              "\xC3\x84\xC3\x96\xC3\x9C\xC3\xB6\xC3\xBC\xC3\x9F")
        << name;
    EXPECT_EQ(s.GRAD_ZEICH, "\xF8");
    EXPECT_FALSE(s.EURO);
  }
  const SpecialChars u = UMLINIUT8();
  EXPECT_EQ(u.CSZUML, "\xC3\x9F");
  EXPECT_EQ(u.GRAD_ZEICH, "\xF8");
  // Comparing with the optional also proves that it is set, since an empty one equals no text.
  EXPECT_EQ(u.EURO, "\xE2\x82\xAC");
}

class Utf8KeyTest : public ::testing::Test {
 protected:
  void SetUp() override { con.set_key_handler(key::kUtf8Lead, DE_UTF8_KEY); }
  HeadlessTerminal term;
  Console con{term};
};

TEST_F(Utf8KeyTest, SecondBytesBecomeOneLetterAtTheWaitPrompt) {
  struct Case {
    int second;
    int letter;  // 0: nothing queued
  };
  // The last three second keys belong to no letter. Even a second 0xC3 or Enter is swallowed,
  // neither starting a new pair nor ending the wait, so the x behind it answers the prompt.
  const Case cases[] = {{0x84, 142}, {0x96, 153}, {0x9C, 154}, {0xA4, 132}, {0xB6, 148},
                        {0xBC, 129}, {0x9F, 225}, {97, 0},     {0xC3, 0},   {key::kEnter, 0}};
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Console con2(t);
    con2.set_key_handler(key::kUtf8Lead, DE_UTF8_KEY);
    t.type({195, c.second, 'x'});
    const std::string got = con2.wait_key("?");
    EXPECT_EQ(got, std::string(1, static_cast<char>(c.letter ? c.letter : 'x'))) << c.second;
    // The wait prompt echoes the key after its "?", so the row must show the joined letter and not
    // its two bytes.
    EXPECT_EQ(dump_text(con2.grid(), 1, 1),
              std::string("?").append(cp858::to_utf8(got)).append("\n"))
        << c.second;
    // With a letter queued, the x typed after it is still to come.
    EXPECT_EQ(con2.read_key(false), c.letter ? 'x' : 0) << c.second;
  }
}

TEST_F(Utf8KeyTest, TheCursorStaysWhereItWas) {
  con.move_cursor(9, 33);
  con.push_key(195);
  con.push_key(97);
  // This read makes 195 the last key, which the handler checks before it reads on. The direct call
  // below then takes the 97 and drops it.
  EXPECT_EQ(con.read_key(false), 195);
  DE_UTF8_KEY(con, {});
  EXPECT_EQ(con.row(), 9);
  EXPECT_EQ(con.col(), 33);
  EXPECT_EQ(con.next_key(), 0);
  // Called when the last key is something else, it reads nothing.
  con.push_key(0xA4);
  DE_UTF8_KEY(con, {});
  EXPECT_EQ(con.next_key(), 0xA4);
}

TEST_F(Utf8KeyTest, KeysTypedAfterTheSecondByteAreLost) {
  term.arrive({195, 0xA4, 'q', 'r'});  // all there before the handler reads the second byte
  // q and r are already waiting when the handler fills the keyboard with the letter, and they
  // don't survive that; only the letter comes back.
  EXPECT_EQ(con.wait_key(""), "\x84");
  EXPECT_EQ(con.read_key(false), 0);
}

TEST_F(Utf8KeyTest, AnUmlautDrivesTheChoosersFirstLetterSearch) {
  const std::vector<std::string> items = {"Apfel", "Zaun", "\x84pfel",
                                          "\x8E"
                                          "rger"};
  term.type({195, 0xA4, key::kEnter});  // ä: the next name starting with ä or Ä
  // Positions count from 1. The search passes over "Apfel", as a plain A doesn't match ä, and
  // stops at item 3.
  EXPECT_EQ(choose_from_list(con, 3, 5, 13, 20, items), 3);
  term.type({195, 0xA4, 195, 0xA4, key::kEnter});
  // The second ä searches on from item 3 and takes item 4, whose capital Ä matches too.
  EXPECT_EQ(choose_from_list(con, 3, 5, 13, 20, items), 4);
}

}  // namespace
}  // namespace dok
