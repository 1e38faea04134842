/*
 * Runs visible_controls over a table of inputs and expected outputs, from plain names to escape
 * sequences, C1 controls and malformed UTF-8.
 */
#include "text/visible.h"

#include <gtest/gtest.h>

namespace dok {
namespace {

TEST(VisibleControls, Cases) {
  // Some literals are split because a hex escape takes in every hex digit that follows: \x9B
  // joined to 31m would be read as \x9B31.
  const struct {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"plain", "dok.dbf", "dok.dbf"},
      {"title sequence", "\x1b]0;owned\x07x.txt", "^[]0;owned^Gx.txt"},
      {"colour sequence", "\x1b[41mred", "^[[41mred"},
      {"CR LF and NUL", std::string("a\r\nb\0c", 6), "a^M^Jb^@c"},
      {"DEL", "a\x7f", "a^?"},
      {"UTF-8 letters stay",
       "Gr\xC3\xBC\xC3\x9F"
       "e.csv",
       "Gr\xC3\xBC\xC3\x9F"
       "e.csv"},
      {"C1 CSI in UTF-8",
       "a\xC2\x9B"
       "31m",
       "a\\x9b31m"},
      {"8-bit CSI",
       "a\x9b"
       "31m",
       "a\\x9b31m"},
      {"cut sequence", "a\xC3", "a\\xc3"},
      {"overlong slash", "\xC0\xAF", "\\xc0\\xaf"},
      {"four bytes", "\xF0\x9F\x93\xBB", "\xF0\x9F\x93\xBB"},
  };
  for (const auto& c : cases) EXPECT_EQ(visible_controls(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace dok
