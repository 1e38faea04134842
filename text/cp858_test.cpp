#include "text/cp858.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "text/umlaut.h"

namespace dok {
namespace {

TEST(Cp858, EveryByteHasItsOwnCharacterAndComesBack) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = cp858::to_unicode(static_cast<unsigned char>(b));
    EXPECT_TRUE(seen.insert(cp).second) << "byte " << b;
    unsigned char back = 0;
    ASSERT_TRUE(cp858::from_unicode(cp, &back)) << "byte " << b;
    EXPECT_EQ(back, b);
  }
  struct Case {
    unsigned char byte;
    char32_t cp;
  };
  const Case named[] = {{0x8E, U'Ä'}, {0x84, U'ä'}, {0x99, U'Ö'}, {0x94, U'ö'}, {0x9A, U'Ü'},
                        {0x81, U'ü'}, {0xE1, U'ß'}, {0xF8, U'°'}, {0xD5, U'€'}, {0xC3, U'├'},
                        {0x82, U'é'}, {0x20, U' '}, {0x7E, U'~'}, {0x0A, 0x0A}, {0xFF, 0xA0}};
  for (const Case& c : named) EXPECT_EQ(cp858::to_unicode(c.byte), c.cp) << int(c.byte);
  unsigned char b = 0;
  EXPECT_FALSE(cp858::from_unicode(0x0131, &b));  // dotless i gave way to the euro sign
  EXPECT_FALSE(cp858::from_unicode(U'č', &b));
  EXPECT_FALSE(cp858::from_unicode(0x1F600, &b));
}

TEST(Cp858, ScreenSymbolsShowControlBytes) {
  EXPECT_EQ(cp858::screen_symbol(0), U' ');
  EXPECT_EQ(cp858::screen_symbol(1), U'☺');
  EXPECT_EQ(cp858::screen_symbol(13), U'♪');
  EXPECT_EQ(cp858::screen_symbol(27), U'←');
  EXPECT_EQ(cp858::screen_symbol(31), U'▼');
  EXPECT_EQ(cp858::screen_symbol(127), U'⌂');
  for (int b = 32; b < 256; ++b) {
    if (b != 127) {
      EXPECT_EQ(cp858::screen_symbol(b), cp858::to_unicode(b)) << b;
    }
  }
}

TEST(Cp858, CaseChangesOnlyAsciiLettersAndGermanUmlauts) {
  EXPECT_EQ(cp858::upper("\x84\x94\x81\xE1"), "\x8E\x99\x9A\xE1");  // äöüß -> ÄÖÜß
  EXPECT_EQ(cp858::lower("\x8E\x99\x9A\xE1"), "\x84\x94\x81\xE1");
  EXPECT_EQ(cp858::upper("dl0abc-1 z"), "DL0ABC-1 Z");
  EXPECT_EQ(cp858::lower("DL0ABC-1 Z"), "dl0abc-1 z");
  int changed = 0;
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    if (cp858::upper(c) != c) {
      ++changed;
      EXPECT_EQ(cp858::lower(cp858::upper(c)), c) << b;
      EXPECT_TRUE(cp858::is_alpha(c)) << b;
    }
  }
  EXPECT_EQ(changed, 29);               // a..z, ä ö ü
  EXPECT_EQ(cp858::upper(0x82), 0x82);  // é has no capital here
  EXPECT_EQ(cp858::upper(0xA4), 0xA4);  // ñ neither
  EXPECT_TRUE(cp858::is_alpha(0xE1));
  EXPECT_FALSE(cp858::is_alpha(0x82));
  EXPECT_FALSE(cp858::is_alpha('_'));
}

TEST(Cp858, UpperTableGivesUpperOfEveryByte) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(cp858::upper_table()[b], cp858::upper(static_cast<unsigned char>(b))) << "byte " << b;
  }
}

TEST(Cp858, UpperIntoReplacesWhatTheTextHeld) {
  const std::string_view cases[] = {"", "dl1abc", "Q9xyz/p", "gr\x81\xE1 \x84\x94\x81", " a\tb "};
  std::string out = "a longer text held before, past the short-string size";
  for (std::string_view s : cases) {
    cp858::upper_into(s, &out);
    EXPECT_EQ(out, cp858::upper(s)) << "case \"" << s << "\"";
  }
}

TEST(Cp858, CollationOrder) {
  std::set<int> ranks;
  for (int b = 0; b < 256; ++b) ranks.insert(cp858::rank(b));
  EXPECT_EQ(ranks.size(), 256u);

  // Each pair in ascending order.
  const std::pair<std::string, std::string> ordered[] = {
      {"Zeta", "alpha"},
      {"Apfel",
       "\x8E"
       "pfel"},
      {"\x8E"
       "pfel",
       "Birne"},
      {"s", "\xE1"},
      {"\xE1", "t"},
      {"abc", "abcd"},
      {"Zeta", "_x"},
      {"_x", "alpha"},
      {"", "\x01"},
      {"9", "@"},
      {"@", "A"},
      {"O", "\x99"},
      {"\x99", "P"},
      {"U", "\x9A"},
      {"\x9A", "V"},
      {"o", "\x94"},
      {"\x94", "p"},
      {"u", "\x81"},
      {"\x81", "v"},
      {"a", "\x84"},
      {"\x84", "b"},
      {"z", "{"},
      {"\x80", "\x82"},
      {"\xD5", "\xFF"},
      {"DL 1", "DL1"},
      {"DOK A", "DOK B"},
  };
  for (const auto& [lo, hi] : ordered) {
    EXPECT_LT(cp858::compare(lo, hi), 0) << "'" << lo << "' < '" << hi << "'";
    EXPECT_GT(cp858::compare(hi, lo), 0) << "'" << hi << "' > '" << lo << "'";
  }
  EXPECT_EQ(cp858::compare("Gr\x81\xE1"
                           "e",
                           "Gr\x81\xE1"
                           "e"),
            0);
  EXPECT_EQ(cp858::compare("", ""), 0);
}

// All 256 bytes in the order the code page's letters give them, written out by hand: the
// bytes up to '@' by value, the capitals with each umlaut after its base letter, '[' to '`',
// the small letters likewise (and ß after s), then every other byte by value.
TEST(Cp858, EveryByteInCollationOrder) {
  // clang-format off
  const unsigned char kOrder[256] = {
      // 0x00..0x40: control bytes, blank, punctuation, digits, '@'
      0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
      0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
      ' ',  '!',  '"',  '#',  '$',  '%',  '&',  '\'', '(',  ')',  '*',  '+',  ',',  '-',  '.',  '/',
      '0',  '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  ':',  ';',  '<',  '=',  '>',  '?',
      '@',
      // capitals: A Ä B C D E F G H I J K L M N O Ö P Q R S T U Ü V W X Y Z
      'A', 0x8E, 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N',
      'O', 0x99, 'P', 'Q', 'R', 'S', 'T', 'U', 0x9A, 'V', 'W', 'X', 'Y', 'Z',
      // 0x5B..0x60
      '[', '\\', ']', '^', '_', '`',
      // small letters: a ä b c d e f g h i j k l m n o ö p q r s ß t u ü v w x y z
      'a', 0x84, 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n',
      'o', 0x94, 'p', 'q', 'r', 's', 0xE1, 't', 'u', 0x81, 'v', 'w', 'x', 'y', 'z',
      // the rest by value, without 0x81 ü, 0x84 ä, 0x8E Ä, 0x94 ö, 0x99 Ö, 0x9A Ü, 0xE1 ß
      '{',  '|',  '}',  '~',  0x7F,
      0x80,       0x82, 0x83,       0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D,       0x8F,
      0x90, 0x91, 0x92, 0x93,       0x95, 0x96, 0x97, 0x98,             0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
      0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
      0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
      0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
      0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
      0xE0,       0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
      0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
  };
  // clang-format on
  std::set<int> seen(std::begin(kOrder), std::end(kOrder));
  ASSERT_EQ(seen.size(), 256u) << "the table names a byte twice";
  for (size_t i = 0; i + 1 < 256; ++i) {
    const std::string lo(1, static_cast<char>(kOrder[i]));
    const std::string hi(1, static_cast<char>(kOrder[i + 1]));
    EXPECT_LT(cp858::rank(kOrder[i]), cp858::rank(kOrder[i + 1]))
        << std::hex << "0x" << int{kOrder[i]} << " before 0x" << int{kOrder[i + 1]};
    EXPECT_LT(cp858::compare(lo, hi), 0)
        << std::hex << "0x" << int{kOrder[i]} << " before 0x" << int{kOrder[i + 1]};
    // The order decides at the first byte whatever follows.
    EXPECT_LT(cp858::compare(lo + "\xFF\xFF", hi + std::string(1, '\0')), 0)
        << std::hex << "0x" << int{kOrder[i]} << "... before 0x" << int{kOrder[i + 1]} << "...";
  }
}

TEST(Cp858, Utf8BothWays) {
  EXPECT_EQ(cp858::to_utf8("Gr\x81\xE1"
                           "e \xD5 \xC3\xA4"),
            "Grüße € ├ñ");
  EXPECT_EQ(cp858::from_utf8("Grüße € ├ñ"),
            "Gr\x81\xE1"
            "e \xD5 \xC3\xA4");

  // Whatever the bytes, cp858 -> UTF-8 -> cp858 gives them back.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(cp858::from_utf8(cp858::to_utf8(all)), all);

  struct Case {
    const char* utf8;
    const char* cp858;
  };
  const Case bad[] = {
      {"a\xC3", "a?"},               // cut off
      {"\xC3(", "?("},               // missing continuation
      {"\xC0\x80", "??"},            // overlong NUL
      {"\xED\xA0\x80", "???"},       // surrogate
      {"\xF4\x90\x80\x80", "????"},  // past U+10FFFF
      {"\x80x", "?x"},               // stray continuation
      {"\xFF", "?"},
      {"č😀", "??"},  // valid, not in the code page
  };
  for (const Case& c : bad) EXPECT_EQ(cp858::from_utf8(c.utf8), c.cp858) << c.utf8;
  EXPECT_EQ(cp858::from_utf8("č", '#'), "#");
}

TEST(Win2DosUml, ReplacesTheSevenWindowsBytesOnly) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Gr\xFC\xDF"
       "e",
       "Gr\x81\xE1"
       "e"},                                                             // Grüße
      {"\xC4\xD6\xDC\xE4\xF6\xFC\xDF", "\x8E\x99\x9A\x84\x94\x81\xE1"},  // all seven
      {"", ""},
      {"DL0ABC; 01.03.2020", "DL0ABC; 01.03.2020"},
      {"\x84\x94\x81", "\x84\x94\x81"},  // already converted
      {"\xC3\xA4", "\xC3\xA4"},          // UTF-8 ä stays two bytes
      {"\xC4\x8D", "\x8E\x8D"},          // UTF-8 č: its lead byte is the Windows Ä
      {"\xE9\x80", "\xE9\x80"},          // é and the euro sign stay
  };
  for (const Case& c : cases) {
    const std::string once = WIN2DOSUML(c.in);
    EXPECT_EQ(once, c.out) << c.in;
    EXPECT_EQ(WIN2DOSUML(once), once) << c.in;
  }
}

}  // namespace
}  // namespace dok
