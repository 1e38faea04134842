#include "app/call_signs.h"

#include <gtest/gtest.h>

#include <string>

#include "text/cp858.h"

namespace dok {
namespace {

TEST(CallSigns, PresentOnlyAsAWholeEntryOrAWholeWord) {
  const struct {
    const char* name;
    std::string stored;  // CALLSIGNS and memo hold the same text here
    const char* call;
    bool in_field;
    bool in_memo;
  } cases[] = {
      {"the same entry", "B05:Q9XYZ", "Q9XYZ", true, true},
      {"a prefix of one there", "B05:Q9XYZ", "Q9XY", false, false},
      {"a suffix of one there", "B05:XQ9XY", "Q9XY", false, false},
      {"one there is a prefix of it", "B05:DL0AB", "DL0ABC", false, false},
      {"letter case", "b05:dl0abc", "DL0ABC", true, true},
      {"portable, only the plain one there", "B05:DL0AB", "DL0AB/P", false, false},
      {"plain, only the portable one there", "B05:DL0AB/P", "DL0AB", false, false},
      {"portable, there", "B05:DL0AB/P", "DL0AB/P", true, true},
      {"among several", "A01:DL1AAA  B05:DL0AB C07:DK2ZZ", "DL0AB", true, true},
      {"entry without second DOK", "DL0AB", "DL0AB", true, true},
      {"as the second DOK only (a word of the memo)", "DL0AB:Q9XYZ", "DL0AB", false, true},
      {"empty field", "", "DL0AB", false, false},
      {"empty call sign", "B05:DL0AB", "", false, false},
      {"umlaut touching it",
       "\x8E"
       "DL0AB",
       "DL0AB", false, false},
  };
  for (const auto& c : cases) {
    const std::string upper = cp858::upper(c.stored);
    EXPECT_EQ(in_callsigns(upper, c.call), c.in_field) << c.name;
    EXPECT_EQ(in_memo(upper, c.call), c.in_memo) << c.name;
  }
}

TEST(CallSigns, MemoWordsStandBetweenAnythingButLettersDigitsAndSlashes) {
  const struct {
    const char* memo;
    bool present;
  } cases[] = {
      {"Sonder-DOK: A01\rJubilaeum\r\rDL0AB  B05   01.01.2026-31.12.2026", true},
      {"Sonder-DOK: A01\rFest bei DL0AB, mit Fuchsjagd\r", true},  // in the occasion text
      {"Fest bei (DL0AB)", true},
      {"DL0AB", true},
      {"Fest bei DL0ABC", false},
      {"Fest bei XDL0AB", false},
      {"Fest bei 1DL0AB", false},
      {"DL0AB/P   B05   .  .-.  .", false},
      {"EA/DL0AB", false},
      {"DL0ABC and later DL0AB", true},  // a second occurrence stands alone
  };
  for (const auto& c : cases)
    EXPECT_EQ(in_memo(cp858::upper(c.memo), "DL0AB"), c.present) << c.memo;
}

}  // namespace
}  // namespace dok
