/*
 * Holds the table and the text routine against upper(), in its byte and string forms.
 */
#include "text/case_table.h"

#include <gtest/gtest.h>

#include "text/cp858.h"

namespace dok::cp858 {
namespace {

TEST(CaseTable, EveryByteAsUpperGivesIt) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(upper_table()[b], upper(static_cast<unsigned char>(b))) << "byte " << b;
  }
}

TEST(CaseTable, UpperIntoReplacesWhatTheTextHeld) {
  const std::string_view cases[] = {"", "dl1abc", "Q9xyz/p", "gr\x81\xE1 \x84\x94\x81", " a\tb "};
  // Shared by all cases: the empty first one must clear it, and the last must cut 8 bytes to 5.
  std::string out = "a longer text held before, past the short-string size";
  for (std::string_view s : cases) {
    upper_into(s, &out);
    EXPECT_EQ(out, upper(s)) << "case \"" << s << "\"";
  }
}

}  // namespace
}  // namespace dok::cp858
