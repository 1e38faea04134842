#include "text/umlaut.h"

#include <gtest/gtest.h>

namespace dok {
namespace {

// The form that writes into a string gives what the returning one gives, whatever the string
// held before.
TEST(Win2DosUml, IntoAStringReplacesItsText) {
  const std::string_view cases[] = {
      "Gr\xFC\xDF"
      "e;\xC4;x",
      "", "A01;Jubil\xE4um;DL0ABC;01.03.2025;31.12.2025;B05"};
  std::string out = "a longer text held before, past the short-string size";
  for (std::string_view s : cases) {
    WIN2DOSUML(s, &out);
    EXPECT_EQ(out, WIN2DOSUML(s)) << s;
  }
}

}  // namespace
}  // namespace dok
