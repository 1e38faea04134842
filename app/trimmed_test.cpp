#include <gtest/gtest.h>

#include "app/import_run.h"

namespace dok {
namespace {

// Leading blanks, tabs, CR and LF go, and trailing blanks only.
TEST(Trimmed, LeadingWhiteSpaceAndTrailingBlanks) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"", ""},          {"   ", ""},        {" \t\r\n", ""},
      {"A01", "A01"},    {"  A01  ", "A01"}, {"\t\nQ9 XYZ ", "Q9 XYZ"},
      {"a \t ", "a \t"}, {"a\r\n", "a\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimmed_view(c.in), c.out) << "\"" << c.in << "\"";
    EXPECT_EQ(trimmed(c.in), c.out) << "\"" << c.in << "\"";
  }
}

}  // namespace
}  // namespace dok
