#include "text/encoding.h"

#include <gtest/gtest.h>

#include "text/cp858.h"

namespace dok {
namespace {

TEST(EncodingSniffer, DecidesFromTheWholeFileWhateverTheBlocks) {
  const struct {
    const char* name;
    std::string bytes;
    InputEncoding want;
  } cases[] = {
      {"empty", "", InputEncoding::kWindows1252},
      {"ASCII only", "A01;Test;DL0AB;01.01.2026;31.12.2026;B05\r\n", InputEncoding::kWindows1252},
      {"byte-order mark, ASCII",
       "\xEF\xBB\xBF"
       "A01;x\r\n",
       InputEncoding::kUtf8},
      {"byte-order mark, then a stray byte",
       "\xEF\xBB\xBF"
       "J\xE4",
       InputEncoding::kUtf8},
      {"umlaut in UTF-8", "A01;Jubil\xC3\xA4um;x\r\n", InputEncoding::kUtf8},
      {"euro sign and emoji", "\xE2\x82\xAC \xF0\x9F\x98\x80", InputEncoding::kUtf8},
      {"Windows umlaut", "A01;Jubil\xE4um;x\r\n", InputEncoding::kWindows1252},
      {"UTF-8 first, a Windows byte far behind",
       "Jubil\xC3\xA4um" + std::string(20000, 'x') + "\xFC", InputEncoding::kWindows1252},
      {"overlong slash", "a\xC0\xAF", InputEncoding::kWindows1252},
      {"surrogate", "a\xED\xA0\x80", InputEncoding::kWindows1252},
      {"past U+10FFFF", "a\xF4\x90\x80\x80", InputEncoding::kWindows1252},
      {"sequence cut by the end of the file", "Jubil\xC3\xA4um \xE2\x82",
       InputEncoding::kWindows1252},
      {"mark only in part", "\xEF\xBB", InputEncoding::kWindows1252},
  };
  for (const auto& c : cases) {
    for (const size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{8192}}) {
      EncodingSniffer s;
      for (size_t i = 0; i < c.bytes.size(); i += block)
        s.feed(std::string_view(c.bytes).substr(i, block));
      EXPECT_EQ(s.encoding(), c.want) << c.name << ", blocks of " << block;
    }
  }
}

TEST(DecodeUtf8Whole, ConvertsOrSaysWhyNot) {
  const struct {
    std::string utf8;
    cp858::Utf8Decode want;
    std::string out;
  } cases[] = {
      {"Jubil\xC3\xA4um Gr\xC3\xBC\xC3\x9F"
       "e",
       cp858::Utf8Decode::kOk,
       "Jubil\x84um Gr\x81\xE1"
       "e"},
      {"\xE2\x82\xAC", cp858::Utf8Decode::kOk, "\xD5"},  // the euro sign of the code page
      {"", cp858::Utf8Decode::kOk, ""},
      {"DL\xF0\x9F\x98\x80", cp858::Utf8Decode::kUnmappable, "DL?"},
      {"\xC4\x8D", cp858::Utf8Decode::kUnmappable, "?"},  // c with caron
      {"a\xE4"
       "b",
       cp858::Utf8Decode::kInvalid, "a?b"},
      {"\xF0\x9F\x98\x80\xFF", cp858::Utf8Decode::kInvalid, "??"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(cp858::decode_utf8_whole(c.utf8, &out), c.want) << c.utf8;
    EXPECT_EQ(out, c.out) << c.utf8;
  }
}

}  // namespace
}  // namespace dok
