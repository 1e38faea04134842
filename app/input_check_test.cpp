/*
 * Runs input_kind over a table of small inputs, one or more for each InputKind, and names the
 * failing case by its what text. The cases cover line ends, bytes above 0x7F, control bytes, and
 * semicolons that fall short of five on one line.
 */
#include "app/input_check.h"

#include <gtest/gtest.h>

#include <string>

namespace dok {
namespace {

using namespace std::string_literals;

TEST(InputKind, Cases) {
  // Six fields, so five semicolons: enough for kText by itself. The byte 0xE4 must not be taken
  // for a control byte where char is signed.
  const std::string line = "A01;Jubil\xE4um;DL0ABC;01.03.2025;31.12.2025;B05";
  const struct {
    const char* what;
    std::string bytes;
    InputKind kind;
  } cases[] = {
      {"empty file", "", InputKind::kText},
      {"empty lines only", "\r\n\r\n\n", InputKind::kText},
      {"CR LF lines", line + "\r\n" + line + "\r\n", InputKind::kText},
      {"LF, CR, no end on the last line", line + "\n" + line + "\r" + line, InputKind::kText},
      {"Windows umlauts, tab, 0x1A at the end", line + "\t\r\n\x1A", InputKind::kText},
      {"byte-order mark", "\xEF\xBB\xBF" + line + "\r\n", InputKind::kText},
      {"a short line among good ones", "A01;x;DL1AAA\r\n" + line + "\r\n", InputKind::kText},
      {"a header line of six fields", "DOK;Anlass;Call;Von;Bis;DOK2\r\n", InputKind::kText},
      {"a good line past a blank start", std::string(3000, ' ') + "\n" + line, InputKind::kText},
      {"table header", "\x03\x7c\x05\x06\x01\x00\x00\x00\x41\x00"s, InputKind::kBinary},
      {"memo header", "\x02\x00\x00\x00"s + std::string(508, '\0'), InputKind::kBinary},
      {"NUL inside a good line", "A01;x\0;DL1AAA;;;A01\r\n"s, InputKind::kBinary},
      {"escape sequence", "\x1b[31m" + line + "\r\n", InputKind::kBinary},
      {"prose without fields", "Dear all,\r\nhere is the list.\r\n", InputKind::kNoAnnouncement},
      {"four semicolons only", "a;b;c;d;e\r\n", InputKind::kNoAnnouncement},
      {"five semicolons over two lines", "a;b;c\r\n;d;e;f\r\n", InputKind::kNoAnnouncement},
      {"a good line only after the first block", std::string(9000, 'x') + "\n" + line,
       InputKind::kNoAnnouncement},
  };
  for (const auto& c : cases) {
    // Cut as a caller would cut it. In the last case the block is 8192 times x, so the good line
    // behind it is not seen.
    const std::string block = c.bytes.substr(0, kInputCheckBytes);
    EXPECT_EQ(input_kind(block), c.kind) << c.what;
  }
}

}  // namespace
}  // namespace dok
