/*
 * Checks both SPLIT_DEL overloads, the copying one and the one on views, against the same expected
 * values, so they can't drift apart. One test makes single cuts, the other chains five cuts as a
 * line of six fields needs.
 */
#include "app/split_del.h"

#include <gtest/gtest.h>

namespace dok {
namespace {

// In "trail;" the delimiter is at 5 and the rest starts at 6, the text's length, which substr
// still accepts and answers with "".
TEST(SplitDel, Table) {
  struct Case {
    const char* delim;
    const char* text;
    const char* result;
    const char* rest;
  } cases[] = {
      {";", "A01;Text;Q9XYZ", "A01", "Text;Q9XYZ"},
      {";", "no delimiter", "", "no delimiter"},
      {";", ";lead", "", "lead"},
      {";", "trail;", "trail", ""},
      {";", ";", "", ""},
      {";", "", "", ""},
      {"", "a;b", "", "a;b"},
      {";;;", "a;", "", "a;"},    // delimiter longer than the text
      {"ab", "xaby", "x", "by"},  // the rest starts one byte after the delimiter's start
  };
  for (const auto& c : cases) {
    // The seed shows that the rest is overwritten even where "" is expected.
    std::string rest = "untouched";
    EXPECT_EQ(SPLIT_DEL(c.delim, c.text, rest), c.result) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
    std::string_view rest_view = "untouched";
    EXPECT_EQ(SPLIT_DEL(c.delim, std::string_view(c.text), rest_view), c.result) << c.text;
    EXPECT_EQ(rest_view, c.rest) << c.text;
  }
}

TEST(SplitDel, SameVariableAsTextAndRestGivesTheSixFields) {
  struct Case {
    std::string line;
    std::vector<std::string> fields;
  } cases[] = {
      {"A01;Fest;Q9XYZ;01.03.20;31.12.20;B05",
       {"A01", "Fest", "Q9XYZ", "01.03.20", "31.12.20", "B05"}},
      {"A01;Text;Q9XYZ", {"A01", "Text", "", "", "", "Q9XYZ"}},
      {"no semicolon", {"", "", "", "", "", "no semicolon"}},
      {"1;2;3;4;5;6;7;8", {"1", "2", "3", "4", "5", "6;7;8"}},
  };
  for (const auto& c : cases) {
    std::string rest;
    std::vector<std::string> f;
    f.push_back(SPLIT_DEL(";", c.line, rest));
    // Once no ";" is left, each cut returns "" and keeps the rest, so "A01;Text;Q9XYZ" ends with
    // Q9XYZ as the sixth field.
    for (int i = 0; i < 4; ++i) f.push_back(SPLIT_DEL(";", rest, rest));
    f.push_back(rest);
    EXPECT_EQ(f, c.fields) << c.line;

    std::string_view rest_view;
    std::vector<std::string> v;
    // The views point into c.line, which outlives them; v holds copies.
    v.emplace_back(SPLIT_DEL(";", std::string_view(c.line), rest_view));
    for (int i = 0; i < 4; ++i) v.emplace_back(SPLIT_DEL(";", rest_view, rest_view));
    v.emplace_back(rest_view);
    EXPECT_EQ(v, c.fields) << c.line;
  }
}

}  // namespace
}  // namespace dok
