/*
 * Table-driven tests for telling a file's encoding and turning its text into code page 858. The
 * block-fed classes get the same bytes cut at several block sizes, since their answer must depend
 * on the bytes alone and not on where a read ended. The line and whole-text decoders are checked
 * for their output on failure as well as on success, because the text with '?' in it is still used
 * to show what was there.
 */
#include "text/encoding.h"

#include <gtest/gtest.h>

#include "text/cp858.h"
#include "text/input_decode.h"

namespace dok {
namespace {

// The sniffer carries a possibly cut sequence from one feed to the next. Fed byte by byte, E2 82
// AC is held until the space after it makes four bytes, and only then decoded as one character of
// length 3. The two cases with 20000 filler bytes put the deciding byte in the third block of
// 8192, so a verdict taken from the first block would fail.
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
      {"UTF-16 LE mark",
       "\xFF\xFE"
       "A\0;\0",
       InputEncoding::kUtf16Le},
      {"UTF-16 BE mark",
       "\xFE\xFF"
       "\0A\0;",
       InputEncoding::kUtf16Be},
      // The suite's own code page: its umlauts below 0xA0, no Windows letter above 0xBF.
      {"code page 858 umlauts",
       "A01;K\x94ln Gr\x81\xE1"
       "e \x8E\x99\x9A\r\n",
       InputEncoding::kCodePage858},
      {"code page 858, then a Windows umlaut far behind",
       "K\x94ln" + std::string(20000, 'x') + "\xE4", InputEncoding::kWindows1252},
      {"Windows quotes without any letter", "\x84Tag\x93", InputEncoding::kWindows1252},
      {"Windows euro sign alone", "\x80 5", InputEncoding::kWindows1252},
      {"Windows dash alone", "Tag \x96 Nacht", InputEncoding::kWindows1252},
  };
  for (const auto& c : cases) {
    // Sizes 1 and 2 split the byte-order marks too, which the sniffer has to gather across calls.
    // With 8192 the short cases arrive in one feed, and whatever is held back at their end is
    // judged in encoding().
    for (const size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{8192}}) {
      // A new sniffer for each run: its flags are never reset, so bytes of an earlier case would
      // count in the next.
      EncodingSniffer s;
      // The empty case never enters this loop and so asks an unfed sniffer.
      for (size_t i = 0; i < c.bytes.size(); i += block)
        s.feed(std::string_view(c.bytes).substr(i, block));
      EXPECT_EQ(s.encoding(), c.want) << c.name << ", blocks of " << block;
    }
  }
}

// An invalid byte outranks an unmappable character even when it comes later: the emoji followed by
// FF gives kInvalid. The output is filled in either way, with one '?' for the emoji's four bytes
// and one for the stray byte.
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

TEST(DecodeLine, EveryEncodingGivesTheSameCodePageTextOrNamesWhatItCannot) {
  using S = DecodedLine::Status;
  const struct {
    const char* name;
    InputEncoding encoding;
    std::string line;
    std::string out;
    S status;
    // For kUnmappable this is the code point, not the byte read: Windows 8A is expected as 0x160.
    // For kInvalid it is the raw byte, such as 0xE4.
    char32_t character;
    // Two umlauts of two bytes each put U+2039 at byte offset 4 but in column 3. It stays 0 when
    // the line decodes.
    size_t column;
    // Counts characters replaced, not bytes written: an ellipsis adds one here and three dots to
    // the output.
    size_t plain_forms;
  } cases[] = {
      {"Windows umlauts as ever", InputEncoding::kWindows1252,
       "Gr\xFC\xDF"
       "e \xC4\xD6\xDC\xE4\xF6",
       "Gr\x81\xE1"
       "e \x8E\x99\x9A\x84\x94",
       S::kOk, 0, 0, 0},
      {"Windows accents, euro, pound, yen, micro", InputEncoding::kWindows1252,
       "\xE9\xE8\xE1\xE7\xF1\xC5\xF8\x80\xA3\xA5\xB5\xA0",
       "\x82\x8A\xA0\x87\xA4\x8F\x9B\xD5\x9C\xBE\xE6\xFF", S::kOk, 0, 0, 0},
      {"Windows typographic forms", InputEncoding::kWindows1252,
       "\x84"
       "a\x93 \x91"
       "b\x92 \x96\x97\x85",
       "\"a\" 'b' --...", S::kOk, 0, 0, 7},
      {"Windows: a character ours lacks", InputEncoding::kWindows1252,
       "ab\x8A"
       "c",
       "ab?c", S::kUnmappable, 0x160, 3, 0},
      {"Windows: a byte it leaves undefined", InputEncoding::kWindows1252, "\x9D", "?",
       S::kUnmappable, 0x9D, 1, 0},
      {"Windows: tab and control bytes stay", InputEncoding::kWindows1252, "a\tb\x01", "a\tb\x01",
       S::kOk, 0, 0, 0},
      {"code page 858 as it is", InputEncoding::kCodePage858, "\x84\x93\x9D", "\x84\x93\x9D",
       S::kOk, 0, 0, 0},
      {"UTF-8 the same as Windows", InputEncoding::kUtf8,
       "H\xC3\xA9nin \xE2\x82\xAC \xE2\x80\x9ETag\xE2\x80\x9C \xE2\x80\x93 \xE2\x80\xA6",
       "H\x82nin \xD5 \"Tag\" - ...", S::kOk, 0, 0, 4},
      {"UTF-8 minus sign and hyphens", InputEncoding::kUtf8, "\xE2\x88\x92\xE2\x80\x90\xE2\x80\x91",
       "---", S::kOk, 0, 0, 3},
      {"UTF-8: the column counts characters", InputEncoding::kUtf8, "\xC3\xA4\xC3\xA4\xE2\x80\xB9x",
       "\x84\x84?x", S::kUnmappable, 0x2039, 3, 0},
      {"UTF-8: a byte outside a character", InputEncoding::kUtf8, "\xC3\xA4\xE4\xF0\x9F\x8E\x89",
       "\x84??", S::kInvalid, 0xE4, 2, 0},
  };
  for (const auto& c : cases) {
    std::string out;
    const DecodedLine d = decode_line(c.encoding, c.line, &out);
    EXPECT_EQ(out, c.out) << c.name;
    EXPECT_EQ(d.status, c.status) << c.name;
    EXPECT_EQ(d.character, c.character) << c.name;
    EXPECT_EQ(d.column, c.column) << c.name;
    EXPECT_EQ(d.plain_forms, c.plain_forms) << c.name;
  }
  // Where a typographic double quote became '"': text, which the field reader must not take for
  // a spreadsheet's quote.
  std::string out;
  // The line decodes to ""x"". Offsets 0 and 4 hold quotes that were plain in the input and are
  // not listed; 1 and 3 come from the bytes 84 and 93.
  EXPECT_EQ(decode_line(InputEncoding::kWindows1252, "\"\x84x\x93\"", &out).text_quotes,
            (std::vector<size_t>{1, 3}));
}

TEST(Utf16Decoder, GivesUtf8WhateverTheBlocksAndMarksWhatIsNoCharacter) {
  const struct {
    const char* name;
    // The length is passed explicitly because the units contain zero bytes, at which a plain
    // literal would end.
    std::string le;  // little-endian units; the big-endian case is the same swapped
    std::string utf8;
  } cases[] = {
      {"ASCII and line ends", std::string("A\0;\0\r\0\n\0", 8), "A;\r\n"},
      {"umlaut and euro", std::string("\xE4\0\xAC\x20", 4), "\xC3\xA4\xE2\x82\xAC"},
      {"a pair", std::string("\x3C\xD8\x89\xDF", 4), "\xF0\x9F\x8E\x89"},
      {"a lone high surrogate",
       std::string("\x3C\xD8"
                   "A\0",
                   4),
       "\xFF"
       "A"},
      {"a lone low surrogate", std::string("\x89\xDF", 2), "\xFF"},
      {"a high surrogate at the end", std::string("\x3C\xD8", 2), "\xFF"},
      {"an odd byte at the end", std::string("A\0B", 3), "A\xFF"},
  };
  for (const auto& c : cases) {
    for (const bool big : {false, true}) {
      std::string bytes = c.le;
      // Stopping at i + 1 leaves an odd last byte where it is, so the cut unit stays at the end in
      // both byte orders.
      if (big)
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
      // Blocks of 3 cut the pair 3C D8 89 DF inside its second unit. The decoder keeps all three
      // bytes, joins them with DF and gets 0x10000 + (0x3C << 10) + 0x389 = U+1F389.
      for (const size_t block : {size_t{1}, size_t{3}, size_t{4096}}) {
        Utf16Decoder d(big);
        std::string out;
        for (size_t i = 0; i < bytes.size(); i += block)
          d.feed(std::string_view(bytes).substr(i, block), &out);
        // Without this call a high surrogate or odd byte at the end would stay held in the
        // decoder, and the expected FF would be absent.
        d.finish(&out);
        EXPECT_EQ(out, c.utf8) << c.name << (big ? ", BE" : ", LE") << ", blocks of " << block;
      }
    }
  }
}

}  // namespace
}  // namespace dok
