/*
 * Checks the text table and the functions that pick from it by the language flag. The lists are
 * compared with each other by position and with expected wordings by name, for which as_map turns
 * a list into a lookup. The German texts are built twice, once with code page bytes and once with
 * UTF-8 letters, to show that the caller's letters decide the bytes. The remaining tests cover
 * absent texts and message numbers outside the array.
 */
#include "lang/texts.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace dok {
namespace {

// A name that occurs twice would silently keep its last text, so uniqueness is checked on the list
// itself.
std::map<std::string, std::string> as_map(const std::vector<LangVar>& vars) {
  std::map<std::string, std::string> m;
  for (const auto& [name, text] : vars) m[name] = text;
  return m;
}

TEST(LangTexts, FortyTwoNamedTextsInEachLanguage) {
  const auto en = INIT_LANGVARS(true, cp858_letters());
  const auto de = INIT_LANGVARS(false, cp858_letters());
  const auto names = INIT_LANGVARS_NAMES();
  // ASSERT rather than EXPECT, because the loop below indexes the three lists with the same `i`.
  ASSERT_EQ(en.size(), 42u);
  ASSERT_EQ(de.size(), 42u);
  ASSERT_EQ(names.size(), 42u);
  // Duplicates collapse in the set, so its size reaches 42 only if no name is repeated.
  std::set<std::string> unique;
  for (size_t i = 0; i < en.size(); ++i) {
    EXPECT_TRUE(en[i].name.starts_with("CTEXT_"));
    EXPECT_EQ(de[i].name, en[i].name);
    EXPECT_EQ(names[i].name, en[i].name);
    EXPECT_EQ(names[i].text, en[i].text);
    unique.insert(en[i].name);
  }
  EXPECT_EQ(unique.size(), 42u);

  const auto e = as_map(en);
  EXPECT_EQ(e.at("CTEXT_RETURN"), "Return");
  EXPECT_EQ(e.at("CTEXT_STORE"), "Save");
  EXPECT_EQ(e.at("CTEXT_SAVE"), "Save");
  EXPECT_EQ(e.at("CTEXT_CALL_L"), "call sign");
  EXPECT_EQ(e.at("CTEXT_PARASAVED"), "Parameter saved!  Continue ... any key");
}

TEST(LangTexts, GermanLettersComeFromTheCaller) {
  struct Case {
    const char* name;
    const char* cp858;  // with the code page's single bytes
    const char* utf8;   // with the two-byte forms
  };
  // Some literals are split after the hex escape because an escape takes in every hex digit that
  // follows: in "\x81ck" the c would become part of the number, and so would the e after \xE1.
  const Case cases[] = {
      {"CTEXT_RETURN",
       "Zur\x81"
       "ck",
       "Zurück"},
      {"CTEXT_CLOSE",
       "Schlie\xE1"
       "en",
       "Schließen"},
      {"CTEXT_MODIFY",
       "\x8E"
       "ndern",
       "Ändern"},
      {"CTEXT_TOGDELETE", "L\x94schen/L\x94schung aufheben", "Löschen/Löschung aufheben"},
      {"CTEXT_NREC_ALL", "Anzahl der Datens\x84tze", "Anzahl der Datensätze"},
      {"CTEXT_INVALID_U", "Ung\x81ltig", "Ungültig"},
      {"CTEXT_SAV_CHG_Q",
       "\x8E"
       "nderungen speichern ?",
       "Änderungen speichern ?"},
      {"CTEXT_CALL_L", "Rufzeichen", "Rufzeichen"},
      {"CTEXT_STORE", "Speichern", "Speichern"},
      {"CTEXT_SAVE", "Sichern", "Sichern"},
      {"CTEXT_PARASAVED", "Parameter gespeichert!  Weiter ... Taste",
       "Parameter gespeichert!  Weiter ... Taste"},
  };
  const auto single = as_map(INIT_LANGVARS(false, cp858_letters()));
  const auto utf8 = as_map(INIT_LANGVARS(false, UMLINIUT8()));  // ä ö ü Ä ß in UTF-8
  for (const Case& c : cases) {
    EXPECT_EQ(single.at(c.name), c.cp858) << c.name;
    EXPECT_EQ(utf8.at(c.name), c.utf8) << c.name;
  }
  // Beyond the five letters every German text is plain ASCII.
  for (const auto& [name, text] : single) {
    // The byte has to be unsigned: as a signed char, one from 0x80 up would be negative and pass
    // the first comparison. A 0xC3 left over from the source text fails here, which catches a
    // letter that was not replaced.
    for (unsigned char b : text) {
      EXPECT_TRUE(b < 0x80 || b == 0x84 || b == 0x94 || b == 0x81 || b == 0x8E || b == 0xE1)
          << name;
    }
  }
}

TEST(LangTexts, PickingByTheFlag) {
  EXPECT_EQ(CMSGLANG(true, "yes", "ja"), "yes");
  EXPECT_EQ(CMSGLANG(false, "yes", "ja"), "ja");
  EXPECT_EQ(CMSGLANG(false, "yes"), "???????");
  EXPECT_EQ(CMSGLANG(true), "???????");
  // The German text is there but must not replace the missing English one.
  EXPECT_EQ(CMSGLANG(true, std::nullopt, "ja"), "???????");
  EXPECT_EQ(CMSGLANG(false, "", ""), "");

  EXPECT_EQ(MSGFILENFND(false, "dok.dbf"), "Datei dok.dbf fehlt");
  // The blanks around the name stay, hence two on each side in the message.
  EXPECT_EQ(MSGFILENFND(true, " dok.dbf "), "File  dok.dbf  not found");
}

TEST(LangTexts, AmsgFallsBackToTheNotAvailableText) {
  const std::string en = "Error: Messagetext not available !";
  const std::string de = "Fehler: Anzeigetext nicht vorhanden !";
  // Entry 1 is a plain text, 2 has no value, 3 holds only white space, and 4 has blanks around a
  // letter that must come back with it.
  const std::vector<std::optional<std::string>> msgs{"first", std::nullopt, " \t\r\n", " x "};
  struct Case {
    std::optional<long> n;
    const char* want;  // nullptr: the not-available text
  };
  // 0 and 5 lie just outside the valid numbers 1 to 4, -1 tests the sign, and nullopt means no
  // number was given.
  const Case cases[] = {{1, "first"}, {4, " x "},    {2, nullptr}, {3, nullptr},
                        {0, nullptr}, {-1, nullptr}, {5, nullptr}, {std::nullopt, nullptr}};
  for (const Case& c : cases) {
    // Names the case in a failure message; -99 marks the one without a number.
    SCOPED_TRACE(c.n ? *c.n : -99);
    // A found entry is the same for both flags, as the array has one language; only the fallback
    // text follows the flag.
    EXPECT_EQ(AMSG(true, &msgs, c.n), c.want ? c.want : en);
    EXPECT_EQ(AMSG(false, &msgs, c.n), c.want ? c.want : de);
  }
  // The number would be valid, so it is the null array alone that leads to the fallback.
  EXPECT_EQ(AMSG(false, nullptr, 1), de);
}

}  // namespace
}  // namespace dok
